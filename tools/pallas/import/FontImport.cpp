// PSF and BDF readers, and the font form writer.
#include "import/FontImport.h"

#include <cstring>
#include <memory>
#include <sstream>
#include <zlib.h>

#include "common/Bytes.h"
#include "common/Inputs.h"
#include "PallasCore.h"
#include "output/SavedBytes.h"
#include "common/Tool.h"

namespace pallas {

namespace {

// Rows of `rowBytes` bytes, most significant bit leftmost.
std::vector<unsigned char> UnpackRows(const unsigned char* data, int width, int height,
                                      int rowBytes)
{
    // Each row starts at y * rowBytes, so the padding bits at a row's end are never read as
    // pixels. A glyph 10 wide takes 2 bytes a row, and its column 9 is bit 6 of the second byte.
    // Callers must have checked that height * rowBytes bytes are there.
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[static_cast<size_t>(y) * width + x] =
                (data[y * rowBytes + x / 8] >> (7 - x % 8)) & 1;
    return pixels;
}

// Keeps the first glyph given for a code and drops later ones, and ignores codes outside 0-255, so
// the PSF readers can offer every mapping they meet without checking it first.
void AddGlyph(BitmapFont& font, int code, std::vector<unsigned char> pixels)
{
    if (code >= 0 && code <= 255 && font.glyphs.find(code) == font.glyphs.end())
        font.glyphs.emplace(code, std::move(pixels));
}

// Reads bytes 2 and 3 without a size check: ParseBitmapFont has made sure of 4 bytes. The glyphs
// follow those 4 bytes directly, 8 pixels wide, one byte a row.
BitmapFont ParsePsf1(const std::vector<unsigned char>& b, const std::string& name)
{
    const int mode = b[2];
    const int height = b[3];
    const int count = (mode & 1) != 0 ? 512 : 256;
    // One byte a row makes the height the glyph's size too: 256 glyphs of height 16 need 4 + 256 *
    // 16 = 4100 bytes.
    const size_t glyphBytes = static_cast<size_t>(height);
    if (height == 0 || b.size() < 4 + count * glyphBytes)
        throw ToolError(name + ": PSF font is truncated");
    BitmapFont font;
    font.width = 8;
    font.height = height;
    const unsigned char* glyphs = b.data() + 4;
    const bool table = (mode & 2) != 0;
    if (!table) {
        // Without a table the glyph's index is its code, so the second half of a 512-glyph font is
        // not used.
        for (int code = 0; code < 256 && code < count; ++code)
            AddGlyph(font, code, UnpackRows(glyphs + code * glyphBytes, 8, height, 1));
        return font;
    }
    // Unicode table: per glyph, 16-bit values up to 0xFFFF; 0xFFFE starts sequences.
    size_t p = 4 + count * glyphBytes;
    // One glyph may list several codes and is then stored under each. The table must hold an end
    // mark for every glyph, even for those that give no code below 256, or the font is refused as
    // truncated.
    for (int glyph = 0; glyph < count; ++glyph) {
        bool inSequence = false;
        for (;;) {
            if (p + 1 >= b.size())
                throw ToolError(Format("%s: PSF font is truncated: its Unicode table ends "
                                       "after %d of %d glyphs",
                                       name.c_str(), glyph, count));
            const uint32_t value = Read16(&b[p]);
            p += 2;
            if (value == 0xFFFF)
                break;
            // A sequence stands for several characters together, so nothing after its mark is
            // taken as a code of this glyph, up to the glyph's end mark.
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
    const uint32_t headerSize = Read32(&b[8]);
    const uint32_t flags = Read32(&b[12]);
    const uint32_t count = Read32(&b[16]);
    const uint32_t glyphBytes = Read32(&b[20]);
    const uint32_t height = Read32(&b[24]);
    const uint32_t width = Read32(&b[28]);
    // Computed in 64 bits so that a damaged width near the 32-bit limit cannot wrap to a small row
    // size before the checks below.
    const uint64_t rowBytes = (static_cast<uint64_t>(width) + 7) / 8;
    // Everything later relies on this test: the sizes fit an int, each glyph has room for its
    // rows, and all glyphs lie inside the file. The 64-bit product plus headerSize cannot
    // overflow. glyphBytes may exceed rowBytes * height; the surplus is skipped.
    if (width == 0 || height == 0 || width > 256 || height > 256 ||
        glyphBytes < rowBytes * height || headerSize < 32 ||
        headerSize + static_cast<uint64_t>(count) * glyphBytes > b.size())
        throw ToolError(name + ": PSF font header does not match its size");
    BitmapFont font;
    font.width = static_cast<int>(width);
    font.height = static_cast<int>(height);
    // The glyphs are found through the header's own size, so a header longer than the 32 bytes
    // read here is stepped over.
    const unsigned char* glyphs = b.data() + headerSize;
    auto glyphAt = [&](uint32_t i) {
        return UnpackRows(glyphs + static_cast<size_t>(i) * glyphBytes, font.width, font.height,
                          static_cast<int>(rowBytes));
    };
    if ((flags & 1) == 0) {
        for (uint32_t code = 0; code < 256 && code < count; ++code)
            AddGlyph(font, static_cast<int>(code), glyphAt(code));
        return font;
    }
    // Unicode table: per glyph, UTF-8 characters up to 0xFF; 0xFE starts sequences.
    const unsigned char* p = glyphs + static_cast<size_t>(count) * glyphBytes;
    const unsigned char* end = b.data() + b.size();
    // The end mark and the sequence mark are tested before decoding, as neither byte can begin a
    // UTF-8 character.
    for (uint32_t glyph = 0; glyph < count; ++glyph) {
        bool inSequence = false;
        for (;;) {
            if (p >= end)
                throw ToolError(Format("%s: PSF font is truncated: its Unicode table ends "
                                       "after %u of %u glyphs",
                                       name.c_str(), glyph, count));
            if (*p == 0xFF) {
                ++p;
                break;
            }
            if (*p == 0xFE) {
                ++p;
                inSequence = true;
                continue;
            }
            // Moves p on by at least one byte even when it returns -1, so damaged text cannot
            // stall the loop. It stops before a byte that is not a continuation, so an end mark
            // after a cut character is still seen.
            const long value = NextUtf8(p, end);
            if (!inSequence && value >= 0 && value < 256)
                AddGlyph(font, static_cast<int>(value), glyphAt(glyph));
        }
    }
    return font;
}

// One glyph of a BDF font as its lines give it.
struct BdfGlyph {
    std::string name;
    // Stays -1 when the glyph has no ENCODING line; it is then counted among the glyphs outside
    // 0-255.
    int code = -1;
    int advance = -1;  // DWIDTH; -1 when the glyph has none
    int w = 0, h = 0, xo = 0, yo = 0;
    // Hexadecimal text as read, one string per bitmap line; checked and decoded only when the
    // glyph is drawn.
    std::vector<std::string> rows;
};

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Draws a BDF glyph into an image `width` wide whose column 0 is the pen
// position. Returns false when ink lies outside (left of the pen or beyond
// the advance) and was cut.
bool DrawBdfGlyph(const BdfGlyph& g, const BitmapFont& font, int boxY, int width,
                  std::vector<unsigned char>& cell, const std::string& name)
{
    // Sized to the advance width rather than the glyph's own box, so that the image also holds the
    // margins around the ink.
    cell.assign(static_cast<size_t>(width) * font.height, 0);
    bool whole = true;
    // The cell's top is the font's ascent: box height + box y offset.
    const int ascent = font.height + boxY;
    for (int y = 0; y < g.h; ++y) {
        const std::string& row = g.rows[static_cast<size_t>(y)];
        // Rows are padded to whole bytes, two digits each: a width of 9 needs (9 + 7) / 8 * 2 = 4
        // digits. Extra digits are ignored.
        if (row.size() < static_cast<size_t>((g.w + 7) / 8 * 2))
            throw ToolError(Format("%s: glyph %s has a bitmap row shorter than its width",
                                   name.c_str(), g.name.c_str()));
        for (int x = 0; x < g.w; ++x) {
            const int nibble = HexDigit(row[static_cast<size_t>(x / 4)]);
            if (nibble < 0)
                throw ToolError(Format("%s: glyph %s has a bitmap row that is not hexadecimal",
                                       name.c_str(), g.name.c_str()));
            // Each digit holds four pixels, the highest bit leftmost: for x = 5 the digit is
            // row[1] and the shift is 3 - 1 = 2.
            if (((nibble >> (3 - x % 4)) & 1) == 0)
                continue;
            const int cx = g.xo + x;
            // BDF counts upwards from the baseline, the cell downwards from its top. With a box 16
            // high at y offset -4 the ascent is 12, so a glyph with h = 8 and yo = 0 fills rows 4
            // to 11.
            const int cy = ascent - (g.yo + g.h) + y;
            // Rows are clipped as well as columns, so ink above or below the font's box also makes
            // the result false.
            if (cx >= 0 && cx < width && cy >= 0 && cy < font.height)
                cell[static_cast<size_t>(cy) * width + cx] = 1;
            else
                whole = false;
        }
    }
    return whole;
}

// Works in two passes: the loop collects the glyphs line by line, then the glyphs are checked and
// drawn. Drawing waits until the whole file is known to be complete, and unknown keywords are
// passed over.
BitmapFont ParseBdf(const std::vector<unsigned char>& b, const std::string& name, int spacing)
{
    std::istringstream in(std::string(b.begin(), b.end()));
    std::string line;
    BitmapFont font;
    int boxX = 0, boxY = 0;
    long declared = -1;
    int fontAdvance = -1;
    std::vector<BdfGlyph> glyphs;
    // Points into the vector, which may move its elements when it grows. That is sound because a
    // new glyph is added only while no glyph is open.
    BdfGlyph* open = nullptr;  // the glyph between STARTCHAR and ENDCHAR
    bool inBitmap = false, ended = false;
    int lineNumber = 0;
    auto fail = [&](const char* what) {
        throw ToolError(Format("%s: line %d: %s", name.c_str(), lineNumber, what));
    };
    while (!ended && std::getline(in, line)) {
        ++lineNumber;
        // Files with CR LF line ends leave the CR on the line; it would otherwise count as part of
        // a glyph's name.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::istringstream words(line);
        std::string key;
        words >> key;
        // Inside a bitmap every line is data unless it is one of these three keywords, so this
        // comes before the keyword tests. A blank line counts as an empty row and later fails the
        // row checks.
        if (inBitmap) {
            if (key == "ENDCHAR") {
                inBitmap = false;
                open = nullptr;
            } else if (key == "STARTCHAR" || key == "ENDFONT") {
                fail("a glyph's bitmap does not end with ENDCHAR");
            } else {
                open->rows.push_back(key);
            }
            continue;
        }
        if (key == "FONTBOUNDINGBOX") {
            words >> font.width >> font.height >> boxX >> boxY;
            if (!words || font.width <= 0 || font.height <= 0 || font.width > 256 ||
                font.height > 256)
                fail("bad FONTBOUNDINGBOX");
        } else if (key == "CHARS") {
            // The count is only remembered here and compared once all glyphs are read; a file
            // without a CHARS line skips that comparison.
            if (!(words >> declared) || declared < 0)
                fail("bad CHARS");
        } else if (key == "DWIDTH") {
            int dx = 0;
            if (!(words >> dx) || dx < 0 || dx > 4096)
                fail("bad DWIDTH");
            (open != nullptr ? open->advance : fontAdvance) = dx;
        } else if (key == "STARTCHAR") {
            if (open != nullptr)
                fail("a glyph does not end with ENDCHAR");
            glyphs.emplace_back();
            open = &glyphs.back();
            std::getline(words >> std::ws, open->name);
        } else if (open != nullptr && key == "ENCODING") {
            if (!(words >> open->code))
                fail("bad ENCODING");
        } else if (open != nullptr && key == "BBX") {
            words >> open->w >> open->h >> open->xo >> open->yo;
            if (!words || open->w < 0 || open->h < 0 || open->w > 256 || open->h > 256)
                fail("bad BBX");
        } else if (open != nullptr && key == "BITMAP") {
            // A width of 0 stands for a box not seen yet, since the box line refuses sizes below
            // 1.
            if (font.width == 0)
                fail("BITMAP before FONTBOUNDINGBOX");
            inBitmap = true;
        } else if (key == "ENDCHAR") {
            fail("ENDCHAR without BITMAP");
        } else if (key == "ENDFONT") {
            if (open != nullptr)
                fail("a glyph does not end with ENDCHAR");
            ended = true;
        }
    }
    // Reached with a glyph open only when the lines ran out, as ENDFONT inside a glyph has already
    // failed.
    if (inBitmap || open != nullptr)
        throw ToolError(name + ": the BDF font is cut short inside a glyph");
    if (!ended)
        throw ToolError(name + ": the BDF font is cut short (no ENDFONT)");
    if (font.width == 0)
        throw ToolError(name + ": the BDF font has no FONTBOUNDINGBOX");
    if (declared >= 0 && static_cast<size_t>(declared) != glyphs.size())
        throw ToolError(Format("%s: the BDF font says CHARS %ld but holds %zu glyphs",
                               name.c_str(), declared, glyphs.size()));

    int outside = 0, cut = 0, narrow = 0;
    for (const BdfGlyph& g : glyphs) {
        // Checked before the code is looked at, so a wrong row count refuses the font even in a
        // glyph that would be left out. DrawBdfGlyph indexes rows up to h and relies on it.
        if (g.rows.size() != static_cast<size_t>(g.h))
            throw ToolError(Format("%s: glyph %s has %zu bitmap rows where its BBX says %d",
                                   name.c_str(), g.name.c_str(), g.rows.size(), g.h));
        if (g.code < 0 || g.code > 255) {
            ++outside;
            continue;
        }
        // The first glyph for a code wins, as in the PSF readers.
        if (font.glyphs.count(g.code) != 0)
            continue;
        // The glyph's own DWIDTH comes first, then one given outside any glyph, then the box
        // width. An advance of 0 is a real value, hence the test against -1.
        const int advance = g.advance >= 0 ? g.advance : fontAdvance >= 0 ? fontAdvance : font.width;
        // The drawing adds the spacing back: a DWIDTH of 8 with spacing 1 gives an image 7 wide.
        // With DWIDTH 0 the result would be -1, so one column is kept and the glyph is counted as
        // narrow.
        int width = advance - spacing;
        if (width < 1) {
            ++narrow;
            width = 1;
        }
        std::vector<unsigned char> cell;
        if (!DrawBdfGlyph(g, font, boxY, width, cell, name))
            ++cut;
        font.glyphs.emplace(g.code, std::move(cell));
        // Must be the width the cell was drawn with, because readers of the pixels take their row
        // length from WidthOf.
        font.advances.emplace(g.code, width);
    }
    if (outside > 0)
        font.notes.push_back(Format("%d glyphs outside codes 0-255 left out", outside));
    if (cut > 0)
        font.notes.push_back(Format("%d glyphs have ink outside their advance (less the text "
                                    "spacing %d), which is cut",
                                    cut, spacing));
    if (narrow > 0)
        font.notes.push_back(Format("%d glyphs advance by less than the text spacing %d plus "
                                    "one pixel; they advance by that much",
                                    narrow, spacing));
    // Glyphs may all have been left out for their codes, so a font that parsed well can still end
    // up empty here.
    if (font.glyphs.empty())
        throw ToolError(name + ": the BDF font has no glyphs for codes 0-255");
    return font;
}

}  // namespace

namespace {

// The whole of a gzip file, member after member; a stream that ends early,
// fails its check or is damaged is refused with zlib's reason.
std::vector<unsigned char> Gunzip(const std::vector<unsigned char>& in, const std::string& name)
{
    std::vector<unsigned char> out;
    z_stream z{};
    // Adding 16 to the window bits makes zlib expect a gzip header and check the trailer's
    // checksum and length.
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK)
        throw ToolError("out of memory");
    z.next_in = const_cast<unsigned char*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    unsigned char chunk[65536];
    int result = Z_OK;
    for (;;) {
        z.next_out = chunk;
        z.avail_out = sizeof chunk;
        result = inflate(&z, Z_NO_FLUSH);
        out.insert(out.end(), chunk, chunk + (sizeof chunk - z.avail_out));
        // Keeps a small input from expanding without bound. The test runs after each chunk, so the
        // output passes 64 MiB by at most one chunk before it is refused.
        if (out.size() > (64u << 20)) {
            inflateEnd(&z);
            throw ToolError(name + ": too large for a font");
        }
        // The end of a member is the end of the file only when no input is left. Bytes that follow
        // must form another member, or the data counts as damaged.
        if (result == Z_STREAM_END) {
            if (z.avail_in == 0)
                break;
            inflateReset(&z);  // another gzip member follows
            continue;
        }
        // Cut input first returns Z_OK while output is still made, then Z_BUF_ERROR once no
        // progress is possible, which ends the loop.
        if (result != Z_OK)
            break;
    }
    // Copied before the stream is closed, so the message does not depend on the state of z
    // afterwards.
    const std::string reason = z.msg != nullptr ? z.msg : "";
    inflateEnd(&z);
    if (result == Z_STREAM_END)
        return out;
    if (result == Z_BUF_ERROR)
        throw ToolError(name + ": the compressed data is cut short");
    throw ToolError(name + ": the compressed data is damaged" +
                    (reason.empty() ? std::string() : " (" + reason + ")"));
}

}  // namespace

long NextUtf8(const unsigned char*& p, const unsigned char* end)
{
    const unsigned char c = *p++;
    // The lead byte's high bits tell how many continuation bytes follow. A stray continuation
    // byte, or a byte from 0xF8 up, gives -1.
    const int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2
                    : (c & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0)
        return -1;
    // Keeps the lead byte's payload: 5, 4 or 3 bits for 1, 2 or 3 further bytes. For C3 A9 this is
    // 3, and the loop makes (3 << 6) | 0x29 = 0xE9.
    long value = extra == 0 ? c : c & (0x3F >> extra);
    for (int i = 0; i < extra; ++i) {
        // The offending byte is left unread, so the caller goes on with it.
        if (p >= end || (*p & 0xC0) != 0x80)
            return -1;
        value = (value << 6) | (*p++ & 0x3F);
    }
    // Overlong forms and surrogates are not characters.
    static const long kLeast[] = {0, 0x80, 0x800, 0x10000};
    // The table is indexed by the number of continuation bytes: C0 80 decodes to 0, which is below
    // 0x80, and is refused.
    if (value < kLeast[extra] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return -1;
    return value;
}

std::vector<unsigned char> ReadMaybeCompressed(const std::string& path)
{
    // Only the first two bytes decide, not the file's name; anything else is passed on unchanged.
    std::vector<unsigned char> bytes = ReadInput(path);
    if (bytes.size() >= 2 && bytes[0] == 0x1F && bytes[1] == 0x8B)
        return Gunzip(bytes, path);
    return bytes;
}

BitmapFont ParseBitmapFont(const std::vector<unsigned char>& bytes, const std::string& name,
                           int textSpacing)
{
    // The size tests guard the bytes compared and also promise the PSF 1 reader its 4-byte header.
    if (bytes.size() >= 4 && bytes[0] == 0x36 && bytes[1] == 0x04)
        return ParsePsf1(bytes, name);
    if (bytes.size() >= 4 && bytes[0] == 0x72 && bytes[1] == 0xB5 && bytes[2] == 0x4A &&
        bytes[3] == 0x86)
        return ParsePsf2(bytes, name);
    if (bytes.size() >= 9 && std::memcmp(bytes.data(), "STARTFONT", 9) == 0)
        return ParseBdf(bytes, name, textSpacing);
    throw ToolError(name + ": not a PSF or BDF font");
}

void MakeFontAnimation(const BitmapFont& font, const std::string& name, uint32_t colour,
                       bool proportional, PLAnimation& animation, std::vector<NamedBytes>& outputs,
                       const std::string& prefix)
{
    animation.SetName(name.c_str());
    animation.SetSize(static_cast<uint16_t>(font.width), static_cast<uint16_t>(font.height));
    // One frame for each code 0-255, so a character's code is its frame number; codes without a
    // glyph get no frame from the loop below.
    animation.SetNumberOfFrames(256);
    animation.LayerAdd(0, -1);
    for (const auto& glyph : font.glyphs) {
        const int code = glyph.first;
        const int width = font.WidthOf(code);
        PLImage cell;
        cell.Create(PL_IMAGE_UNCOMPRESSED, width, font.height, 24, -1, nullptr);
        CRect all(0, 0, width, font.height);
        // The whole cell is first painted with the image's colour key, so that the pixels without
        // ink stay transparent.
        cell.SetColor(cell.GetHeader()->colorKey);
        cell.FillRect(all, all);
        cell.SetColor(colour);
        for (int y = 0; y < font.height; ++y)
            for (int x = 0; x < width; ++x)
                if (glyph.second[static_cast<size_t>(y) * width + x] != 0)
                    cell.PutPixel(x, y);
        // Trimming goes by the ink, so the space is left out of it and keeps its cell width as its
        // advance.
        if (proportional && code != ' ') {
            cell.Shrink();
            // Glyphs sit at the pen: keep the vertical place, drop the left margin.
            cell.GetHeader()->xOffset = 0;
        }
        std::unique_ptr<PLImage> glyphImage(cell.Convert(PL_IMAGE_UNCOMPRESSED, 16, 0));
        const std::string imageName = name + Format("_%03d.pli", code);
        // The prefix goes only on the output's name; the animation refers to the image by its bare
        // name.
        outputs.push_back({prefix + imageName, SavedImage(*glyphImage)});
        PLAnimationFrame frame{};
        // The animation's records may be longer than the base frame, so a full-size zeroed record
        // is made and the base copied to its front. Passing the frame itself would let FrameAdd
        // read past its end.
        std::vector<unsigned char> record(animation.GetFrameStructureSize(), 0);
        frame.image = static_cast<int16_t>(animation.ImageNameAdd(imageName.c_str(), -1));
        std::memcpy(record.data(), &frame, sizeof frame);
        animation.FrameAdd(0, reinterpret_cast<PLAnimationFrame*>(record.data()), code);
    }
}

}  // namespace pallas
