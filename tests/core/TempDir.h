// A scratch directory per test, removed afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

// Creates a directory with a random name under the system's temporary directory and removes it
// with its content on destruction. Copying is barred, as two objects would remove the same
// directory.
class TempDir {
public:
    TempDir()
    {
#if defined(_WIN32)
        // No mkdtemp there: a random name that create_directory makes anew.
        std::random_device random;
        // Stops at the first directory it creates. create_directory returns false for a name that
        // exists already, so another test's directory is not taken over.
        for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
            const std::filesystem::path candidate = std::filesystem::temp_directory_path() /
                                                    ("pallas-test-" + std::to_string(random()));
            std::error_code error;
            if (std::filesystem::create_directory(candidate, error))
                path_ = candidate;
        }
#else
        std::string pattern =
            (std::filesystem::temp_directory_path() / "pallas-test-XXXXXX").string();
        // mkdtemp writes the chosen name over the X's, so it needs a buffer it may change.
        if (mkdtemp(pattern.data()) != nullptr)
            path_ = pattern;
#endif
    }
    ~TempDir()
    {
        std::error_code ignored;
        // The error_code overload reports failures without throwing, which a destructor must not
        // do.
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string File(const char* name) const { return (path_ / name).string(); }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};
