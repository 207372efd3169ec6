// The same bytes on every machine: one file of every format the library
// writes, made from fixed inputs, compared byte for byte with the files in
// tests/data/golden. The 64-bit, 32-bit, ARM and Windows builds all run this
// test, so a field written in the host's byte order, a padded record or a
// pointer-sized field shows up here as a difference.
//
// The golden files were written once by this test and checked by hand
// against the formats' byte layouts; each one's layout is noted where it is
// made. After a deliberate format change, run the test with
// PALLAS_GOLDEN_UPDATE=1 in the environment to write the files anew, and
// review the difference before committing it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "anim/PLAnimation.h"
#include "core/CMemFile.h"
#include "datadrive/PLDataDrive.h"
#include "datadrive/PLDataFile.h"
#include "image/PLImage.h"

namespace {

typedef std::vector<unsigned char> Bytes;

std::string GoldenPath(const char* name)
{
    return std::string(PALLAS_TEST_DATA_DIR) + "/golden/" + name;
}

Bytes ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Compares `made` with the golden file `name`, naming the first byte that
// differs; writes the file instead when PALLAS_GOLDEN_UPDATE is set.
void ExpectGolden(const char* name, const Bytes& made)
{
    const std::string path = GoldenPath(name);
    const char* update = std::getenv("PALLAS_GOLDEN_UPDATE");
    if (update != nullptr && update[0] != '\0') {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(made.data()), static_cast<std::streamsize>(made.size()));
        ASSERT_TRUE(out.good()) << path;
        return;
    }
    const Bytes golden = ReadFile(path);
    ASSERT_FALSE(golden.empty()) << "missing golden file " << path;
    size_t at = 0;
    while (at < golden.size() && at < made.size() && golden[at] == made[at])
        ++at;
    EXPECT_EQ(golden.size(), made.size()) << name;
    if (at < golden.size() && at < made.size())
        ADD_FAILURE() << name << ": byte " << at << " is " << int{made[at]} << ", golden "
                      << int{golden[at]};
}

Bytes Contents(const CMemFile& file)
{
    return Bytes(file.GetData(), file.GetData() + file.GetLength());
}

// Pixel bytes that differ from row to row and from column to column, so
// that a row order or a pitch mistake changes the file.
void FillPattern(PLImage& image, unsigned seed)
{
    for (int y = 0; y < image.GetHeight(); ++y) {
        unsigned char* row = image.GetPixelAddress(0, y);
        for (int i = 0; i < image.GetWidth() * image.GetBytesPerPixel(); ++i)
            row[i] = static_cast<unsigned char>(seed + 16 * y + 3 * i);
    }
}

void Put16(PLImage& image, int x, int y, unsigned value)
{
    unsigned char* p = image.GetPixelAddress(x, y);
    p[0] = static_cast<unsigned char>(value);
    p[1] = static_cast<unsigned char>(value >> 8);
}

// A 16-bit sprite of 6 x 3 pixels with key-coloured (0x07E0) borders, runs
// of one colour and single pixels, trimmed as if cut from a 10 x 8 sheet.
void MakeSprite(PLImage& image)
{
    const unsigned T = 0x07E0;
    const unsigned rows[3][6] = {
        {T, T, 0xF800, 0xF800, 0xF800, T},
        {0x001F, 0x1234, 0x1234, 0x1234, T, 0xFFFF},
        {T, T, T, T, T, T},
    };
    ASSERT_EQ(image.Create(PL_IMAGE_UNCOMPRESSED, 6, 3, 16, -1, nullptr), 1);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x)
            Put16(image, x, y, rows[y][x]);
    image.SetTransparentColor(0x00FF00);
    PLImageHeader* header = image.GetHeader();
    header->xOffset = 2;
    header->yOffset = 3;
    header->origWidth = 10;
    header->origHeight = 8;
}

Bytes SavedImage(PLImage& image)
{
    CMemFile file;
    EXPECT_EQ(image.Save(&file), 1);
    return Contents(file);
}

// Image file: "PLIM", version 256, length 40 + size, the 40-byte header
// (width, height 16-bit; depth, type 8-bit; 2 reserved; flags, three masks
// 32-bit; offsets and original size 16-bit; key and size 32-bit), then the
// pixel buffer as it is: rows of pitch 12 and 4 spare bytes, or the stream.
TEST(GoldenFiles, ImageFiles)
{
    PLImage sprite;
    MakeSprite(sprite);
    std::memset(sprite.GetPixelBuffer() + sprite.GetPitch() * 3, 0, 4);  // the spare bytes
    ExpectGolden("sprite16.pli", SavedImage(sprite));

    struct Case {
        const char* name;
        unsigned long flags;
    } cases[] = {
        {"sprite16_rle.pli", PL_IMAGE_RLE},
        {"sprite16_rle_table.pli", PL_IMAGE_RLE | PL_IMAGE_RLE_TABLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<PLImage> encoded(sprite.Convert(c.flags, 16, 0));
        ASSERT_TRUE(encoded);
        ASSERT_EQ(encoded->GetFlags(), static_cast<int>(c.flags));
        ExpectGolden(c.name, SavedImage(*encoded));
    }
}

// BMP: "BM", file size, two reserved, pixel offset 54 (66 with masks); the
// 40-byte header with width, height (rows bottom-up), 1 plane, bit count,
// compression (3 with masks), image size and four zero fields; at depth 16
// the masks; then the rows, each padded to 4 bytes, bottom row first.
TEST(GoldenFiles, BmpOfEveryDepth)
{
    struct Case {
        const char* name;
        int depth;
    } cases[] = {
        {"pattern8.bmp", 8}, {"pattern15.bmp", 15}, {"pattern16.bmp", 16},
        {"pattern24.bmp", 24}, {"pattern32.bmp", 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PLImage image;
        // Three columns: every depth but 32 needs padding at the row ends.
        ASSERT_EQ(image.Create(PL_IMAGE_UNCOMPRESSED, 3, 2, c.depth, -1, nullptr), 1);
        std::memset(image.GetPixelBuffer(), 0, image.GetHeader()->size);
        FillPattern(image, static_cast<unsigned>(c.depth));
        CMemFile file;
        ASSERT_EQ(image.SaveBMP(&file), 0);
        ExpectGolden(c.name, Contents(file));
    }
}

// "hero walk": 10 fps, loop flags 1, 48 x 40, frames of 14 bytes (4 bytes of
// the game's own behind each base record), image records of 140 stored
// bytes, two layers (ids 7 and 0xFFFFFFFE) of three frames, two image names.
void MakeHero(PLAnimation& animation)
{
    animation.SetName("hero walk");
    animation.SetFPS(10);
    animation.SetLoopFlags(1);
    animation.SetSize(48, 40);
    animation.SetFrameStructureSize(14);
    animation.SetImageStructureSize(140);
    ASSERT_EQ(animation.ImageNameAdd("hero:I0", -1), 0);
    ASSERT_EQ(animation.ImageNameAdd("hero:I1", -1), 1);
    animation.SetNumberOfFrames(3);
    ASSERT_EQ(animation.LayerAdd(7, -1), 0);
    ASSERT_EQ(animation.LayerAdd(0xFFFFFFFEu, -1), 1);
    struct FrameCase {
        int layer, index;
        int16_t image, x, y;
        int32_t flags;
        uint32_t own;
    } frames[] = {
        {0, 0, 0, -3, 2, 0, 0xA1B2C3D4u},
        {0, 1, 1, 300, -400, 0x01020304, 0},
        {0, 2, -1, 0, 0, -1, 5},
        {1, 1, 1, 1, 1, 2, 0x80000000u},
    };
    for (const FrameCase& f : frames) {
        unsigned char record[14];
        // Records go through bytes: the frame's fields are not aligned.
        std::memcpy(record + 0, &f.image, 2);
        std::memcpy(record + 2, &f.x, 2);
        std::memcpy(record + 4, &f.y, 2);
        std::memcpy(record + 6, &f.flags, 4);
        std::memcpy(record + 10, &f.own, 4);
        ASSERT_EQ(animation.FrameAdd(f.layer, reinterpret_cast<PLAnimationFrame*>(record), f.index),
                  f.index);
    }
}

// Version 0x0200: "ANIM", 00 02, name length and name, the 23-byte header,
// each image name as length and characters, each layer as its id and its
// frames of frameStructureSize bytes.
TEST(GoldenFiles, AnimationOfEachVersion)
{
    PLAnimation hero;
    MakeHero(hero);
    CMemFile saved;
    EXPECT_EQ(hero.Save(&saved), 0);
    ExpectGolden("hero.anm", Contents(saved));

    // Version 0x0100 is read only: the golden file is the input (a 48-byte
    // header with the name in 33 bytes, 36-byte name records, 10-byte
    // frames), and the library writes it back as version 0x0200.
    const Bytes old = ReadFile(GoldenPath("hero_v0100.anm"));
    ASSERT_EQ(old.size(), 6u + 48 + 2 * 36 + 2 * (4 + 2 * 10));
    CMemFile input(static_cast<const void*>(old.data()), static_cast<uint32_t>(old.size()));
    PLAnimation loaded;
    ASSERT_EQ(loaded.Load(&input), 1);
    EXPECT_STREQ(loaded.GetName(), "old hero");
    EXPECT_EQ(loaded.GetFPS(), 8);
    EXPECT_EQ(loaded.GetNumberOfLayers(), 2);
    EXPECT_EQ(loaded.GetNumberOfFrames(), 2);
    EXPECT_EQ(loaded.GetFrameStructureSize(), 10u);
    ASSERT_EQ(loaded.GetNumberOfImages(), 2);
    EXPECT_STREQ(loaded.ImageNameGet_s(1)->name, "old:I1");
    CMemFile resaved;
    EXPECT_EQ(loaded.Save(&resaved), 0);
    ExpectGolden("hero_v0100_resaved.anm", Contents(resaved));
}

// The text form: the comment line, "Animation  Flags", FPS, FrameSize, each
// layer's frames with coordinates, image name (@ for none) and flags.
TEST(GoldenFiles, AnimationText)
{
    PLAnimation hero;
    MakeHero(hero);
    // Binary: the text is compared byte for byte, line feeds included.
    FILE* text = std::tmpfile();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(hero.Export(text), 1);
    const long length = std::ftell(text);
    ASSERT_GT(length, 0);
    Bytes written(static_cast<size_t>(length));
    std::rewind(text);
    ASSERT_EQ(std::fread(written.data(), 1, written.size(), text), written.size());
    std::fclose(text);
    ExpectGolden("hero.txt", written);
}

// Archive: "DDRV", directory offset, entry count; the files' data back to
// back (with the dead space of a replaced file); the 148-byte entries
// (erased, time, offset, size, 128-byte name) sorted by name without regard
// to case; the count once more.
TEST(GoldenFiles, ArchiveWithSeveralEntries)
{
    struct Entry {
        const char* name;
        const char* content;
        uint32_t timeLow, timeHigh;
    } entries[] = {
        {"sprites/Hero.pli", nullptr, 0x89ABCDEFu, 0x01D00000u},
        {"b.txt", "first version", 0x00000001u, 0x01DA0000u},
        {"a_b.txt", "sorts before ab", 0x00000002u, 0x01DA0000u},
        {"AB.txt", "upper case", 0x00000003u, 0x01DA0000u},
        {"gone.dat", "erased later", 0x00000004u, 0x01DA0000u},
        {"b.txt", "second, longer version", 0xFFFFFFFFu, 0x01DA0001u},
    };
    PLImage sprite;
    MakeSprite(sprite);
    std::memset(sprite.GetPixelBuffer() + sprite.GetPitch() * 3, 0, 4);
    const Bytes spriteFile = SavedImage(sprite);

    CMemFile archive;
    {
        PLDataDrive drive;
        ASSERT_EQ(drive.Create(&archive), 1);
        for (const Entry& e : entries) {
            SCOPED_TRACE(e.name);
            const dd_FileTime time = {e.timeLow, e.timeHigh};
            PLDataFile file;
            ASSERT_EQ(drive.FileCreate(e.name, &file, &time), 1);
            if (e.content != nullptr)
                file.Write(e.content, static_cast<uint32_t>(std::strlen(e.content)));
            else
                file.Write(spriteFile.data(), static_cast<uint32_t>(spriteFile.size()));
            file.Close();
        }
        ASSERT_EQ(drive.FileErase("gone.dat"), 1);
        ASSERT_EQ(drive.Close(), 1);
    }
    ExpectGolden("assets.drv", Contents(archive));
}

}  // namespace
