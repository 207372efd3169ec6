// pallas font: import PSF console fonts and BDF fonts into the library's font
// form, and render text with a font.
//
// The font form is an animation named after the font whose layer 0 frame N
// shows character N (frames without a glyph show no image), with one glyph
// image per character stored beside it as "<font>_<NNN>.pli": 16-bit images
// of the glyph in its colour on the colour key.
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>

#include "Assets.h"
#include "FontImport.h"
#include "Pixels.h"
#include "Tool.h"

namespace pallas {

namespace {

// Builds the whole result in memory and hands it to WriteOutputs in one call at the end, so a bad
// option, an unreadable file or a malformed font throws before anything is written.
int Import(int argc, char** argv)
{
    Options options("pallas font import FONT OUTPUT.anm [options]",
                    "Imports a PSF console font (.psf, .psf.gz, .psfu.gz) or a BDF font.\n"
                    "Writes OUTPUT.anm (a file or drive>entry) and the glyph images beside it.");
    options.Value("name", "NAME", "the font's name (default: OUTPUT's file name)")
        .Value("color", "RRGGBB", "glyph colour (default: FFFFFF)")
        .Flag("proportional", "trim each glyph's sides, so that narrow letters advance less");
    // The words "pallas font import" fill arguments 0 to 2, so the font path is looked for from
    // argument 3 on.
    if (!options.Parse(argc, argv, 3))
        return 0;
    options.Expect(2, 2);
    const std::string& input = options.Positional()[0];
    const std::string& output = options.Positional()[1];
    const uint32_t colour = ParseColour(options.Get("color", "FFFFFF"), "color");
    // MakeFontAnimation draws the ink on a background of the colour key, so ink of the same colour
    // could not be told from the background.
    if (colour == 0x00FF00)
        throw UsageError("--color must differ from the colour key 00FF00");
    std::string name = options.Get("name");
    // An output file called "Big.Sans.anm" gives "Big.Sans": only the last extension is cut. A
    // name whose only dot comes first, such as ".anm", is kept whole, since cutting there would
    // leave nothing.
    if (name.empty()) {
        name = BaseNameOf(output);
        const size_t dot = name.rfind('.');
        if (dot != std::string::npos && dot > 0)
            name.resize(dot);
    }
    // Lower-cases a name given with --name as well as a derived one. The glyph image names are
    // built from it, while the animation's own path keeps the case the user typed.
    for (char& c : name)
        c = static_cast<char>(PLAsciiLower(c));

    const std::vector<unsigned char> bytes = ReadMaybeCompressed(input);
    const BitmapFont font = ParseBitmapFont(bytes, input);
    std::vector<NamedBytes> outputs;
    PLAnimation animation;
    MakeFontAnimation(font, name, colour, options.Has("proportional"), animation, outputs,
                      PrefixOf(output));
    CMemFile memory;
    animation.Save(&memory);
    // The animation goes in last, after the glyph images that MakeFontAnimation has added. The
    // message below relies on there being exactly one such extra entry when it prints the size
    // minus 1 as the glyph count.
    outputs.push_back({output, std::vector<unsigned char>(memory.GetData(),
                                                          memory.GetData() + memory.GetLength())});
    WriteOutputs(outputs);
    std::printf("%s: font \"%s\", cell %d x %d, %zu glyphs\n", output.c_str(), name.c_str(),
                font.width, font.height, outputs.size() - 1);
    return 0;
}

// Measures the text first, makes a 16-bit canvas of that size plus the margins, fills it and lets
// the font draw itself there.
int Render(int argc, char** argv)
{
    Options options("pallas font render FONT.anm TEXT OUTPUT [options]",
                    "Draws TEXT with a font (FONT may be drive>entry) into OUTPUT (.png or .bmp).");
    options.Value("spacing", "N", "pixels between glyphs (default: 1)")
        .Value("background", "RRGGBB", "background colour (default: transparent)")
        .Value("margin", "N", "blank pixels around the text (default: 2)");
    if (!options.Parse(argc, argv, 3))
        return 0;
    options.Expect(3, 3);
    const std::string& fontPath = options.Positional()[0];
    const std::string& text = options.Positional()[1];
    const std::string& output = options.Positional()[2];
    const int margin = static_cast<int>(options.GetNumber("margin", 2, 0, 1000));

    // Nothing below names the manager, but as a local declared before the font it exists while the
    // font loads and draws, and is destroyed after it.
    AssetManager manager(PrefixOf(fontPath), PL_RUNTIME_CLASS(PLSpriteImage));
    PLBitmapFont font;
    if (!font.Load(BaseNameOf(fontPath).c_str()))
        throw ToolError(fontPath + ": not a readable font animation");
    font.SetTextSpacing(static_cast<int>(options.GetNumber("spacing", 1, -100, 100)));
    CSize cell;
    font.GetSize(cell);
    // Spacing may be negative, down to -100, and the text may be empty, so the measured width is
    // raised to at least 1 before the margins are added. The height is never less than one cell
    // plus the margins.
    const int width = std::max(1, font.GetStringWidth(text.c_str())) + 2 * margin;
    const int height = std::max<int>(cell.cy, font.GetStringHeight(text.c_str())) + 2 * margin;
    if (width > 65535 || height > 65535)
        throw ToolError("the text is too large to draw");
    PLImage canvas;
    if (!canvas.Create(PL_IMAGE_UNCOMPRESSED, width, height, 16, -1, nullptr))
        throw ToolError("out of memory");
    const bool transparent = !options.Has("background");
    // Without --background the canvas gets the key colour 00FF00. The call below swaps red and
    // blue: FF8000 is passed as 0080FF, and green stays in the middle.
    const uint32_t background =
        transparent ? 0x00FF00 : ParseColour(options.Get("background"), "background");
    // SetColor puts channel 0 at the top of a 16-bit pixel: give it red there.
    canvas.SetColor(((background & 0xFF) << 16) | (background & 0xFF00) | (background >> 16));
    CRect all(0, 0, width, height);
    canvas.FillRect(all, all);
    font.DisplayString(&canvas, text.c_str(), margin, margin, all, 0, 0, 0);
    // Only the PNG branch is told whether the background is transparent; output with another
    // extension goes to SaveAnyImage.
    if (EndsWithNoCase(output, ".png"))
        WritePng(output, ImageToRgba(canvas, transparent), transparent);
    else
        SaveAnyImage(canvas, output);
    std::printf("%s: \"%s\", %d x %d pixels\n", output.c_str(), text.c_str(), width, height);
    return 0;
}

}  // namespace

int FontCommand(int argc, char** argv)
{
    const char* usage =
        "usage: pallas font <import|render> ...\n\n"
        "  import FONT OUTPUT.anm         PSF or BDF font to the library's font form\n"
        "  render FONT.anm TEXT OUTPUT    draw text into a PNG or BMP\n";
    return Dispatch(argc, argv, "font", usage, {{"import", Import}, {"render", Render}});
}

}  // namespace pallas
