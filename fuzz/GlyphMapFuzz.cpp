// Fuzz target: the glyph map reader, and UTF-8 measuring, fitting and
// layout over whatever map it accepts. The input is a map file; its last
// bytes (up to 64) are also used as text. A map that loads must answer
// every lookup of its own records, survive a save and reload unchanged, and
// measure and lay out any text without reading outside its records.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/CMemFile.h"
#include "font/PLGlyphMap.h"
#include "font/PLTextLayout.h"
#include "font/PLUnicodeFont.h"
#include "image/PLImage.h"

namespace {

[[noreturn]] void Fail()
{
    __builtin_trap();
}

std::vector<unsigned char> Saved(const PLGlyphMap& map)
{
    CMemFile file;
    if (map.Save(file) != 1)
        Fail();
    std::vector<unsigned char> bytes(file.GetLength());
    file.SeekToBegin();
    if (!bytes.empty())
        file.Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return bytes;
}

void CheckLookups(const PLGlyphMap& map)
{
    for (size_t i = 0; i < map.GetGlyphCount(); ++i) {
        const PLGlyphRecord& g = map.GetGlyphs()[i];
        PLGlyphInfo info{};
        if (!map.Find(g.codePoint, info) || info.advance != g.advance || info.left != g.left)
            Fail();
    }
    for (size_t i = 0; i < map.GetKerningCount(); ++i) {
        const PLKerningRecord& k = map.GetKerningPairs()[i];
        if (map.Kerning(k.left, k.right) != k.adjust)
            Fail();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 16)
        return 0;
    PLUnicodeFont font;
    if (font.GetGlyphMap().LoadFromMemory(data, size) != 1) {
        if (font.GetGlyphMap().GetGlyphCount() != 0 || font.GetGlyphMap().GetKerningCount() != 0)
            Fail();
        return 0;
    }
    const PLGlyphMap& map = font.GetGlyphMap();
    CheckLookups(map);
    const std::vector<unsigned char> once = Saved(map);
    PLGlyphMap reread;
    if (reread.LoadFromMemory(once.data(), once.size()) != 1 || Saved(reread) != once)
        Fail();

    const size_t textSize = size < 64 ? size : 64;
    const std::string text(reinterpret_cast<const char*>(data + size - textSize), textSize);
    PLTextStats stats{};
    const int width = font.GetUtf8Width(text.data(), text.size(), &stats);
    if (stats.glyphs < 0 || stats.missing < 0 || stats.invalid < 0)
        Fail();
    const size_t fits = font.FitUtf8(text.data(), text.size(), width < 0 ? 0 : width);
    if (fits > text.size())
        Fail();
    PLImage canvas;
    canvas.Create(PL_IMAGE_UNCOMPRESSED, 16, 16, 16, -1, nullptr);
    CRect clip(0, 0, 16, 16);
    font.DrawUtf8(&canvas, text.data(), text.size(), 0, 0, clip, 0, 0, 0);
    // Layout needs a terminated text; NUL bytes simply end it early.
    PLTextLayout layout(font);
    layout.SetWidth(data[0] % 64);
    layout.SetAlign(static_cast<PLTextAlign>(data[size - 1] % 3));
    const size_t lines = layout.Layout(text.c_str());
    for (const PLTextLine& line : layout.GetLines())
        if (line.offset + line.length > std::strlen(text.c_str()))
            Fail();
    if (lines == 0)
        Fail();
    layout.Draw(&canvas, text.c_str(), 0, 0, clip);
    return 0;
}
