// pallas font: import PSF console fonts, BDF fonts and TrueType/OpenType
// fonts into the library's font form, and render text with a font.
//
// The font form is an animation named after the font whose layer 0 frame N
// shows character N (frames without a glyph show no image), with one glyph
// image per character stored beside it as "<font>_<NNN>.pli": 16-bit images
// of the glyph in its colour on the colour key. A TrueType/OpenType import
// adds the glyph map "<font>.glm" (font/PLGlyphMap.h) with every other
// character, the font's metrics and kerning; smooth glyphs are 32-bit
// images with coverage as alpha.
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>

#include "art/Assets.h"
#include "import/FontImport.h"
#include "import/FreeTypeImport.h"
#include "common/Inputs.h"
#include "common/Names.h"
#include "output/Outputs.h"
#include "common/Pixels.h"
#include "output/SavedBytes.h"
#include "common/Tool.h"

namespace pallas {

namespace {

// A TrueType/OpenType font through FreeType: the animation, its glyph
// images and the glyph map, written together.
int ImportOutlineFont(const Options& options, const std::vector<unsigned char>& bytes,
                      const std::string& name, uint32_t colour, int spacing)
{
    // Everything is built in memory and handed over in the one WriteOutputs call near the end, so
    // an error thrown while rasterizing or building the map comes before any of the outputs is
    // passed on for writing.
    const std::string& input = options.Positional()[0];
    const std::string& output = options.Positional()[1];
    // There is no sensible default size. The fallback 0 given to GetNumber below lies outside its
    // range of 1 to kLargestPixelSize and is never used, because this check has already made sure
    // the option is there.
    if (!options.Has("size"))
        throw UsageError("a TrueType or OpenType font needs --size PX");
    // Nothing further down this path reads --proportional, so it is refused rather than silently
    // ignored.
    if (options.Has("proportional"))
        throw UsageError("--proportional is for PSF and BDF fonts; TrueType and OpenType glyphs "
                         "keep the font's own advances");
    const int size = static_cast<int>(options.GetNumber("size", 0, 1, kLargestPixelSize));
    // A --chars list replaces the default ranges; it does not add to them. To keep Latin-1 and
    // import more, the list has to name both.
    const CodeRanges ranges =
        options.Has("chars") ? ParseCodeRanges(options.Get("chars")) : DefaultCodeRanges();
    const RasterFont font = RasterizeFont(bytes, input, size, options.Has("mono"), ranges);
    // Notes go to standard error, which keeps standard output to the one summary line.
    for (const std::string& note : font.notes)
        std::fprintf(stderr, "pallas font: %s: %s\n", input.c_str(), note.c_str());
    std::vector<NamedBytes> outputs;
    PLAnimation animation;
    // One call yields all three parts: it fills `animation`, appends the glyph images to
    // `outputs`, and returns the bytes of the glyph map.
    std::vector<unsigned char> map =
        MakeUnicodeFont(font, name, colour, spacing, animation, outputs, PrefixOf(output));
    // Taken before the animation and the map are appended, so that the summary counts glyph images
    // alone: with 95 images the vector ends up with 97 entries, and 95 is still what is printed.
    const size_t images = outputs.size();
    outputs.push_back({output, SavedAnimation(animation)});
    // `map` is moved from here and must not be used afterwards.
    outputs.push_back({GlyphMapPathOf(output), std::move(map)});
    WriteOutputs(outputs);
    std::printf("%s: font \"%s\", %s, %d px, line height %d, %zu glyphs (%zu images), %zu "
                "kerning pairs\n",
                output.c_str(), name.c_str(), font.smooth ? "smooth" : "mono", size,
                font.lineHeight, font.glyphs.size(), images, font.pairs.size());
    return 0;
}

// Settles the name, colour and spacing, which both kinds of font share, then chooses the path by
// the content of the file and not by its extension: sfnt data goes to ImportOutlineFont, and
// everything else goes to the bitmap font parser below.
int Import(int argc, char** argv)
{
    Options options("pallas font import FONT OUTPUT.anm [options]",
                    "Imports a PSF console font (.psf, .psf.gz, .psfu.gz), a BDF font or a\n"
                    "TrueType/OpenType font (.ttf, .otf, .otb; needs --size) (FONT may be\n"
                    "drive>file or -). Writes OUTPUT.anm (a file or drive>entry) and the glyph\n"
                    "images beside it, and for TrueType/OpenType the glyph map OUTPUT.glm. A\n"
                    "glyph's image is as wide as its advance less the text spacing, so that\n"
                    "text is drawn with the font's own advances.");
    options.Value("name", "NAME", "the font's name (default: OUTPUT's file name)")
        .Value("color", "RRGGBB", "glyph colour (default: FFFFFF)")
        .Value("spacing", "N",
               "the text spacing the font will be drawn with (default: 1, the library's);\n"
               "                         BDF glyphs are made their advance less N wide")
        .Flag("proportional", "trim each glyph's sides, so that narrow letters advance less")
        .Value("size", "PX", "TrueType/OpenType: the size in pixels (a bitmap font's strike)")
        .Flag("mono", "TrueType/OpenType: glyphs in one colour on the key, as FreeType renders\n"
                      "                         them in monochrome (default: smooth, 32-bit with alpha)")
        .Value("chars", "RANGES",
               "TrueType/OpenType: hexadecimal code points and ranges, such as 20-7E,A0-FF\n"
               "                         (default: Latin-1, Latin Extended-A, Greek, Cyrillic)");
    // A false return ends the command as a success before any input is read.
    if (!options.Parse(argc, argv, 3))
        return 0;
    options.Expect(2, 2);
    const std::string& input = options.Positional()[0];
    const std::string& output = options.Positional()[1];
    // One import produces several outputs, which a single stream could not keep apart.
    RefuseStandardStream(output, "the font form (its glyph images go beside it)");
    const uint32_t colour = ParseColour(options.Get("color", "FFFFFF"), "color");
    // Glyphs are painted on the key colour, so a glyph of that same colour could not be told from
    // its surroundings. The check stands before the choice of path and so holds for smooth fonts
    // too.
    if (colour == 0x00FF00)
        throw UsageError("--color must differ from the colour key 00FF00");
    std::string name = options.Get("name");
    // An empty --name counts as none given.
    if (name.empty())
        name = DefaultNameOf(output);
    // Lower-casing comes after the default is filled in, so it applies to a name taken from OUTPUT
    // as well as to one the user typed.
    name = LowerCase(name);

    const std::vector<unsigned char> bytes = ReadMaybeCompressed(input);
    // Negative spacing is allowed. A glyph with an advance of 8 gets an image 7 wide at spacing 1
    // and 9 wide at spacing -1; drawing adds the spacing back and arrives at 8 both times. The
    // font must therefore be drawn with the spacing it was imported with.
    const int spacing = static_cast<int>(options.GetNumber("spacing", 1, -100, 100));
    // --size, --mono and --chars are read on the outline path only.
    if (IsSfntFont(bytes))
        return ImportOutlineFont(options, bytes, name, colour, spacing);
    // For bitmap fonts the spacing goes to the parser, because glyph widths are settled there;
    // MakeFontAnimation is not told of it.
    const BitmapFont font = ParseBitmapFont(bytes, input, spacing);
    for (const std::string& note : font.notes)
        std::fprintf(stderr, "pallas font: %s: %s\n", input.c_str(), note.c_str());
    std::vector<NamedBytes> outputs;
    PLAnimation animation;
    MakeFontAnimation(font, name, colour, options.Has("proportional"), animation, outputs,
                      PrefixOf(output));
    // The animation joins the glyph images as the last entry, which is why the summary below
    // prints outputs.size() - 1 as the number of glyphs.
    outputs.push_back({output, SavedAnimation(animation)});
    WriteOutputs(outputs);
    std::printf("%s: font \"%s\", cell %d x %d, %zu glyphs\n", output.c_str(), name.c_str(),
                font.width, font.height, outputs.size() - 1);
    return 0;
}

// The font form has one frame per code 0-255, so its codes are the first
// 256 Unicode characters (Latin-1). Decodes UTF-8 text into those codes;
// a character beyond them, or bytes that are not UTF-8, are refused by name.
std::string TextForFont(const std::string& utf8)
{
    // Bytes that are not UTF-8 stop the decoding at once, while characters above 255 are gathered
    // so that a single error can name them all. The two bytes C3 A9 become the one code E9; U+20AC
    // is refused.
    std::string codes;
    std::vector<std::string> refused;
    const unsigned char* first = reinterpret_cast<const unsigned char*>(utf8.data());
    const unsigned char* end = first + utf8.size();
    // The loop has no step of its own: NextUtf8 moves `p` past the sequence it reads, and `start`
    // keeps the place where that sequence began for the messages.
    for (const unsigned char* p = first; p < end;) {
        const unsigned char* start = p;
        const long c = NextUtf8(p, end);
        if (c < 0)
            throw ToolError(Format("the text is not UTF-8 (byte 0x%02X at position %zu)", *start,
                                   static_cast<size_t>(start - first)));
        // The character is quoted from its own bytes, p - start of them, so U+20AC is copied as
        // three bytes. A character that occurs twice in the text is listed twice.
        if (c > 255)
            refused.push_back(Format("'%.*s' (U+%04lX)", static_cast<int>(p - start),
                                     reinterpret_cast<const char*>(start), c));
        else
            codes.push_back(static_cast<char>(c));
    }
    if (!refused.empty()) {
        std::string list;
        for (const std::string& r : refused)
            list += (list.empty() ? "" : ", ") + r;
        throw ToolError("the font form holds characters U+0000 to U+00FF only; the text has " +
                        list);
    }
    return codes;
}

// Characters the font has no glyph for are skipped by the library; say so.
void ReportMissingGlyphs(PLBitmapFont& font, const std::string& codes)
{
    // Collects each missing code once, in the order of the text, so that a repeated character
    // gives one line.
    std::string missing;
    for (const char c : codes) {
        // GetStringWidth takes a terminated string, so each code is measured as a string of one
        // character.
        const char one[2] = {c, '\0'};
        // A code counts as missing when its width is exactly minus the text spacing: no glyph
        // added to the width, yet the spacing after the last glyph was taken off. With spacing 1
        // that is a width of -1.
        if (font.GetStringWidth(one) == -font.GetTextSpacing() &&
            missing.find(c) == std::string::npos)
            missing.push_back(c);
    }
    // The cast matters where char is signed: without it the code E9 would be printed as FFFFFFE9.
    for (const char c : missing)
        std::fprintf(stderr, "pallas font: the font has no glyph for U+%04X, which is left out\n",
                     static_cast<unsigned char>(c));
}

// Reads the glyph map beside the font, when there is one. A map that is
// there but damaged is refused.
bool LoadGlyphMap(PLUnicodeFont& font, const std::string& fontPath)
{
    // The result chooses how Render goes on: true means the map now sits inside `font` and the
    // text can be laid out as Unicode, false leads to the 8-bit drawing.
    const std::string path = GlyphMapPathOf(fontPath);
    std::vector<unsigned char> bytes;
    try {
        bytes = ReadInput(path);
    } catch (const ToolError&) {
        return false;  // a font without a map: the 8-bit form
    }
    // The map is read straight into the font's own glyph map, so the caller has nothing to attach
    // afterwards.
    if (!font.GetGlyphMap().LoadFromMemory(bytes.data(), bytes.size()))
        throw ToolError(path + ": not a readable glyph map");
    return true;
}

// Names are compared exactly, in lower case. An empty name, which is what a missing --align gives,
// means left.
PLTextAlign AlignOf(const std::string& name)
{
    if (name.empty() || name == "left")
        return PL_ALIGN_LEFT;
    if (name == "centre" || name == "center")
        return PL_ALIGN_CENTRE;
    if (name == "right")
        return PL_ALIGN_RIGHT;
    throw UsageError("--align takes left, centre or right, not '" + name + "'");
}

// UTF-8 text through the glyph map: wrapped, aligned, kerned. Smooth glyphs
// blend onto a 32-bit canvas; with a transparent background they are drawn
// white on black, and that grey becomes the picture's alpha.
int RenderUnicode(const Options& options, PLUnicodeFont& font, int margin,
                  const std::string& format)
{
    // The text is measured first, the canvas is made to fit, and the same layout then draws with
    // the same settings. A width, alignment or spacing changed between Measure and Draw would no
    // longer match the canvas.
    const std::string& text = options.Positional()[1];
    const std::string& output = options.Positional()[2];
    // Line spacing belongs to the font, so it is set before the layout measures anything.
    font.SetLineSpacing(static_cast<int>(options.GetNumber("line-spacing", 1, -1000, 1000)));
    PLTextLayout layout(font);
    layout.SetWidth(static_cast<int>(options.GetNumber("width", 0, 0, 65535)));
    layout.SetAlign(AlignOf(options.Get("align")));
    const CRect box = layout.Measure(text.c_str());
    // The lower bounds give even an empty text a canvas: with margin 2 and a line height of 16 it
    // is 5 x 20. The sums are made in 64 bits so that a very long text cannot overflow before the
    // limit below is tested.
    const int64_t width = std::max<int64_t>(1, box.Width()) + 2 * int64_t{margin};
    const int64_t height =
        std::max<int64_t>(font.GetLineHeight(), box.Height()) + 2 * int64_t{margin};
    // Two limits work together: 65535 for each side and 64 << 20, or 67108864, pixels in all.
    // 65535 x 1024 passes with 67107840 pixels; 65535 x 1025 does not.
    if (width > 65535 || height > 65535 || width * height > (64 << 20))
        throw ToolError("the text is too large to draw");
    const bool smooth = font.GetGlyphMap().IsSmooth();
    const bool transparent = !options.Has("background");
    const uint32_t colour = ParseColour(options.Get("color", "FFFFFF"), "color");
    // Without --background the canvas colour is a helper: black under smooth glyphs, so that what
    // is drawn reads as coverage, and the colour key under mono glyphs, which ImageToRgba later
    // turns transparent.
    const uint32_t background = transparent ? (smooth ? 0x000000 : 0x00FF00)
                                            : ParseColour(options.Get("background"), "background");
    PLImage canvas;
    if (!canvas.Create(PL_IMAGE_UNCOMPRESSED, static_cast<int>(width), static_cast<int>(height),
                       smooth ? 32 : 16, -1, nullptr))
        throw ToolError("out of memory");
    // SetColor takes channel 0 first: blue at 32 bits, red at 16.
    canvas.SetColor(smooth ? background
                           : ((background & 0xFF) << 16) | (background & 0xFF00) | (background >> 16));
    // The whole canvas serves twice, as the area to fill and as the rectangle handed to Draw.
    CRect all(0, 0, static_cast<int>(width), static_cast<int>(height));
    canvas.FillRect(all, all);
    // White on black leaves the bare coverage in each pixel. Drawing in the real colour would mix
    // the two, and the coverage could not be read back for a dark colour.
    font.SetColour(smooth && transparent ? 0xFFFFFF : colour);
    // Measured text may start left or right of 0. Subtracting box.left puts its left edge on the
    // margin: with box.left -3 and margin 2, drawing starts at x = 5.
    const PLTextStats stats = layout.Draw(&canvas, text.c_str(), margin - box.left, margin, all);
    // Unlike the 8-bit path, which leaves missing characters out, this one draws the map's
    // fallback character for them and reports only how many there were.
    if (stats.missing > 0 || stats.invalid > 0)
        std::fprintf(stderr,
                     "pallas font: %d characters the font lacks and %d damaged UTF-8 sequences "
                     "drawn as U+%04X\n",
                     stats.missing, stats.invalid, font.GetGlyphMap().GetFallback());
    // The colour key is made transparent for mono glyphs only; a smooth picture gets its alpha
    // from the loop below.
    Rgba picture = ImageToRgba(canvas, transparent && !smooth);
    if (smooth && transparent) {
        for (size_t i = 0; i < picture.pixels.size(); i += 4) {
            // One channel is enough, because white on black has equal red, green and blue. It must
            // be read before the next line overwrites it. Coverage 128 with the colour FF8000
            // becomes 255, 128, 0 with alpha 128.
            const uint8_t coverage = picture.pixels[i];
            picture.pixels[i] = static_cast<uint8_t>(colour >> 16);
            picture.pixels[i + 1] = static_cast<uint8_t>(colour >> 8);
            picture.pixels[i + 2] = static_cast<uint8_t>(colour);
            picture.pixels[i + 3] = coverage;
        }
    }
    if (format == "png")
        WritePng(output, picture, transparent);
    else
        SaveAnyImage(canvas, output, format);
    // When the image itself goes to standard output, the summary line would end up inside its
    // data.
    if (!IsStandardStream(output))
        std::printf("%s: \"%s\", %d x %d pixels\n", output.c_str(), text.c_str(),
                    static_cast<int>(width), static_cast<int>(height));
    return 0;
}

// Loads the font and then lets the glyph map decide: with one, RenderUnicode does the rest;
// without one, the text is reduced to codes 0 to 255 and drawn on a 16-bit canvas here. --width,
// --align, --line-spacing and --color are read by RenderUnicode alone.
int Render(int argc, char** argv)
{
    Options options("pallas font render FONT.anm TEXT OUTPUT [options]",
                    "Draws TEXT (UTF-8) with a font (FONT may be drive>entry) into OUTPUT: a\n"
                    "file, drive>entry or - (.png, .bmp or .pli, or --format). The font form\n"
                    "holds characters U+0000 to U+00FF; others are refused.");
    options.Value("spacing", "N", "pixels between glyphs (default: 1)")
        .Value("background", "RRGGBB", "background colour (default: transparent)")
        .Value("margin", "N", "blank pixels around the text (default: 2)")
        .Value("format", "png|bmp|pli", "the output's format, whatever its name")
        .Value("width", "N", "with a glyph map: wrap lines to N pixels")
        .Value("align", "left|centre|right", "with a glyph map: how lines sit (default: left)")
        .Value("line-spacing", "N", "with a glyph map: pixels added to the line height (default: 1)")
        .Value("color", "RRGGBB", "with a glyph map: the text's colour (default: the glyphs' own)");
    if (!options.Parse(argc, argv, 3))
        return 0;
    options.Expect(3, 3);
    const std::string& fontPath = options.Positional()[0];
    RefuseStandardStream(fontPath, "the font (its glyph images are read from beside it)");
    const std::string& output = options.Positional()[2];
    const int margin = static_cast<int>(options.GetNumber("margin", 2, 0, 1000));
    const std::string format = ImageFormatOf(output, options.Get("format"));

    // The manager has to exist before the font is loaded: it holds the path's prefix, while Load
    // is given only the base name. Being declared first, it also outlives the font.
    AssetManager manager(PrefixOf(fontPath), PL_RUNTIME_CLASS(PLSpriteImage));
    PLUnicodeFont font;
    if (!font.Load(BaseNameOf(fontPath).c_str()))
        throw ToolError(manager.Failure(fontPath + ": not a readable font animation"));
    // Set before the two paths part, since both measure and draw with it.
    font.SetTextSpacing(static_cast<int>(options.GetNumber("spacing", 1, -100, 100)));
    if (LoadGlyphMap(font, fontPath))
        return RenderUnicode(options, font, margin, format);
    const std::string text = TextForFont(options.Positional()[1]);
    CSize cell;
    font.GetSize(cell);
    // The width can be negative, as ReportMissingGlyphs relies on. A text with no glyph at spacing
    // 1 measures -1, is raised to 1, and with margin 2 gives a canvas 5 wide.
    const int width = std::max(1, font.GetStringWidth(text.c_str())) + 2 * margin;
    // The font's cell height is the least height, so an empty text still makes a picture one cell
    // high.
    const int height = std::max<int>(cell.cy, font.GetStringHeight(text.c_str())) + 2 * margin;
    if (width > 65535 || height > 65535)
        throw ToolError("the text is too large to draw");
    PLImage canvas;
    if (!canvas.Create(PL_IMAGE_UNCOMPRESSED, width, height, 16, -1, nullptr))
        throw ToolError("out of memory");
    const bool transparent = !options.Has("background");
    const uint32_t background =
        transparent ? 0x00FF00 : ParseColour(options.Get("background"), "background");
    // SetColor puts channel 0 at the top of a 16-bit pixel: give it red there.
    canvas.SetColor(((background & 0xFF) << 16) | (background & 0xFF00) | (background >> 16));
    CRect all(0, 0, width, height);
    canvas.FillRect(all, all);
    font.DisplayString(&canvas, text.c_str(), margin, margin, all, 0, 0, 0);
    // Missing glyphs are a warning only; the picture is still written.
    ReportMissingGlyphs(font, text);
    // `transparent` is needed twice: to turn key-coloured pixels into alpha, and to tell WritePng
    // that the picture has alpha to keep.
    if (format == "png")
        WritePng(output, ImageToRgba(canvas, transparent), transparent);
    else
        SaveAnyImage(canvas, output, format);
    if (!IsStandardStream(output))
        std::printf("%s: \"%s\", %d x %d pixels\n", output.c_str(),
                    options.Positional()[1].c_str(), width, height);
    return 0;
}

}  // namespace

int FontCommand(int argc, char** argv)
{
    const char* usage =
        "usage: pallas font <import|render> ...\n\n"
        "  import FONT OUTPUT.anm         PSF or BDF font to the library's font form\n"
        "  render FONT.anm TEXT OUTPUT    draw text into a PNG or BMP\n";
    // The names in this table are what the user types; the usage text above is kept in step with
    // it by hand.
    return Dispatch(argc, argv, "font", usage, {{"import", Import}, {"render", Render}});
}

}  // namespace pallas
