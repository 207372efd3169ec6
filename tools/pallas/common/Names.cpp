// Path names and letter case for the pallas tool.
#include "common/Names.h"

#include <cstring>

#include "common/Tool.h"
#include "core/PLStringUtil.h"

namespace pallas {

// Splits names as plain text without looking at the disk: a path is cut after its last "/" or ">",
// and the base name and default name come from what follows that cut.
const char kStandardStream[] = "-";

bool IsStandardStream(const std::string& name)
{
    return name == kStandardStream;
}

void RefuseStandardStream(const std::string& name, const char* what)
{
    if (IsStandardStream(name))
        throw UsageError(Format("- is standard input or output, which cannot be %s; a file or "
                                "folder called - is named ./-",
                                what));
}

std::string PrefixOf(const std::string& path)
{
    const size_t cut = path.find_last_of("/>");
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

std::string BaseNameOf(const std::string& path)
{
    return path.substr(PrefixOf(path).size());
}

std::string DefaultNameOf(const std::string& path)
{
    std::string name = BaseNameOf(path);
    const size_t dot = name.rfind('.');
    // A dot at position 0 stays, so ".anm" keeps its whole name, while "hero.v2.anm" becomes
    // "hero.v2".
    if (dot != std::string::npos && dot > 0)
        name.resize(dot);
    return name;
}

std::string LowerCase(const std::string& text)
{
    std::string lowered = text;
    for (char& c : lowered)
        c = PLAsciiLower(c);
    return lowered;
}

bool EndsWithNoCase(const std::string& text, const char* suffix)
{
    const size_t n = std::strlen(suffix);
    // The length test must come first: with a text shorter than the suffix, text.size() - n would
    // wrap.
    return text.size() >= n && PLStricmp(text.c_str() + text.size() - n, suffix) == 0;
}

}  // namespace pallas
