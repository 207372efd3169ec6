// Pixel-format conversion: 24 to 16, 16 to 15, and the run-length forms.
#include <gtest/gtest.h>

#include <memory>
#include <new>

#include "image/PLImage.h"
#include "image/internal/PLRunLength.h"
#include "tests/image/ImageTestSupport.h"

namespace {

const uint32_t T = 0x07E0;  // the transparent pixel of the run-length forms

// Convert hands back either a new image, which the caller must delete, or the source itself. Only
// the first kind may be wrapped here; the tests that convert in place compare the pointer instead,
// because their source is a local object or already has an owner.
std::unique_ptr<PLImage> Owned(PLImage* image)
{
    return std::unique_ptr<PLImage>(image);
}

// A 16-bit image whose rows hold the given pixel values.
void Rows16(PLImage& image, const std::vector<std::vector<uint32_t>>& rows)
{
    // The first row sets the width, so there must be at least one row and none may be longer than
    // the first.
    image.Create(1, static_cast<int>(rows[0].size()), static_cast<int>(rows.size()), 16, -1, nullptr);
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x)
            SetPixelValue(image, static_cast<int>(x), static_cast<int>(y), rows[y][x]);
}

// Copies as many bytes as the header's size says. For a run-length image that is exactly the
// stream with its colour table, if it has one; for plain rows it would include padding.
Bytes Stream(const PLImage& image)
{
    return Bytes(image.GetPixelBuffer(), image.GetPixelBuffer() + image.GetHeader()->size);
}

// A subclass that adds nothing but its own runtime class, which lets a test see whether Convert
// creates the source's class or a plain PLImage.
class DerivedImage : public PLImage {
    PL_DECLARE_DYNCREATE(DerivedImage)
};
PL_IMPLEMENT_DYNCREATE(DerivedImage, PLImage, 1)

}  // namespace

TEST(PLImageConvert, TwentyFourToSixteenKeepsTheTopBits)
{
    PLImage source;
    source.Create(1, 3, 2, 24, -1, nullptr);
    FillWith(source, 0);
    // Lowest byte first, these are blue 0x12, green 0x34 and red 0x56. Keeping the top 5, 6 and 5
    // bits gives red 10, green 13 and blue 2, and 10 << 11 | 13 << 5 | 2 is 0x51A2.
    const unsigned char bytes[3] = {0x12, 0x34, 0x56};
    std::memcpy(source.GetPixelAddress(2, 1), bytes, 3);
    SetPixelValue(source, 0, 0, 0xFFFFFF);
    source.GetHeader()->xOffset = 4;
    source.GetHeader()->yOffset = 5;
    source.GetHeader()->origWidth = 30;
    source.GetHeader()->origHeight = 20;
    source.GetHeader()->type = 9;
    source.SetTransparentColor(0xFF0000);

    auto result = Owned(source.Convert(1, 16, 0));
    ASSERT_NE(result.get(), &source);
    EXPECT_EQ(result->GetHeader()->depth, 16);
    EXPECT_EQ(PixelValue(*result, 2, 1), 0x51A2u);
    EXPECT_EQ(PixelValue(*result, 0, 0), 0xFFFFu);
    EXPECT_EQ(PixelValue(*result, 1, 0), 0u);
    EXPECT_EQ(result->GetHeader()->xOffset, 4);
    EXPECT_EQ(result->GetHeader()->yOffset, 5);
    EXPECT_EQ(result->GetOrigWidth(), 30);
    EXPECT_EQ(result->GetOrigHeight(), 20);
    // Offsets and original size are carried over to a new image, but the type is not: 9 becomes 0.
    EXPECT_EQ(result->GetType(), 0);
    // The key stays in its 24-bit form in the header and GetTransparentColor gives it in the
    // image's own pixel format, so 0xFF0000 reads as 0xF800 at 16 bits.
    EXPECT_EQ(result->GetHeader()->colorKey, 0xFF0000u);
    EXPECT_EQ(result->GetTransparentColor(), 0xF800u);
    EXPECT_EQ(PixelValue(source, 2, 1), 0x563412u) << "the source is not changed";
}

TEST(PLImageConvert, SixteenToFifteenInPlaceAndIntoANewImage)
{
    const uint32_t from[] = {0xFFFF, 0x07E0, 0xF800, 0x001F, 0x0020};
    // Red and green move down one bit and green loses its lowest, while blue stays. That is why
    // 0x0020, the smallest green, becomes 0.
    const uint32_t to[] = {0x7FFF, 0x03E0, 0x7C00, 0x001F, 0x0000};
    ProbeImage source;
    Rows16(source, {{from[0], from[1], from[2]}, {from[3], from[4], from[0]}});
    source.GetHeader()->type = 3;

    source.GetHeader()->xOffset = 6;
    const unsigned char* buffer = source.GetPixelBuffer();
    // The copy has to be made first, because the call after it turns the source itself into 15
    // bits. The last argument chooses: 0 asks for a new image, 1 for conversion in place.
    auto copy = Owned(source.Convert(1, 15, 0));
    EXPECT_EQ(source.Convert(5, 15, 1), &source);
    EXPECT_EQ(source.GetPixelBuffer(), buffer) << "in place keeps buffer, size and offsets";
    EXPECT_EQ(source.GetHeader()->size, 20u);
    EXPECT_EQ(source.GetHeader()->xOffset, 6);
    EXPECT_EQ(source.FormatIndex(), 0);
    for (PLImage* image : {copy.get(), static_cast<PLImage*>(&source)}) {
        EXPECT_EQ(image->GetHeader()->depth, 15);
        EXPECT_EQ(image->GetTransparentColor(), 0x03E0u);
        // The sixth pixel repeats the first colour, hence index 0 for i = 5.
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(PixelValue(*image, i % 3, i / 3), to[i < 5 ? i : 0]) << i;
    }
    EXPECT_EQ(source.GetFlags(), 5) << "the whole flags word is taken";
    EXPECT_EQ(source.GetType(), 3);
    EXPECT_EQ(copy->GetFlags(), 1);
}

TEST(PLImageConvert, UnsupportedCombinationsConvertNothing)
{
    PLImage deep;
    deep.Create(1, 2, 2, 24, -1, nullptr);
    FillWith(deep, 0x123456);
    EXPECT_EQ(deep.Convert(1, 15, 1), &deep);
    EXPECT_EQ(deep.GetHeader()->depth, 24);
    EXPECT_EQ(PixelValue(deep, 1, 1), 0x123456u);

    PLImage wide;
    wide.Create(1, 2, 2, 32, -1, nullptr);
    // A new image is still created for a pair of depths that has no conversion, with a buffer of
    // the requested format; its pixel values are not checked.
    auto result = Owned(wide.Convert(1, 16, 0));
    ASSERT_NE(result.get(), &wide);
    EXPECT_EQ(result->GetHeader()->depth, 16);
    EXPECT_NE(result->GetPixelBuffer(), nullptr);
    EXPECT_EQ(result->GetHeader()->size, 12u);

    PLImage rows;
    Rows16(rows, {{1, 2}});
    EXPECT_EQ(rows.Convert(2, 15, 1), &rows) << "rows are not turned into a stream in place";
    EXPECT_EQ(rows.GetHeader()->depth, 16);
}

TEST(PLImageConvert, NewImagesKeepTheRuntimeClass)
{
    DerivedImage source;
    source.Create(1, 2, 2, 24, -1, nullptr);
    auto result = Owned(source.Convert(1, 16, 0));
    EXPECT_EQ(result->GetRuntimeClass(), PL_RUNTIME_CLASS(DerivedImage));
}

TEST(PLImageConvert, RunLengthStreams)
{
    const uint32_t A = 0x1234, B = 0xABCD, C = 0x0001;
    std::vector<uint32_t> transparent300(300, T);
    std::vector<uint32_t> mixed(300, T);
    mixed[3] = A;
    mixed[4] = B;
    std::vector<uint32_t> solid(300, T);
    for (int i = 0; i < 200; ++i)
        solid[static_cast<size_t>(i)] = C;
    std::vector<uint32_t> gap(300, T);  // 130 transparent, then A
    gap[130] = A;

    PLImage source;
    Rows16(source, {transparent300, mixed, solid, gap});
    source.GetHeader()->xOffset = 2;

    // A byte of 0x80 + n skips n transparent pixels, 1 to 127 announces that many literal pixels,
    // and 0 ends the row. Transparent pixels at the end of a row are not stored, so the first row
    // is a lone 0x00. The 200 solid pixels need two packets, 127 + 73.
    Bytes plain = {0x00, 0x83, 0x02, 0x34, 0x12, 0xCD, 0xAB, 0x00, 0x7F};
    for (int i = 0; i < 127; ++i)
        plain.insert(plain.end(), {0x01, 0x00});
    plain.push_back(73);
    for (int i = 0; i < 73; ++i)
        plain.insert(plain.end(), {0x01, 0x00});
    // A skip also holds at most 127, so 130 transparent pixels become 0xFF (127) and 0x83 (3).
    plain.insert(plain.end(), {0x00, 0xFF, 0x83, 0x01, 0x34, 0x12, 0x00});

    auto encoded = Owned(source.Convert(2, 16, 0));
    EXPECT_EQ(encoded->GetFlags(), 2);
    EXPECT_EQ(Stream(*encoded), plain);
    EXPECT_EQ(encoded->GetPitch(), 600u);
    EXPECT_EQ(encoded->GetHeader()->xOffset, 2);

    // With flags 6 each literal pixel is a one-byte index, and the colours follow after the last
    // row in order of first use: A is 0, B is 1, C is 2. The fourth row uses A again and adds no
    // entry.
    Bytes table = {0x00, 0x83, 0x02, 0x00, 0x01, 0x00, 0x7F};
    table.insert(table.end(), 127, 0x02);
    table.push_back(73);
    table.insert(table.end(), 73, 0x02);
    table.insert(table.end(), {0x00, 0xFF, 0x83, 0x01, 0x00, 0x00});
    table.insert(table.end(), {0x34, 0x12, 0xCD, 0xAB, 0x01, 0x00});
    auto indexed = Owned(source.Convert(6, 16, 0));
    EXPECT_EQ(indexed->GetFlags(), 6);
    EXPECT_EQ(Stream(*indexed), table);
}

TEST(PLImageConvert, RunLengthStreamsWalkBackToTheirRows)
{
    // Rows of every kind of run (short, longer than a packet, transparent at
    // either end), walked back with the walker the readers use: each literal
    // pixel is the source's, every other pixel transparent, the rows end
    // where the colour table begins.
    std::vector<std::vector<uint32_t>> rows;
    for (int r = 0; r < 6; ++r) {
        std::vector<uint32_t> row(301, T);
        // Row 5 has 3 transparent pixels and then 298 literal ones, enough for three packets. The
        // literal values run from 0x0800 to 0x0AD6 and so never equal T, and their 23 colours fit
        // the table without any being replaced.
        for (size_t x = 0; x < row.size(); ++x)
            if ((x * 7 + r * 13) % 300 > (r % 3 == 0 ? 20u : 150u) || (r == 5 && x > 2))
                row[x] = 0x0800u + ((x + r) % 23) * 0x21;
        rows.push_back(row);
    }
    PLImage source;
    Rows16(source, rows);
    for (unsigned long flags : {2ul, 6ul}) {
        SCOPED_TRACE(flags);
        auto encoded = Owned(source.Convert(flags, 16, 0));
        const Bytes stream = Stream(*encoded);
        const bool table = flags == 6;
        const int64_t rowsEnd = PLWalkRunLengthRows(stream.data(), stream.size(), 6, table,
                                                    [](const unsigned char*, unsigned int) {});
        ASSERT_GT(rowsEnd, 0);
        size_t pos = 0;
        for (size_t r = 0; r < rows.size(); ++r) {
            // The row starts out transparent and the callback writes only literal pixels, so
            // whatever the walker skips is compared as T.
            std::vector<uint32_t> walked(301, T);
            const auto literal = [&](int64_t x, const unsigned char* data, unsigned int count) {
                for (unsigned int i = 0; i < count; ++i) {
                    // The table starts right where the rows end, and each of its entries takes two
                    // bytes.
                    const size_t at = table ? static_cast<size_t>(rowsEnd) + data[i] * 2u : 0;
                    walked[static_cast<size_t>(x) + i] =
                        table ? Get16(stream, at) : data[i * 2] | data[i * 2 + 1] << 8;
                }
                return true;
            };
            // WalkRow moves pos past the row it has read, so the rows have to be walked in order,
            // and after the last one pos must equal rowsEnd.
            ASSERT_TRUE(PLRunLength::WalkRow(stream.data(), static_cast<size_t>(rowsEnd), pos, table ? 1 : 2,
                                             301, literal));
            EXPECT_EQ(walked, rows[r]) << "row " << r;
        }
        EXPECT_EQ(pos, static_cast<size_t>(rowsEnd));
    }
}

TEST(PLImageConvert, TransparentRowsCostOneByteWhateverTheKey)
{
    PLImage source;
    Rows16(source, {std::vector<uint32_t>(300, T)});
    source.SetTransparentColor(0x0000FF);  // the encoders still take 0x00FF00
    for (unsigned long flags : {2ul, 6ul}) {
        auto encoded = Owned(source.Convert(flags, 16, 0));
        // With no literal pixel there is no colour to list, so the form with a table is a single
        // end byte too.
        EXPECT_EQ(Stream(*encoded), Bytes{0x00}) << flags;
    }
}

TEST(PLImageConvert, AFullColourTableMapsNewColoursToTheNearest)
{
    // 255 colours 1..255 fill the table; 0xFFFF is nearest to 255 (index 254),
    // 0x0800 (red field 1) nearest to 1 (index 0).
    std::vector<uint32_t> row;
    // Entries are added in order of appearance, so colour v gets index v - 1, and 0x0003 at the
    // end finds its exact entry, index 2.
    for (uint32_t v = 1; v <= 255; ++v)
        row.push_back(v);
    row.push_back(0xFFFF);
    row.push_back(0x0800);
    row.push_back(0x0003);
    PLImage source;
    Rows16(source, {row});
    auto encoded = Owned(source.Convert(6, 16, 0));
    const Bytes stream = Stream(*encoded);
    // 127 + 127 + 4 literal pixels, each packet with its control byte, then the end byte.
    ASSERT_EQ(stream.size(), 3u + 258u + 1u + 255u * 2u);
    EXPECT_EQ(stream[0], 127);
    EXPECT_EQ(stream[128], 127);
    EXPECT_EQ(stream[256], 4);
    EXPECT_EQ(stream[257], 254);  // 255
    EXPECT_EQ(stream[258], 254);  // 0xFFFF
    EXPECT_EQ(stream[259], 0);    // 0x0800
    EXPECT_EQ(stream[260], 2);    // 0x0003
    EXPECT_EQ(stream[261], 0);
    EXPECT_EQ(Get16(stream, 262), 1u);
    EXPECT_EQ(Get16(stream, 262 + 254 * 2), 255u);
}

TEST(PLImageConvert, RunLengthStreamsConvertToFifteenBits)
{
    PLImage source;
    Rows16(source, {{T, 0xFFFF, 0xF800, 0x0020, T}, {0x07E0, 0x001F, T, T, T}});
    auto plain = Owned(source.Convert(2, 16, 0));
    auto table = Owned(source.Convert(6, 16, 0));
    // Taken before any conversion, to show that the call with 0 as last argument leaves its source
    // stream alone.
    const Bytes plainBefore = Stream(*plain);

    auto plain15 = Owned(plain->Convert(2, 15, 0));
    EXPECT_EQ(plain15->GetHeader()->depth, 15);
    // Only literal pixels change; control bytes and length stay. 0x0020 turns into two zero bytes
    // that look like row ends, so the stream has to be walked packet by packet.
    EXPECT_EQ(Stream(*plain15),
              (Bytes{0x81, 0x03, 0xFF, 0x7F, 0x00, 0x7C, 0x00, 0x00, 0x00, 0x81, 0x01, 0x1F, 0x00, 0x00}));
    EXPECT_EQ(Stream(*plain), plainBefore);

    EXPECT_EQ(plain->Convert(2, 15, 1), plain.get());
    EXPECT_EQ(Stream(*plain), Stream(*plain15));
    EXPECT_EQ(plain->GetTransparentColor(), 0x03E0u);

    // The colour-table form keeps its indices and converts its table.
    EXPECT_EQ(table->Convert(6, 15, 1), table.get());
    EXPECT_EQ(Stream(*table), (Bytes{0x81, 0x03, 0x00, 0x01, 0x02, 0x00, 0x81, 0x01, 0x03, 0x00,
                                      0xFF, 0x7F, 0x00, 0x7C, 0x00, 0x00, 0x1F, 0x00}));
}

TEST(PLImageConvert, BrokenStreamsAreLeftAsTheyAre)
{
    // A literal packet that claims more pixels than the stream holds.
    PLImage image;
    image.Create(2, 4, 2, 16, -1, nullptr);
    unsigned char* broken = static_cast<unsigned char*>(std::malloc(5));
    // The first byte announces 4 pixels, 8 bytes, but only 4 follow. The stream must be checked
    // before the first write, or the leading 0xFFFF pixels would already have become 0x7FFF.
    const unsigned char bytes[5] = {0x04, 0xFF, 0xFF, 0xFF, 0xFF};
    std::memcpy(broken, bytes, 5);
    image.Attach(broken);
    // Attach is given only a pointer, so the length of the stream has to be set by hand; the check
    // for a packet that runs too far depends on it.
    image.GetHeader()->size = 5;
    EXPECT_EQ(image.Convert(2, 15, 1), &image);
    EXPECT_EQ(0, std::memcmp(image.GetPixelBuffer(), bytes, 5));
    // The test frees the buffer itself, so it is taken out of the image first; otherwise the image
    // would be left holding freed memory.
    image.Attach(nullptr);
    std::free(broken);
}
