// The tool's outputs: disk files, put in place whole through OutputFile, and
// entries of data drives ("drive>entry"), stored through the library, which
// keeps the archive's committed state until the change lands.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace pallas {

struct NamedBytes {
    std::string name;  // "file" or "drive>entry"
    std::vector<unsigned char> bytes;
};

// Writes bytes to an output: "-" is standard output, "drive>entry" stores
// them in a data drive (created when missing; "-" cannot be one), anything
// else is a disk file. Either way the old file stays untouched until
// everything is written. Throws ToolError.
void WriteOutput(const std::string& name, const std::vector<unsigned char>& bytes);
// Writes several outputs; the entries of one drive go in as one change.
void WriteOutputs(const std::vector<NamedBytes>& outputs);

// Writes bytes to standard output as they come (a drive's entry, streamed);
// FlushStandardOutput ends such a run: a full disk behind standard output
// is a failure, not a short output. Both throw ToolError with the reason.
void WriteStandardOutput(const void* data, size_t size);
void FlushStandardOutput();

}  // namespace pallas
