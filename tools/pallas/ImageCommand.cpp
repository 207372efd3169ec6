// pallas image: show headers and convert between BMP, the library's image
// file (.pli) and PNG.
#include <cstdio>
#include <memory>

#include "BmpHeader.h"
#include "Bytes.h"
#include "Inputs.h"
#include "Names.h"
#include "PallasCore.h"
#include "Pixels.h"
#include "Tool.h"

namespace pallas {

namespace {

// The colour-table bit is looked at only together with the run-length bit, and the uncompressed
// bit takes precedence over both.
const char* LayoutName(uint32_t flags)
{
    if ((flags & PL_IMAGE_UNCOMPRESSED) != 0)
        return "rows";
    if ((flags & PL_IMAGE_RLE) != 0)
        return (flags & PL_IMAGE_RLE_TABLE) != 0 ? "run-length with colour table" : "run-length";
    return "none";
}

void ShowImageFile(const std::string& name, const std::vector<unsigned char>& bytes)
{
    // The size must be tested first: the version is read straight from byte 4, and the subtraction
    // of 52 at the end is unsigned and would wrap for a shorter file.
    if (bytes.size() < 52)
        throw ToolError(name + ": image file is shorter than its headers");
    // The header as the library reads it.
    PLImage image;
    CMemFile memory(static_cast<const void*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
    const int result = image.Load(&memory, 1);
    if (result != PL_LOAD_OK)
        throw ToolError(name + ": " + PLResultText(PL_RESULT_IMAGE_FILE, result));
    const PLImageHeader& h = *image.GetHeader();
    std::printf("%s: image file, version %u\n", name.c_str(), Read32(bytes.data() + 4));
    std::printf("  size        %u x %u, depth %u, type %u\n", h.width, h.height, h.depth, h.type);
    std::printf("  flags       0x%X (%s)\n", h.flags, LayoutName(h.flags));
    std::printf("  trim        offset (%u, %u) of %u x %u\n", h.xOffset, h.yOffset, h.origWidth,
                h.origHeight);
    std::printf("  colour key  0x%06X\n", h.colorKey);
    std::printf("  masks       0x%X 0x%X 0x%X\n", h.redMask, h.greenMask, h.blueMask);
    // Compares the size the header claims with what follows the 52 header bytes. A file of 1052
    // bytes holds 1000 of pixel data, so a claim of 1200 is marked as shorter.
    std::printf("  pixel data  %u bytes%s\n", h.size,
                bytes.size() - 52 < h.size ? " (file is shorter)" : "");
}

void ShowBmp(const std::string& name, const std::vector<unsigned char>& bytes)
{
    // The least a BMP can have is a 14-byte file header and the 12-byte core header.
    if (bytes.size() < 26)
        throw ToolError(name + ": BMP is shorter than its headers");
    BmpHeader h;
    const bool whole = ReadBmpHeader(bytes, h);
    std::printf("%s: BMP, %zu bytes, pixel data at %u\n", name.c_str(), bytes.size(), h.dataOffset);
    // Size 12 is the old core header, which has no compression or image size to show. Sizes
    // between 13 and 39, or a header that is not whole, end in the last branch.
    if (whole && h.headerSize == 12)
        std::printf("  core header: %d x %d, %u bits\n", h.width, h.height, h.bits);
    else if (whole && h.headerSize >= 40)
        std::printf("  header %u bytes: %d x %d, %u bits, compression %u, image size %u\n", h.headerSize,
                    h.width, h.height, h.bits, h.compression, h.imageSize);
    else
        std::printf("  unknown header size %u\n", h.headerSize);
}

// Chooses by content, not by extension, and leaves the general decoder for whatever the three
// tests do not recognise. Files are shown in the order given, so an error in one comes after the
// lines for those before it.
int Info(int argc, char** argv)
{
    Options options("pallas image info FILE...",
                    "Shows the header of image files, BMPs and PNGs, and the size of TGA, GIF,\n"
                    "JPEG and PNM images (FILE may be drive>file, or - for standard input).");
    if (!options.Parse(argc, argv, 3))
        return 0;
    options.Expect(1, SIZE_MAX);
    for (const std::string& name : options.Positional()) {
        const std::vector<unsigned char> bytes = ReadInput(name);
        if (IsImageFile(bytes)) {
            ShowImageFile(name, bytes);
        } else if (IsBmp(bytes)) {
            ShowBmp(name, bytes);
        } else if (IsPng(bytes)) {
            // The picture is decoded in full although only its size is printed.
            const Rgba picture = DecodePng(bytes, name);
            std::printf("%s: PNG, %d x %d\n", name.c_str(), picture.width, picture.height);
        } else {
            const Rgba picture = DecodeOtherImage(bytes, name);
            std::printf("%s: %s, %d x %d\n", name.c_str(), OtherImageFormat(bytes), picture.width,
                        picture.height);
        }
    }
    return 0;
}

// Replaces `image` by `converted` when a conversion made a new object.
void Adopt(std::unique_ptr<PLImage>& image, PLImage* converted)
{
    // Convert may hand back the very image it was called on. Resetting the pointer to that same
    // object would delete it and leave the pointer dangling.
    if (converted != image.get())
        image.reset(converted);
}

// Checks the options before loading anything, then works in a fixed order: trim, bring down to 16
// bits, make the run-length form, go to 15 bits, save. Each step needs the depth or layout that
// the one before leaves.
int Convert(int argc, char** argv)
{
    Options options("pallas image convert INPUT OUTPUT [options]",
                    "Converts an image. INPUT is an image file, a BMP, PNG, TGA, GIF (first\n"
                    "frame), JPEG or PNM, a drive>file, or - for standard input. Images with\n"
                    "a palette become 24-bit colour. OUTPUT is a file, drive>entry or - for\n"
                    "standard output; its extension (or --format) chooses the format: .pli\n"
                    "(image file), .bmp or .png. A PNG of a run-length image previews it,\n"
                    "with the key colour transparent.");
    options.Value("format", "pli|bmp|png", "the output's format, whatever its name")
        .Value("depth", "16|15", "convert to 16 bits (5-6-5) or 15 bits (5-5-5)")
        .Flag("rle", "store the run-length form (16 or 15 bits)")
        .Flag("rle-table", "store the run-length form with a colour table (16 bits)")
        .Flag("trim", "trim borders of the colour key, remembering the offsets");
    if (!options.Parse(argc, argv, 3))
        return 0;
    options.Expect(2, 2);
    const std::string& input = options.Positional()[0];
    const std::string& output = options.Positional()[1];
    // The default 0 lies outside the permitted 15 to 16 and so stands for "no depth asked for".
    const long depth = options.GetNumber("depth", 0, 15, 16);
    const bool rle = options.Has("rle") || options.Has("rle-table");
    if (options.Has("rle") && options.Has("rle-table"))
        throw UsageError("--rle and --rle-table exclude each other");
    if (options.Has("rle-table") && depth == 15)
        throw UsageError("the colour-table form is 16-bit only");
    const std::string format = ImageFormatOf(output, options.Get("format"));
    if (rle && format == "bmp")
        throw UsageError("a BMP cannot hold the run-length form");

    std::unique_ptr<PLImage> image(new PLImage);
    LoadAnyImage(input, *image);
    // Kept for the error message below, because the image may have been replaced by then.
    const int from = image->GetHeader()->depth;
    // Trimming comes before the run-length step since Shrink accepts only uncompressed images. An
    // input that is already run-length therefore fails here.
    if (options.Has("trim") && image->Shrink() != PL_SHRINK_OK)
        throw ToolError("only uncompressed images can be trimmed");

    // Asking for a run-length form implies 16 bits even without --depth.
    const bool wants16 = depth != 0 || rle;
    if (wants16 && from == 32) {
        // The library converts 24-bit images; take 32-bit ones there first.
        PLImage* as24 = new PLImage;
        // The new image is made from the remaining pixels alone and knows nothing of an earlier
        // trim. If 100 x 80 was cut to 60 x 40, the offsets and the original size must be copied
        // over, and this must happen before the reset below deletes the source.
        RgbaToImage(ImageToRgba(*image, false), 24, *as24);
        as24->GetHeader()->xOffset = image->GetHeader()->xOffset;
        as24->GetHeader()->yOffset = image->GetHeader()->yOffset;
        as24->GetHeader()->origWidth = image->GetHeader()->origWidth;
        as24->GetHeader()->origHeight = image->GetHeader()->origHeight;
        image.reset(as24);
    }
    if (wants16 && image->GetHeader()->depth == 24)
        Adopt(image, image->Convert(PL_IMAGE_UNCOMPRESSED, 16, 0));
    // Inputs of 16 or 15 bits were left alone by the steps above and pass; other depths that could
    // not be brought down stop here.
    if (wants16 && image->GetHeader()->depth != 16 && image->GetHeader()->depth != 15)
        throw ToolError(Format("cannot convert an image of depth %d", from));
    if (rle) {
        // Catches a 15-bit input, which the test above lets through.
        if (image->GetHeader()->depth != 16)
            throw ToolError("the run-length forms are made from 16-bit images");
        const unsigned long flags =
            PL_IMAGE_RLE | (options.Has("rle-table") ? PL_IMAGE_RLE_TABLE : 0);
        Adopt(image, image->Convert(flags, 16, 0));
    }
    // Goes last because the run-length forms are made from 16-bit images. Passing the image's
    // present flags asks for the same layout, so --rle with --depth 15 is still stored as
    // run-length.
    if (depth == 15 && image->GetHeader()->depth == 16)
        image->Convert(image->GetHeader()->flags, 15, 1);
    if (depth == 16 && image->GetHeader()->depth == 15)
        throw ToolError("a 15-bit image cannot be converted back to 16 bits");

    SaveAnyImage(*image, output, format);
    // The report below is printed to standard output too and would be mixed into the image's
    // bytes.
    if (IsStandardStream(output))
        return 0;  // standard output holds the image alone
    const PLImageHeader& h = *image->GetHeader();
    std::printf("%s: %u x %u, depth %u, %s, %u bytes of pixel data", output.c_str(), h.width,
                h.height, h.depth, LayoutName(h.flags), h.size);
    // Goes by the header and not by --trim, so it also reports an image whose header already
    // recorded a trim when it was loaded.
    if (h.width != h.origWidth || h.height != h.origHeight)
        std::printf(", trimmed from %u x %u at (%u, %u)", h.origWidth, h.origHeight, h.xOffset,
                    h.yOffset);
    std::printf("\n");
    return 0;
}

}  // namespace

// Both handlers return 0 on success and also when Parse returns false; failures leave them as
// exceptions, not as return values.
int ImageCommand(int argc, char** argv)
{
    const char* usage =
        "usage: pallas image <info|convert> ...\n\n"
        "  info FILE...           show headers of image files, BMPs and PNGs\n"
        "  convert INPUT OUTPUT   convert to .pli, .bmp or .png (from those and TGA,\n"
        "                         GIF, JPEG, PNM), with --depth, --rle, --rle-table\n"
        "                         and --trim; - is standard input or output\n";
    return Dispatch(argc, argv, "image", usage, {{"info", Info}, {"convert", Convert}});
}

}  // namespace pallas
