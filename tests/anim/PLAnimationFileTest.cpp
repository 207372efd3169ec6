// Tests of the binary animation file: the exact bytes of Save, loading both
// versions, round trips, and refusing malformed files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "AnimTestSupport.h"
#include "anim/PLAnimation.h"
#include "anim/PLImageManager.h"
#include "core/CFile.h"
#include "tests/core/TempDir.h"

namespace {

typedef std::vector<unsigned char> Bytes;

// The full text that a missing signature puts on the debug channel, newline included, since the
// tests compare the whole captured text with it.
const char kNotAnAnimation[] = "PLAnimation::Load: This file is not an ANM file.\n";

// walk: 12 fps, loop flags 1, 32 x 48, one layer of two frames, image walk1.
void BuildWalk(PLAnimation& animation)
{
    // The values match WalkFile field by field, so a change here needs the same change in its
    // bytes.
    animation.SetName("walk");
    animation.SetFPS(12);
    animation.SetLoopFlags(1);
    animation.SetSize(32, 48);
    animation.ImageNameAdd("walk1", -1);
    animation.SetNumberOfFrames(2);
    animation.LayerAdd(0, -1);
    // A zero-filled record has image index 0, the first name. Only frame 0 gets it; frame 1 keeps
    // the cleared state of a new frame, image -1, which WalkFile shows as FF FF.
    Bytes frame(23, 0);
    // The buffer ends with this function, so the animation has to hold its own copy of the record.
    animation.FrameAdd(0, reinterpret_cast<PLAnimationFrame*>(frame.data()), 0);
}

// The file BuildWalk should save to, 90 bytes: signature, version 0x0200 low byte first and the
// length-prefixed name (11), the fixed header (23), the length-prefixed image name (6), then the
// layer's id (4) and its two 23-byte frames (46). The last header field is 0x32 = 50, the 4 + 2 *
// 23 bytes of one layer.
Bytes WalkFile()
{
    Bytes bytes = {0x41, 0x4E, 0x49, 0x4D, 0x00, 0x02, 0x04, 0x77, 0x61, 0x6C, 0x6B,
                   0x0C, 0x01, 0x01, 0x02, 0x00, 0x01, 0x00, 0x20, 0x00, 0x30, 0x00,
                   0x17, 0x00, 0x00, 0x00, 0x88, 0x00, 0x00, 0x00, 0x32, 0x00, 0x00, 0x00,
                   0x05, 0x77, 0x61, 0x6C, 0x6B, 0x31, 0x00, 0x00, 0x00, 0x00};
    bytes.insert(bytes.end(), 23, 0x00);
    bytes.push_back(0xFF);
    bytes.push_back(0xFF);
    bytes.insert(bytes.end(), 21, 0x00);
    return bytes;
}

// Save reports success as 0, whereas Load reports it as 1. A failed save is recorded as a test
// failure, but the bytes written so far are still returned.
Bytes Save(PLAnimation& animation)
{
    CMemFile file;
    EXPECT_EQ(animation.Save(&file), 0);
    return Contents(file);
}

// Returns what the animation's Load returns, 1 for a file taken and 0 for one refused, and leaves
// the check to the caller because many tests expect a refusal.
int Load(PLAnimation& animation, const Bytes& bytes)
{
    CMemFile file(static_cast<const void*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
    return animation.Load(&file);
}

// The state a refused load has to leave behind: no layers, frames or images, and both record sizes
// back at their defaults of 23 and 136, even if the caller had set others before.
void ExpectEmpty(PLAnimation& animation)
{
    EXPECT_EQ(animation.GetNumberOfLayers(), 0);
    EXPECT_EQ(animation.GetNumberOfFrames(), 0);
    EXPECT_EQ(animation.GetNumberOfImages(), 0);
    EXPECT_EQ(animation.GetFrameStructureSize(), 23u);
    EXPECT_EQ(animation.GetImageStructureSize(), 136u);
    EXPECT_EQ(animation.GetFPS(), 0);
}

// Overwrites two bytes in place, low byte first whatever the host's byte order; 0x0300 becomes 00
// 03. The bytes must already exist, as the vector is not grown.
void PutU16(Bytes& bytes, size_t at, unsigned value)
{
    bytes[at] = static_cast<unsigned char>(value);
    bytes[at + 1] = static_cast<unsigned char>(value >> 8);
}

// Two 16-bit halves, low half first, so 144 is written as 90 00 00 00.
void PutU32(Bytes& bytes, size_t at, uint32_t value)
{
    PutU16(bytes, at, value & 0xFFFF);
    PutU16(bytes, at + 2, value >> 16);
}

// Offsets in WalkFile: the header starts after the 4-character name.
enum { kHeader = 11, kLayers = kHeader + 2, kFrames = kHeader + 3, kImages = kHeader + 5,
       kFrameSize = kHeader + 11, kImageSize = kHeader + 15 };

// Compares the size first, so that a missing or extra field shows up as a plain number before the
// byte comparison.
TEST(PLAnimationFileTest, SavesTheExampleByteForByte)
{
    PLAnimation animation;
    BuildWalk(animation);
    const Bytes saved = Save(animation);
    EXPECT_EQ(saved.size(), 90u);
    EXPECT_EQ(saved, WalkFile());
}

TEST(PLAnimationFileTest, LoadsTheExample)
{
    PLAnimation animation;
    ASSERT_EQ(Load(animation, WalkFile()), 1);
    EXPECT_STREQ(animation.GetName(), "walk");
    EXPECT_EQ(animation.GetFPS(), 12);
    EXPECT_EQ(animation.GetLoopFlags(), 1u);
    EXPECT_EQ(animation.GetWidth(), 32u);
    EXPECT_EQ(animation.GetHeight(), 48u);
    EXPECT_EQ(animation.GetNumberOfLayers(), 1);
    EXPECT_EQ(animation.GetNumberOfFrames(), 2);
    EXPECT_EQ(animation.GetFrameStructureSize(), 23u);
    EXPECT_EQ(animation.GetImageStructureSize(), 136u);
    // The unary plus makes a temporary copy of the field. EXPECT_EQ takes its arguments by
    // reference, and a reference cannot be bound to a member of a packed record.
    EXPECT_EQ(+animation.GetHeader()->dataSize, 50u);
    EXPECT_EQ(animation.LayerGet(0)->id, 0u);
    EXPECT_EQ(+animation.FrameGet(0, 0)->image, 0);
    EXPECT_EQ(+animation.FrameGet(0, 1)->image, -1);
    ASSERT_EQ(animation.GetNumberOfImages(), 1);
    EXPECT_STREQ(animation.ImageNameGet_s(0)->name, "walk1");
    // Loading brings in names only: the image pointer stays null and the index -1 until something
    // attaches an image.
    EXPECT_EQ(+animation.ImageNameGet_s(0)->image, nullptr);
    EXPECT_EQ(+animation.ImageNameGet_s(0)->imageIndex, -1);
    EXPECT_EQ(Save(animation), WalkFile());
}

// Uses 30-byte records, longer than the default 23, to show that the bytes beyond the known fields
// survive as well.
TEST(PLAnimationFileTest, RoundTripKeepsEveryRecordByte)
{
    PLAnimation original;
    original.SetName("jump");
    original.SetFPS(30);
    original.SetLoopFlags(3);
    original.SetSize(640, 480);
    original.SetFrameStructureSize(30);
    original.SetNumberOfFrames(3);
    for (uint32_t id : {0xDEADBEEFu, 7u})
        original.LayerAdd(id, -1);
    // The empty name checks that a length of zero still counts as a record and does not shift what
    // follows.
    for (const char* name : {"a", "b b", ""})
        original.ImageNameAdd(name, -1);
    for (int layer = 0; layer < 2; ++layer)
        for (int f = 0; f < 3; ++f) {
            unsigned char* record = reinterpret_cast<unsigned char*>(original.FrameGet(layer, f));
            // The values run from 0 to 89 in layer 0 and from 100 to 189 in layer 1, so all 180
            // bytes differ and a swapped frame, layer or byte cannot go unnoticed. For layer 1,
            // frame 2, byte 29 the value is 100 + 60 + 29 = 189.
            for (int i = 0; i < 30; ++i)
                record[i] = static_cast<unsigned char>(layer * 100 + f * 30 + i);
        }

    PLAnimation loaded;
    ASSERT_EQ(Load(loaded, Save(original)), 1);
    EXPECT_STREQ(loaded.GetName(), "jump");
    EXPECT_EQ(loaded.GetFPS(), 30);
    EXPECT_EQ(loaded.GetLoopFlags(), 3u);
    EXPECT_EQ(loaded.GetWidth(), 640u);
    EXPECT_EQ(loaded.GetHeight(), 480u);
    EXPECT_EQ(loaded.GetFrameStructureSize(), 30u);
    EXPECT_EQ(loaded.LayerGet(0)->id, 0xDEADBEEFu);
    EXPECT_EQ(loaded.LayerGet(1)->id, 7u);
    for (int layer = 0; layer < 2; ++layer)
        for (int f = 0; f < 3; ++f)
            EXPECT_EQ(std::memcmp(loaded.FrameGet(layer, f), original.FrameGet(layer, f), 30), 0);
    ASSERT_EQ(loaded.GetNumberOfImages(), 3);
    EXPECT_STREQ(loaded.ImageNameGet_s(1)->name, "b b");
    EXPECT_STREQ(loaded.ImageNameGet_s(2)->name, "");
    EXPECT_EQ(Save(loaded), Save(original));
}

// With a single frame the loop flags do not survive the trip: 5 is set before saving and 0 comes
// back.
TEST(PLAnimationFileTest, OneFrameLoadsWithoutLoopFlags)
{
    PLAnimation original;
    original.SetLoopFlags(5);
    original.SetNumberOfFrames(1);
    original.LayerAdd(0, -1);
    PLAnimation loaded;
    ASSERT_EQ(Load(loaded, Save(original)), 1);
    EXPECT_EQ(loaded.GetLoopFlags(), 0u);
}

TEST(PLAnimationFileTest, EmptyAnimationSavesAsHeaderOnly)
{
    PLAnimation animation;
    animation.SetName("nothing");
    const Bytes saved = Save(animation);
    // 30 is the fixed part: signature 4, version 2, name length 1 and header 23. The 7 is the
    // length of "nothing", which byte 6 holds.
    ASSERT_EQ(saved.size(), 30u + 7u);
    EXPECT_EQ(saved[6], 7);
    // The header follows the 7 leading bytes and the 7 characters of the name, hence offset 14.
    const Bytes header(saved.begin() + 14, saved.end());
    // The last field is 4 even without a layer: it is the size one layer would have, an id of 4
    // bytes plus 0 frames of 23.
    const Bytes expected = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 23, 0, 0, 0, 136, 0, 0, 0, 4, 0, 0, 0};
    EXPECT_EQ(header, expected);
    PLAnimation loaded;
    EXPECT_EQ(Load(loaded, saved), 1);
    EXPECT_STREQ(loaded.GetName(), "nothing");
}

TEST(PLAnimationFileTest, LoadsLargerFrameRecords)
{
    Bytes file = WalkFile();
    // Turn the 23-byte frames into 14-byte ones: 4 bytes for the caller each.
    PutU32(file, kFrameSize, 14);
    // Drops both old frames from the end of the file; the layer's id before them stays. The
    // header's data size still reads 50, although the layer now takes 4 + 2 * 14 = 32 bytes, and
    // the load succeeds all the same.
    file.resize(file.size() - 2 * 23);
    // The base record takes the first 10 bytes: image, x and y with 2 bytes each, then flags with
    // 4. A1 to A4 are the caller's extra bytes.
    const Bytes frame0 = {0, 0, 5, 0, 6, 0, 7, 0, 0, 0, 0xA1, 0xA2, 0xA3, 0xA4};
    const Bytes frame1 = {0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4};
    file.insert(file.end(), frame0.begin(), frame0.end());
    file.insert(file.end(), frame1.begin(), frame1.end());
    PLAnimation animation;
    ASSERT_EQ(Load(animation, file), 1);
    EXPECT_EQ(animation.GetFrameStructureSize(), 14u);
    EXPECT_EQ(+animation.FrameGet(0, 0)->x, 5);
    EXPECT_EQ(+animation.FrameGet(0, 0)->y, 6);
    EXPECT_EQ(+animation.FrameGet(0, 0)->flags, 7);
    EXPECT_EQ(std::memcmp(reinterpret_cast<unsigned char*>(animation.FrameGet(0, 1)) + 10, frame1.data() + 10, 4), 0);
}

// The size in the header governs the record in memory, not the bytes of the names in the file. 144
// is 8 more than 136, so the record grows by 8 over sizeof(PLAnimationImage), whatever the host's
// pointer size makes of that, while the saved file keeps its length.
TEST(PLAnimationFileTest, ImageRecordSizeMeansWhatTheFileSays)
{
    Bytes file = WalkFile();
    PutU32(file, kImageSize, 144);
    PLAnimation animation;
    ASSERT_EQ(Load(animation, file), 1);
    EXPECT_EQ(animation.GetImageStructureSize(), 144u);
    EXPECT_EQ(animation.GetImageRecordSize(), sizeof(PLAnimationImage) + 8);
    EXPECT_EQ(Save(animation), file);
}

// Version 0x0100: a 48-byte header, 36-byte name records, 10-byte frames.
Bytes OldFile()
{
    // Builds 150 bytes: 6 for signature and version, 48 of header, two name records of 36, and one
    // layer of 4 + 2 * 10. Here the name sits in the header at a fixed width, without a length
    // byte.
    Bytes file = {'A', 'N', 'I', 'M', 0x00, 0x01};
    Bytes header(48, 0);
    std::memcpy(header.data(), "oldwalk", 7);
    header[33] = 15;
    header[34] = 2;
    header[35] = 1;
    PutU16(header, 36, 2);
    PutU16(header, 38, 2);
    PutU16(header, 40, 64);
    PutU16(header, 42, 32);
    file.insert(file.end(), header.begin(), header.end());
    // Each record is 4 leading bytes and a 32-byte name field. The EE filler makes it show if the
    // loader takes anything from the leading bytes or reads on past the NUL in "short".
    Bytes name(36, 0xEE);
    std::memcpy(name.data() + 4, "short\0garbage", 13);
    file.insert(file.end(), name.begin(), name.end());
    std::memset(name.data() + 4, 'x', 32);  // fills its field: no NUL
    file.insert(file.end(), name.begin(), name.end());
    const Bytes layer = {9, 0, 0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0};
    file.insert(file.end(), layer.begin(), layer.end());
    return file;
}

// The old layout is converted while loading: image records count as 136 bytes although the file's
// take 36, while frames keep their 10 bytes. A save then writes version 0x0200, and loading and
// saving that result again must change nothing.
TEST(PLAnimationFileTest, LoadsVersion0100AndSavesItAs0200)
{
    PLAnimation animation;
    ASSERT_EQ(Load(animation, OldFile()), 1);
    EXPECT_STREQ(animation.GetName(), "oldwalk");
    EXPECT_EQ(animation.GetFPS(), 15);
    EXPECT_EQ(animation.GetLoopFlags(), 2u);
    EXPECT_EQ(animation.GetWidth(), 64u);
    EXPECT_EQ(animation.GetHeight(), 32u);
    EXPECT_EQ(animation.GetFrameStructureSize(), 10u);
    EXPECT_EQ(animation.GetImageStructureSize(), 136u);
    ASSERT_EQ(animation.GetNumberOfImages(), 2);
    EXPECT_STREQ(animation.ImageNameGet_s(0)->name, "short");
    // The field has no NUL of its own, so the loader must end the string after 32 characters
    // instead of running into the next record.
    EXPECT_EQ(std::string(animation.ImageNameGet_s(1)->name), std::string(32, 'x'));
    EXPECT_EQ(animation.LayerGet(0)->id, 9u);
    EXPECT_EQ(+animation.FrameGet(0, 0)->image, 1);
    EXPECT_EQ(+animation.FrameGet(0, 0)->x, 2);
    EXPECT_EQ(+animation.FrameGet(0, 0)->y, 3);
    EXPECT_EQ(+animation.FrameGet(0, 0)->flags, 4);
    EXPECT_EQ(+animation.FrameGet(0, 1)->image, -1);

    const Bytes saved = Save(animation);
    EXPECT_EQ(saved[4], 0x00);
    EXPECT_EQ(saved[5], 0x02);
    PLAnimation again;
    ASSERT_EQ(Load(again, saved), 1);
    EXPECT_EQ(again.GetFrameStructureSize(), 10u);
    EXPECT_EQ(Save(again), saved);
}

// A derived class must see the load as calls to its overrides, in this order: names, frame count,
// then the layer and its frames. The comparison is exact, so an added or reordered call breaks the
// test too.
TEST(PLAnimationFileTest, LoadGoesThroughTheVirtualOperations)
{
    RecordingAnimation animation;
    ASSERT_EQ(Load(animation, WalkFile()), 1);
    EXPECT_EQ(animation.calls, (std::vector<std::string>{"ImageNameAdd walk1", "SetNumberOfFrames 2", "LayerAdd 0",
                                                         "FrameAdd 0 0", "FrameAdd 0 1"}));
}

// An animation may be embedded in a larger file: Save starts at the current position, and Load
// starts there and stops right after its last byte. The 6-byte prefix plus 90 bytes gives position
// 96, where the suffix begins.
TEST(PLAnimationFileTest, ReadsAndWritesAtTheDiskStreamPosition)
{
    TempDir dir;
    const std::string name = dir.File("walk.ani");
    const char* path = name.c_str();
    {
        CFile file;
        ASSERT_NE(file.Open(path, CFile::modeReadWrite | CFile::modeCreate), 0);
        file.Write("prefix", 6);
        PLAnimation animation;
        BuildWalk(animation);
        animation.Save(&file);
        file.Write("suffix", 6);
    }
    CFile file;
    ASSERT_NE(file.Open(path, CFile::modeRead), 0);
    file.Seek(6, CFile::begin);
    PLAnimation animation;
    EXPECT_EQ(animation.Load(&file), 1);
    EXPECT_EQ(file.GetPosition(), 96u);
    EXPECT_EQ(Save(animation), WalkFile());
    file.Close();
}

TEST(PLAnimationFileTest, RefusesStreamsWithoutTheSignature)
{
    // Covers a wrong last and a wrong first letter, an empty stream, one that ends inside the
    // signature, and lower case. All of them give the same message.
    const Bytes cases[] = {{'A', 'N', 'I', 'X', 0, 2}, {'B', 'N', 'I', 'M', 0, 2}, {}, {'A', 'N'}, {'a', 'n', 'i', 'm', 0, 2}};
    for (const Bytes& bytes : cases) {
        SCOPED_TRACE(std::string(bytes.begin(), bytes.end()));
        PLAnimation animation;
        // A size other than the default, so that ExpectEmpty can tell whether the refusal really
        // resets it to 23.
        animation.SetFrameStructureSize(40);
        DebugCapture debug;
        EXPECT_EQ(Load(animation, bytes), 0);
        EXPECT_EQ(debug.text(), kNotAnAnimation);
        ExpectEmpty(animation);
    }
}

// The counter and the manager are declared before the animation and so outlive it. The count has
// to reach 1 while the manager still exists, which shows that the refused load gave the image
// back, not the manager's destructor.
TEST(PLAnimationFileTest, RefusalGivesImagesBackAndKeepsTheManager)
{
    int destroyed = 0;
    PLImageManager images;
    PLAnimation animation(&images);
    BuildWalk(animation);
    const int entry = images.add("walk1", new CountedImage(&destroyed), -1);
    images.lock(entry);
    animation.ImageNameGet_s(0)->image = images.get(entry);
    EXPECT_EQ(Load(animation, Bytes{'R', 'I', 'F', 'F', 0, 0}), 0);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(animation.GetImageManager(), &images);
    ExpectEmpty(animation);
}

TEST(PLAnimationFileTest, RefusesEveryTruncationOfAFile)
{
    for (const Bytes& whole : {WalkFile(), OldFile()}) {
        // Starts at 4 because shorter pieces lack the signature and would print the message, while
        // here the debug text must stay empty. It stops one byte short of the whole file, which
        // would load.
        for (size_t length = 4; length < whole.size(); ++length) {
            SCOPED_TRACE(testing::Message() << length << " of " << whole.size() << " bytes");
            PLAnimation animation;
            DebugCapture debug;
            EXPECT_EQ(Load(animation, Bytes(whole.begin(), whole.begin() + static_cast<long>(length))), 0);
            EXPECT_EQ(debug.text(), "");
            ExpectEmpty(animation);
        }
    }
}

TEST(PLAnimationFileTest, PlainAndDerivedAnimationsLoadAlike)
{
    // A plain animation reads frames straight into its layers; a derived one
    // sees each through FrameAdd. Both end with the same records.
    PLAnimation original;
    original.SetName("mixed");
    original.SetFrameStructureSize(16);
    original.ImageNameAdd("a", -1);
    original.ImageNameAdd("b", -1);
    original.SetNumberOfFrames(5);
    for (uint32_t id : {7u, 8u, 9u}) {
        const int layer = original.LayerAdd(id, -1);
        for (int f = 0; f < 5; ++f) {
            unsigned char* record = reinterpret_cast<unsigned char*>(original.FrameGet(layer, f));
            // The first bytes of the 15 records all differ, so a misplaced frame changes the saved
            // file. They also form image indices far beyond the two names, such as 0x0100 = 256 in
            // the first record, and the load accepts them.
            for (int i = 0; i < 16; ++i)
                record[i] = static_cast<unsigned char>(layer * 31 + f * 7 + i);
        }
    }
    const Bytes file = Save(original);

    PLAnimation plain;
    RecordingAnimation derived;
    ASSERT_EQ(Load(plain, file), 1);
    ASSERT_EQ(Load(derived, file), 1);
    EXPECT_EQ(Save(plain), file);
    EXPECT_EQ(Save(derived), file);
    // The last frame of the last layer reaches the override exactly once.
    EXPECT_EQ(std::count(derived.calls.begin(), derived.calls.end(), "FrameAdd 2 4"), 1);

    // Loaded layers take further frames like any others: cleared.
    plain.SetNumberOfFrames(6);
    // Adds a fourth layer, so the loop below compares three loaded layers with one created
    // afterwards.
    plain.LayerAdd(10, -1);
    for (int layer = 0; layer < 4; ++layer) {
        SCOPED_TRACE(layer);
        EXPECT_EQ(FrameImages(plain, layer).back(), -1);
        const unsigned char* record = reinterpret_cast<const unsigned char*>(plain.FrameGet(layer, 5));
        // Bytes 0 and 1 hold the image index -1, which leaves 14 of the 16 bytes to be zero.
        EXPECT_EQ(Bytes(record + 2, record + 16), Bytes(14, 0));
    }

    // A cut can fall in the middle of a frame, where one kind has part of a layer read and the
    // other has already added frames; both must end up empty.
    for (size_t length = 4; length < file.size(); ++length) {
        SCOPED_TRACE(length);
        PLAnimation cutPlain;
        RecordingAnimation cutDerived;
        EXPECT_EQ(Load(cutPlain, Bytes(file.begin(), file.begin() + static_cast<long>(length))), 0);
        EXPECT_EQ(Load(cutDerived, Bytes(file.begin(), file.begin() + static_cast<long>(length))), 0);
        ExpectEmpty(cutPlain);
        ExpectEmpty(cutDerived);
    }
}

// Changes one header field at a time in a file that otherwise loads, so each refusal comes from
// that field. The counts are checked against what is left: 1000 names need at least 1000 length
// bytes, but only 56 bytes follow the header.
TEST(PLAnimationFileTest, RefusesHeadersTheFileCannotHold)
{
    struct Corruption {
        const char* what;
        size_t at;
        uint32_t value;
        int width;  // bytes written at `at`
    };
    const Corruption cases[] = {
        {"version 0x0300", 4, 0x0300, 2},
        {"version 0", 4, 0, 2},
        {"frames smaller than the base record", kFrameSize, 9, 4},
        {"no frame record", kFrameSize, 0, 4},
        {"image records smaller than the base record", kImageSize, 135, 4},
        {"image records no file needs", kImageSize, 0x7FFFFFFF, 4},
        {"huge frame records", kFrameSize, 0xFFFFFFFF, 4},
        {"more image names than bytes", kImages, 1000, 2},
        {"more layers than bytes", kLayers, 255, 1},
        {"more frames than bytes", kFrames, 65535, 2},
    };
    for (const Corruption& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes file = WalkFile();
        // The width must match the field, because its neighbours lie directly behind it: two bytes
        // written at kLayers would also change the frame count.
        if (c.width == 1)
            file[c.at] = static_cast<unsigned char>(c.value);
        else if (c.width == 2)
            PutU16(file, c.at, c.value);
        else
            PutU32(file, c.at, c.value);
        PLAnimation animation;
        EXPECT_EQ(Load(animation, file), 0);
        ExpectEmpty(animation);
    }
}

TEST(PLAnimationFileTest, LayerlessFilesNeedNoFrameBlock)
{
    // No layers, 8192 frames of 13.7 MB each: a valid file of 34 bytes whose
    // frames exist in no layer, so nothing may be allocated for them (the
    // sanitizer run caps single allocations).
    const Bytes file = {0x41, 0x4E, 0x49, 0x4D, 0x00, 0x02, 0x04, 0x68, 0x65, 0x70, 0x6C,
                        0x69, 0x00, 0x00, 0x00, 0x20, 0x01, 0x00, 0x00, 0x00, 0x00, 0xFE,
                        0xFF, 0x00, 0x04, 0x00, 0xD1, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                        0x00, 0x00, 0x04, 0x00, 0x00, 0x00};
    PLAnimation animation;
    Load(animation, file);
    // Holds whether the file is taken or refused, as a refused load leaves no layers either.
    EXPECT_EQ(animation.GetNumberOfLayers(), 0);
}

// Overlong names are cut to 127 characters, but their full length has to be consumed from the
// stream. If only 127 of the 200 bytes were read, the header would be taken from the middle of the
// name.
TEST(PLAnimationFileTest, CutsNamesLongerThanTheirFields)
{
    Bytes file = {'A', 'N', 'I', 'M', 0x00, 0x02, 200};
    file.insert(file.end(), 200, 'n');
    Bytes header(23, 0);
    header[5] = 1;  // one image name
    header[11] = 23;
    header[15] = 136;
    file.insert(file.end(), header.begin(), header.end());
    // 255 is the longest name that the single length byte can announce.
    file.push_back(255);
    file.insert(file.end(), 255, 'i');
    PLAnimation animation;
    ASSERT_EQ(Load(animation, file), 1);
    EXPECT_EQ(std::string(animation.GetName()), std::string(127, 'n'));
    EXPECT_EQ(std::string(animation.ImageNameGet_s(0)->name), std::string(127, 'i'));
}

}  // namespace
