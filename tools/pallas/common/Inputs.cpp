// Inputs from disk or from data drives, and image loading and saving by
// content and extension.
#include "common/Inputs.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "import/BmpHeader.h"
#include "common/Bytes.h"
#include "drive/DriveAccess.h"
#include "common/ImageAlpha.h"
#include "common/Names.h"
#include "output/Outputs.h"
#include "PallasCore.h"
#include "common/Pixels.h"
#include "output/SavedBytes.h"
#include "common/Tool.h"

namespace pallas {

namespace {

// Refuses a folder by name before any opening says something less clear.
void RefuseFolder(const std::string& name)
{
    struct stat info;
    if (stat(name.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        throw ToolError(name + " is a folder, not a file");
}

}  // namespace

std::vector<unsigned char> ReadStandardInput(uint64_t most, const char* tooLarge)
{
    std::vector<unsigned char> bytes;
    unsigned char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, stdin)) > 0) {
        if (bytes.size() + n > most)
            throw ToolError(std::string("standard input: ") + tooLarge);
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    if (std::ferror(stdin) != 0)
        throw ToolError(Format("cannot read standard input: %s", std::strerror(errno)));
    return bytes;
}

std::unique_ptr<CMemFile> MemoryFileOf(const std::vector<unsigned char>& bytes)
{
    std::unique_ptr<CMemFile> memory(new CMemFile(static_cast<uint32_t>(bytes.size()) + 1));
    if (!bytes.empty())
        memory->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    memory->SeekToBegin();
    return memory;
}

namespace {

// An open input's content, whole.
std::vector<unsigned char> ReadAll(CFile& file, const std::string& name)
{
    std::vector<unsigned char> bytes(file.GetLength());
    const uint32_t length = static_cast<uint32_t>(bytes.size());
    if (length > 0 && file.Read(bytes.data(), length) != length)
        throw ToolError("cannot read " + name);
    return bytes;
}

// An entry of the archive read from standard input ("->entry"), whole.
std::unique_ptr<CFile> OpenEntryOfStandardInput(const std::string& name)
{
    ReadableArchive archive(kStandardStream);
    const std::string entry = name.substr(name.find('>') + 1);
    PLDataFile file;
    if (!archive.Drive().FileOpen(entry.c_str(), &file))
        throw ToolError(
            Format("cannot open %s: standard input has no entry named '%s'", name.c_str(), entry.c_str()));
    return MemoryFileOf(ReadAll(file, name));
}

// Why "archive>entry" did not open: the archive's own reason (missing, a
// folder, not an archive, damaged), else that it has no such entry.
[[noreturn]] void ExplainEntry(const std::string& name)
{
    const size_t split = name.find('>');
    const std::string archive = name.substr(0, split);
    ReadableArchive opened(archive);  // throws the archive's reason
    throw ToolError(Format("cannot open %s: %s has no entry named '%s'", name.c_str(), archive.c_str(),
                           name.c_str() + split + 1));
}

}  // namespace

std::unique_ptr<CFile> OpenInput(const std::string& name)
{
    if (IsStandardStream(name))
        return MemoryFileOf(ReadStandardInput());
    if (IsStandardStream(name.substr(0, name.find('>'))))
        return OpenEntryOfStandardInput(name);
    if (name.find('>') != std::string::npos) {
        std::unique_ptr<PLDataFile> file(new PLDataFile);
        if (!file->Open(name.c_str(), CFile::modeRead))
            ExplainEntry(name);
        return file;
    }
    RefuseFolder(name);
    std::unique_ptr<CFile> file(new CFile);
    CFileException error;
    if (!file->Open(name.c_str(), CFile::modeRead, &error))
        throw ToolError("cannot open: " + std::string(error.Describe()));
    return file;
}

std::vector<unsigned char> ReadInput(const std::string& name)
{
    if (IsStandardStream(name))
        return ReadStandardInput();
    return ReadAll(*OpenInput(name), name);
}

void LoadAnimationFile(const std::string& name, PLAnimation& animation)
{
    if (!animation.Load(OpenInput(name).get()))
        throw ToolError(name + ": not a readable animation file");
}

namespace {

// The BMPs the library reads exactly as they are: those it writes itself
// (24 and 32 bits, 16 bits with the 5-6-5 masks or none, and 15 bits as plain
// 16-bit rows) and index images without a colour table, whose indices are
// all there is. Everything else (colour tables, other masks, run-length
// data, the larger headers) goes through the decoder.
enum class BmpRoute { Library, Library15, Decoder };

BmpRoute RouteOfBmp(const std::vector<unsigned char>& b)
{
    BmpHeader h;
    if (!ReadBmpHeader(b, h))
        return BmpRoute::Decoder;
    if (h.headerSize == 12)
        return h.bits >= 16 && h.dataOffset == 26 ? BmpRoute::Library : BmpRoute::Decoder;
    if (h.headerSize != 40)
        return BmpRoute::Decoder;
    if (h.compression == 0 && (h.bits == 24 || h.bits == 32))
        return BmpRoute::Library;
    if (h.compression == 0 && h.bits == 16)
        return BmpRoute::Library15;
    if (h.compression == 0 && h.bits <= 8 && h.dataOffset == 54)
        return BmpRoute::Library;
    if (h.compression == 3 && h.bits == 16 && h.hasMasks) {
        const uint32_t r = h.masks[0], g = h.masks[1], bl = h.masks[2];
        if ((r == 0xF800 && g == 0x07E0 && bl == 0x001F) || (r == 0 && g == 0 && bl == 0))
            return BmpRoute::Library;
    }
    return BmpRoute::Decoder;
}

// A 16-bit BMP without masks holds 5-5-5 pixels: the library reads its rows,
// and the image takes them at depth 15, where 5-5-5 belongs.
void RelabelAs15(PLImage& image)
{
    PLImage rows;
    rows.Create(PL_IMAGE_UNCOMPRESSED, image.GetWidth(), image.GetHeight(), 15, -1, nullptr);
    if (rows.GetPixelBuffer() == nullptr)
        throw ToolError("out of memory");
    const size_t rowBytes = static_cast<size_t>(image.GetWidth()) * 2;
    for (int y = 0; y < image.GetHeight(); ++y)
        std::memcpy(rows.GetPixelAddress(0, y), image.GetPixelAddress(0, y), rowBytes);
    image.Create(PL_IMAGE_UNCOMPRESSED, image.GetWidth(), image.GetHeight(), 15, -1, nullptr);
    for (int y = 0; y < image.GetHeight(); ++y)
        std::memcpy(image.GetPixelAddress(0, y), rows.GetPixelAddress(0, y), rowBytes);
}

void LoadBmpThroughLibrary(const std::vector<unsigned char>& bytes, const std::string& name,
                           PLImage& image, bool as15)
{
    CMemFile memory(static_cast<const void*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
    const int result = image.LoadBMP(&memory);
    if (result != PL_BMP_OK)
        throw ToolError(name + ": " + PLResultText(PL_RESULT_BMP, result));
    if (as15)
        RelabelAs15(image);
}

}  // namespace

void LoadAnyImage(const std::string& name, PLImage& image)
{
    const std::vector<unsigned char> bytes = ReadInput(name);
    if (bytes.empty())
        throw ToolError(name + " is empty, not an image");
    if (IsPng(bytes)) {
        PictureToImage(DecodePng(bytes, name), image);
        return;
    }
    if (IsImageFile(bytes)) {
        CMemFile memory(static_cast<const void*>(bytes.data()),
                        static_cast<uint32_t>(bytes.size()));
        const int result = image.Load(&memory, 0);
        if (result != PL_LOAD_OK)
            throw ToolError(name + ": " + PLResultText(PL_RESULT_IMAGE_FILE, result));
        return;
    }
    if (IsBmp(bytes)) {
        const BmpRoute route = RouteOfBmp(bytes);
        if (route != BmpRoute::Decoder) {
            LoadBmpThroughLibrary(bytes, name, image, route == BmpRoute::Library15);
            return;
        }
    }
    PictureToImage(DecodeOtherImage(bytes, name), image);
}

namespace {

// The three channel masks a 16-bit BMP needs, put in for the save and taken
// out again, so that the caller's image keeps the header it had.
class BmpMasks {
public:
    explicit BmpMasks(PLImage& image) : header_(*image.GetHeader())
    {
        saved_[0] = header_.redMask;
        saved_[1] = header_.greenMask;
        saved_[2] = header_.blueMask;
        if (header_.depth == 16 && saved_[0] == 0 && saved_[1] == 0 && saved_[2] == 0) {
            // The pixels are 5-6-5; a bit-field BMP with masks 0 shows black.
            header_.redMask = 0xF800;
            header_.greenMask = 0x07E0;
            header_.blueMask = 0x001F;
        }
    }
    ~BmpMasks()
    {
        header_.redMask = saved_[0];
        header_.greenMask = saved_[1];
        header_.blueMask = saved_[2];
    }
    BmpMasks(const BmpMasks&) = delete;
    BmpMasks& operator=(const BmpMasks&) = delete;

private:
    PLImageHeader& header_;
    uint32_t saved_[3];
};

bool HasRows(const PLImage& image)
{
    const PLImageHeader& h = *image.GetHeader();
    return (h.flags & (PL_IMAGE_UNCOMPRESSED | PL_IMAGE_RLE)) == PL_IMAGE_UNCOMPRESSED &&
           image.GetPixelBuffer() != nullptr;
}

// An index image of 1, 4 or 8 bits as a BMP with the grey colour table that
// the tool shows such images with: a BMP of 8 bits or fewer needs a table.
std::vector<unsigned char> EncodeIndexBmp(const PLImage& image)
{
    const PLImageHeader& h = *image.GetHeader();
    const uint32_t colours = 1u << h.depth;
    const uint32_t row = (static_cast<uint32_t>(h.width) * h.depth + 31) / 32 * 4;
    const uint32_t offset = 14 + 40 + colours * 4;
    const uint64_t fileSize = offset + static_cast<uint64_t>(row) * h.height;
    if (fileSize > UINT32_MAX || image.GetPitch() < row ||
        h.size < static_cast<uint64_t>(image.GetPitch()) * h.height)
        throw ToolError("the image's rows do not fit a BMP");
    std::vector<unsigned char> b(static_cast<size_t>(fileSize), 0);
    b[0] = 'B';
    b[1] = 'M';
    Write32(&b[2], static_cast<uint32_t>(fileSize));
    Write32(&b[10], offset);
    Write32(&b[14], 40);
    Write32(&b[18], h.width);
    Write32(&b[22], h.height);
    Write16(&b[26], 1);
    Write16(&b[28], h.depth);
    Write32(&b[34], row * h.height);
    Write32(&b[46], colours);
    for (uint32_t i = 0; i < colours; ++i) {
        const unsigned char grey = static_cast<unsigned char>(i * 255 / (colours - 1));
        b[54 + i * 4] = b[55 + i * 4] = b[56 + i * 4] = grey;
    }
    for (int y = 0; y < h.height; ++y)
        std::memcpy(&b[offset + static_cast<size_t>(h.height - 1 - y) * row],
                    image.GetPixelBuffer() + static_cast<size_t>(y) * image.GetPitch(), row);
    return b;
}

std::vector<unsigned char> EncodeBmp(PLImage& image)
{
    if (!HasRows(image))
        throw ToolError("a BMP holds uncompressed rows only");
    const int depth = image.GetHeader()->depth;
    if (depth == 1 || depth == 4 || depth == 8)
        return EncodeIndexBmp(image);
    if (CarriesAlpha(image))
        return EncodeAlphaBmp(image);
    return SavedBytes([&](CMemFile& memory) {
        BmpMasks masks(image);
        if (image.SaveBMP(&memory) != 0)
            throw ToolError("the image cannot be written as a BMP");
    });
}

}  // namespace

std::string ImageFormatOf(const std::string& path, const std::string& format)
{
    if (!format.empty()) {
        if (format != "pli" && format != "bmp" && format != "png")
            throw UsageError("--format must be pli, bmp or png, not " + format);
        return format;
    }
    if (IsStandardStream(path))
        throw UsageError("writing an image to standard output needs --format pli|bmp|png");
    for (const char* known : {"pli", "bmp", "png"})
        if (EndsWithNoCase(path, (std::string(".") + known).c_str()))
            return known;
    throw UsageError("the output's extension must be .pli, .bmp or .png: " + path);
}

void SaveAnyImage(PLImage& image, const std::string& path, const std::string& format, bool keyed)
{
    const std::string kind = ImageFormatOf(path, format);
    if (kind == "png")
        WriteOutput(path, EncodeImagePng(image, keyed));
    else if (kind == "bmp")
        WriteOutput(path, EncodeBmp(image));
    else
        WriteOutput(path, SavedImage(image));
}

}  // namespace pallas
