// pallas image: show headers and convert between BMP, the library's image
// file (.pli) and PNG.
#include <cstdio>
#include <memory>

#include "import/BmpHeader.h"
#include "common/Bytes.h"
#include "common/Inputs.h"
#include "common/Names.h"
#include "common/ImageAlpha.h"
#include "PallasCore.h"
#include "common/Pixels.h"
#include "common/Tool.h"

namespace pallas {

namespace {

// The order of the tests matters: plain rows win over the run-length bit, and the colour-table bit
// counts only together with the run-length one.
const char* LayoutName(uint32_t flags)
{
    if ((flags & PL_IMAGE_UNCOMPRESSED) != 0)
        return "rows";
    if ((flags & PL_IMAGE_RLE) != 0)
        return (flags & PL_IMAGE_RLE_TABLE) != 0 ? "run-length with colour table" : "run-length";
    return "none";
}

// Whether the image carries alpha, and whether it is a keyed sprite, whose
// colour key is transparent, or an ordinary image, whose PNG shows the key
// colour as a colour.
void ShowAlphaAndKey(const PLImage& image)
{
    const PLImageHeader& h = *image.GetHeader();
    if (CarriesAlpha(image))
        std::printf("  alpha       yes, the fourth byte (0 transparent, 255 opaque)\n");
    else if (h.depth == 32)
        std::printf("  alpha       no (every fourth byte is 0: opaque)\n");
    else
        std::printf("  alpha       no\n");
    if (IsKeyedSprite(image))
        std::printf("  kind        keyed sprite (run-length): the colour key is transparent\n");
    else
        std::printf("  kind        ordinary: a PNG of it shows the key colour (--keyed: "
                    "transparent)\n");
}

// One line on a decoded picture's alpha.
void ShowPictureAlpha(const Rgba& picture)
{
    std::printf("  alpha       %s\n", HasTransparency(picture) ? "yes" : "no");
}

// Loads the bytes twice: first the header alone, so that a file with damaged or missing pixels can
// still be described, then in full for what only the pixels can tell.
void ShowImageFile(const std::string& name, const std::vector<unsigned char>& bytes)
{
    // This guard also protects the code below: Read32 needs bytes 4 to 7, and bytes.size() - 52 is
    // unsigned and would wrap to a huge number for a shorter file.
    if (bytes.size() < 52)
        throw ToolError(name + ": image file is shorter than its headers");
    // The header as the library reads it.
    PLImage image;
    CMemFile memory(static_cast<const void*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
    // The second argument 1 asks for the header only; the load further down passes 0 for the
    // pixels as well.
    const int result = image.Load(&memory, 1);
    if (result != PL_LOAD_OK)
        throw ToolError(name + ": " + PLResultText(PL_RESULT_IMAGE_FILE, result));
    const PLImageHeader& h = *image.GetHeader();
    // The version is taken from the raw bytes at offset 4, whereas the lines after it print the
    // header as loaded.
    std::printf("%s: image file, version %u\n", name.c_str(), Read32(bytes.data() + 4));
    std::printf("  size        %u x %u, depth %u, type %u\n", h.width, h.height, h.depth, h.type);
    std::printf("  flags       0x%X (%s)\n", h.flags, LayoutName(h.flags));
    std::printf("  trim        offset (%u, %u) of %u x %u\n", h.xOffset, h.yOffset, h.origWidth,
                h.origHeight);
    std::printf("  colour key  0x%06X\n", h.colorKey);
    std::printf("  masks       0x%X 0x%X 0x%X\n", h.redMask, h.greenMask, h.blueMask);
    // A file of 1052 bytes has 1000 left after the headers; if the header promises 2000, the line
    // says that the file is shorter.
    std::printf("  pixel data  %u bytes%s\n", h.size,
                bytes.size() - 52 < h.size ? " (file is shorter)" : "");
    // Alpha and kind need the pixels, which the header-only load left out.
    PLImage whole;
    // A second memory file starts again at the first byte, as the first one has already been read
    // from. If this load fails, the two lines on alpha and kind are left out without an error.
    CMemFile wholeMemory(static_cast<const void*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
    if (whole.Load(&wholeMemory, 0) == PL_LOAD_OK)
        ShowAlphaAndKey(whole);
}

void ShowBmp(const std::string& name, const std::vector<unsigned char>& bytes)
{
    // 26 bytes are the 14-byte file header and the smallest information header, the 12-byte core
    // header.
    if (bytes.size() < 26)
        throw ToolError(name + ": BMP is shorter than its headers");
    BmpHeader h;
    const bool whole = ReadBmpHeader(bytes, h);
    std::printf("%s: BMP, %zu bytes, pixel data at %u\n", name.c_str(), bytes.size(), h.dataOffset);
    // Sizes other than 12 and those from 40 up, as well as a header that ReadBmpHeader could not
    // read in full, end in the last branch, which prints the size alone.
    if (whole && h.headerSize == 12)
        std::printf("  core header: %d x %d, %u bits\n", h.width, h.height, h.bits);
    else if (whole && h.headerSize >= 40)
        std::printf("  header %u bytes: %d x %d, %u bits, compression %u, image size %u\n", h.headerSize,
                    h.width, h.height, h.bits, h.compression, h.imageSize);
    else
        std::printf("  unknown header size %u\n", h.headerSize);
}

// Names are handled in the order given. An error thrown for one file ends the command, so the
// files after it are not shown; the failed decoding of a BMP is the exception, caught below.
int Info(int argc, char** argv)
{
    Options options("pallas image info FILE...",
                    "Shows the header of image files, BMPs and PNGs, and the size of TGA, GIF,\n"
                    "JPEG and PNM images (FILE may be drive>file, or - for standard input);\n"
                    "whether each carries alpha, and whether an image file is a keyed sprite\n"
                    "(run-length forms, colour key transparent) or an ordinary image.");
    if (!options.Parse(argc, argv, 3))
        return 0;
    options.Expect(1, SIZE_MAX);
    for (const std::string& name : options.Positional()) {
        const std::vector<unsigned char> bytes = ReadInput(name);
        // The kind is found from the content, not from the name. DecodeOtherImage comes last
        // because it takes whatever the three tests before it did not claim.
        if (IsImageFile(bytes)) {
            ShowImageFile(name, bytes);
        } else if (IsBmp(bytes)) {
            ShowBmp(name, bytes);
            try {
                ShowPictureAlpha(DecodeOtherImage(bytes, name));
            } catch (const ToolError&) {
                // BMPs the decoder does not take (index rows without a
                // colour table, cut files) have their header shown alone.
            }
        } else if (IsPng(bytes)) {
            const Rgba picture = DecodePng(bytes, name);
            std::printf("%s: PNG, %d x %d\n", name.c_str(), picture.width, picture.height);
            ShowPictureAlpha(picture);
        } else {
            // Decoding comes before printing, so a file that cannot be decoded leaves no
            // half-finished entry.
            const Rgba picture = DecodeOtherImage(bytes, name);
            std::printf("%s: %s, %d x %d\n", name.c_str(), OtherImageFormat(bytes), picture.width,
                        picture.height);
            ShowPictureAlpha(picture);
        }
    }
    return 0;
}

// Replaces `image` by `converted` when a conversion made a new object.
void Adopt(std::unique_ptr<PLImage>& image, PLImage* converted)
{
    // Convert may hand back the very object it was called on. Resetting the pointer to that same
    // object would delete it and leave `image` pointing at freed memory. A new object is taken
    // over here and the old one deleted.
    if (converted != image.get())
        image.reset(converted);
}

// What happens to an image's alpha on its way to the output.
struct AlphaPlan {
    // `threshold` has a meaning only while this is set.
    bool toKey = false;  // alpha becomes the colour key
    int threshold = kDefaultAlphaThreshold;
};

// A 32-bit image into a 24-bit one, its alpha into the colour key. Opaque
// pixels that already had the key's colour (they read as transparent from
// now on) are counted on standard error. The result is what convert says.
std::string KeyAlpha(PLImage& image, const AlphaPlan& plan, const std::string& input)
{
    // Must be asked before AlphaToKey, which takes the alpha away.
    const bool hadAlpha = CarriesAlpha(image);
    // With the default threshold of 128 a pixel of alpha 127 becomes the key, and one of alpha 128
    // stays as an opaque pixel.
    const Keying keying = AlphaToKey(image, plan.threshold);
    if (!hadAlpha)
        return std::string();  // a 32-bit image without alpha: its key was meant
    // The key is read after the conversion, and the mask keeps its 24 colour bits for printing.
    const uint32_t key = image.GetHeader()->colorKey & 0xFFFFFF;
    if (keying.keyColoured > 0)
        std::fprintf(stderr,
                     "pallas image: %s: %zu opaque pixel(s) have the colour of the key 0x%06X "
                     "and are transparent in a keyed sprite\n",
                     input.c_str(), keying.keyColoured, key);
    return Format("alpha below %d became the colour key 0x%06X (%zu pixels)", plan.threshold, key,
                  keying.transparent);
}

// The steps run in a fixed order, each relying on the one before: alpha into the key, trimming, 16
// bits, run-length form, 15 bits, saving. Options that contradict each other are refused before
// the input is loaded.
int Convert(int argc, char** argv)
{
    Options options("pallas image convert INPUT OUTPUT [options]",
                    "Converts an image. INPUT is an image file, a BMP, PNG, TGA, GIF (first\n"
                    "frame), JPEG or PNM, a drive>file, or - for standard input. Images with\n"
                    "a palette become 24-bit colour; images with transparency 32-bit colour\n"
                    "with alpha (fourth byte: 0 transparent, 255 opaque), which .pli, .bmp\n"
                    "and .png outputs keep. OUTPUT is a file, drive>entry or - for standard\n"
                    "output; its extension (or --format) chooses the format: .pli (image\n"
                    "file), .bmp or .png. --depth, --rle and --alpha-key make keyed images:\n"
                    "alpha below the threshold becomes the colour key. A PNG shows the\n"
                    "colour key transparent only for keyed sprites: run-length images, or\n"
                    "with --keyed.");
    options.Value("format", "pli|bmp|png", "the output's format, whatever its name")
        .Value("depth", "16|15", "convert to 16 bits (5-6-5) or 15 bits (5-5-5)")
        .Flag("rle", "store the run-length form (16 or 15 bits)")
        .Flag("rle-table", "store the run-length form with a colour table (16 bits)")
        .Flag("trim", "trim borders of the colour key (of alpha 0 when alpha is kept), "
                      "remembering the offsets")
        .Flag("alpha-key", "turn alpha into the colour key (24 bits unless --depth)")
        .Value("threshold", "N", "alpha below N (1-255, default 128) becomes the colour key")
        .Flag("keyed", "a PNG output shows the colour key transparent");
    if (!options.Parse(argc, argv, 3))
        return 0;
    options.Expect(2, 2);
    const std::string& input = options.Positional()[0];
    const std::string& output = options.Positional()[1];
    // 0 stands for no --depth; it lies outside the range 15 to 16, so a user cannot pass it.
    const long depth = options.GetNumber("depth", 0, 15, 16);
    const bool rle = options.Has("rle") || options.Has("rle-table");
    if (options.Has("rle") && options.Has("rle-table"))
        throw UsageError("--rle and --rle-table exclude each other");
    if (options.Has("rle-table") && depth == 15)
        throw UsageError("the colour-table form is 16-bit only");
    const std::string format = ImageFormatOf(output, options.Get("format"));
    if (rle && format == "bmp")
        throw UsageError("a BMP cannot hold the run-length form");
    AlphaPlan plan;
    plan.threshold = static_cast<int>(options.GetNumber("threshold", kDefaultAlphaThreshold, 1, 255));
    // Asking for a run-length form implies 16 bits even without --depth.
    const bool wants16 = depth != 0 || rle;
    // 16- and 15-bit images and the run-length forms have no room for alpha.
    plan.toKey = options.Has("alpha-key") || wants16;

    std::unique_ptr<PLImage> image(new PLImage);
    LoadAnyImage(input, *image);
    // Kept for the error message further down, since keying and conversion change the depth in the
    // header.
    const int from = image->GetHeader()->depth;
    std::string alphaNote;
    // With toKey set, a 32-bit image is keyed even if it carries no alpha: the step to 16 bits
    // below starts from 24-bit images only, and KeyAlpha is what brings a 32-bit one there.
    if (from == 32 && plan.toKey)
        alphaNote = KeyAlpha(*image, plan, input);
    else if (CarriesAlpha(*image))
        alphaNote = "alpha kept";
    // Trimming stands after keying, so that borders which were transparent have become key colour
    // and can be cut, and before the run-length step, because Shrink takes uncompressed images
    // only.
    if (options.Has("trim")) {
        // Alpha is still present here only if it is being kept; a keyed image is 24-bit by now and
        // goes to Shrink.
        if (CarriesAlpha(*image))
            TrimToAlpha(*image);
        else if (image->Shrink() != PL_SHRINK_OK)
            throw ToolError("only uncompressed images can be trimmed");
    }

    // Images that come in with 16 or 15 bits are left as they are.
    if (wants16 && image->GetHeader()->depth == 24)
        Adopt(image, image->Convert(PL_IMAGE_UNCOMPRESSED, 16, 0));
    // Catches every depth the step above did not bring to 16 bits, and names the depth the input
    // had.
    if (wants16 && image->GetHeader()->depth != 16 && image->GetHeader()->depth != 15)
        throw ToolError(Format("cannot convert an image of depth %d", from));
    if (rle) {
        // A 15-bit input passes the check before this one but stops here.
        if (image->GetHeader()->depth != 16)
            throw ToolError("the run-length forms are made from 16-bit images");
        const unsigned long flags =
            PL_IMAGE_RLE | (options.Has("rle-table") ? PL_IMAGE_RLE_TABLE : 0);
        Adopt(image, image->Convert(flags, 16, 0));
    }
    // 15 bits come last because the run-length form is made from 16-bit pixels: --rle --depth 15
    // takes a 24-bit image to 16 bits, to run-length and then to 15. Passing the image's own flags
    // keeps its layout. The result is not adopted as above, so this call has to change the image
    // itself.
    if (depth == 15 && image->GetHeader()->depth == 16)
        image->Convert(image->GetHeader()->flags, 15, 1);
    // Only an input that already had 15 bits can get here with --depth 16.
    if (depth == 16 && image->GetHeader()->depth == 15)
        throw ToolError("a 15-bit image cannot be converted back to 16 bits");

    SaveAnyImage(*image, output, format, options.Has("keyed"));
    if (IsStandardStream(output))
        return 0;  // standard output holds the image alone
    const PLImageHeader& h = *image->GetHeader();
    std::printf("%s: %u x %u, depth %u, %s, %u bytes of pixel data", output.c_str(), h.width,
                h.height, h.depth, LayoutName(h.flags), h.size);
    // The original size and offsets are printed only when the size differs from the original one.
    // This can also be the case without --trim, for an input that was trimmed earlier.
    if (h.width != h.origWidth || h.height != h.origHeight)
        std::printf(", trimmed from %u x %u at (%u, %u)", h.origWidth, h.origHeight, h.xOffset,
                    h.yOffset);
    if (!alphaNote.empty())
        std::printf(", %s", alphaNote.c_str());
    std::printf("\n");
    return 0;
}

}  // namespace

int ImageCommand(int argc, char** argv)
{
    const char* usage = "usage: pallas image <info|convert> ...\n\n"
                        "  info FILE...           show headers of image files, BMPs and PNGs\n"
                        "  convert INPUT OUTPUT   convert to .pli, .bmp or .png (from those and TGA,\n"
                        "                         GIF, JPEG, PNM), keeping alpha, with --depth, --rle,\n"
                        "                         --rle-table, --alpha-key, --keyed and --trim; - is\n"
                        "                         standard input or output\n";
    // Both handlers share one signature, so a new subcommand needs an entry here and a line in the
    // usage text.
    return Dispatch(argc, argv, "image", usage, {{"info", Info}, {"convert", Convert}});
}

}  // namespace pallas
