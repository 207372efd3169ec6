// Fuzz target: the string table driven by bytes. Each operation is one byte
// followed by a name (up to the next zero byte, at most 40 bytes); a model
// of the table (name -> number) is kept beside it and every answer is
// checked against that model, so a lost, duplicated or misnumbered name
// stops the run, as does a bad read or write inside the table.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>

#include "text/PLStringTable.h"

namespace {

[[noreturn]] void Fail()
{
    __builtin_trap();
}

int CountVisits(char*, int, void* context)
{
    ++*static_cast<int*>(context);
    return 1;
}

int StopAtOnce(char*, int, void* context)
{
    ++*static_cast<int*>(context);
    return 0;
}

// The table answers as the model says, names and numbers both ways.
void Check(const PLStringTable& table, const std::map<std::string, int>& model)
{
    for (const auto& entry : model) {
        if (table.LookupName(entry.first.c_str()) != entry.second)
            Fail();
        const char* name = table.Lookup(entry.second);
        if (name == nullptr || entry.first != name)
            Fail();
    }
    int visits = 0;
    table.Visit(CountVisits, &visits);
    if (visits != static_cast<int>(model.size()))
        Fail();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 14)
        return 0;
    PLStringTable table;
    std::map<std::string, int> model;
    size_t at = 0;
    while (at < size) {
        const uint8_t op = data[at++];
        std::string name;
        while (at < size && data[at] != 0 && name.size() < 40)
            name += static_cast<char>(data[at++]);
        if (at < size && data[at] == 0)
            ++at;
        switch (op % 6) {
        case 0:
        case 1: {
            const int number = table.Map(name.c_str(), &model);
            const auto known = model.find(name);
            if (known != model.end() ? number != known->second : number != table.GetEntryCount() - 1)
                Fail();
            model.emplace(name, number);
            break;
        }
        case 2:
            if (table.Remove(name.c_str()) != 1)
                Fail();
            model.erase(name);
            if (table.LookupName(name.c_str()) != -1)
                Fail();
            break;
        case 3: {
            const int number = op / 6 - 1;  // -1 to 41: in range and past the end
            table.Lookup(number);
            table.LookupData(number);
            break;
        }
        case 4: {
            const PLStringTable copy(table);
            Check(copy, model);
            break;
        }
        case 5: {
            int visits = 0;
            table.Visit(StopAtOnce, &visits);
            if (visits != (model.empty() ? 0 : 1))
                Fail();
            break;
        }
        }
    }
    Check(table, model);
    PLStringTable assigned;
    assigned.Map("replaced", nullptr);
    assigned = table;
    Check(assigned, model);
    return 0;
}
