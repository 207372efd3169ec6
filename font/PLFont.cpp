// The abstract font's name and spacing settings.
#include "font/PLFont.h"

#include <cstdlib>
#include <cstring>

PLFont::PLFont() : name(nullptr), textSpacing_(1), lineSpacing_(1)
{}

PLFont::~PLFont()
{
    std::free(name);
}

int PLFont::Load(const char* newName)
{
    // Copied before the old name goes: `newName` may be the stored name.
    char* copy = nullptr;
    if (newName != nullptr) {
        const size_t length = std::strlen(newName);
        copy = static_cast<char*>(std::malloc(length + 1));
        if (copy != nullptr)
            std::memcpy(copy, newName, length + 1);
    }
    std::free(name);
    name = copy;
    return 1;
}

void PLFont::GetSize(CSize&) const {}
