// text: UTF-8 text in Latin, Cyrillic and Greek with two fonts the tool
// imported from TrueType/OpenType files, wrapped and centred in a box, in
// two colours, with a shadow. A Unicode font is a bitmap font (its glyph
// animation comes through the host manager, as in bitmap-text) plus the
// glyph map stored beside it, which the game opens and hands to the font.
//
//   pallas font import DejaVuSans.ttf fonts/sans.anm --size 22
//   pallas font import terminus-normal.otb fonts/pixel.anm --size 14
//   text fonts [OUTPUT.png]
#include <cstdio>
#include <string>

#include "../common/ExamplePng.h"
#include "PallasCore.h"
#include "sprites/PLSpriteImage.h"

// Finds fonts in a folder; their glyph images are sprites, so smooth glyphs
// blend by their alpha and take a colour.
class FolderManager : public PLManager {
public:
    explicit FolderManager(std::string folder) : folder_(std::move(folder)) {}

    PLAnimation* LoadAnimation(const char* name, PLImageManager* images) override
    {
        if (images == nullptr)
            images = &glyphs_;
        CFile file;
        PLAnimation* font = new PLAnimation(images);
        if (!file.Open((folder_ + "/" + name + ".anm").c_str(), CFile::modeRead) || !font->Load(&file)) {
            delete font;
            return nullptr;
        }
        for (int i = 0; i < font->GetNumberOfImages(); ++i) {
            PLAnimationImage* record = font->ImageNameGet_s(i);
            CFile entry;
            PLImage* glyph = new PLSpriteImage;
            if (!entry.Open((folder_ + "/" + record->name).c_str(), CFile::modeRead) ||
                glyph->Load(&entry, 0) != 0) {
                delete glyph;  // a glyph that cannot be read is left out
                continue;
            }
            images->lock(images->add(record->name, glyph, -1));
            record->image = glyph;
        }
        return font;
    }

    // The glyph map lies beside the font's animation.
    bool LoadMap(PLUnicodeFont& font, const char* name)
    {
        CFile file;
        return file.Open((folder_ + "/" + name + ".glm").c_str(), CFile::modeRead) &&
               font.LoadGlyphMap(file) == 1;
    }

private:
    std::string folder_;
    PLImageManager glyphs_;
};

// Draws a text twice: in black one pixel down and right, then in its colour.
void DrawWithShadow(PLTextLayout& layout, PLUnicodeFont& font, PLImage& page, const char* text,
                    int x, int y, uint32_t colour, CRect& clip)
{
    font.SetColour(0x000000);
    layout.Draw(&page, text, x + 1, y + 1, clip);
    font.SetColour(colour);
    layout.Draw(&page, text, x, y, clip);
}

int main(int argc, char** argv)
{
    FolderManager manager(argc > 1 ? argv[1] : "fonts");  // outlives the fonts
    const char* output = argc > 2 ? argv[2] : "text.png";
    PLUnicodeFont sans, pixel;
    if (!sans.Load("sans") || !manager.LoadMap(sans, "sans") || !pixel.Load("pixel") ||
        !manager.LoadMap(pixel, "pixel")) {
        std::fprintf(stderr, "cannot load the fonts sans and pixel\n");
        return 1;
    }
    const int width = 360, height = 240, margin = 12;
    PLImage page;
    page.Create(PL_IMAGE_UNCOMPRESSED, width, height, 32, -1, nullptr);
    CRect all(0, 0, width, height);
    page.SetColor(0x203048);
    page.FillRect(all, all);
    CRect box(margin - 4, margin - 4, width - margin + 4, height - margin + 4);
    page.SetColor(0x2C4060);
    page.FillRect(box, all);

    const char* heading = "Hello, world! \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, "
                          "\xD0\xBC\xD0\xB8\xD1\x80! \xCE\x93\xCE\xB5\xCE\xB9\xCE\xAC "
                          "\xCF\x83\xCE\xBF\xCF\x85, \xCE\xBA\xCF\x8C\xCF\x83\xCE\xBC\xCE\xB5!";
    const char* body =
        "The quick brown fox jumps over the lazy dog.\n"
        "\xD0\xA1\xD1\x8A\xD0\xB5\xD1\x88\xD1\x8C \xD0\xB6\xD0\xB5 \xD0\xB5\xD1\x89\xD1\x91 "
        "\xD1\x8D\xD1\x82\xD0\xB8\xD1\x85 \xD0\xBC\xD1\x8F\xD0\xB3\xD0\xBA\xD0\xB8\xD1\x85 "
        "\xD1\x84\xD1\x80\xD0\xB0\xD0\xBD\xD1\x86\xD1\x83\xD0\xB7\xD1\x81\xD0\xBA\xD0\xB8\xD1\x85 "
        "\xD0\xB1\xD1\x83\xD0\xBB\xD0\xBE\xD0\xBA.\n"
        "\xCE\x9E\xCE\xB5\xCF\x83\xCE\xBA\xCE\xB5\xCF\x80\xCE\xAC\xCE\xB6\xCF\x89 \xCF\x84\xCE\xB7\xCE\xBD "
        "\xCF\x88\xCF\x85\xCF\x87\xCE\xBF\xCF\x86\xCE\xB8\xCF\x8C\xCF\x81\xCE\xB1 "
        "\xCE\xB2\xCE\xB4\xCE\xB5\xCE\xBB\xCF\x85\xCE\xB3\xCE\xBC\xCE\xAF\xCE\xB1.";

    // Both blocks centred in the box, the second under the first.
    PLTextLayout title(sans), text(pixel);
    title.SetWidth(width - 2 * margin);
    title.SetAlign(PL_ALIGN_CENTRE);
    text.SetWidth(width - 2 * margin);
    text.SetAlign(PL_ALIGN_CENTRE);
    pixel.SetLineSpacing(2);
    const CRect titleBox = title.Measure(heading);
    const CRect textBox = text.Measure(body);
    const int gap = 10;
    const int top = (height - titleBox.Height() - gap - textBox.Height()) / 2;
    DrawWithShadow(title, sans, page, heading, margin, top, 0xFFD040, all);
    DrawWithShadow(text, pixel, page, body, margin, top + titleBox.Height() + gap, 0xE8F0FF, all);

    if (!WriteExamplePng(page, output))
        return 1;
    std::printf("%s: %d x %d pixels, %d + %zu lines\n", output, width, height,
                static_cast<int>(title.GetLines().size()), text.GetLines().size());
    return 0;
}
