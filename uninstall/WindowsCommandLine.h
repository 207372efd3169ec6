// Splits a Win32 command line into its words the way Win32 programs read
// their arguments: blanks and tabs separate words outside double quotes, the
// quotes themselves are dropped, and backslashes are literal except before a
// double quote (2n backslashes and a quote give n backslashes and toggle
// quoting; 2n+1 give n backslashes and a literal quote). The first word, the
// program, ends at the first blank outside quotes and keeps its backslashes.
#pragma once

#include <string>
#include <vector>

std::vector<std::string> SplitWindowsCommandLine(const char* commandLine);
