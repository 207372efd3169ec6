// The animation model: layers of frames, the image-name list and their
// offset tables. The binary format is in PLAnimationFile.cpp, the text format
// in PLAnimationText.cpp.
#include "anim/PLAnimation.h"

#include <cstdlib>
#include <cstring>

#include "anim/PLImageManager.h"
#include "core/PLStringUtil.h"

namespace {

// The in-memory base image record is larger than the stored 136 bytes when
// pointers are wider than 32 bits; a record keeps the caller's bytes after it.
constexpr uint64_t kImageBaseGrowth =
    sizeof(PLAnimationImage) - static_cast<uint64_t>(PL_ANIMATION_IMAGE_STORED_SIZE);

// Turns a stored record size into the size in memory. With 8-byte pointers PLAnimationImage takes
// 128 + 8 + 4 = 140 bytes, so the growth is 4: a stored size of 136 gives 140, one of 144 gives
// 148, and one below 136 is counted as 136. With 4-byte pointers the growth is 0.
uint64_t ImageStrideFor(uint32_t storedSize)
{
    const uint64_t size = storedSize < PL_ANIMATION_IMAGE_STORED_SIZE
                              ? static_cast<uint64_t>(PL_ANIMATION_IMAGE_STORED_SIZE)
                              : storedSize;
    return size + kImageBaseGrowth;
}

// Tells whether record offsets can be held in the 32-bit tables. The product is taken in 64 bits
// so that it cannot wrap before the comparison; 65535 records of 65537 bytes give exactly
// UINT32_MAX and still pass.
bool FitsOffsets(uint64_t records, uint64_t size)
{
    return records * size <= UINT32_MAX;
}

}  // namespace

// The null pointers and zero capacities must be in place before the body runs, because Create
// starts by releasing whatever blocks the members point to.
PLAnimation::PLAnimation(PLImageManager* manager)
    : ownsImageManager(0), name(), header(), imageManager(nullptr), layers(), imageData(nullptr),
      frameOffsets(nullptr), imageOffsets(nullptr), imageCapacity_(0), frameCapacity_(0)
{
    Create(manager);
}

PLAnimation::~PLAnimation()
{
    // Virtual calls made from a destructor stay in this class, so a subclass override of Destroy,
    // LayerRemove or ImageNameGet is not reached from here. A subclass that needs its own version
    // to run must call Destroy in its own destructor.
    Destroy();
    layers.Reserve(0);
}

int PLAnimation::Create(PLImageManager* manager)
{
    ReleaseBlocks();
    std::memset(&header, 0, sizeof header);
    header.frameStructureSize = PL_ANIMATION_DEFAULT_FRAME_SIZE;
    header.imageStructureSize = PL_ANIMATION_IMAGE_STORED_SIZE;
    ownsImageManager = 0;
    imageManager = manager;
    return 1;
}

// Walks layers.count rather than the header's count, so it does not depend on the header. It
// leaves the header as it is; Create resets that straight afterwards.
void PLAnimation::ReleaseBlocks()
{
    for (int32_t i = 0; i < layers.count; ++i)
        PLRecordBlock::Release(layers[i].frames);
    layers.count = 0;
    ReleaseRecordBlocks();
}

void PLAnimation::ReleaseRecordBlocks()
{
    PLRecordBlock::Release(frameOffsets);
    PLRecordBlock::Release(imageOffsets);
    PLRecordBlock::Release(imageData);
    imageCapacity_ = 0;
    frameCapacity_ = 0;
}

void PLAnimation::Destroy()
{
    // Locks go back first, while both the records and the manager still exist: the records say
    // which images are held, and the manager may be deleted just below. An image bound in two
    // records is looked up and unlocked once for each of them.
    if (imageManager != nullptr) {
        for (int i = 0; i < header.numberOfImages; ++i) {
            PLImage* image = ImageNameGet(i);
            if (image == nullptr)
                continue;  // an unbound record holds no lock
            const int entry = imageManager->find(image);
            if (entry >= 0)
                imageManager->unlock(entry);
        }
    }
    if (ownsImageManager != 0 && imageManager != nullptr) {
        delete imageManager;
        imageManager = nullptr;
        ownsImageManager = 0;
    }
    ReleaseRecordBlocks();
    // With the image count at 0, a second Destroy finds no record to unlock. With the frame count
    // at 0, no frame index is valid any more while the layers are removed, which matters because
    // the frame offset table is already gone.
    header.numberOfImages = 0;
    header.numberOfFrames = 0;
    while (layers.count > 0) {
        // LayerRemove is virtual, and an override might not take the layer out. When the count has
        // not moved, the base version is called directly, so that each pass removes a layer and
        // the loop ends.
        const int32_t before = layers.count;
        LayerRemove(0);
        if (layers.count == before)
            PLAnimation::LayerRemove(0);
    }
}

void PLAnimation::SetName(const char* text)
{
    PLCopyField(name, sizeof name, text);
}

uint32_t PLAnimation::GetImageRecordSize() const
{
    return static_cast<uint32_t>(ImageStrideFor(header.imageStructureSize));
}

// For example, 2 layers of 10 frames at 23 bytes give 2 x 10 x 23 + 4 = 464. The operations that
// change layers, frames or record sizes here do not call this, so dataSize is current only after a
// call.
void PLAnimation::UpdateHeader()
{
    header.dataSize = static_cast<uint32_t>(header.numberOfLayers) * header.numberOfFrames *
                          header.frameStructureSize +
                      4;
}

// ---------------------------------------------------------------- frames

void PLAnimation::ClearFrameRecord(unsigned char* record) const
{
    // Writes the 10 base bytes and nothing beyond them. Callers that need the rest of the record
    // to be 0 have to zero it first, as SetNumberOfFrames does, or start from a zeroed block.
    PLAnimationFrame* frame = reinterpret_cast<PLAnimationFrame*>(record);
    frame->image = -1;
    frame->x = 0;
    frame->y = 0;
    frame->flags = 0;
}

// Lays every layer's frames out again as `frames` records of `size` bytes,
// in blocks with room for `capacity` records: each kept frame keeps its
// leading bytes (new bytes are 0), and new frames are cleared. Everything
// new is made before anything is released, so that running out of memory
// leaves the animation as it was (result false).
bool PLAnimation::RelayFrames(int frames, uint32_t size, int capacity)
{
    const int oldFrames = header.numberOfFrames;
    const uint32_t oldSize = header.frameStructureSize;
    uint32_t* offsets = nullptr;
    PLGrowableArray<unsigned char*> blocks;  // the new block of each layer
    bool ok = true;
    if (capacity > 0) {
        offsets = PLRecordBlock::Allocate<uint32_t>(static_cast<size_t>(capacity));
        ok = offsets != nullptr && blocks.Reserve(layers.count);
        for (int32_t i = 0; ok && i < layers.count; ++i) {
            unsigned char* block =
                static_cast<unsigned char*>(PLRecordBlock::AllocateZeroed(static_cast<size_t>(capacity), size));
            ok = block != nullptr && blocks.InsertAt(-1, block) >= 0;
            // This block never got into the list, so the clean-up loop below would miss it.
            if (!ok)
                PLRecordBlock::Release(block);
        }
    }
    if (!ok) {
        for (int32_t i = 0; i < blocks.count; ++i)
            PLRecordBlock::Release(blocks[i]);
        blocks.Reserve(0);
        PLRecordBlock::Release(offsets);
        return false;
    }
    // Offsets are filled for the whole capacity and not only for the frames in use, because
    // SetNumberOfFrames later grows into the spare room without touching the table.
    for (int i = 0; i < capacity; ++i)
        offsets[i] = static_cast<uint32_t>(i) * size;
    const int kept = frames < oldFrames ? frames : oldFrames;
    // Going from 23 to 32 bytes copies 23 and leaves the last 9 at 0 from the zeroed block; going
    // from 32 to 23 drops the last 9.
    const size_t keep = size < oldSize ? size : oldSize;
    for (int32_t i = 0; i < layers.count; ++i) {
        // The block is null only when the capacity is 0; there are then no frames either, and the
        // copy loop does not run.
        unsigned char* block = i < blocks.count ? blocks[i] : nullptr;
        for (int f = 0; f < frames; ++f) {
            // Source and destination use different tables: the old frameOffsets for reading, the
            // new offsets for writing. The old table can therefore be released only after the last
            // layer is copied.
            if (f < kept)
                std::memcpy(block + offsets[f], layers[i].frames + frameOffsets[f], keep);
            else
                ClearFrameRecord(block + offsets[f]);
        }
        PLRecordBlock::Release(layers[i].frames);
        layers[i].frames = block;
    }
    blocks.Reserve(0);
    PLRecordBlock::Release(frameOffsets);
    frameOffsets = offsets;
    frameCapacity_ = capacity;
    header.numberOfFrames = static_cast<uint16_t>(frames);
    header.frameStructureSize = size;
    return true;
}

// Frame blocks keep room beyond the count, so that adding frames one at a
// time (as the text import does) moves each frame a bounded number of times.
// Shrinking far below the room gives the memory back.
void PLAnimation::SetNumberOfFrames(int count)
{
    if (count < 0 || count > PL_ANIMATION_MAX_COUNT || count == header.numberOfFrames)
        return;
    const uint32_t size = header.frameStructureSize;
    // With room for 100 frames, counts from 25 to 100 are handled in place; 24 falls through and
    // is laid out again with room for exactly 24.
    if (count <= frameCapacity_ && count >= frameCapacity_ / 4) {
        // New frames are cleared in place, every byte of them.
        for (int32_t i = 0; i < layers.count; ++i) {
            for (int f = header.numberOfFrames; f < count; ++f) {
                unsigned char* record = layers[i].frames + frameOffsets[f];
                // The spare room may still hold frames dropped by an earlier shrink, for example
                // from 10 to 5 and back to 8. ClearFrameRecord alone would let the caller's bytes
                // of those frames reappear.
                std::memset(record, 0, size);
                ClearFrameRecord(record);
            }
        }
        header.numberOfFrames = static_cast<uint16_t>(count);
        return;
    }
    int capacity = count;
    if (count > frameCapacity_ && frameCapacity_ > 0) {
        // Growth is by half: with room for 10, asking for 11 makes room for 15. When the larger
        // room would pass the count limit or the 32-bit offsets, just the requested count is used.
        const int grown = frameCapacity_ + frameCapacity_ / 2;
        capacity = grown > count ? grown : count;
        if (capacity > PL_ANIMATION_MAX_COUNT || !FitsOffsets(static_cast<uint64_t>(capacity), size))
            capacity = count;
    }
    if (FitsOffsets(static_cast<uint64_t>(capacity), size))
        RelayFrames(count, size, capacity);
}

void PLAnimation::SetFrameStructureSize(uint32_t size)
{
    if (size < PL_ANIMATION_FRAME_BASE_SIZE)
        size = PL_ANIMATION_FRAME_BASE_SIZE;
    // Passing the frame count as the capacity gives up any spare room. A size whose offsets would
    // not fit leaves the animation unchanged.
    if (FitsOffsets(header.numberOfFrames, size))
        RelayFrames(header.numberOfFrames, size, header.numberOfFrames);
}

int PLAnimation::FrameAdd(int layer, PLAnimationFrame* frame, int index)
{
    if (!ValidLayer(layer) || !ValidFrame(index) || frame == nullptr)
        return -1;
    // Copies the full record size whatever the parameter's type suggests: at the default 23 bytes,
    // a bare 10-byte PLAnimationFrame would be read 13 bytes past its end.
    std::memcpy(FrameGet(layer, index), frame, header.frameStructureSize);
    return index;
}

void PLAnimation::FrameClear(int layer, int index)
{
    if (ValidLayer(layer) && ValidFrame(index))
        ClearFrameRecord(reinterpret_cast<unsigned char*>(FrameGet(layer, index)));
}

void PLAnimation::FrameRemove(int layer, int index)
{
    if (!ValidLayer(layer) || !ValidFrame(index))
        return;
    // The last frame keeps its contents: every layer keeps the same count.
    const size_t size = header.frameStructureSize;
    unsigned char* at = reinterpret_cast<unsigned char*>(FrameGet(layer, index));
    // Removing frame 1 of A B C D leaves A C D D. The ranges overlap, hence memmove, and a single
    // move is enough because records lie back to back in index order. Other layers are not
    // shifted.
    std::memmove(at, at + size, static_cast<size_t>(header.numberOfFrames - 1 - index) * size);
}

void PLAnimation::FrameMove(int, int, int) {}

// ---------------------------------------------------------------- layers

int PLAnimation::LayerAdd(uint32_t id, int index)
{
    // The header keeps the layer count in 8 bits, so a 256th layer would be stored as 0.
    if (layers.count >= PL_ANIMATION_MAX_LAYERS)
        return -1;
    PLAnimationLayer layer;
    layer.id = id;
    layer.frames = nullptr;
    // Every layer's block has room for the same number of frames.
    const int frames = header.numberOfFrames;
    const size_t size = header.frameStructureSize;
    if (frames > 0) {
        // The block is sized by the room and not by the count, since SetNumberOfFrames writes new
        // frames in place up to that room. With 10 frames and room for 15, the new layer gets 15
        // records, of which the first 10 are cleared to image -1.
        const int room = frameCapacity_ > frames ? frameCapacity_ : frames;
        layer.frames = static_cast<unsigned char*>(PLRecordBlock::AllocateZeroed(static_cast<size_t>(room), size));
        if (layer.frames == nullptr)
            return -1;
        for (int f = 0; f < frames; ++f)
            ClearFrameRecord(layer.frames + static_cast<size_t>(f) * size);
    }
    const int position = layers.InsertAt(index < 0 ? layers.count : index, layer);
    if (position < 0) {
        // The table did not take the layer, so its block still belongs to this function.
        PLRecordBlock::Release(layer.frames);
        return -1;
    }
    header.numberOfLayers = static_cast<uint8_t>(layers.count);
    return position;
}

void PLAnimation::LayerRemove(int index)
{
    if (!ValidLayer(index))
        return;
    PLRecordBlock::Release(layers[index].frames);
    layers.RemoveAt(index);
    header.numberOfLayers = static_cast<uint8_t>(layers.count);
    if (layers.count == 0) {
        // The offset table stays; new layers start from no room.
        header.numberOfFrames = 0;
        // A room of 0 sends the next positive SetNumberOfFrames through RelayFrames, which builds
        // a new offset table and releases the one left here.
        frameCapacity_ = 0;
    }
}

// ----------------------------------------------------------- image names

// Room for `needed` records. The block grows geometrically (the offset table
// with it), so appending one name at a time stays linear overall.
bool PLAnimation::ReserveImageRecords(int needed)
{
    if (needed <= imageCapacity_)
        return true;
    const uint64_t stride = GetImageRecordSize();
    // Room goes 8, 16, 32 and so on; doubling 32768 would give 65536, which is cut to 65535. If
    // the doubled room is too small or its offsets would not fit, exactly the needed number is
    // tried instead.
    uint64_t capacity = static_cast<uint64_t>(imageCapacity_) * 2;
    if (capacity < 8)
        capacity = 8;
    if (capacity > PL_ANIMATION_MAX_COUNT)
        capacity = PL_ANIMATION_MAX_COUNT;
    if (capacity < static_cast<uint64_t>(needed) || !FitsOffsets(capacity, stride))
        capacity = static_cast<uint64_t>(needed);
    if (!FitsOffsets(capacity, stride))
        return false;
    if (!PLRecordBlock::Resize(imageData, static_cast<size_t>(capacity), static_cast<size_t>(stride)) ||
        !PLRecordBlock::Resize(imageOffsets, static_cast<size_t>(capacity)))
        return false;
    // Raised only once both blocks have grown. If the second resize fails, the old capacity still
    // describes room that both of them have.
    imageCapacity_ = static_cast<int32_t>(capacity);
    RebuildImageOffsets();
    return true;
}

void PLAnimation::RebuildImageOffsets()
{
    const uint32_t stride = GetImageRecordSize();
    for (int32_t i = 0; i < imageCapacity_; ++i)
        imageOffsets[i] = static_cast<uint32_t>(i) * stride;
}

int PLAnimation::ImageNameAdd(const char* text, int index)
{
    const int count = header.numberOfImages;
    if (count >= PL_ANIMATION_MAX_COUNT || !ReserveImageRecords(count + 1))
        return -1;
    // Frames are not renumbered: after an insertion at 1, a frame that holds image 1 refers to the
    // new record, and the former record 1 is now 2.
    const int position = index >= 0 && index <= count ? index : count;
    const size_t stride = GetImageRecordSize();
    unsigned char* record = imageData + imageOffsets[position];
    // With 3 records and position 1, two records move up; when appending, nothing moves. Records
    // can shift before the text is read, so the text must not point into one of them.
    std::memmove(record + stride, record, static_cast<size_t>(count - position) * stride);
    // Clears what the shifted record left behind, including the caller's own bytes past the base
    // record.
    std::memset(record, 0, stride);
    PLAnimationImage* image = reinterpret_cast<PLAnimationImage*>(record);
    PLCopyField(image->name, sizeof image->name, text);
    image->image = nullptr;
    image->imageIndex = -1;
    header.numberOfImages = static_cast<uint16_t>(count + 1);
    return position;
}

void PLAnimation::ImageNameRemove(int index)
{
    if (!ValidImage(index))
        return;
    const size_t stride = GetImageRecordSize();
    unsigned char* record = imageData + imageOffsets[index];
    // The lock is not the only thing left to the caller: frames that refer to later records now
    // point one too far.
    std::memmove(record, record + stride, static_cast<size_t>(header.numberOfImages - 1 - index) * stride);
    --header.numberOfImages;
}

PLImage* PLAnimation::ImageNameGet(int index)
{
    // Null has two meanings here, an index outside the list or a record with no image bound.
    // Destroy relies on the second to skip unbound records.
    PLAnimationImage* record = ImageNameGet_s(index);
    return record != nullptr ? record->image : nullptr;
}

PLAnimationImage* PLAnimation::ImageNameGet_s(int index)
{
    if (!ValidImage(index))
        return nullptr;
    // The pointer lasts only until the records move, which adding or removing a name or changing
    // the record size can do.
    return reinterpret_cast<PLAnimationImage*>(imageData + imageOffsets[index]);
}

int PLAnimation::ImageNameFind(const char* text)
{
    if (text == nullptr)
        text = "";
    const size_t length = std::strlen(text);
    for (int i = 0; i < header.numberOfImages; ++i) {
        const PLAnimationImage* record = ImageNameGet_s(i);
        // Comparing lengths first keeps "hero" from matching "hero2". A text over 127 characters
        // is not found even if it was added, because ImageNameAdd stored it cut.
        if (PLFieldLength(record->name, sizeof record->name) == length &&
            std::memcmp(record->name, text, length) == 0)
            return i;
    }
    return -1;
}

void PLAnimation::SetImageStructureSize(uint32_t size)
{
    if (size < PL_ANIMATION_IMAGE_STORED_SIZE)
        size = PL_ANIMATION_IMAGE_STORED_SIZE;
    const uint64_t stride = ImageStrideFor(size);
    const uint64_t oldStride = GetImageRecordSize();
    // GetImageRecordSize returns the stride in 32 bits, so a larger one could not be represented.
    if (stride > UINT32_MAX)
        return;
    if (stride == oldStride || imageCapacity_ == 0) {
        header.imageStructureSize = size;
        if (imageCapacity_ > 0)
            RebuildImageOffsets();
        return;
    }
    // Records exist: lay them out again at the new size, keeping each
    // record's leading bytes.
    const int count = header.numberOfImages;
    if (!FitsOffsets(static_cast<uint64_t>(count), stride))
        return;
    unsigned char* data = nullptr;
    uint32_t* offsets = nullptr;
    if (count > 0) {
        data = static_cast<unsigned char*>(
            PLRecordBlock::AllocateZeroed(static_cast<size_t>(count), static_cast<size_t>(stride)));
        offsets = PLRecordBlock::Allocate<uint32_t>(static_cast<size_t>(count));
        // Either allocation may have failed alone, so both are released; the old records and the
        // header are still untouched.
        if (data == nullptr || offsets == nullptr) {
            PLRecordBlock::Release(data);
            PLRecordBlock::Release(offsets);
            return;
        }
        // With 8-byte pointers, going from 136 to 144 stored bytes changes the stride from 140 to
        // 148: 140 bytes are kept and the 8 new ones are 0.
        const size_t keep = static_cast<size_t>(stride < oldStride ? stride : oldStride);
        for (int i = 0; i < count; ++i)
            std::memcpy(data + static_cast<size_t>(i) * stride, imageData + imageOffsets[i], keep);
    }
    PLRecordBlock::Release(imageData);
    PLRecordBlock::Release(imageOffsets);
    imageData = data;
    imageOffsets = offsets;
    // Spare room is dropped, so the next ImageNameAdd allocates again. With no records, both
    // pointers are null and the capacity is 0.
    imageCapacity_ = count;
    // Must come before the rebuild, which derives its stride from this field.
    header.imageStructureSize = size;
    RebuildImageOffsets();
}
