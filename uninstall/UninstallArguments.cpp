// The uninstall program's command line: see UninstallArguments.h.
#include "UninstallArguments.h"

// Decides by word count first: no words means run, and a help word counts only when it stands
// alone, so `--help x` is refused.
UninstallRequest UninstallRequestFromArguments(const std::vector<std::string>& arguments)
{
    if (arguments.empty())
    {
        return UninstallRequest::Run;
    }
    if (arguments.size() == 1)
    {
        const std::string& word = arguments[0];
        if (word == "--help" || word == "-h" || word == "/?")
        {
            return UninstallRequest::Usage;
        }
    }
    return UninstallRequest::BadArguments;
}
