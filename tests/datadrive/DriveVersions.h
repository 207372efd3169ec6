// Versions of a file that say which they are: the first 8 bytes name the
// entry and the version, and every byte after depends on both, so a reader
// can tell a whole version from bytes of another entry, another version or
// dead space. Shared by the reader tests and the writer program they start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace DriveVersions {

inline unsigned char ByteOf(uint32_t entry, uint32_t version, size_t i)
{
    return static_cast<unsigned char>(((i * 2654435761u) >> 13) ^ (entry * 17u + version * 101u + (i >> 12)));
}

inline std::vector<unsigned char> Make(uint32_t entry, uint32_t version, size_t size)
{
    std::vector<unsigned char> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = ByteOf(entry, version, i);
    for (int b = 0; b < 4 && static_cast<size_t>(b) + 4 < size; ++b) {
        bytes[static_cast<size_t>(b)] = static_cast<unsigned char>(entry >> (8 * b));
        bytes[static_cast<size_t>(b) + 4] = static_cast<unsigned char>(version >> (8 * b));
    }
    return bytes;
}

// The version `bytes` hold when they are a whole version of `entry` of
// `size` bytes, else -1.
inline long VersionOf(const std::vector<unsigned char>& bytes, uint32_t entry, size_t size)
{
    if (bytes.size() != size || size < 8)
        return -1;
    uint32_t named = 0, version = 0;
    for (int b = 0; b < 4; ++b) {
        named |= static_cast<uint32_t>(bytes[static_cast<size_t>(b)]) << (8 * b);
        version |= static_cast<uint32_t>(bytes[static_cast<size_t>(b) + 4]) << (8 * b);
    }
    if (named != entry)
        return -1;
    for (size_t i = 8; i < size; ++i)
        if (bytes[i] != ByteOf(entry, version, i))
            return -1;
    return static_cast<long>(version);
}

// The name of entry `entry`.
inline std::vector<char> NameOf(uint32_t entry)
{
    std::vector<char> name(16);
    std::snprintf(name.data(), name.size(), "e%u.bin", entry);
    return name;
}

}  // namespace DriveVersions
