// BMP import and export: exact header bytes, row order, both header kinds,
// every failure code and the hostile headers.
#include <gtest/gtest.h>

#include "core/TempDir.h"
#include "image/PLImage.h"
#include "tests/image/ImageTestSupport.h"

namespace {

// The defaults describe a valid file of 14 + 40 + 24 = 78 bytes, so a test sets only the fields it
// is about.
struct BmpSpec {
    int32_t width = 3;
    // A negative height means that the file's rows run from top to bottom.
    int32_t height = 2;
    uint32_t bitCount = 24;
    uint32_t compression = 0;
    uint32_t headerSize = 40;
    uint32_t extraOffset = 0;    // bytes between the headers and the rows
    // A smaller number than the rows need gives a file whose headers promise more pixels than it
    // holds.
    int64_t pixelBytes = -1;     // -1: exactly what the rows need
};

// Builds a BMP whose row r (in file order) holds bytes r*16 + i.
Bytes MakeBmp(const BmpSpec& s)
{
    Bytes out;
    const uint32_t headersEnd = 14 + s.headerSize + s.extraOffset;
    // Rows are padded to a multiple of four bytes: 3 pixels of 24 bits are 72 bits, and (72 + 31)
    // / 32 * 4 = 12. A negative width counts as 0 here, while the header still gets the negative
    // value.
    const uint32_t rowLength = (s.bitCount * static_cast<uint32_t>(s.width < 0 ? 0 : s.width) + 31) / 32 * 4;
    // The height is widened to 64 bits before the sign change because INT32_MIN has no positive
    // counterpart in 32 bits.
    const uint32_t rows = static_cast<uint32_t>(s.height < 0 ? -static_cast<int64_t>(s.height) : s.height);
    const int64_t pixelBytes = s.pixelBytes >= 0 ? s.pixelBytes : static_cast<int64_t>(rowLength) * rows;
    // Written low byte first, this value becomes the letters "BM".
    Put16(out, 0x4D42);
    Put32(out, headersEnd + static_cast<uint32_t>(pixelBytes));
    Put32(out, 0);
    Put32(out, headersEnd);
    Put32(out, s.headerSize);
    // The 12-byte header stores width and height in 16 bits and has no compression field, so
    // `compression` has no effect with it.
    if (s.headerSize == 12) {
        Put16(out, static_cast<uint32_t>(s.width));
        Put16(out, static_cast<uint32_t>(s.height));
        Put16(out, 1);
        Put16(out, s.bitCount);
    } else {
        Put32(out, static_cast<uint32_t>(s.width));
        Put32(out, static_cast<uint32_t>(s.height));
        Put16(out, 1);
        Put16(out, s.bitCount);
        Put32(out, s.compression);
        // The fields after compression are left as zeros. With a 40-byte header, 34 bytes are
        // written so far and this extends them to 54.
        out.resize(14 + s.headerSize, 0);
    }
    // The gap gets a filler byte that differs from the first pixel bytes, so a loader that ignores
    // the offset field reads visibly wrong rows.
    out.resize(headersEnd, 0xEE);
    // Values wrap at 256, so rows 16 apart look alike. The checks for a zero row length prevent a
    // division by zero when pixel bytes are requested for rows without any length.
    for (int64_t i = 0; i < pixelBytes; ++i)
        out.push_back(static_cast<unsigned char>((rowLength ? i / rowLength : 0) * 16 + (rowLength ? i % rowLength : 0)));
    return out;
}

// The stream is built over the caller's bytes and lives only for this call. The result is
// LoadBMP's own code, 0 on success.
int LoadBmpBytes(PLImage& image, const Bytes& bytes)
{
    CMemFile file(static_cast<const void*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
    return image.LoadBMP(&file);
}

Bytes SavedBmp(PLImage& image)
{
    CMemFile file;
    // This check does not stop the caller, so after a failed save the test goes on with whatever
    // was written.
    EXPECT_EQ(image.SaveBMP(&file), 0);
    return Content(file);
}

}  // namespace

TEST(PLImageBMP, LoadTurnsRowsTopDown)
{
    // Both header kinds must lead to the same image, so the same checks run for each.
    for (uint32_t headerSize : {40u, 12u}) {
        SCOPED_TRACE(headerSize);
        BmpSpec spec;
        spec.headerSize = headerSize;
        // Five filler bytes before the rows force the loader to use the offset field instead of
        // reading on right behind the headers.
        spec.extraOffset = 5;
        PLImage image;
        // The image already has another size, depth and type, so the checks below show that
        // loading replaces the old header values.
        image.Create(1, 9, 9, 16, -1, nullptr);
        image.GetHeader()->type = 7;
        ASSERT_EQ(LoadBmpBytes(image, MakeBmp(spec)), 0);
        EXPECT_EQ(image.GetWidth(), 3);
        EXPECT_EQ(image.GetHeight(), 2);
        EXPECT_EQ(image.GetHeader()->depth, 24);
        EXPECT_EQ(image.GetPitch(), 12u);
        // Two rows of 12 bytes plus the four extra bytes make 28.
        EXPECT_EQ(image.GetHeader()->size, 28u);
        EXPECT_EQ(image.GetFlags(), 1);
        EXPECT_EQ(image.GetType(), 0);
        EXPECT_EQ(image.GetOrigWidth(), 3);
        EXPECT_EQ(image.GetOrigHeight(), 2);
        EXPECT_EQ(image.GetHeader()->colorKey, 0x00FF00u);
        // The file's last row (bytes 0x10...) is row 0.
        EXPECT_EQ(image.GetPixelBuffer()[0], 0x10);
        // Byte 11 ends the top row, 0x10 + 11 = 0x1B, and byte 12 begins the file's first row,
        // which is now at the bottom.
        EXPECT_EQ(image.GetPixelBuffer()[11], 0x1B);
        EXPECT_EQ(image.GetPixelBuffer()[12], 0x00);
    }
}

TEST(PLImageBMP, SmallCoreHeaderFileLoads)
{
    BmpSpec spec;
    spec.headerSize = 12;
    spec.width = 1;
    spec.height = 1;
    const Bytes bytes = MakeBmp(spec);
    // The file has 14 + 12 + 4 = 30 bytes, fewer than the 54 that the larger header kind takes, so
    // a loader that demanded 54 bytes up front would reject it.
    ASSERT_LT(bytes.size(), 54u);
    PLImage image;
    EXPECT_EQ(LoadBmpBytes(image, bytes), 0);
    EXPECT_EQ(image.GetWidth(), 1);
}

TEST(PLImageBMP, TopDownRowsLoadTheRightWayUp)
{
    BmpSpec spec;
    // With top-down rows the file's first row stays row 0, and the height is reported as a
    // positive 2.
    spec.height = -2;
    PLImage image;
    ASSERT_EQ(LoadBmpBytes(image, MakeBmp(spec)), 0);
    EXPECT_EQ(image.GetHeight(), 2);
    EXPECT_EQ(image.GetPixelBuffer()[0], 0x00);
    EXPECT_EQ(image.GetPixelBuffer()[12], 0x10);
}

TEST(PLImageBMP, PixelDataOffsetCountsFromTheBmpsStart)
{
    // The BMP starts 1000 bytes into the stream and its offset field still says 54. Counted from
    // the start of the stream, that would land in the 0x55 filler.
    Bytes file(1000, 0x55);
    const Bytes bmp = MakeBmp(BmpSpec());
    file.insert(file.end(), bmp.begin(), bmp.end());
    CMemFile stream(static_cast<const void*>(file.data()), static_cast<uint32_t>(file.size()));
    stream.Seek(1000, CFile::begin);
    PLImage image;
    ASSERT_EQ(image.LoadBMP(&stream), 0);
    EXPECT_EQ(image.GetPixelBuffer()[0], 0x10);
}

TEST(PLImageBMP, BufferFollowsTheImagesPitch)
{
    struct Case {
        uint32_t bitCount;
        int width;
        unsigned long pitch;
        int bytesPerPixel;
    } cases[] = {
        {15, 3, 8, 2},  // 15 bits count as 16: the file's rows are read with that pitch
        {8, 5, 8, 1},
        {1, 9, 4, 0},
        {4, 9, 8, 0},
        {32, 2, 8, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bitCount);
        BmpSpec spec;
        // The 15-bit case is built as 16 bits, and only its bit count is patched afterwards. At a
        // width of 3 both depths need 8 bytes a row, so the rows still fit.
        spec.bitCount = c.bitCount == 15 ? 16 : c.bitCount;
        spec.width = c.width;
        Bytes bytes = MakeBmp(spec);
        // Byte 28 is the low byte of the bit count: 14 bytes of file header, then 14 bytes into
        // the info header.
        bytes[28] = static_cast<unsigned char>(c.bitCount);
        PLImage image;
        ASSERT_EQ(LoadBmpBytes(image, bytes), 0);
        EXPECT_EQ(image.GetHeader()->depth, c.bitCount);
        EXPECT_EQ(image.GetPitch(), c.pitch);
        // Depths below 8 bits give 0 bytes per pixel, so pixel addresses and the byte-wise helpers
        // are of no use for them.
        EXPECT_EQ(image.GetBytesPerPixel(), c.bytesPerPixel);
        EXPECT_EQ(image.GetHeader()->size, c.pitch * 2 + 4);
    }
}

TEST(PLImageBMP, FifteenBitRowsKeepTheirOwnLengthInTheFile)
{
    // 17 pixels: the file's rows are 32 bytes at 15 bits, the image's 36.
    BmpSpec spec;
    // 17 * 15 = 255 bits round up to 32 bytes in the file, while the image holds 16 bits a pixel:
    // 272 bits round up to 36 bytes. The loader therefore has to step through file and buffer with
    // different row lengths.
    spec.width = 17;
    spec.bitCount = 15;
    PLImage image;
    ASSERT_EQ(LoadBmpBytes(image, MakeBmp(spec)), 0);
    ASSERT_EQ(image.GetPitch(), 36u);
    EXPECT_EQ(image.GetHeader()->size, 36u * 2 + 4);
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(image.GetPixelAddress(0, 0)[i], 16 + i);  // the file's last row on top
        EXPECT_EQ(image.GetPixelAddress(0, 1)[i], i);
    }
    // The four bytes of the image's row that the file does not supply are zero.
    EXPECT_EQ(image.GetPixelAddress(0, 0)[35], 0);
}

TEST(PLImageBMP, LargeImagesLoadEveryRowInItsPlace)
{
    // Big enough that the rows arrive in several reads, down to rows longer
    // than a read; both row orders, and 15-bit rows shorter than the image's.
    struct Case {
        int32_t width;
        int32_t height;
        uint32_t bitCount;
    };
    const Case cases[] = {
        {700, 200, 24}, {700, -200, 24}, {1000, 301, 15}, {1000, -301, 15},
        {65535, 3, 32}, {65535, 5, 15},  {333, 1000, 8},   {1, 1, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " x " << c.bitCount);
        BmpSpec spec;
        spec.width = c.width;
        spec.height = c.height;
        spec.bitCount = c.bitCount;
        PLImage image;
        ASSERT_EQ(LoadBmpBytes(image, MakeBmp(spec)), 0);
        const int rows = c.height < 0 ? -c.height : c.height;
        // This repeats the padding rule with the file's own bit count. For 1000 pixels at 15 bits
        // it gives 1876 bytes, while the image's rows have 2000.
        const size_t fileRow = (static_cast<size_t>(c.width) * c.bitCount + 31) / 32 * 4;
        ASSERT_EQ(image.GetHeader()->height, rows);
        for (int y = 0; y < rows; ++y) {
            // Bottom-up files are mirrored: with 200 rows, image row 0 is file row 199.
            const int fileRowIndex = c.height < 0 ? y : rows - 1 - y;
            const unsigned char* row = image.GetPixelAddress(0, y);
            size_t wrong = 0;
            // The whole pitch is checked, so the bytes past the file's row length must be zero as
            // well.
            for (size_t i = 0; i < image.GetPitch(); ++i) {
                const unsigned char expected =
                    i < fileRow ? static_cast<unsigned char>(fileRowIndex * 16 + i) : 0;
                // Mismatches are counted and reported once per row, since a message for each byte
                // would flood the output of large images.
                wrong += row[i] != expected;
            }
            EXPECT_EQ(wrong, 0u) << "row " << y;
        }
    }
}

TEST(PLImageBMP, LoadFailuresAndTheStateTheyLeave)
{
    const Bytes good = MakeBmp(BmpSpec());
    Bytes notBM = good;
    // The file now starts with "MM".
    notBM[0] = 'M';
    Bytes v5 = good;
    // Byte 14 is the low byte of the info header's size, changed here from 40 to 108.
    v5[14] = 108;
    // Builds a file from the default description after one change. The lambdas passed in capture
    // nothing, so they convert to plain function pointers.
    auto with = [](void (*change)(BmpSpec&)) {
        BmpSpec s;
        change(s);
        return MakeBmp(s);
    };
    struct Case {
        const char* name;
        Bytes bytes;
        int result;
        int width, height, depth;
        bool hasRows;
    };
    // Failures fall into two groups. A rejected header leaves a 1 x 1 image of 24 bits that has
    // rows; missing or short pixel data leaves the dimensions from the file but no buffer. 30000 x
    // 30000 x 4 is 3.6 billion bytes, which fits in 32 bits, so that file gets as far as reading
    // rows and fails with -7. 65535 x 65535 x 4 is about 17 billion and is refused by its
    // dimensions.
    const Case cases[] = {
        {"short file header", Bytes(good.begin(), good.begin() + 13), -1, 1, 1, 24, true},
        {"not BM", notBM, -2, 1, 1, 24, true},
        {"short info header", Bytes(good.begin(), good.begin() + 53), -3, 1, 1, 24, true},
        {"header size 108", v5, -4, 1, 1, 24, true},
        {"short rows", Bytes(good.begin(), good.end() - 1), -7, 3, 2, 24, false},
        {"rows claimed, none there",
         with([](BmpSpec& s) { s.width = 30000; s.height = 30000; s.bitCount = 32; s.pixelBytes = 8; }),
         -7, 30000, 30000, 32, false},
        {"rows beyond 32 bits",
         with([](BmpSpec& s) { s.width = 65535; s.height = 65535; s.bitCount = 32; s.pixelBytes = 8; }),
         PL_BMP_BAD_DIMENSIONS, 1, 1, 24, true},
        {"offset beyond the file", with([](BmpSpec& s) { s.extraOffset = 1; s.pixelBytes = 0; }), -7, 3, 2,
         24, false},
        {"run-length 8", with([](BmpSpec& s) { s.compression = 1; s.bitCount = 8; }), PL_BMP_COMPRESSED, 1,
         1, 24, true},
        {"run-length 4", with([](BmpSpec& s) { s.compression = 2; s.bitCount = 4; }), PL_BMP_COMPRESSED, 1,
         1, 24, true},
        {"negative width", with([](BmpSpec& s) { s.width = -3; }), PL_BMP_BAD_DIMENSIONS, 1, 1, 24, true},
        {"width 65536", with([](BmpSpec& s) { s.width = 65536; s.pixelBytes = 0; }), PL_BMP_BAD_DIMENSIONS,
         1, 1, 24, true},
        {"height -65536", with([](BmpSpec& s) { s.height = -65536; s.pixelBytes = 0; }),
         PL_BMP_BAD_DIMENSIONS, 1, 1, 24, true},
        {"height minimum", with([](BmpSpec& s) { s.height = INT32_MIN; s.pixelBytes = 0; }),
         PL_BMP_BAD_DIMENSIONS, 1, 1, 24, true},
        {"bit count 0", with([](BmpSpec& s) { s.bitCount = 0; }), PL_BMP_BAD_DIMENSIONS, 1, 1, 24, true},
        {"bit count 48", with([](BmpSpec& s) { s.bitCount = 48; s.pixelBytes = 0; }), PL_BMP_BAD_DIMENSIONS,
         1, 1, 24, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PLImage image;
        // Starting from 9 x 9 shows that the values checked below come from the failed load and
        // not from a fresh image.
        image.Create(1, 9, 9, 16, -1, nullptr);
        EXPECT_EQ(LoadBmpBytes(image, c.bytes), c.result);
        EXPECT_EQ(image.GetWidth(), c.width);
        EXPECT_EQ(image.GetHeight(), c.height);
        EXPECT_EQ(image.GetHeader()->depth, c.depth);
        // The original size is 1 x 1 in both groups, even where the width and height already hold
        // the file's values.
        EXPECT_EQ(image.GetOrigWidth(), 1);
        EXPECT_EQ(image.GetOrigHeight(), 1);
        if (c.hasRows) {
            EXPECT_EQ(image.GetFlags(), 1);
            // One 24-bit pixel is padded to a row of 4 bytes, and the four extra bytes make 8.
            EXPECT_EQ(image.GetHeader()->size, 8u);
            EXPECT_NE(image.GetPixelBuffer(), nullptr);
        } else {
            // Rows that were never loaded are not offered to any operation.
            EXPECT_EQ(image.GetPixelBuffer(), nullptr);
            EXPECT_EQ(image.GetHeader()->size, 0u);
            // Shrink reports -1 for an image that has no buffer.
            EXPECT_EQ(image.Shrink(), -1);
        }
    }
}

TEST(PLImageBMP, SavedBytesOfA24BitImage)
{
    PLImage image;
    image.Create(1, 3, 2, 24, -1, nullptr);
    // The loop fills all 28 bytes of the buffer, 24 of rows and the four extra ones. The file must
    // not contain those last four: 54 + 24 = 78.
    for (uint32_t i = 0; i < 28; ++i)
        image.GetPixelBuffer()[i] = static_cast<unsigned char>(i);
    const Bytes file = SavedBmp(image);
    ASSERT_EQ(file.size(), 78u);
    // The image size field holds 24, the padded rows alone.
    const Bytes expectedHeaders = {
        'B', 'M', 78, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,                 // file header
        40, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0,  // size..compression
        24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,   // image size..important
    };
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 54), expectedHeaders);
    // Bottom row first.
    EXPECT_EQ(Bytes(file.begin() + 54, file.begin() + 66), Bytes(image.GetPixelAddress(0, 1), image.GetPixelAddress(0, 1) + 12));
    EXPECT_EQ(Bytes(file.begin() + 66, file.end()), Bytes(image.GetPixelBuffer(), image.GetPixelBuffer() + 12));
}

TEST(PLImageBMP, SavedHeadersByDepth)
{
    // Only depth 16 stores three masks behind the info header, which moves the pixels from 54 to
    // 66 and sets compression to 3. Depth 15 is written with a bit count of 16, compression 0 and
    // no masks.
    struct Case {
        int depth;
        uint32_t bitCount, compression, offset, fileSize;
    } cases[] = {
        {16, 16, 3, 66, 66 + 8 * 2},
        {15, 16, 0, 54, 54 + 8 * 2},
        {8, 8, 0, 54, 54 + 4 * 2},
        {32, 32, 0, 54, 54 + 12 * 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        PLImage image;
        image.Create(1, 3, 2, c.depth, -1, nullptr);
        FillWith(image, 0);
        // These masks fit no real pixel layout, so finding them in the file proves that they were
        // copied from the header.
        image.GetHeader()->redMask = 0x11;
        image.GetHeader()->greenMask = 0x22;
        image.GetHeader()->blueMask = 0x33;
        const Bytes file = SavedBmp(image);
        ASSERT_EQ(file.size(), c.fileSize);
        EXPECT_EQ(Get32(file, 2), c.fileSize);
        EXPECT_EQ(Get32(file, 10), c.offset);
        EXPECT_EQ(Get16(file, 28), c.bitCount);
        EXPECT_EQ(Get32(file, 30), c.compression);
        // The header's size includes four bytes beyond the rows, and the file's image size leaves
        // them out.
        EXPECT_EQ(Get32(file, 34), image.GetHeader()->size - 4);
        if (c.depth == 16) {
            EXPECT_EQ(Get32(file, 54), 0x11u);
            EXPECT_EQ(Get32(file, 58), 0x22u);
            EXPECT_EQ(Get32(file, 62), 0x33u);
        }
    }
}

TEST(PLImageBMP, SixteenBitImagesWithoutMasksAreSavedWithTheMasksOfTheirPixels)
{
    // Pixels as the 16-bit image form holds them: 5-6-5, the first channel on top.
    struct Case {
        // The 5-6-5 masks are filled in only when all three are zero. A single non-zero mask is
        // enough for the header's values to be written unchanged, as the row with only a red mask
        // shows.
        int depth;
        uint32_t masks[3];    // put into the header before saving
        uint32_t written[3];  // in the file after the 40-byte header; none when 0
    } cases[] = {
        {16, {0, 0, 0}, {0xF800, 0x07E0, 0x001F}},
        {16, {0x7C00, 0x03E0, 0x001F}, {0x7C00, 0x03E0, 0x001F}},
        {16, {0xF800, 0, 0}, {0xF800, 0, 0}},
        {15, {0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.depth << " bits, red mask " << c.masks[0]);
        PLImage image;
        image.Create(1, 2, 1, c.depth, -1, nullptr);
        SetPixelValue(image, 0, 0, 0xF800);
        SetPixelValue(image, 1, 0, 0x07E0);
        image.GetHeader()->redMask = c.masks[0];
        image.GetHeader()->greenMask = c.masks[1];
        image.GetHeader()->blueMask = c.masks[2];
        const Bytes file = SavedBmp(image);
        if (c.depth == 16) {
            // Two 16-bit pixels make one row of 4 bytes behind the 66 bytes of headers and masks.
            ASSERT_EQ(file.size(), 66u + 4);
            EXPECT_EQ(Get32(file, 30), 3u);
            EXPECT_EQ(Get32(file, 54), c.written[0]);
            EXPECT_EQ(Get32(file, 58), c.written[1]);
            EXPECT_EQ(Get32(file, 62), c.written[2]);
            EXPECT_EQ(Get16(file, 66), 0xF800u);  // the pixel bytes are not touched
        } else {
            ASSERT_EQ(file.size(), 54u + 4);
            EXPECT_EQ(Get32(file, 30), 0u);
            EXPECT_EQ(Get16(file, 28), 16u);
        }
        // Saving changes nothing in the image.
        EXPECT_EQ(image.GetHeader()->redMask, c.masks[0]);
        EXPECT_EQ(image.GetHeader()->greenMask, c.masks[1]);
        EXPECT_EQ(image.GetHeader()->blueMask, c.masks[2]);
    }
}

TEST(PLImageBMP, RoundTripsThroughMemoryAndDisk)
{
    PLImage original;
    original.Create(1, 5, 3, 24, -1, nullptr);
    // Each pixel gets its own value, from 0x010203 up to 15 times that, 0x0F1E2D, so swapped rows,
    // columns or channels would show.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            SetPixelValue(original, x, y, static_cast<uint32_t>(0x010203 * (y * 5 + x + 1)));
    // The offset and the transparent colour are not carried by the BMP, so the loaded image is
    // expected to have the defaults 0 and 0x00FF00.
    original.GetHeader()->xOffset = 2;
    original.SetTransparentColor(0x123456);

    TempDir dir;
    const std::string path = dir.File("round.bmp");
    ASSERT_EQ(original.SaveBMP(path.c_str()), 0);
    const Bytes saved = SavedBmp(original);

    // The first pass loads the bytes saved to memory, the second the file on disk.
    for (int viaDisk = 0; viaDisk < 2; ++viaDisk) {
        PLImage loaded;
        ASSERT_EQ(viaDisk ? loaded.LoadBMP(path.c_str()) : LoadBmpBytes(loaded, saved), 0);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                EXPECT_EQ(PixelValue(loaded, x, y), PixelValue(original, x, y));
        EXPECT_EQ(loaded.GetHeader()->xOffset, 0);
        EXPECT_EQ(loaded.GetHeader()->colorKey, 0x00FF00u);
    }
}

// The fourth byte of a 32-bit pixel is the alpha that the sprite module
// blends by: SaveBMP writes it as it stands and LoadBMP reads it back.
TEST(PLImageBMP, ThirtyTwoBitImagesKeepTheirFourthByte)
{
    PLImage original;
    original.Create(1, 3, 2, 32, -1, nullptr);
    // Each fourth byte gets its high bit set, from 0x83 to 0x97, while the colour bytes stay below
    // 0x17. A fourth byte that was cleared or moved to another channel would be noticed.
    for (uint32_t i = 0; i < 24; ++i)
        original.GetPixelBuffer()[i] = static_cast<unsigned char>(i % 4 == 3 ? 0x80 + i : i);
    const Bytes file = SavedBmp(original);
    ASSERT_EQ(file.size(), 54u + 24u);
    // Bottom row first, four bytes a pixel.
    EXPECT_EQ(Bytes(file.begin() + 54, file.begin() + 66),
              Bytes(original.GetPixelAddress(0, 1), original.GetPixelAddress(0, 1) + 12));
    EXPECT_EQ(Bytes(file.begin() + 66, file.end()),
              Bytes(original.GetPixelBuffer(), original.GetPixelBuffer() + 12));
    PLImage loaded;
    ASSERT_EQ(LoadBmpBytes(loaded, file), 0);
    ASSERT_EQ(loaded.GetHeader()->depth, 32);
    EXPECT_EQ(Bytes(loaded.GetPixelBuffer(), loaded.GetPixelBuffer() + 24),
              Bytes(original.GetPixelBuffer(), original.GetPixelBuffer() + 24));
}

TEST(PLImageBMP, SaveRefusesImagesWithoutRows)
{
    PLImage stream;
    // This image is created with form 2 instead of the uncompressed form 1 used by the other
    // tests.
    stream.Create(2, 3, 2, 16, -1, nullptr);
    CMemFile file;
    EXPECT_EQ(stream.SaveBMP(&file), -1);
    // The refusal has to come before the first write, so the stream stays empty.
    EXPECT_EQ(file.GetLength(), 0u);

    TempDir dir;
    PLImage image;
    image.Create(1, 3, 2, 24, -1, nullptr);
    EXPECT_EQ(image.SaveBMP(dir.File("no/such/dir.bmp").c_str()), -1);
    // A file that cannot be opened also gives -1, but unlike a rejected header it leaves the image
    // as it was.
    EXPECT_EQ(image.LoadBMP(dir.File("missing.bmp").c_str()), -1);
    EXPECT_EQ(image.GetWidth(), 3) << "unchanged";

    // Two rows of 64 bytes would need 128 bytes, while the buffer was made for two rows of 12, so
    // saving must refuse instead of reading past its end.
    image.SetPitch(64);
    EXPECT_EQ(image.SaveBMP(&file), -1) << "rows longer than the buffer";
}
