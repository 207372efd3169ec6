// The abstract font's name and spacing settings.
#include "font/PLFont.h"

#include <cstdlib>
#include <cstring>

PLFont::PLFont() : name(nullptr), textSpacing(1), lineSpacing(1) {}

PLFont::~PLFont()
{
    std::free(name);
}

int PLFont::Load(const char* newName)
{
    std::free(name);
    name = nullptr;
    if (newName != nullptr) {
        const size_t length = std::strlen(newName);
        name = static_cast<char*>(std::malloc(length + 1));
        if (name != nullptr)
            std::memcpy(name, newName, length + 1);
    }
    return 1;
}

void PLFont::GetSize(CSize&) const {}
