// PSF and BDF readers, and the font form writer.
#include "FontImport.h"

#include <cstring>
#include <memory>
#include <sstream>
#include <zlib.h>

#include "PallasCore.h"

namespace pallas {

namespace {

// The lowest byte comes first: 20 00 00 00 gives 32. The last byte is made unsigned before the
// shift, because a value of 0x80 or more moved up 24 bits would not fit a signed int. The caller
// must make sure that four bytes are there.
uint32_t Le32(const unsigned char* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Rows of `rowBytes` bytes, most significant bit leftmost.
std::vector<unsigned char> UnpackRows(const unsigned char* data, int width, int height,
                                      int rowBytes)
{
    // Spreads the bits to one byte per pixel. Pixel x = 10 is in byte 1 of its row and is shifted
    // down by 7 - 2 = 5. A row 12 pixels wide takes two bytes, and the last four bits are padding
    // that is not read. The data must hold height * rowBytes bytes; the callers check that.
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[static_cast<size_t>(y) * width + x] =
                (data[y * rowBytes + x / 8] >> (7 - x % 8)) & 1;
    return pixels;
}

// Decodes one UTF-8 sequence; returns the code point or -1, advancing p.
long NextUtf8(const unsigned char*& p, const unsigned char* end)
{
    // Reads a byte without a test, so callers must make sure p is before end. It also means each
    // call moves p on by at least one byte, which keeps the caller's loop from standing still on
    // malformed text.
    const unsigned char c = *p++;
    int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0)
        return -1;
    // The mask keeps the payload bits of the first byte. For C3 A9, extra is 1 and the mask 0x1F,
    // leaving 3; the loop then makes (3 << 6) | 0x29 = 0xE9, code 233.
    long value = extra == 0 ? c : c & (0x3F >> extra);
    for (int i = 0; i < extra; ++i) {
        // The byte that breaks a sequence is not consumed, so the caller sees it next. This
        // matters when it is the 0xFF that ends a glyph's entry.
        if (p >= end || (*p & 0xC0) != 0x80)
            return -1;
        value = (value << 6) | (*p++ & 0x3F);
    }
    return value;
}

// The first glyph to claim a code keeps it, and codes outside 0-255 are dropped without an error.
// Unicode tables may name one glyph for several codes; each code then gets its own copy of the
// pixels.
void AddGlyph(BitmapFont& font, int code, std::vector<unsigned char> pixels)
{
    if (code >= 0 && code <= 255 && font.glyphs.find(code) == font.glyphs.end())
        font.glyphs.emplace(code, std::move(pixels));
}

// Reads the mode and height bytes at once, relying on ParseBitmapFont having seen at least four
// bytes. Rows are one byte each, so a glyph takes as many bytes as it is high.
BitmapFont ParsePsf1(const std::vector<unsigned char>& b, const std::string& name)
{
    const int mode = b[2];
    const int height = b[3];
    const int count = (mode & 1) != 0 ? 512 : 256;
    const size_t glyphBytes = static_cast<size_t>(height);
    // Height 16 with 256 glyphs needs 4 + 256 * 16 = 4100 bytes. After this test all glyph reads
    // below stay inside the file.
    if (height == 0 || b.size() < 4 + count * glyphBytes)
        throw ToolError(name + ": PSF font is truncated");
    BitmapFont font;
    font.width = 8;
    font.height = height;
    const unsigned char* glyphs = b.data() + 4;
    const bool table = (mode & 2) != 0;
    if (!table) {
        // With no table the glyph's position is its character code, so the second half of a
        // 512-glyph font is left out.
        for (int code = 0; code < 256 && code < count; ++code)
            AddGlyph(font, code, UnpackRows(glyphs + code * glyphBytes, 8, height, 1));
        return font;
    }
    // Unicode table: per glyph, 16-bit values up to 0xFFFF; 0xFFFE starts sequences.
    size_t p = 4 + count * glyphBytes;
    // The entries follow glyph order, so each one must be read to its end mark even when none of
    // its values is wanted. The bytes 41 00 FF FF store the glyph under code 65 and move on to the
    // next. A table that stops early keeps the glyphs found so far.
    for (int glyph = 0; glyph < count && p + 1 < b.size(); ++glyph) {
        bool inSequence = false;
        while (p + 1 < b.size()) {
            const unsigned value = b[p] | (b[p + 1] << 8);
            p += 2;
            if (value == 0xFFFF)
                break;
            // Values after 0xFFFE describe combinations of characters, not single ones, and are
            // skipped until the entry ends.
            if (value == 0xFFFE)
                inSequence = true;
            else if (!inSequence && value < 256)
                AddGlyph(font, static_cast<int>(value),
                         UnpackRows(glyphs + glyph * glyphBytes, 8, height, 1));
        }
    }
    return font;
}

BitmapFont ParsePsf2(const std::vector<unsigned char>& b, const std::string& name)
{
    if (b.size() < 32)
        throw ToolError(name + ": PSF font is truncated");
    const uint32_t headerSize = Le32(&b[8]);
    const uint32_t flags = Le32(&b[12]);
    const uint32_t count = Le32(&b[16]);
    const uint32_t glyphBytes = Le32(&b[20]);
    const uint32_t height = Le32(&b[24]);
    const uint32_t width = Le32(&b[28]);
    // Widened to 64 bits so that a huge width in the header cannot wrap round to a small row size
    // before the limits are tested. A width of 12 gives (12 + 7) / 8 = 2 bytes.
    const uint64_t rowBytes = (static_cast<uint64_t>(width) + 7) / 8;
    // Everything that follows depends on these limits. The 64-bit sum cannot wrap, so glyphAt
    // stays within the file for each index below count. The header may be longer than 32 bytes,
    // and a glyph may take more bytes than its rows need; both sizes come from the file and are
    // used as strides.
    if (width == 0 || height == 0 || width > 256 || height > 256 ||
        glyphBytes < rowBytes * height || headerSize < 32 ||
        headerSize + static_cast<uint64_t>(count) * glyphBytes > b.size())
        throw ToolError(name + ": PSF font header does not match its size");
    BitmapFont font;
    font.width = static_cast<int>(width);
    font.height = static_cast<int>(height);
    const unsigned char* glyphs = b.data() + headerSize;
    auto glyphAt = [&](uint32_t i) {
        return UnpackRows(glyphs + static_cast<size_t>(i) * glyphBytes, font.width, font.height,
                          static_cast<int>(rowBytes));
    };
    // Bit 0 of the flags says whether a Unicode table follows the glyphs. Without one, glyph
    // numbers are taken as codes.
    if ((flags & 1) == 0) {
        for (uint32_t code = 0; code < 256 && code < count; ++code)
            AddGlyph(font, static_cast<int>(code), glyphAt(code));
        return font;
    }
    // Unicode table: per glyph, UTF-8 characters up to 0xFF; 0xFE starts sequences.
    const unsigned char* p = glyphs + static_cast<size_t>(count) * glyphBytes;
    const unsigned char* end = b.data() + b.size();
    for (uint32_t glyph = 0; glyph < count && p < end; ++glyph) {
        bool inSequence = false;
        while (p < end) {
            // The two marks must be tested before decoding: neither can begin a UTF-8 character,
            // so NextUtf8 would swallow them as errors and the glyph count would fall out of step
            // with the table.
            if (*p == 0xFF) {
                ++p;
                break;
            }
            if (*p == 0xFE) {
                ++p;
                inSequence = true;
                continue;
            }
            const long value = NextUtf8(p, end);
            // Characters within a sequence are still decoded, to move p past them, but not stored.
            // A malformed one comes back as -1 and is ignored.
            if (!inSequence && value >= 0 && value < 256)
                AddGlyph(font, static_cast<int>(value), glyphAt(glyph));
        }
    }
    return font;
}

// Works line by line on the first word. The glyph's code and box are gathered until BITMAP, the
// rows are then collected as text, and ENDCHAR turns them into a full cell. Keywords it does not
// know are passed over.
BitmapFont ParseBdf(const std::vector<unsigned char>& b, const std::string& name)
{
    std::istringstream in(std::string(b.begin(), b.end()));
    std::string line;
    BitmapFont font;
    int boxX = 0, boxY = 0;
    int code = -1, w = 0, h = 0, xo = 0, yo = 0;
    bool inBitmap = false;
    std::vector<std::string> rows;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (inBitmap) {
            if (key != "ENDCHAR") {
                rows.push_back(key);
                continue;
            }
            inBitmap = false;
            // Drops glyphs without a code in 0-255 or with an unusable box. The bitmap state has
            // already been left, so the next line is read as a keyword again.
            if (code < 0 || code > 255 || w <= 0 || h <= 0 || w > 256 || h > 256)
                continue;
            std::vector<unsigned char> cell(static_cast<size_t>(font.width) * font.height, 0);
            // The cell's top is the font's ascent: box height + box y offset.
            const int ascent = font.height + boxY;
            for (int y = 0; y < h && y < static_cast<int>(rows.size()); ++y) {
                for (int x = 0; x < w; ++x) {
                    // Each hex digit holds four pixels, the leftmost in its top bit: x = 5 is in
                    // digit 1, shifted down by 2. A row with too few digits leaves the rest of its
                    // pixels blank.
                    const size_t digit = static_cast<size_t>(x / 4);
                    if (digit >= rows[y].size())
                        break;
                    const int nibble = std::stoi(std::string(1, rows[y][digit]), nullptr, 16);
                    if (((nibble >> (3 - x % 4)) & 1) == 0)
                        continue;
                    // Moves the glyph's own box into the shared cell. With a font box of 8 16 0 -4
                    // the ascent is 12; a glyph box of 6 7 1 0 starts at column 1, and its rows go
                    // to 12 - 7 = 5 down to 11, just above the baseline.
                    const int cx = xo - boxX + x;
                    const int cy = ascent - (yo + h) + y;
                    // A glyph box may reach outside the font's box; those pixels are cut off.
                    if (cx >= 0 && cx < font.width && cy >= 0 && cy < font.height)
                        cell[static_cast<size_t>(cy) * font.width + cx] = 1;
                }
            }
            AddGlyph(font, code, std::move(cell));
        } else if (key == "FONTBOUNDINGBOX") {
            words >> font.width >> font.height >> boxX >> boxY;
            if (!words || font.width <= 0 || font.height <= 0 || font.width > 256 ||
                font.height > 256)
                throw ToolError(name + ": bad FONTBOUNDINGBOX");
        } else if (key == "STARTCHAR") {
            // Forgets the previous glyph's values. One that lacks ENCODING or BBX is then dropped
            // at ENDCHAR instead of taking over the last code or box.
            code = -1;
            w = h = xo = yo = 0;
        } else if (key == "ENCODING") {
            words >> code;
        } else if (key == "BBX") {
            words >> w >> h >> xo >> yo;
        } else if (key == "BITMAP") {
            // A width of 0 means no box has been read, since an accepted one is at least 1. The
            // cell could not be sized without it.
            if (font.width == 0)
                throw ToolError(name + ": BITMAP before FONTBOUNDINGBOX");
            inBitmap = true;
            rows.clear();
        }
    }
    if (font.glyphs.empty())
        throw ToolError(name + ": the BDF font has no glyphs for codes 0-255");
    return font;
}

}  // namespace

std::vector<unsigned char> ReadMaybeCompressed(const std::string& path)
{
    // gzread passes plain files through unchanged.
    gzFile file = gzopen(path.c_str(), "rb");
    if (file == nullptr)
        throw ToolError("cannot read " + path);
    std::vector<unsigned char> bytes;
    unsigned char chunk[65536];
    int n;
    while ((n = gzread(file, chunk, sizeof chunk)) > 0) {
        bytes.insert(bytes.end(), chunk, chunk + n);
        // The limit of 64 MiB applies to the decompressed size and is tested as the data grows, so
        // a small file that expands enormously is stopped early. The file is closed by hand before
        // the throw, as nothing else would do it.
        if (bytes.size() > (64u << 20)) {
            gzclose(file);
            throw ToolError(path + ": too large for a font");
        }
    }
    // gzread returns 0 at the end of the data and a negative number on failure. An empty file is
    // therefore no error here, but ParseBitmapFont rejects the empty result.
    const bool failed = n < 0;
    gzclose(file);
    if (failed)
        throw ToolError(path + ": cannot decompress");
    return bytes;
}

// Goes by the first bytes and ignores the file's extension; the name serves only for messages. The
// size tests come first in each condition because they guard the reads after them.
BitmapFont ParseBitmapFont(const std::vector<unsigned char>& bytes, const std::string& name)
{
    if (bytes.size() >= 4 && bytes[0] == 0x36 && bytes[1] == 0x04)
        return ParsePsf1(bytes, name);
    if (bytes.size() >= 4 && bytes[0] == 0x72 && bytes[1] == 0xB5 && bytes[2] == 0x4A &&
        bytes[3] == 0x86)
        return ParsePsf2(bytes, name);
    if (bytes.size() >= 9 && std::memcmp(bytes.data(), "STARTFONT", 9) == 0)
        return ParseBdf(bytes, name);
    throw ToolError(name + ": not a PSF or BDF font");
}

void MakeFontAnimation(const BitmapFont& font, const std::string& name, uint32_t colour,
                       bool proportional, PLAnimation& animation, std::vector<NamedBytes>& outputs,
                       const std::string& prefix)
{
    animation.SetName(name.c_str());
    animation.SetSize(static_cast<uint16_t>(font.width), static_cast<uint16_t>(font.height));
    // All 256 frames exist whatever the font contains, so a frame's number can equal its character
    // code even where glyphs are missing.
    animation.SetNumberOfFrames(256);
    animation.LayerAdd(0, -1);
    for (const auto& glyph : font.glyphs) {
        const int code = glyph.first;
        PLImage cell;
        cell.Create(PL_IMAGE_UNCOMPRESSED, font.width, font.height, 24, -1, nullptr);
        CRect all(0, 0, font.width, font.height);
        // The colour set last is used by the next drawing call, so the key must be set before the
        // fill and the glyph colour after it.
        cell.SetColor(cell.GetHeader()->colorKey);
        cell.FillRect(all, all);
        cell.SetColor(colour);
        for (int y = 0; y < font.height; ++y)
            for (int x = 0; x < font.width; ++x)
                if (glyph.second[static_cast<size_t>(y) * font.width + x] != 0)
                    cell.PutPixel(x, y);
        // A space has no ink to trim to, so it keeps the full cell; words would otherwise run
        // together.
        if (proportional && code != ' ') {
            cell.Shrink();
            // Glyphs sit at the pen: keep the vertical place, drop the left margin.
            cell.GetHeader()->xOffset = 0;
        }
        // Going from 24 to 16 bits makes a new object, which is owned here, while the cell remains
        // an ordinary local.
        std::unique_ptr<PLImage> glyphImage(cell.Convert(PL_IMAGE_UNCOMPRESSED, 16, 0));
        CMemFile memory;
        glyphImage->Save(&memory);
        // Code 65 of the font "vga" becomes "vga_065.pli". The prefix goes only into the output
        // path; the animation records the bare name.
        const std::string imageName = name + Format("_%03d.pli", code);
        outputs.push_back({prefix + imageName,
                           std::vector<unsigned char>(memory.GetData(),
                                                      memory.GetData() + memory.GetLength())});
        PLAnimationFrame frame{};
        // The size comes from the animation and not from the struct, so any bytes of the record
        // beyond PLAnimationFrame are passed as zeros.
        std::vector<unsigned char> record(animation.GetFrameStructureSize(), 0);
        frame.image = static_cast<int16_t>(animation.ImageNameAdd(imageName.c_str(), -1));
        std::memcpy(record.data(), &frame, sizeof frame);
        animation.FrameAdd(0, reinterpret_cast<PLAnimationFrame*>(record.data()), code);
    }
}

}  // namespace pallas
