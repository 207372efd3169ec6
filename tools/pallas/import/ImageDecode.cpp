// Images the library's own loaders do not take, decoded into RGBA: through
// stb_image (Debian's libstb-dev, one header compiled here with only the
// formats the tool reads) for BMP, TGA, GIF, JPEG and binary PNM (P5 and P6,
// the only PNM types stb_image reads), and by the tool itself for run-length
// BMPs, which stb_image does not read.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "import/BmpHeader.h"
#include "common/Bytes.h"
#include "common/Pixels.h"
#include "common/Tool.h"

// The library's images are at most 65535 pixels wide and high.
#define STBI_MAX_DIMENSIONS 65535
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_ONLY_GIF
#define STBI_ONLY_JPEG
#define STBI_ONLY_PNM
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace pallas {

namespace {

// No format the tool reads stores more than 4096 pixels in one byte (GIF's
// longest codes come closest), and no game image needs more than 2^25
// pixels: a header that claims more is refused before anything is allocated.
const uint64_t kPixelsPerByte = 4096;
void CheckClaimedSize(uint64_t width, uint64_t height, size_t bytes, const std::string& name)
{
    CheckPictureSize(name, width, height, bytes, kPixelsPerByte, kMostPicturePixels);
}

// A run-length BMP (8-bit RLE8 or 4-bit RLE4) with its colour table.
// Pixels that the stream skips or never reaches take colour 0 of the table.
Rgba DecodeRunLengthBmp(const std::vector<unsigned char>& b, const std::string& name)
{
    BmpHeader h;
    if (!ReadBmpHeader(b, h) || h.headerSize < 40 || b.size() < 14 + uint64_t(h.headerSize))
        throw ToolError(name + ": the BMP's header is cut short");
    const int32_t width = h.width;
    const int32_t height = h.height;
    const uint32_t bits = h.bits;
    const uint32_t compression = h.compression;
    if ((compression == 1 && bits != 8) || (compression == 2 && bits != 4))
        throw ToolError(name + ": run-length BMP with a bit count that does not match");
    if (width <= 0 || height <= 0)
        throw ToolError(name + ": a run-length BMP is stored bottom-up with a positive size");
    CheckClaimedSize(static_cast<uint64_t>(width), static_cast<uint64_t>(height), b.size(), name);

    const uint32_t tableStart = 14 + h.headerSize;
    const uint32_t dataStart = h.dataOffset;
    uint32_t colours = h.colours;
    if (colours == 0 || colours > (1u << bits))
        colours = 1u << bits;
    if (dataStart > b.size() || dataStart < tableStart ||
        (dataStart - tableStart) / 4 < colours)
        throw ToolError(name + ": the BMP's colour table is cut short");
    auto colour = [&](uint32_t index, uint8_t* out) {
        const unsigned char* entry = &b[tableStart + 4 * (index < colours ? index : 0)];
        out[0] = entry[2];
        out[1] = entry[1];
        out[2] = entry[0];
        out[3] = 255;
    };

    Rgba picture;
    picture.width = width;
    picture.height = height;
    picture.pixels.resize(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            colour(0, picture.At(x, y));

    // The stream's rows run from the bottom up; x and row leave the picture
    // only through deltas and ends of line, and pixels outside it are dropped.
    int64_t x = 0, row = 0;
    size_t p = dataStart;
    auto put = [&](uint32_t index) {
        if (x < width && row < height)
            colour(index, picture.At(static_cast<int>(x), static_cast<int>(height - 1 - row)));
        ++x;
    };
    const auto cut = [&] { throw ToolError(name + ": the run-length data is cut short"); };
    for (;;) {
        if (p + 2 > b.size())
            cut();
        const uint32_t count = b[p], value = b[p + 1];
        p += 2;
        if (count > 0) {
            for (uint32_t i = 0; i < count; ++i)
                put(bits == 8 ? value : (i % 2 == 0 ? value >> 4 : value & 15));
            continue;
        }
        if (value == 0) {  // end of line
            x = 0;
            ++row;
        } else if (value == 1) {  // end of bitmap
            break;
        } else if (value == 2) {  // delta
            if (p + 2 > b.size())
                cut();
            x += b[p];
            row += b[p + 1];
            p += 2;
        } else {  // a literal run of `value` pixels, padded to 16 bits
            const size_t bytes = bits == 8 ? value : (value + 1) / 2;
            if (p + bytes > b.size())
                cut();
            for (uint32_t i = 0; i < value; ++i)
                put(bits == 8 ? b[p + i] : (i % 2 == 0 ? b[p + i / 2] >> 4 : b[p + i / 2] & 15));
            p += bytes + (bytes & 1);
        }
        if (row >= height)
            break;
    }
    return picture;
}

// stb_image reads past the end of its input as zeros, so a cut file would
// decode as a picture with a blank or smeared end. Each format's own length
// rules find the cut first; the result is the reason, or empty when whole.
std::string BmpCut(const std::vector<unsigned char>& b)
{
    BmpHeader h;
    if (b.size() < 54 || !ReadBmpHeader(b, h) || h.headerSize < 12 || b.size() < 14 + uint64_t(h.headerSize))
        return "the BMP's headers are cut short";
    if (h.headerSize == 12)
        return std::string();  // stb_image checks the core header's rows itself
    const int64_t width = h.width;
    const int64_t height = h.height;
    const uint64_t bits = h.bits;
    const uint64_t row = (static_cast<uint64_t>(width < 0 ? -width : width) * bits + 31) / 32 * 4;
    const uint64_t rows = static_cast<uint64_t>(height < 0 ? -height : height);
    if (h.dataOffset + row * rows > b.size())
        return "the BMP's pixel rows are cut short";
    return std::string();
}

std::string GifCut(const std::vector<unsigned char>& b)
{
    return b.back() == 0x3B ? std::string() : "the GIF is cut short (no trailer)";
}

std::string JpegCut(const std::vector<unsigned char>& b)
{
    // Entropy-coded data escapes 0xFF, so an end marker after the last scan
    // header is the image's own.
    size_t lastScan = 0;
    for (size_t i = 0; i + 1 < b.size(); ++i)
        if (b[i] == 0xFF && b[i + 1] == 0xDA)
            lastScan = i;
    for (size_t i = lastScan; i + 1 < b.size(); ++i)
        if (b[i] == 0xFF && b[i + 1] == 0xD9)
            return std::string();
    return "the JPEG is cut short (no end marker)";
}

std::string TgaCut(const std::vector<unsigned char>& b)
{
    if (b.size() < 18)
        return "the TGA's header is cut short";
    const uint32_t type = b[2];
    const uint64_t mapBytes = b[1] != 0 ? Read16(&b[5]) * ((b[7] + 7) / 8u) : 0;
    const uint64_t pixels = static_cast<uint64_t>(Read16(&b[12])) * Read16(&b[14]);
    const uint64_t pixelBytes = (b[16] + 7u) / 8u;
    uint64_t p = 18 + b[0] + mapBytes;
    if (type < 8) {
        if (p + pixels * pixelBytes > b.size())
            return "the TGA's pixels are cut short";
        return std::string();
    }
    // Run-length packets: a count byte, then one pixel (run) or count raw ones.
    for (uint64_t done = 0; done < pixels;) {
        if (p >= b.size())
            return "the TGA's run-length data is cut short";
        const uint32_t packet = b[p++];
        const uint64_t count = (packet & 0x7F) + 1u;
        p += (packet & 0x80) != 0 ? pixelBytes : count * pixelBytes;
        done += count;
    }
    return p > b.size() ? "the TGA's run-length data is cut short" : std::string();
}

// The header of a binary PNM (P5 grey, P6 colour): magic, width, height and
// the largest sample value, separated by blanks or comments, then one blank.
struct PnmHeader {
    uint64_t width = 0, height = 0, largest = 0;
    uint64_t channels = 0;
    size_t data = 0;  // where the samples start
    bool valid = true;  // every field 1 to 6 digits, the largest value 1 to 65535
};

PnmHeader ReadPnmHeader(const std::vector<unsigned char>& b)
{
    PnmHeader h;
    h.channels = b[1] == '6' ? 3 : 1;
    size_t p = 2;
    uint64_t* fields[] = {&h.width, &h.height, &h.largest};
    for (uint64_t* field : fields) {
        for (;;) {
            while (p < b.size() && std::isspace(b[p]))
                ++p;
            if (p < b.size() && b[p] == '#')  // a comment ends at either line end
                while (p < b.size() && b[p] != '\n' && b[p] != '\r')
                    ++p;
            else
                break;
        }
        int digits = 0;
        for (; p < b.size() && std::isdigit(b[p]); ++p, ++digits)
            if (digits < 6)
                *field = *field * 10 + (b[p] - '0');
        h.valid = h.valid && digits >= 1 && digits <= 6;
    }
    h.valid = h.valid && h.largest >= 1 && h.largest <= 65535;
    h.data = p + 1;
    return h;
}

uint64_t PnmSampleBytes(const PnmHeader& h)
{
    return h.largest > 255 ? 2 : 1;
}

std::string PnmCut(const std::vector<unsigned char>& b)
{
    const PnmHeader h = ReadPnmHeader(b);
    const uint64_t need = h.channels * PnmSampleBytes(h) * h.width * h.height;
    return h.data > b.size() || need > b.size() - h.data ? "the PNM's samples are cut short"
                                                          : std::string();
}

bool IsBinaryPnm(const std::vector<unsigned char>& b)
{
    return b.size() >= 2 && b[0] == 'P' && (b[1] == '5' || b[1] == '6');
}

enum class Kind { Bmp, Gif, Jpeg, Pnm, Tga };

// Which of the decoder's formats the bytes are, by their first bytes; TGA,
// which has no signature, is what is left.
Kind KindOf(const std::vector<unsigned char>& b)
{
    if (IsBmp(b))
        return Kind::Bmp;
    if (b.size() >= 6 && std::memcmp(b.data(), "GIF8", 4) == 0)
        return Kind::Gif;
    if (b.size() >= 2 && b[0] == 0xFF && b[1] == 0xD8)
        return Kind::Jpeg;
    if (b.size() >= 2 && b[0] == 'P' && b[1] >= '1' && b[1] <= '6')
        return Kind::Pnm;
    return Kind::Tga;
}

std::string CutReason(const std::vector<unsigned char>& b)
{
    switch (KindOf(b)) {
    case Kind::Bmp:
        return BmpCut(b);
    case Kind::Gif:
        return GifCut(b);
    case Kind::Jpeg:
        return JpegCut(b);
    case Kind::Pnm:
        return PnmCut(b);
    case Kind::Tga:
        break;
    }
    return TgaCut(b);
}

// The plain (text) forms P1 to P3 and the bitmap P4, which the decoder does
// not read.
const char* UnreadPnmKind(const std::vector<unsigned char>& b)
{
    if (KindOf(b) != Kind::Pnm)
        return nullptr;
    switch (b[1]) {
    case '1':
        return "P1, a plain-text bitmap";
    case '2':
        return "P2, a plain-text grey map";
    case '3':
        return "P3, a plain-text colour map";
    case '4':
        return "P4, a bitmap";
    }
    return nullptr;
}

}  // namespace

const char* OtherImageFormat(const std::vector<unsigned char>& bytes)
{
    static const char* const kNames[] = {"BMP", "GIF", "JPEG", "PNM", "TGA"};
    return kNames[static_cast<int>(KindOf(bytes))];
}

Rgba DecodeOtherImage(const std::vector<unsigned char>& bytes, const std::string& name)
{
    BmpHeader bmp;
    if (IsBmp(bytes) && ReadBmpHeader(bytes, bmp) && bmp.headerSize >= 40 &&
        (bmp.compression == 1 || bmp.compression == 2))
        return DecodeRunLengthBmp(bytes, name);
    if (bytes.size() > INT32_MAX)
        throw ToolError(name + ": too large");
    if (const char* kind = UnreadPnmKind(bytes))
        throw ToolError(Format("%s: a PNM of type %s; the tool reads the binary PNM types P5 "
                               "(grey) and P6 (colour)",
                               name.c_str(), kind));
    // stb_image reads a PNM's numbers without a limit (past INT_MAX they
    // overflow): such headers are refused here first.
    if (IsBinaryPnm(bytes) && !ReadPnmHeader(bytes).valid)
        throw ToolError(name + ": the PNM's header is not valid");
    const int length = static_cast<int>(bytes.size());
    int width = 0, height = 0, channels = 0;
    if (!stbi_info_from_memory(bytes.data(), length, &width, &height, &channels))
        throw ToolError(Format("%s: not an image the tool reads (%s)", name.c_str(),
                               stbi_failure_reason()));
    CheckClaimedSize(static_cast<uint64_t>(width), static_cast<uint64_t>(height), bytes.size(),
                     name);
    const std::string cut = CutReason(bytes);
    if (!cut.empty())
        throw ToolError(name + ": " + cut);
    // Pixels come in the file's own channels: stb_image's conversion to
    // another count treats 16-bit PNM samples as 8-bit ones and overruns.
    stbi_uc* pixels = stbi_load_from_memory(bytes.data(), length, &width, &height, &channels, 0);
    if (pixels == nullptr)
        throw ToolError(Format("%s: cannot decode the image (%s)", name.c_str(),
                               stbi_failure_reason()));
    Rgba picture;
    picture.width = width;
    picture.height = height;
    picture.pixels.resize(static_cast<size_t>(width) * height * 4);
    const stbi_uc* in = pixels;
    for (size_t i = 0; i < picture.pixels.size(); i += 4, in += channels) {
        uint8_t* out = &picture.pixels[i];
        const bool grey = channels < 3;
        out[0] = in[0];
        out[1] = grey ? in[0] : in[1];
        out[2] = grey ? in[0] : in[2];
        out[3] = channels == 2 ? in[1] : channels == 4 ? in[3] : 255;
    }
    stbi_image_free(pixels);
    return picture;
}

}  // namespace pallas
