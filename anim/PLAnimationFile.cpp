// The binary animation file: Save writes version 0x0200, Load reads 0x0200
// and the older 0x0100.
//
// Every number is little-endian and written field by field, so files are the
// same on every platform and pointer size. Frame records are written as they
// lie in memory (they hold only fixed-width little-endian fields and the
// caller's bytes). Image records never reach the file, only their names.
//
// Load trusts nothing a file claims: counts and record sizes are checked
// against the bytes the stream really has left before anything is built.
// The cases it refuses are listed in docs/behaviour.md.
#include <cstdlib>
#include <cstring>
#include <typeinfo>

#include "anim/PLAnimation.h"
#include "core/CFile.h"
#include "core/PLDebug.h"
#include "core/internal/PLBytes.h"
#include "core/PLStringUtil.h"

namespace {

const char kSignature[4] = {'A', 'N', 'I', 'M'};

enum {
    kVersion200 = 0x0200,
    kVersion100 = 0x0100,
    kHeaderSize = 23,
    kOldHeaderSize = 48,
    kOldNameField = 33,        // header bytes 0 to 32
    kOldImageRecordSize = 36,  // 4 bytes not used, then the name field
    kOldImageNameField = 32,
    kOldFrameSize = 10,
    kMaxStoredImageRecord = 4096
};

void EncodeHeader(const PLAnimationHeader& header, unsigned char* out)
{
    out[0] = header.fps;
    out[1] = header.loopFlags;
    out[2] = header.numberOfLayers;
    PLBytes::Write16(out + 3, header.numberOfFrames);
    PLBytes::Write16(out + 5, header.numberOfImages);
    PLBytes::Write16(out + 7, header.width);
    PLBytes::Write16(out + 9, header.height);
    PLBytes::Write32(out + 11, header.frameStructureSize);
    PLBytes::Write32(out + 15, header.imageStructureSize);
    PLBytes::Write32(out + 19, header.dataSize);
}

PLAnimationHeader DecodeHeader(const unsigned char* in)
{
    PLAnimationHeader header;
    header.fps = in[0];
    header.loopFlags = in[1];
    header.numberOfLayers = in[2];
    header.numberOfFrames = PLBytes::Read16(in + 3);
    header.numberOfImages = PLBytes::Read16(in + 5);
    header.width = PLBytes::Read16(in + 7);
    header.height = PLBytes::Read16(in + 9);
    header.frameStructureSize = PLBytes::Read32(in + 11);
    header.imageStructureSize = PLBytes::Read32(in + 15);
    header.dataSize = PLBytes::Read32(in + 19);
    return header;
}

// The version 0x0100 header: the name, then the counts at fixed places.
PLAnimationHeader DecodeOldHeader(const unsigned char* in)
{
    PLAnimationHeader header;
    header.fps = in[33];
    header.loopFlags = in[34];
    header.numberOfLayers = in[35];
    header.numberOfFrames = PLBytes::Read16(in + 36);
    header.numberOfImages = PLBytes::Read16(in + 38);
    header.width = PLBytes::Read16(in + 40);
    header.height = PLBytes::Read16(in + 42);
    header.frameStructureSize = kOldFrameSize;
    header.imageStructureSize = PL_ANIMATION_IMAGE_STORED_SIZE;
    header.dataSize = 0;
    return header;
}

bool ReadAll(CFile* file, void* buffer, uint32_t count)
{
    return count == 0 || file->Read(buffer, count) == count;
}

// Copies `length` bytes of a name into a 128-byte name field, cut to fit.
void StoreName(char* field, const unsigned char* text, size_t length)
{
    const size_t kept = PLFieldLength(reinterpret_cast<const char*>(text), length);
    const size_t n = kept < 127 ? kept : 127;
    std::memcpy(field, text, n);
    field[n] = '\0';
}

// One image name as the version stores it; false when the file ends.
bool ReadImageName(CFile* file, int version, char* name)
{
    unsigned char text[256];
    if (version == kVersion200) {
        unsigned char length;
        if (!ReadAll(file, &length, 1) || !ReadAll(file, text, length))
            return false;
        StoreName(name, text, length);
        return true;
    }
    if (!ReadAll(file, text, kOldImageRecordSize))
        return false;
    StoreName(name, text + 4, kOldImageNameField);
    return true;
}

}  // namespace

int PLAnimation::LoadRefused()
{
    Destroy();
    Create(imageManager);
    return 0;
}

// Appends a layer whose `bytes` bytes of frames are read from the file into
// its block, as LayerAdd and FrameAdd of every frame would leave it. False
// when the file ends early or memory runs out (the layer is then not added).
bool PLAnimation::ReadLayerInPlace(CFile* file, uint32_t id, uint32_t bytes)
{
    if (layers.count >= PL_ANIMATION_MAX_LAYERS)
        return false;
    PLAnimationLayer layer;
    layer.id = id;
    layer.frames = nullptr;
    if (header.numberOfFrames > 0) {
        const int room = frameCapacity_ > header.numberOfFrames ? frameCapacity_ : header.numberOfFrames;
        layer.frames = static_cast<unsigned char*>(PLRecordBlock::Allocate(static_cast<size_t>(room), header.frameStructureSize));
        if (layer.frames == nullptr)
            return false;
    }
    bool read = false;
    try {
        read = ReadAll(file, layer.frames, bytes);
    } catch (...) {
        PLRecordBlock::Release(layer.frames);
        throw;
    }
    if (!read || layers.InsertAt(layers.count, layer) < 0) {
        PLRecordBlock::Release(layer.frames);
        return false;
    }
    header.numberOfLayers = static_cast<uint8_t>(layers.count);
    return true;
}

int PLAnimation::Save(CFile* file)
{
    UpdateHeader();
    if (file == nullptr)
        return 0;

    unsigned char start[4 + 2 + 1 + 128 + kHeaderSize];
    const size_t nameLength = PLFieldLength(name, sizeof name);
    std::memcpy(start, kSignature, 4);
    PLBytes::Write16(start + 4, kVersion200);
    start[6] = static_cast<unsigned char>(nameLength);
    std::memcpy(start + 7, name, nameLength);
    EncodeHeader(header, start + 7 + nameLength);
    file->Write(start, static_cast<uint32_t>(7 + nameLength + kHeaderSize));

    // The names go out in chunks: a disk stream writes through.
    unsigned char names[8192];
    size_t used = 0;
    for (int i = 0; i < header.numberOfImages; ++i) {
        const PLAnimationImage* record = ImageNameGet_s(i);
        const size_t length = PLFieldLength(record->name, sizeof record->name);
        if (used + 1 + length > sizeof names) {
            file->Write(names, static_cast<uint32_t>(used));
            used = 0;
        }
        names[used++] = static_cast<unsigned char>(length);
        std::memcpy(names + used, record->name, length);
        used += length;
    }
    file->Write(names, static_cast<uint32_t>(used));

    // Frame i lies at i * frameStructureSize: a layer's frames are one block.
    const uint32_t frameBytes = static_cast<uint32_t>(header.numberOfFrames) * header.frameStructureSize;
    for (int32_t i = 0; i < layers.count; ++i) {
        unsigned char id[4];
        PLBytes::Write32(id, layers[i].id);
        file->Write(id, 4);
        if (frameBytes > 0)
            file->Write(layers[i].frames, frameBytes);
    }
    return 0;
}

int PLAnimation::Load(CFile* file)
{
    if (file == nullptr)
        return 0;
    unsigned char start[6];
    const uint32_t got = file->Read(start, sizeof start);
    if (got < 4 || std::memcmp(start, kSignature, 4) != 0) {
        PLOutputDebugString("PLAnimation::Load: This file is not an ANM file.\n");
        return LoadRefused();
    }
    if (got < sizeof start)
        return LoadRefused();
    const int version = PLBytes::Read16(start + 4);

    char loadedName[128];
    PLAnimationHeader working;
    uint64_t nameBytes;
    if (version == kVersion200) {
        unsigned char length;
        unsigned char text[256];
        unsigned char stored[kHeaderSize];
        if (!ReadAll(file, &length, 1) || !ReadAll(file, text, length) || !ReadAll(file, stored, kHeaderSize))
            return LoadRefused();
        StoreName(loadedName, text, length);
        working = DecodeHeader(stored);
        nameBytes = 1;
    } else if (version == kVersion100) {
        unsigned char stored[kOldHeaderSize];
        if (!ReadAll(file, stored, kOldHeaderSize))
            return LoadRefused();
        StoreName(loadedName, stored, kOldNameField);
        working = DecodeOldHeader(stored);
        nameBytes = kOldImageRecordSize;
    } else {
        return LoadRefused();
    }

    const uint64_t frameSize = working.frameStructureSize;
    const uint64_t layerBytes = static_cast<uint64_t>(working.numberOfFrames) * frameSize;
    if (frameSize < PL_ANIMATION_FRAME_BASE_SIZE || layerBytes > UINT32_MAX ||
        working.imageStructureSize < PL_ANIMATION_IMAGE_STORED_SIZE ||
        working.imageStructureSize > kMaxStoredImageRecord)
        return LoadRefused();
    // Every name needs at least `nameBytes` and every layer its id and frames.
    const uint64_t needed = working.numberOfImages * nameBytes + working.numberOfLayers * (4 + layerBytes);
    if (needed > PLBytes::BytesLeft(*file))
        return LoadRefused();

    PLAnimation::SetFrameStructureSize(working.frameStructureSize);
    PLAnimation::SetImageStructureSize(working.imageStructureSize);
    if (header.frameStructureSize != working.frameStructureSize ||
        header.imageStructureSize != working.imageStructureSize)
        return LoadRefused();
    SetName(loadedName);
    if (working.numberOfFrames == 1)
        working.loopFlags = 0;

    for (int i = 0; i < working.numberOfImages; ++i) {
        char imageName[128];
        if (!ReadImageName(file, version, imageName) || ImageNameAdd(imageName, -1) < 0)
            return LoadRefused();
    }

    SetNumberOfFrames(working.numberOfFrames);
    if (header.numberOfFrames != working.numberOfFrames || !layers.Reserve(layers.count + working.numberOfLayers))
        return LoadRefused();

    // A plain PLAnimation has no derived operation to show the frames to:
    // each layer's frames are read straight into its block. Otherwise the
    // frames go through LayerAdd and FrameAdd one by one, from a buffer sized
    // by a layer the file really holds (checked against the stream above).
    const bool plain = typeid(*this) == typeid(PLAnimation);
    unsigned char* frames = nullptr;
    if (!plain && layerBytes > 0 && working.numberOfLayers > 0) {
        frames = static_cast<unsigned char*>(PLRecordBlock::Allocate(static_cast<size_t>(layerBytes), 1));
        if (frames == nullptr)
            return LoadRefused();
    }
    bool ok = true;
    try {
        for (int i = 0; ok && i < working.numberOfLayers; ++i) {
            unsigned char id[4];
            ok = ReadAll(file, id, 4);
            if (ok && plain) {
                ok = ReadLayerInPlace(file, PLBytes::Read32(id), static_cast<uint32_t>(layerBytes));
                continue;
            }
            const int layer = ok ? LayerAdd(PLBytes::Read32(id), -1) : -1;
            ok = layer >= 0 && ReadAll(file, frames, static_cast<uint32_t>(layerBytes)) &&
                 header.frameStructureSize == frameSize;
            for (int f = 0; ok && f < working.numberOfFrames; ++f)
                FrameAdd(layer, reinterpret_cast<PLAnimationFrame*>(frames + f * frameSize), f);
        }
    } catch (...) {
        PLRecordBlock::Release(frames);
        throw;
    }
    PLRecordBlock::Release(frames);
    if (!ok)
        return LoadRefused();

    header.fps = working.fps;
    header.loopFlags = working.loopFlags;
    header.width = working.width;
    header.height = working.height;
    UpdateHeader();
    return 1;
}
