// Inputs from disk or from data drives, and image loading and saving by
// content and extension.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>

#include "ImageAlpha.h"
#include "PallasCore.h"
#include "Pixels.h"
#include "Tool.h"
#include "core/internal/PLBytes.h"

namespace pallas {

// Turns names from the command line into bytes and pixels, and pixels back into files. Input goes
// from ReadInput to LoadAnyImage, which picks a reader by the first bytes of the content; output
// goes from SaveAnyImage, which picks an encoder by format name or extension, to WriteResult. The
// encoders return the complete file in memory before the output is touched, so an image that
// cannot be encoded leaves no output behind. Failures are thrown as ToolError, bad options as
// UsageError.
bool EndsWithNoCase(const std::string& text, const char* suffix)
{
    const size_t n = std::strlen(suffix);
    return text.size() >= n && strcasecmp(text.c_str() + text.size() - n, suffix) == 0;
}

std::string PrefixOf(const std::string& path)
{
    // The last separator of either kind wins, so "d.drv>a/b" gives "d.drv>a/". It stays in the
    // result so that a neighbour's name can simply be appended.
    const size_t cut = path.find_last_of("/>");
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

std::string BaseNameOf(const std::string& path)
{
    return path.substr(PrefixOf(path).size());
}

uint32_t ParseColour(const std::string& text, const char* option)
{
    std::string digits = text;
    if (digits.rfind("0x", 0) == 0 || digits.rfind("0X", 0) == 0)
        digits = digits.substr(2);
    else if (!digits.empty() && digits[0] == '#')
        digits = digits.substr(1);
    char* end = nullptr;
    const unsigned long value = std::strtoul(digits.c_str(), &end, 16);
    // strtoul alone would take a shorter number or an empty string, so exactly six characters must
    // remain after the prefix and all must be consumed: "#FF8000" gives 0xFF8000, while "#F80" is
    // refused.
    if (digits.size() != 6 || *end != '\0')
        throw UsageError(Format("--%s: expected a colour RRGGBB, got '%s'", option, text.c_str()));
    return static_cast<uint32_t>(value);
}

namespace {

// Refuses a folder by name before any opening says something less clear.
void RefuseFolder(const std::string& name)
{
    struct stat info;
    if (stat(name.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        throw ToolError(name + " is a folder, not a file");
}

std::vector<unsigned char> ReadStandardInput()
{
    std::vector<unsigned char> bytes;
    unsigned char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, stdin)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + n);
    // fread returns 0 both at the end of input and on an error, so only ferror tells a complete
    // read from a broken one.
    if (std::ferror(stdin) != 0)
        throw ToolError("cannot read standard input");
    return bytes;
}

}  // namespace

std::unique_ptr<CFile> OpenInput(const std::string& name)
{
    if (name.find('>') != std::string::npos) {
        std::unique_ptr<PLDataFile> file(new PLDataFile);
        if (!file->Open(name.c_str(), CFile::modeRead))
            throw ToolError("cannot open " + name + " (no such drive or entry)");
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
    if (name == "-")
        return ReadStandardInput();
    std::unique_ptr<CFile> file = OpenInput(name);
    const uint32_t length = file->GetLength();
    std::vector<unsigned char> bytes(length);
    // An empty file gives an empty vector without a read, and a short read counts as a failure, so
    // callers get the whole content or an exception.
    if (length > 0 && file->Read(bytes.data(), length) != length)
        throw ToolError("cannot read " + name);
    return bytes;
}

void WriteResult(const std::string& name, const std::vector<unsigned char>& bytes)
{
    if (name != "-") {
        WriteOutput(name, bytes);
        return;
    }
    // stdout is buffered, so a write error may show only at the flush; both results are needed.
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() ||
        std::fflush(stdout) != 0)
        throw ToolError("cannot write standard output");
}

namespace {

using PLBytes::Read16;
using PLBytes::Read32;

// The BMPs the library reads exactly as they are: those it writes itself
// (24 and 32 bits, 16 bits with the 5-6-5 masks or none, and 15 bits as plain
// 16-bit rows) and index images without a colour table, whose indices are
// all there is. Everything else (colour tables, other masks, run-length
// data, the larger headers) goes through the decoder.
enum class BmpRoute { Library, Library15, Decoder };

BmpRoute RouteOfBmp(const std::vector<unsigned char>& b)
{
    // The 14-byte file header and 40-byte info header make the 54 bytes that the fields below
    // need. A 12-byte core header has its bit count at byte 24 and goes to the library only when
    // its pixels follow directly, at 14 + 12 = 26. The size tests come before the reads, so a file
    // too short for its headers falls to the decoder without a read past its end.
    if (b.size() < 54 || Read32(&b[14]) != 40)
        return b.size() >= 26 && Read32(&b[14]) == 12 && Read16(&b[24]) >= 16 &&
                       Read32(&b[10]) == 26
                   ? BmpRoute::Library
                   : BmpRoute::Decoder;
    const uint32_t offset = Read32(&b[10]);
    const uint32_t bits = Read16(&b[28]);
    const uint32_t compression = Read32(&b[30]);
    if (compression == 0 && (bits == 24 || bits == 32))
        return BmpRoute::Library;
    if (compression == 0 && bits == 16)
        return BmpRoute::Library15;
    // Pixels that start at 54, directly after the headers, leave no room for a colour table; with
    // a table of 256 entries they would start at 54 + 1024 = 1078.
    if (compression == 0 && bits <= 8 && offset == 54)
        return BmpRoute::Library;
    // Compression 3 means bit fields: three masks take 12 bytes after the headers, hence 54 + 12 =
    // 66.
    if (compression == 3 && bits == 16 && b.size() >= 66) {
        const uint32_t r = Read32(&b[54]), g = Read32(&b[58]), bl = Read32(&b[62]);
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
    // The rows wait in a second image because the first is created anew at depth 15 before they go
    // back. They are copied one by one through each image's own row addresses; both depths take 2
    // bytes a pixel.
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
    if (bytes.size() >= 4 && std::memcmp(bytes.data(), "PLIM", 4) == 0) {
        CMemFile memory(static_cast<const void*>(bytes.data()),
                        static_cast<uint32_t>(bytes.size()));
        const int result = image.Load(&memory, 0);
        if (result != PL_LOAD_OK)
            throw ToolError(name + ": " + PLResultText(PL_RESULT_IMAGE_FILE, result));
        return;
    }
    if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') {
        const BmpRoute route = RouteOfBmp(bytes);
        // A BMP that is routed to the decoder drops out of this block and reaches the last line,
        // together with every format not recognised above.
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
    // Keeps a reference into the image's header, so the image must outlive this object and keep
    // that header in place.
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
    // Runs during an exception too, so a failed save also gives the header its old masks back.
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
    using PLBytes::Write16;
    using PLBytes::Write32;
    const PLImageHeader& h = *image.GetHeader();
    const uint32_t colours = 1u << h.depth;
    // Rows are rounded up to whole 32-bit words: 10 pixels at 4 bits are 40 bits, (40 + 31) / 32 =
    // 2 words, so 8 bytes.
    const uint32_t row = (static_cast<uint32_t>(h.width) * h.depth + 31) / 32 * 4;
    const uint32_t offset = 14 + 40 + colours * 4;
    const uint64_t fileSize = offset + static_cast<uint64_t>(row) * h.height;
    // The pitch and size tests keep the row copy below within the h.size bytes that the header
    // declares; the file size limit keeps the 32-bit size fields and row * h.height from
    // overflowing.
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
        // Spreads the indices evenly from black to white: at 4 bits index 1 gives 255 / 15 = 17,
        // at 1 bit the two greys are 0 and 255.
        const unsigned char grey = static_cast<unsigned char>(i * 255 / (colours - 1));
        b[54 + i * 4] = b[55 + i * 4] = b[56 + i * 4] = grey;
    }
    // A positive BMP height means that rows are stored from the bottom up, so row 0 goes to the
    // last place.
    for (int y = 0; y < h.height; ++y)
        std::memcpy(&b[offset + static_cast<size_t>(h.height - 1 - y) * row],
                    image.GetPixelBuffer() + static_cast<size_t>(y) * image.GetPitch(), row);
    return b;
}

std::vector<unsigned char> EncodeBmp(PLImage& image)
{
    // EncodeIndexBmp reads the pixel buffer directly, so run-length images and images without a
    // buffer must be turned away first.
    if (!HasRows(image))
        throw ToolError("a BMP holds uncompressed rows only");
    const int depth = image.GetHeader()->depth;
    if (depth == 1 || depth == 4 || depth == 8)
        return EncodeIndexBmp(image);
    if (CarriesAlpha(image))
        return EncodeAlphaBmp(image);
    CMemFile memory;
    {
        BmpMasks masks(image);
        // SaveBMP signals success with 0, whereas Save in EncodeImageFile signals it with 1.
        if (image.SaveBMP(&memory) != 0)
            throw ToolError("the image cannot be written as a BMP");
    }
    return std::vector<unsigned char>(memory.GetData(), memory.GetData() + memory.GetLength());
}

std::vector<unsigned char> EncodeImageFile(PLImage& image)
{
    CMemFile memory;
    if (image.Save(&memory) != 1)
        throw ToolError("the image cannot be written as an image file");
    return std::vector<unsigned char>(memory.GetData(), memory.GetData() + memory.GetLength());
}

}  // namespace

std::string ImageFormatOf(const std::string& path, const std::string& format)
{
    // A given format wins over the extension and must be in lower case, while extensions match in
    // any case: "shot.PNG" gives "png".
    if (!format.empty()) {
        if (format != "pli" && format != "bmp" && format != "png")
            throw UsageError("--format must be pli, bmp or png, not " + format);
        return format;
    }
    if (path == "-")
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
        WriteResult(path, EncodeImagePng(image, keyed));
    else if (kind == "bmp")
        WriteResult(path, EncodeBmp(image));
    else
        WriteResult(path, EncodeImageFile(image));
}

}  // namespace pallas
