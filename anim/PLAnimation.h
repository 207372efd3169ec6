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
struct PLImportSkips;
class tokenFile;

#pragma pack(push, 1)
/// The 23-byte header of an animation, as stored in the binary file.
struct PLAnimationHeader {
    uint8_t fps;                  ///< frames a second
    uint8_t loopFlags;            ///< kept for the caller
    uint8_t numberOfLayers;       ///< layers, at most 255
    uint16_t numberOfFrames;      ///< frames in every layer
    uint16_t numberOfImages;      ///< image-name records
    uint16_t width;               ///< frame width in pixels
    uint16_t height;              ///< frame height in pixels
    uint32_t frameStructureSize;  ///< bytes of a frame record (23 by default)
    uint32_t imageStructureSize;  ///< stored bytes of an image record (136 by default)
    uint32_t dataSize;            ///< layers x frames x frameStructureSize + 4 (UpdateHeader)
};

/// The base frame record; a stored frame is frameStructureSize bytes, the
/// caller's own bytes following these.
struct PLAnimationFrame {
    int16_t image;  ///< index into the image-name list, -1 for none
    int16_t x;      ///< where the image is drawn, left
    int16_t y;      ///< where the image is drawn, top
    int32_t flags;  ///< kept for the caller
};

/// The base image-name record (in memory; see the top of this file).
struct PLAnimationImage {
    char name[128];      ///< the image's name, NUL-terminated (at most 127 characters)
    PLImage* image;      ///< the bound image, held by the image manager, or null
    int32_t imageIndex;  ///< kept for the caller; -1 in a new record
};
#pragma pack(pop)

static_assert(sizeof(PLAnimationHeader) == 23, "the animation header is stored as 23 bytes");
static_assert(sizeof(PLAnimationFrame) == 10, "the base frame record is 10 bytes");
static_assert(sizeof(PLAnimationImage) == 128 + sizeof(void*) + 4, "image records are packed");

/// A layer: the caller's id and the layer's frame block, owned by the animation.
struct PLAnimationLayer {
    uint32_t id;            ///< the caller's number; stored, given no meaning
    unsigned char* frames;  ///< numberOfFrames records, frame i at the frame offset i
};

/// Record sizes and limits.
enum {
    PL_ANIMATION_FRAME_BASE_SIZE = 10,  ///< the base frame record
    /// The base image record as stored sizes count it (32-bit pointer).
    PL_ANIMATION_IMAGE_STORED_SIZE = 136,
    PL_ANIMATION_DEFAULT_FRAME_SIZE = 23,  ///< frameStructureSize of a new animation
    PL_ANIMATION_MAX_LAYERS = 255,         ///< the layer count is 8 bits
    PL_ANIMATION_MAX_COUNT = 65535         ///< frames and image names are 16-bit counts
};

/// Told of each token that the text import (PLAnimation::ImportWithReport)
/// passes over without using it.
/// \param context the pointer given to ImportWithReport, passed through
/// \param token the token, owned by the import and valid only during the
///        call (copy it to keep it)
/// \param line the token file's line count just after the token
///        (getCurrentLine): the token's own line unless a line end ended the
///        token, which counts already
typedef void (*PLImportSkipFunction)(void* context, const char* token, int line);

// The in-memory records of a 32-bit build have the sizes the stored record
// sizes count; a 64-bit build's pointers make them larger.
static_assert(sizeof(void*) != 4 || sizeof(PLAnimationImage) == PL_ANIMATION_IMAGE_STORED_SIZE,
              "the image-name record of a 32-bit build is 136 bytes");
static_assert(sizeof(void*) != 4 || sizeof(PLAnimationLayer) == 8, "a 32-bit layer record is 8 bytes");

/// A layered, framed animation: layers of equally many frames, and image
/// names bound to images of an image manager.
///
/// The animation owns its layers, frame blocks and image records; the images
/// belong to the image manager, and the animation holds one lock per bound
/// record, which Destroy gives back. Indices are the caller's to keep in
/// range: Debug builds stop at one that is not, and operations that write a
/// record change nothing for one outside the animation.
class PALLAS_API PLAnimation {
public:
    /// An empty animation (see Create).
    /// \param manager the image manager to bind to, not owned; or null
    explicit PLAnimation(PLImageManager* manager = nullptr);
    /// Copies share every block with the original: only one may be destroyed.
    PLAnimation(const PLAnimation&) = default;
    /// Shares every block, as the copy constructor; nothing is released.
    /// \return this animation
    PLAnimation& operator=(const PLAnimation&) = default;

    /// Destroy, then frees the layer table.
    virtual ~PLAnimation();
    /// Gives back one image lock per bound record, destroys the image manager
    /// when the animation owns it, and frees every layer, frame and record.
    /// Name, rate, size, record sizes and the binding stay.
    virtual void Destroy();
    /// Reads the binary file ("ANIM", version 0x0200 or 0x0100) from the
    /// stream's position into an empty animation.
    /// \param file an open stream, the caller's; read, not closed
    /// \return PL_ANIMATION_LOADED (1), or PL_ANIMATION_REFUSED (0) when the
    ///         file is refused (the animation is then empty)
    virtual int Load(CFile* file);
    /// Writes a version 0x0200 binary file at the stream's position.
    /// \param file an open, writable stream, the caller's; not closed
    /// \return 0 in every case (write errors throw CFileException)
    virtual int Save(CFile* file);
    /// Reads the text form, adding to what the animation holds.
    /// \param file an open token reader, the caller's
    /// \return 1 when the text began with ANIMATION, else 0 (nothing changed)
    virtual int Import(tokenFile* file);
    /// Writes the text form.
    /// \param file a C stream the caller opened for writing; not closed
    /// \return 1
    virtual int Export(FILE* file);
    /// Adds a layer of cleared frames (image -1).
    /// \param id the caller's number for the layer
    /// \param index where it goes, -1 (or above the count) to append
    /// \return the new layer's index, or -1 when 255 layers exist or memory
    ///         runs out (nothing changed)
    virtual int LayerAdd(uint32_t id, int index);
    /// Frees a layer's frames; later layers move down. Removing the last
    /// layer also sets the frame count to 0.
    /// \param index the layer
    virtual void LayerRemove(int index);
    /// Copies a frame record into a frame of a layer.
    /// \param layer the layer
    /// \param frame the caller's record, frameStructureSize bytes long; copied
    /// \param index the frame, which must exist (SetNumberOfFrames makes them)
    /// \return `index`, or -1 for an index outside the animation
    virtual int FrameAdd(int layer, PLAnimationFrame* frame, int index);
    /// Clears a frame: image -1, x, y and flags 0; the caller's bytes stay.
    /// \param layer the layer
    /// \param index the frame
    virtual void FrameClear(int layer, int index);
    /// Moves the later frames of a layer one place toward the start; the last
    /// frame keeps its contents and the frame count does not change.
    /// \param layer the layer
    /// \param index the frame removed
    virtual void FrameRemove(int layer, int index);
    /// Has no effect in this class; a subclass may give it one.
    /// \param layer the layer
    /// \param from the frame's index
    /// \param to its new index
    virtual void FrameMove(int layer, int from, int to);
    /// Adds an image-name record: the name, no image, imageIndex -1. No image
    /// is looked up and the manager is not touched.
    /// \param name the image's name, copied (cut at 127 characters)
    /// \param index where it goes; -1 or any index outside 0..count appends
    /// \return the new record's index, or -1 when 65535 names exist or memory
    ///         runs out
    virtual int ImageNameAdd(const char* name, int index);
    /// Removes a record; later records move down and frames are not
    /// renumbered. Its image's lock is not given back: unlock it first.
    /// \param index the record
    virtual void ImageNameRemove(int index);
    /// \param index a record
    /// \return the record's bound image (owned by the image manager), or null
    virtual PLImage* ImageNameGet(int index);
    /// Sets the frame count of every layer, keeping the first frames and
    /// clearing new ones. Counts outside 0..65535 are ignored; when memory
    /// runs out the animation stays as it was.
    /// \param count the new frame count
    virtual void SetNumberOfFrames(int count);
    /// Sets the frame record size (raised to the 10-byte base record);
    /// existing frames are re-laid at the new size.
    /// \param size bytes of a frame record
    virtual void SetFrameStructureSize(uint32_t size);
    /// Sets the stored image record size (raised to the 136-byte base
    /// record); existing records are re-laid at the new size.
    /// \param size stored bytes of an image record
    virtual void SetImageStructureSize(uint32_t size);

    /// Empties the header (record sizes 23 and 136), releases blocks still
    /// held (without giving back image locks: that is Destroy's work) and
    /// binds `manager`. The name stays.
    /// \param manager the image manager to bind to, not owned; or null
    /// \return 1
    int Create(PLImageManager* manager);
    /// Imports the text as PLAnimation::Import does (not a derived class's
    /// Import), storing the same, and tells `skipped` (when not null) of every
    /// token the import passes over: a word that is no keyword where it
    /// stands, with what follows it up to the next keyword, and FLAGS in a
    /// layer before its first FRAME, whose number has no frame to go to.
    /// \param file an open token reader, the caller's; null imports nothing
    /// \param skipped told of each skipped token, or null
    /// \param context passed to `skipped` as it is; not used otherwise
    /// \return 1 when the text began with ANIMATION, else 0 (nothing stored)
    int ImportWithReport(tokenFile* file, PLImportSkipFunction skipped, void* context);

    /// \return the animation's own header; writes through it change the animation
    PLAnimationHeader* GetHeader() { return &header; }
    /// \return the animation's name, 128 bytes the animation owns
    char* GetName() { return name; }
    /// \param text copied into the name (at most 127 characters)
    void SetName(const char* text);
    /// \return frames a second
    int GetFPS() const { return header.fps; }
    /// \param fps frames a second
    void SetFPS(uint8_t fps) { header.fps = fps; }
    /// \return the loop flags
    uint32_t GetLoopFlags() const { return header.loopFlags; }
    /// \param flags the loop flags, kept for the caller
    void SetLoopFlags(uint8_t flags) { header.loopFlags = flags; }
    /// \param width frame width in pixels
    /// \param height frame height in pixels
    void SetSize(uint16_t width, uint16_t height)
    {
        header.width = width;
        header.height = height;
    }
    /// \return frame width in pixels
    uint32_t GetWidth() const { return header.width; }
    /// \return frame height in pixels
    uint32_t GetHeight() const { return header.height; }
    /// \return the number of layers
    int GetNumberOfLayers() const { return header.numberOfLayers; }
    /// \return the number of frames in each layer
    int GetNumberOfFrames() const { return header.numberOfFrames; }
    /// \return the number of image-name records
    int GetNumberOfImages() const { return header.numberOfImages; }
    /// \return the number of image-name records
    int ImageNameCount() const { return header.numberOfImages; }
    /// \return bytes of a frame record
    uint32_t GetFrameStructureSize() const { return header.frameStructureSize; }
    /// \return stored bytes of an image record
    uint32_t GetImageStructureSize() const { return header.imageStructureSize; }
    /// \return bytes one image record takes in memory (see the top of this file)
    uint32_t GetImageRecordSize() const;
    /// \return the bound image manager, or null
    PLImageManager* GetImageManager() { return imageManager; }
    /// Binds an image manager without touching any record or lock.
    /// \param manager not owned; or null
    void SetImageManager(PLImageManager* manager) { imageManager = manager; }

    /// \param index a layer, in range
    /// \return the layer's record, owned by the animation
    PLAnimationLayer* LayerGet(int index)
    {
        assert(ValidLayer(index));
        return &layers[index];
    }
    /// \param layer a layer, in range
    /// \param index a frame, in range
    /// \return the frame record, owned by the animation; valid until frames
    ///         or layers change
    PLAnimationFrame* FrameGet(int layer, int index)
    {
        assert(ValidLayer(layer) && ValidFrame(index));
        return reinterpret_cast<PLAnimationFrame*>(layers[layer].frames + frameOffsets[index]);
    }
    /// \return the number of frames, the same for every layer
    int FrameCount(int /*layer*/) const { return header.numberOfFrames; }
    /// \param index a record
    /// \return the image-name record, owned by the animation; null for an
    ///         index that names no record
    PLAnimationImage* ImageNameGet_s(int index);
    /// \param name compared byte for byte, case counts
    /// \return the lowest index whose record has that name, or -1
    int ImageNameFind(const char* name);
    /// Recomputes the header's dataSize.
    void UpdateHeader();

protected:
    int32_t ownsImageManager;                  ///< non-zero: Destroy also destroys the image manager
    char name[128];                            ///< the name, NUL-terminated
    PLAnimationHeader header;                  ///< the header
    PLImageManager* imageManager;              ///< the bound image manager, or null
    PLGrowableArray<PLAnimationLayer> layers;  ///< the layer table
    unsigned char* imageData;                  ///< the image-name records
    uint32_t* frameOffsets;                    ///< frame i's offset in a layer's block
    uint32_t* imageOffsets;                    ///< record i's offset in imageData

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
    void ImportLayer(tokenFile* file, PLImportNames& names, const PLImportSkips& skips);
    bool StoreImportedFrame(int layer, int index, int32_t x, int32_t y, char* imageName, PLImportNames& names);
    int LoadRefused();
    bool ReadLayerInPlace(CFile* file, uint32_t id, uint32_t bytes);

    // Image records the block and the offset table have room for.
    int32_t imageCapacity_;
    // Frames every layer's block and the frame offset table have room for.
    int32_t frameCapacity_;
};
