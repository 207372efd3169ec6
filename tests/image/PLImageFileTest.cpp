// The image file: exact bytes, round trips through memory and disk, and
// every failure of the loader with the state it leaves.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "core/TempDir.h"
#include "image/PLImage.h"
#include "tests/image/ImageTestSupport.h"

namespace {

// A 10 x 5, 16-bit image with recognisable header fields and pixels.
void MakeSample(PLImage& image)
{
    // Ten pixels of two bytes give a pitch of 20, and five rows plus four spare bytes give the
    // size 104 used throughout these tests.
    image.Create(1, 10, 5, 16, -1, nullptr);
    for (uint32_t i = 0; i < image.GetHeader()->size; ++i)
        image.GetPixelBuffer()[i] = static_cast<unsigned char>(i * 7);
    PLImageHeader* h = image.GetHeader();
    // These fields must be set after Create, which resets the header.
    h->type = 0x42;
    h->redMask = 0xF800;
    h->greenMask = 0x07E0;
    h->blueMask = 0x001F;
    h->xOffset = 1;
    h->yOffset = 2;
    h->origWidth = 13;
    h->origHeight = 9;
    h->colorKey = 0x0000FF;
}

Bytes Saved(PLImage& image)
{
    CMemFile file;
    // Save reports success as 1 and failure as 0, while Load returns 0 for success and a negative
    // code for failure.
    EXPECT_EQ(image.Save(&file), 1);
    return Content(file);
}

// Loads bytes from a read-only memory stream.
int LoadBytes(PLImage& image, const Bytes& bytes, int headerOnly = 0)
{
    CMemFile file(static_cast<const void*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
    return image.Load(&file, headerOnly);
}

}  // namespace

TEST(PLImageFile, SavedBytesAreThePreambleHeaderAndBuffer)
{
    PLImage image;
    MakeSample(image);
    const Bytes file = Saved(image);
    // 12 bytes of preamble, 40 of header and 104 of pixel buffer.
    ASSERT_EQ(file.size(), 156u);
    // Numbers are stored low byte first. The 144 at offset 8 counts what follows the preamble, 40
    // + 104. Later tests patch this layout by offset: flags at 20, size at 48.
    const Bytes expectedHead = {
        'P', 'L', 'I', 'M', 0x00, 0x01, 0x00, 0x00, 144, 0, 0, 0,
        10, 0, 5, 0, 16, 0x42, 0, 0, 1, 0, 0, 0,                   // size, depth, type, flags
        0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0,         // masks
        1, 0, 2, 0, 13, 0, 9, 0, 0xFF, 0, 0, 0, 104, 0, 0, 0,      // trim, key, size
    };
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 52), expectedHead);
    EXPECT_EQ(Bytes(file.begin() + 52, file.end()),
              Bytes(image.GetPixelBuffer(), image.GetPixelBuffer() + 104));
}

TEST(PLImageFile, RoundTripsThroughMemoryAndDisk)
{
    PLImage original;
    MakeSample(original);
    const Bytes saved = Saved(original);

    TempDir dir;
    const std::string path = dir.File("sample.pli");
    ASSERT_EQ(original.Save(path.c_str()), 1);

    for (int viaDisk = 0; viaDisk < 2; ++viaDisk) {
        SCOPED_TRACE(viaDisk ? "disk" : "memory");
        ProbeImage loaded;
        // Starts from a different size and depth, so pitch, bytes per pixel and format pass only
        // if Load recomputes them: they were 8, 3 and 3 before.
        loaded.Create(1, 2, 2, 24, -1, nullptr);
        ASSERT_EQ(viaDisk ? loaded.Load(path.c_str()) : LoadBytes(loaded, saved), 0);
        EXPECT_EQ(0, std::memcmp(loaded.GetHeader(), original.GetHeader(), sizeof(PLImageHeader)));
        EXPECT_EQ(Bytes(loaded.GetPixelBuffer(), loaded.GetPixelBuffer() + 104),
                  Bytes(original.GetPixelBuffer(), original.GetPixelBuffer() + 104));
        EXPECT_EQ(loaded.GetPitch(), 20u);
        EXPECT_EQ(loaded.GetBytesPerPixel(), 2);
        EXPECT_EQ(loaded.FormatIndex(), 1);
        EXPECT_EQ(loaded.GetTransparentColor(), 0x001Fu) << "derived from the file's key";
        EXPECT_TRUE(loaded.OwnsPixels());
        // Saving the loaded image again must give the same file, byte for byte.
        EXPECT_EQ(Saved(loaded), saved);
    }
}

TEST(PLImageFile, LoadsFromTheStreamsPosition)
{
    PLImage original;
    MakeSample(original);
    CMemFile file;
    file.Write("junk", 4);
    original.Save(&file);
    file.Write("tail", 4);
    file.Seek(4, CFile::begin);
    PLImage loaded;
    ASSERT_EQ(loaded.Load(&file, 0), 0);
    EXPECT_EQ(loaded.GetWidth(), 10);
    // Load consumes exactly one image and stops in front of the trailing bytes, so images can
    // follow one another in a stream.
    EXPECT_EQ(file.GetPosition(), 4u + 156u);
}

TEST(PLImageFile, HeaderOnlyLoadsNoPixels)
{
    PLImage original;
    MakeSample(original);
    ProbeImage loaded;
    loaded.Create(1, 3, 3, 24, -1, nullptr);
    ASSERT_EQ(LoadBytes(loaded, Saved(original), 1), 0);
    // The old pixels are dropped even though no new ones are read.
    EXPECT_EQ(loaded.GetPixelBuffer(), nullptr);
    EXPECT_EQ(loaded.GetWidth(), 10);
    EXPECT_EQ(loaded.GetHeight(), 5);
    EXPECT_EQ(loaded.GetHeader()->depth, 16);
    EXPECT_EQ(loaded.GetHeader()->size, 104u);
    EXPECT_EQ(loaded.GetHeader()->colorKey, 0x0000FFu);
    EXPECT_EQ(loaded.GetHeader()->xOffset, 1);
    // 12 belongs to the earlier image, three pixels of three bytes rounded up to a multiple of
    // four. The new header would need 20, so pitch and header disagree after a header-only load.
    EXPECT_EQ(loaded.GetPitch(), 12u) << "pitch and format keep their previous values";
    EXPECT_EQ(loaded.FormatIndex(), 3);
}

TEST(PLImageFile, EmptyAndRunLengthImagesRoundTrip)
{
    PLImage empty;
    empty.Create(0, 4, 4, 16, -1, nullptr);
    const Bytes file = Saved(empty);
    ASSERT_EQ(file.size(), 52u);
    // With no pixel bytes, the length in the preamble covers the 40-byte header alone.
    EXPECT_EQ(Get32(file, 8), 40u);
    PLImage loaded;
    EXPECT_EQ(LoadBytes(loaded, file), 0);
    EXPECT_EQ(loaded.GetHeader()->size, 0u);

    PLImage rows;
    rows.Create(1, 5, 2, 16, -1, nullptr);
    FillWith(rows, 0x07E0);
    SetPixelValue(rows, 2, 1, 0x1234);
    // Convert returns a new image that the caller owns, hence the unique_ptr.
    std::unique_ptr<PLImage> stream(rows.Convert(2, 16, 0));
    PLImage back;
    ASSERT_EQ(LoadBytes(back, Saved(*stream)), 0);
    EXPECT_EQ(back.GetHeader()->size, stream->GetHeader()->size);
    EXPECT_EQ(0, std::memcmp(back.GetPixelBuffer(), stream->GetPixelBuffer(), stream->GetHeader()->size));
    // Five pixels of two bytes, rounded up from 10 to 12, although a run-length stream isn't laid
    // out by pitch.
    EXPECT_EQ(back.GetPitch(), 12u) << "computed from width and depth";
}

TEST(PLImageFile, LoadFailuresAndTheStateTheyLeave)
{
    PLImage original;
    MakeSample(original);
    const Bytes good = Saved(original);

    struct Case {
        const char* name;
        Bytes bytes;
        int result;
        // Failures in the preamble leave the old image whole; from the header on, the old buffer
        // is gone. The code -1 occurs on both sides of that line, so it doesn't tell a caller
        // which state the image is in.
        bool keepsOldImage;  // else: no buffer
        // 2 is the old image's width, 10 the file's. The short header still gives 10, because 18
        // of its 40 bytes arrive and the width is in the first two.
        int width;           // the header's width afterwards
    };
    Bytes badSignature = good;
    badSignature[3] = 'X';
    Bytes badVersion = good;
    // A valid file has 0x0100 here; these two bytes make it 0x00FF, one less.
    badVersion[4] = 0xFF;
    badVersion[5] = 0x00;
    Bytes huge = good;
    huge[48] = huge[49] = huge[50] = huge[51] = 0xFF;  // size 0xFFFFFFFF
    Bytes tooSmall = good;
    tooSmall[48] = 100;  // below pitch x height + 4 = 104
    // The file holds all 100 bytes it claims, so the load fails on the size check and not on a
    // short read.
    tooSmall.resize(52 + 100);
    Bytes tooSmallStream = tooSmall;
    // Changes the low byte of the flags from 1 to 2. The same 100 bytes then load, since the row
    // check applies to uncompressed images only.
    tooSmallStream[20] = 2;  // a run-length stream may be any length
    const Case cases[] = {
        {"empty", {}, -1, true, 2},
        {"short preamble", Bytes(good.begin(), good.begin() + 11), -1, true, 2},
        {"signature", badSignature, -2, true, 2},
        {"version 255", badVersion, -3, true, 2},
        {"short header", Bytes(good.begin(), good.begin() + 30), -4, false, 10},
        {"short pixels", Bytes(good.begin(), good.end() - 1), -1, false, 10},
        {"huge size", huge, -1, false, 10},
        {"size below the rows", tooSmall, PL_LOAD_SIZE_TOO_SMALL, false, 10},
        {"short stream", tooSmallStream, 0, false, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PLImage image;
        image.Create(1, 2, 2, 24, -1, nullptr);
        const unsigned char* before = image.GetPixelBuffer();
        EXPECT_EQ(LoadBytes(image, c.bytes), c.result);
        EXPECT_EQ(image.GetWidth(), c.width);
        if (c.keepsOldImage) {
            EXPECT_EQ(image.GetPixelBuffer(), before);
            EXPECT_EQ(image.GetHeader()->depth, 24);
        } else if (c.result != 0) {
            EXPECT_EQ(image.GetPixelBuffer(), nullptr);
        }
    }
}

TEST(PLImageFile, NamedFilesThatCannotBeOpened)
{
    TempDir dir;
    PLImage image;
    image.Create(1, 2, 2, 24, -1, nullptr);
    const unsigned char* before = image.GetPixelBuffer();
    EXPECT_EQ(image.Load(dir.File("missing.pli").c_str()), -1);
    // A file that can't be opened leaves the current image untouched.
    EXPECT_EQ(image.GetPixelBuffer(), before);
    // Save doesn't create missing directories.
    EXPECT_EQ(image.Save(dir.File("no/such/dir.pli").c_str()), 0);
    EXPECT_EQ(image.Save(dir.Path().string().c_str()), 0) << "a directory";
}

TEST(PLImageFile, SaveWithoutABufferWritesNothing)
{
    PLImage image;
    image.Create(1, 2, 2, 24, -1, nullptr);
    std::free(image.Attach(nullptr));
    CMemFile file;
    EXPECT_EQ(image.Save(&file), 0);
    // Not even the preamble is written, so a refused save leaves the stream empty.
    EXPECT_EQ(file.GetLength(), 0u);
}
