// The tool's inputs: disk files, files inside data drives ("drive>file") and
// standard input ("-"), and images loaded from them by content and saved by
// the output's extension.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CFile;
class CMemFile;
class PLAnimation;
class PLImage;

namespace pallas {

// Opens an input for reading: "-" is standard input (read whole),
// "drive>file" names a file inside a data drive ("->file" one in the archive
// on standard input), anything else a disk file. Throws ToolError with the
// reason when it cannot be opened: a missing file, a folder, a missing,
// damaged or foreign archive, or a missing entry.
std::unique_ptr<CFile> OpenInput(const std::string& name);
// The whole content of an input, named as for OpenInput.
std::vector<unsigned char> ReadInput(const std::string& name);
// Standard input read to its end (a pipe cannot seek, so readers that seek
// take it whole). More than `most` bytes are refused with "standard input:
// `tooLarge`"; a read error with its reason. Throws ToolError.
std::vector<unsigned char> ReadStandardInput(uint64_t most = UINT32_MAX,
                                             const char* tooLarge = "larger than 4 GiB");
// A memory stream that owns a copy of `bytes`, for readers that take a CFile.
std::unique_ptr<CMemFile> MemoryFileOf(const std::vector<unsigned char>& bytes);

// Loads an animation file from an input. Throws ToolError with the input's
// reason, or "NAME: not a readable animation file".
void LoadAnimationFile(const std::string& name, PLAnimation& animation);

// Loads an image by content: the library's image file and the BMPs the
// library itself writes are read by the library; PNG through libpng; other
// BMPs, TGA, GIF, JPEG and binary PNM through the bundled decoder, as 24-bit
// colour, or 32-bit with alpha when they have transparency (see ImageAlpha.h).
void LoadAnyImage(const std::string& name, PLImage& image);
// "pli", "bmp" or "png": `format` when given, else the output's extension.
std::string ImageFormatOf(const std::string& path, const std::string& format);
// Saves as ImageFormatOf says: the library's image file, a BMP (with a
// colour table at 8 bits or fewer, with 5-6-5 masks at 16 bits when the
// header has none, with the version 5 header and an alpha mask when the
// image carries alpha) or a PNG (with alpha when the image carries it, the
// colour key transparent when the image is keyed: run-length, or `keyed`).
// The image is left as it was. Throws ToolError and writes nothing when the
// image cannot be saved so.
void SaveAnyImage(PLImage& image, const std::string& path, const std::string& format = "",
                  bool keyed = false);

}  // namespace pallas
