// Shared helpers of the data-drive tests: a scratch directory that is also
// the current directory, whole-file reads, and little-endian field readers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/CFile.h"
#include "core/CMemFile.h"
#include "datadrive/PLDataDrive.h"
#include "datadrive/PLDataFile.h"
#include "tests/core/TempDir.h"

typedef std::vector<unsigned char> Bytes;

inline Bytes ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteWholeFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline uint32_t U32At(const Bytes& bytes, size_t at)
{
    return static_cast<uint32_t>(bytes.at(at)) | static_cast<uint32_t>(bytes.at(at + 1)) << 8 |
           static_cast<uint32_t>(bytes.at(at + 2)) << 16 | static_cast<uint32_t>(bytes.at(at + 3)) << 24;
}

inline void PutU32(Bytes& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.at(at + static_cast<size_t>(i)) = static_cast<unsigned char>(value >> (8 * i));
}

inline std::string NameAt(const Bytes& bytes, size_t entryAt)
{
    return std::string(reinterpret_cast<const char*>(&bytes.at(entryAt + 20)));
}

inline Bytes Pattern(size_t count, unsigned char seed)
{
    Bytes bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<unsigned char>(seed + i * 7);
    return bytes;
}

// Writes `content` as `name` into an open drive through a stream.
inline void StoreFile(PLDataDrive& drive, const char* name, const Bytes& content)
{
    PLDataFile file;
    ASSERT_EQ(1, drive.FileCreate(name, &file, nullptr)) << name;
    file.Write(content.data(), static_cast<uint32_t>(content.size()));
    file.Close();
}

// Reads the whole of `name` from an open drive; empty when it does not open.
inline Bytes LoadFile(PLDataDrive& drive, const char* name)
{
    PLDataFile file;
    if (!drive.FileOpen(name, &file))
        return Bytes();
    Bytes content(file.GetLength());
    if (!content.empty())
        content.resize(file.Read(content.data(), static_cast<uint32_t>(content.size())));
    return content;
}

// A scratch directory that is the current directory for the test's length,
// so that names without a path land there.
class ScratchDirectory {
public:
    ScratchDirectory()
    {
        std::error_code error;
        previous_ = std::filesystem::current_path(error);
        if (error)
            previous_ = ".";
        std::filesystem::current_path(dir_.Path(), error);
        if (error)
            previous_.clear();
    }
    ~ScratchDirectory()
    {
        std::error_code ignored;
        if (!previous_.empty())
            std::filesystem::current_path(previous_, ignored);
    }
    std::string File(const char* name) const { return dir_.File(name); }
    // The directory with a trailing separator, as search paths are given.
    std::string Prefix() const { return dir_.Path().string() + "/"; }

private:
    TempDir dir_;
    std::filesystem::path previous_;
};
