// How a test starts another of the project's programs in a cross build: a
// program built for another machine runs through the same emulator that ctest
// uses for the test programs (CMAKE_CROSSCOMPILING_EMULATOR, for instance
// qemu-arm with its options). The build passes the emulator's words in
// PL_TEST_EMULATOR, separated by '|'; in a native build the string is empty
// and programs start directly.
#pragma once

#include <string>
#include <vector>

#ifndef PL_TEST_EMULATOR
#define PL_TEST_EMULATOR ""
#endif

namespace CrossEmulator {

// The emulator's words, none in a native build.
inline std::vector<std::string> Words()
{
    std::vector<std::string> words;
    const std::string all = PL_TEST_EMULATOR;
    std::string::size_type start = 0;
    while (start < all.size()) {
        std::string::size_type end = all.find('|', start);
        if (end == std::string::npos)
            end = all.size();
        if (end > start)
            words.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

// The argument vector that runs `program` with `arguments`, emulator first.
inline std::vector<std::string> Command(const std::string& program,
                                        const std::vector<std::string>& arguments = {})
{
    std::vector<std::string> command = Words();
    command.push_back(program);
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

// The emulator's words for a POSIX shell command line, each in single
// quotes and followed by a blank; empty in a native build.
inline std::string ShellPrefix()
{
    std::string prefix;
    for (const std::string& word : Words()) {
        prefix += '\'';
        for (char c : word) {
            if (c == '\'')
                prefix += "'\\''";
            else
                prefix += c;
        }
        prefix += "' ";
    }
    return prefix;
}

}  // namespace CrossEmulator
