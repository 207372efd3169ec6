/// \file
/// A layered, framed animation with caller-sized records.
///
/// An animation has a name, a 23-byte header, a table of layers and a list of
/// image names. Every layer holds the same number of frames; a frame names its
/// image by an index into the image-name list. Each image-name record holds a
/// pointer to an image that lives in the bound PLImageManager; binding names
/// to images is the game's work, and Destroy gives back one lock per record.
///
/// Frame and image records are stored with sizes the caller chooses, so a game
/// can append data of its own to every record; records are reached only
/// through the offset tables. Frame records are stored in memory exactly as
/// in the binary file (see PLAnimationFile.cpp); the text format is in
/// PLAnimationText.cpp.
///
/// Image-record sizes. The stored size of the base image record is 136 bytes
/// (its pointer counted as 32 bits), and that is what `imageStructureSize`,
/// GetImageStructureSize, SetImageStructureSize and the files speak of,
/// whatever the pointer size of the build. In memory the base record is
/// sizeof(PLAnimationImage), so a record takes GetImageRecordSize() =
/// imageStructureSize - 136 + sizeof(PLAnimationImage) bytes, and a caller's
/// own bytes begin at sizeof(PLAnimationImage). The pointer never reaches a
/// file, so files are the same for every pointer size.
///
/// Where the behaviour is a choice of this library, docs/behaviour.md says
/// what it does.
#pragma once

#include <cassert>
#include <cstdint>
#include <cstdio>

#include "anim/PLGrowableArray.h"
#include "core/PLExport.h"

class CFile;
class PLImage;
class PLImageManager;
class PLImportNames;
class tokenFile;

#pragma pack(push, 1)
struct PLAnimationHeader {
    uint8_t fps;
    uint8_t loopFlags;
    uint8_t numberOfLayers;
    uint16_t numberOfFrames;
    uint16_t numberOfImages;
    uint16_t width;
    uint16_t height;
    uint32_t frameStructureSize;
    uint32_t imageStructureSize;
    uint32_t dataSize;
};

// The base frame record; a stored frame is frameStructureSize bytes.
struct PLAnimationFrame {
    int16_t image;  // index into the image-name list, -1 for none
    int16_t x;
    int16_t y;
    int32_t flags;
};

// The base image-name record (in memory; see the top of this file).
struct PLAnimationImage {
    char name[128];
    PLImage* image;
    int32_t imageIndex;
};
#pragma pack(pop)

static_assert(sizeof(PLAnimationHeader) == 23, "the animation header is stored as 23 bytes");
static_assert(sizeof(PLAnimationFrame) == 10, "the base frame record is 10 bytes");
static_assert(sizeof(PLAnimationImage) == 128 + sizeof(void*) + 4, "image records are packed");

struct PLAnimationLayer {
    uint32_t id;
    unsigned char* frames;
};

enum {
    PL_ANIMATION_FRAME_BASE_SIZE = 10,
    // The base image record as stored sizes count it (32-bit pointer).
    PL_ANIMATION_IMAGE_STORED_SIZE = 136,
    PL_ANIMATION_DEFAULT_FRAME_SIZE = 23,
    PL_ANIMATION_MAX_LAYERS = 255,
    PL_ANIMATION_MAX_COUNT = 65535
};

// The in-memory records of a 32-bit build have the sizes the stored record
// sizes count; a 64-bit build's pointers make them larger.
static_assert(sizeof(void*) != 4 || sizeof(PLAnimationImage) == PL_ANIMATION_IMAGE_STORED_SIZE,
              "the image-name record of a 32-bit build is 136 bytes");
static_assert(sizeof(void*) != 4 || sizeof(PLAnimationLayer) == 8, "a 32-bit layer record is 8 bytes");

class PALLAS_API PLAnimation {
public:
    explicit PLAnimation(PLImageManager* manager = nullptr);
    // Copies share every block with the original: only one may be destroyed.
    PLAnimation(const PLAnimation&) = default;
    PLAnimation& operator=(const PLAnimation&) = default;

    // The virtual operations, in their fixed order.
    virtual ~PLAnimation();
    virtual void Destroy();
    // 1 when the file was read, 0 when it was refused (the animation is then
    // empty). See PLAnimationFile.cpp.
    virtual int Load(CFile* file);
    // Writes a version 0x0200 file; returns 0.
    virtual int Save(CFile* file);
    // 1 when the text began with ANIMATION, else 0 (nothing changed).
    virtual int Import(tokenFile* file);
    // Writes the animation as text; returns 1.
    virtual int Export(FILE* file);
    virtual int LayerAdd(uint32_t id, int index);
    virtual void LayerRemove(int index);
    virtual int FrameAdd(int layer, PLAnimationFrame* frame, int index);
    virtual void FrameClear(int layer, int index);
    virtual void FrameRemove(int layer, int index);
    virtual void FrameMove(int layer, int from, int to);
    virtual int ImageNameAdd(const char* name, int index);
    virtual void ImageNameRemove(int index);
    virtual PLImage* ImageNameGet(int index);
    virtual void SetNumberOfFrames(int count);
    virtual void SetFrameStructureSize(uint32_t size);
    virtual void SetImageStructureSize(uint32_t size);

    int Create(PLImageManager* manager);

    PLAnimationHeader* GetHeader() { return &header; }
    char* GetName() { return name; }
    void SetName(const char* text);
    int GetFPS() const { return header.fps; }
    void SetFPS(uint8_t fps) { header.fps = fps; }
    uint32_t GetLoopFlags() const { return header.loopFlags; }
    void SetLoopFlags(uint8_t flags) { header.loopFlags = flags; }
    void SetSize(uint16_t width, uint16_t height)
    {
        header.width = width;
        header.height = height;
    }
    uint32_t GetWidth() const { return header.width; }
    uint32_t GetHeight() const { return header.height; }
    int GetNumberOfLayers() const { return header.numberOfLayers; }
    int GetNumberOfFrames() const { return header.numberOfFrames; }
    int GetNumberOfImages() const { return header.numberOfImages; }
    int ImageNameCount() const { return header.numberOfImages; }
    uint32_t GetFrameStructureSize() const { return header.frameStructureSize; }
    uint32_t GetImageStructureSize() const { return header.imageStructureSize; }
    // Bytes one image record takes in memory (see the top of this file).
    uint32_t GetImageRecordSize() const;
    PLImageManager* GetImageManager() { return imageManager; }
    void SetImageManager(PLImageManager* manager) { imageManager = manager; }

    // Indices are the caller's to keep in range; Debug builds stop at one
    // that is not.
    PLAnimationLayer* LayerGet(int index)
    {
        assert(ValidLayer(index));
        return &layers[index];
    }
    PLAnimationFrame* FrameGet(int layer, int index)
    {
        assert(ValidLayer(layer) && ValidFrame(index));
        return reinterpret_cast<PLAnimationFrame*>(layers[layer].frames + frameOffsets[index]);
    }
    int FrameCount(int /*layer*/) const { return header.numberOfFrames; }
    PLAnimationImage* ImageNameGet_s(int index);
    int ImageNameFind(const char* name);
    void UpdateHeader();

protected:
    int32_t ownsImageManager;
    char name[128];
    PLAnimationHeader header;
    PLImageManager* imageManager;
    PLGrowableArray<PLAnimationLayer> layers;
    unsigned char* imageData;
    uint32_t* frameOffsets;
    uint32_t* imageOffsets;

private:
    bool ValidLayer(int layer) const { return layer >= 0 && layer < layers.count; }
    bool ValidFrame(int index) const { return index >= 0 && index < header.numberOfFrames; }
    bool ValidImage(int index) const { return index >= 0 && index < header.numberOfImages; }
    void ClearFrameRecord(unsigned char* record) const;
    bool RelayFrames(int frames, uint32_t size, int capacity);
    bool ReserveImageRecords(int needed);
    void RebuildImageOffsets();
    void ReleaseBlocks();
    // Frees the offset tables and the image-record block.
    void ReleaseRecordBlocks();
    int ImageIndexForName(char* name, PLImportNames& names);
    void ImportName(tokenFile* file);
    void ImportLayer(tokenFile* file, PLImportNames& names);
    bool StoreImportedFrame(int layer, int index, int32_t x, int32_t y, char* imageName, PLImportNames& names);
    int LoadRefused();
    bool ReadLayerInPlace(CFile* file, uint32_t id, uint32_t bytes);

    // Image records the block and the offset table have room for.
    int32_t imageCapacity_;
    // Frames every layer's block and the frame offset table have room for.
    int32_t frameCapacity_;
};
