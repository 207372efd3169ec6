// Pixel-format conversion of PLImage: 24 to 16 bits, 16 to 15 bits, and
// uncompressed 16-bit rows into the two run-length forms (the stream is
// described in image/internal/PLRunLength.h, with its constants and walker).
#include <cstdlib>
#include <cstring>
#include <vector>

#include "image/PLImage.h"
#include "image/internal/PLRunLength.h"
#include "core/internal/PLBytes.h"

namespace {

// Kept as a signed int because the skip loop in EncodeRows subtracts it past zero; unsigned
// arithmetic would wrap there and keep writing packets.
const int kMaxRun = static_cast<int>(PLRunLength::kMaxRun);
using PLRunLength::kMaxColors;

// Keeps the top 5, 6 and 5 bits of the three bytes, with the third byte in the top field. Bytes FF
// 80 40 give 0x4000 | 0x0400 | 0x001F = 0x441F.
uint32_t To16(const unsigned char* p)
{
    return ((p[2] & 0xF8u) << 8) | ((p[1] & 0xFCu) << 3) | (p[0] >> 3);
}

// Moves the upper two fields down one bit; the mask drops the lowest bit of the 6-bit middle
// field, which would otherwise land in bit 4. 0x441F becomes 0x2200 | 0x001F = 0x221F.
uint32_t To15(uint32_t v)
{
    return ((v >> 1) & 0x7FE0) | (v & 0x001F);
}

// Converts `count` 16-bit pixels to 15 bits, two at a time.
void PixelsTo15(unsigned char* p, size_t count)
{
    size_t i = 0;
    for (; i + 1 < count; i += 2) {
        const uint32_t two = PLBytes::Read32(p + i * 2);
        // The shift carries the lowest bit of the upper pixel into bit 15 of the lower one; the
        // mask clears it, so the two pixels don't affect each other.
        PLBytes::Write32(p + i * 2, ((two >> 1) & 0x7FE07FE0u) | (two & 0x001F001Fu));
    }
    // With an odd count the last pixel is done alone, since a 32-bit access would reach two bytes
    // past it.
    if (i < count)
        PLBytes::Write16(p + i * 2, To15(PLBytes::Read16(p + i * 2)));
}

void RowsTo15(unsigned char* pixels, intptr_t pitch, int width, int height)
{
    // Rows are stepped by pitch and only `width` pixels of each are converted, so padding at the
    // row ends keeps its bytes.
    for (int y = 0; y < height; ++y)
        PixelsTo15(pixels + y * pitch, static_cast<size_t>(width));
}

// Converts the 16-bit pixels of a run-length stream to 15 bits: the literal
// pixels of the plain form, the colour table of the colour-table form. A
// stream that does not walk cleanly is left as it is.
void StreamTo15(unsigned char* stream, size_t size, int height, bool colorTable)
{
    const auto none = [](unsigned char*, unsigned int) {};
    // A first walk with a callback that does nothing checks the whole stream before a byte is
    // changed. Its result, when not negative, is the length of the row packets and so the offset
    // of the colour table.
    const int64_t rows = PLWalkRunLengthRows(stream, size, height, colorTable, none);
    if (rows < 0)
        return;
    // In the colour-table form the packets hold indexes, so only the table changes: size 20 with
    // 14 bytes of rows leaves 3 entries. In the plain form a second walk converts the literals in
    // place; count bytes stay as they are, so it takes the same path as the first.
    if (colorTable)
        PixelsTo15(stream + rows, (size - static_cast<size_t>(rows)) / 2);
    else
        PLWalkRunLengthRows(stream, size, height, false,
                   [](unsigned char* data, unsigned int count) { PixelsTo15(data, count); });
}

// Run-length encoder for uncompressed 16-bit rows. Both passes cut packets
// in the same places: the sizing pass counts bytes and builds the colour
// table, the writing pass writes.
class Encoder {
public:
    // Keeps a reference, so the image must outlive the encoder and stay unchanged between Measure
    // and Write.
    Encoder(const PLImage& image, bool colorTable, uint32_t transparent)
        : image_(image), colorTable_(colorTable), transparent_(transparent), out_(nullptr),
          length_(0)
    {
        // One slot for each 16-bit value, -1 meaning no index yet. The plain form never looks here
        // and saves the memory.
        if (colorTable_)
            index_.assign(65536, -1);
    }

    // Bytes of the stream, colour table included.
    uint64_t Measure()
    {
        out_ = nullptr;
        length_ = 0;
        EncodeRows();
        return length_ + 2 * colors_.size();
    }

    // Needs Measure first, which fills the colour table, and a buffer of at least the size it
    // returned. The table goes directly after the last row.
    void Write(unsigned char* out)
    {
        out_ = out;
        length_ = 0;
        EncodeRows();
        for (uint16_t c : colors_) {
            PLBytes::Write16(out_ + length_, c);
            length_ += 2;
        }
    }

private:
    void Put(unsigned char byte)
    {
        // The length advances in both passes, so the measured size and the written size agree.
        if (out_ != nullptr)
            out_[length_] = byte;
        ++length_;
    }

    // Splits each row into alternating transparent and opaque runs. A row T T A B T becomes a skip
    // of 2, a literal of 2 and the end mark; the last T is not written. That is 7 bytes in the
    // plain form and 5 with indexes, table aside.
    void EncodeRows()
    {
        const int width = image_.GetWidth();
        for (int y = 0; y < image_.GetHeight(); ++y) {
            const unsigned char* row = image_.GetPixelAddress(0, y);
            int x = 0;
            int pendingSkip = 0;  // written only when a literal follows
            while (x < width) {
                const bool transparent = PLBytes::Read16(row + x * 2) == transparent_;
                int run = 1;
                while (x + run < width &&
                       (PLBytes::Read16(row + (x + run) * 2) == transparent_) == transparent)
                    ++run;
                if (transparent) {
                    pendingSkip += run;
                } else {
                    for (; pendingSkip > 0; pendingSkip -= kMaxRun)
                        Put(static_cast<unsigned char>(PLRunLength::kSkip |
                                                       (pendingSkip < kMaxRun ? pendingSkip : kMaxRun)));
                    // The loop above can end below zero, which would shorten the next skip.
                    pendingSkip = 0;
                    Literal(row + x * 2, run);
                }
                x += run;
            }
            // A fully transparent row is just this one byte.
            Put(PLRunLength::kEndOfRow);
        }
    }

    void Literal(const unsigned char* pixels, int run)
    {
        // A run longer than kMaxRun becomes several packets, each with its own count byte; the
        // count is never zero because runs have at least one pixel.
        for (int done = 0; done < run; done += kMaxRun) {
            const int count = run - done < kMaxRun ? run - done : kMaxRun;
            Put(static_cast<unsigned char>(count));
            for (int i = 0; i < count; ++i) {
                const uint32_t v = PLBytes::Read16(pixels + (done + i) * 2);
                if (colorTable_) {
                    // The sizing pass discards this byte, but the call is what collects the
                    // colours.
                    Put(static_cast<unsigned char>(IndexOf(v)));
                } else {
                    Put(static_cast<unsigned char>(v));
                    Put(static_cast<unsigned char>(v >> 8));
                }
            }
        }
    }

    // The table index of a colour; the sizing pass appends new colours while
    // there is room, and a colour that found none gets the nearest one.
    int IndexOf(uint32_t v)
    {
        if (index_[v] >= 0)
            return index_[v];
        if (out_ == nullptr && colors_.size() < kMaxColors) {
            index_[v] = static_cast<int16_t>(colors_.size());
            colors_.push_back(static_cast<uint16_t>(v));
            return index_[v];
        }
        // Nothing is stored here: the slot stays -1, so the writing pass searches the finished
        // table instead of reusing a 0.
        if (out_ == nullptr)
            return 0;  // the sizing pass needs no index
        index_[v] = static_cast<int16_t>(Nearest(v));
        return index_[v];
    }

    // Compares squared differences of the raw 5-6-5 fields without weights; the sum is at most 961
    // + 3969 + 961 = 5891. On a tie the earlier entry wins.
    int Nearest(uint32_t v) const
    {
        int best = 0;
        uint32_t bestDistance = UINT32_MAX;
        for (size_t i = 0; i < colors_.size(); ++i) {
            const int c = colors_[i];
            const int d0 = static_cast<int>(v >> 11 & 31) - (c >> 11 & 31);
            const int d1 = static_cast<int>(v >> 5 & 63) - (c >> 5 & 63);
            const int d2 = static_cast<int>(v & 31) - (c & 31);
            const uint32_t distance = static_cast<uint32_t>(d0 * d0 + d1 * d1 + d2 * d2);
            if (distance < bestDistance) {
                bestDistance = distance;
                best = static_cast<int>(i);
            }
        }
        return best;
    }

    const PLImage& image_;
    const bool colorTable_;
    const uint32_t transparent_;
    // Null during the sizing pass; otherwise the caller's buffer, which the encoder does not free.
    unsigned char* out_;
    // Bytes produced so far and also the next write offset. It has 64 bits so that Convert can
    // detect a stream too long for the 32-bit header size.
    uint64_t length_;
    std::vector<int16_t> index_;
    // In order of first appearance; a colour's position is the index byte written for it.
    std::vector<uint16_t> colors_;
};

// The transparent pixel of the run-length forms: the colour value 0x00FF00
// packed with channel 0 at the top.
uint32_t EncoderKey(uint32_t w)
{
    // 0x00FF00 sets only the middle field and gives 0x07E0.
    return ((w & 0xF8) << 8) | ((w >> 8 & 0xFC) << 3) | ((w >> 16 & 0xFF) >> 3);
}

}  // namespace

// In place, returns this image even when nothing was converted, so callers must check the depth.
// Otherwise returns a new image that the caller receives, or null if none could be created; for an
// unsupported pair of formats it carries the header values but no converted pixels.
PLImage* PLImage::Convert(unsigned long flags, unsigned long depth, int inPlace)
{
    if (inPlace != 0) {
        if (header.depth != 16 || depth != 15 || pixels == nullptr)
            return this;
        if (HoldsRows()) {
            // Only pixel values are rewritten in place, never the layout, so the requested flags
            // must name the layout the image already has.
            if ((flags & PL_IMAGE_UNCOMPRESSED) == 0)
                return this;
            RowsTo15(pixels, pitch, header.width, header.height);
        } else if ((header.flags & PL_IMAGE_RLE) != 0) {
            if ((flags & PL_IMAGE_RLE) == 0)
                return this;
            StreamTo15(pixels, header.size, header.height, (header.flags & PL_IMAGE_RLE_TABLE) != 0);
        } else {
            return this;
        }
        header.flags = static_cast<uint32_t>(flags);
        // The depth must be set before SetTransparentColor, which packs the key for it: 0x00FF00
        // is 0x07E0 at 16 bits but 0x03E0 at 15.
        header.depth = 15;
        SelectFormat();
        SetTransparentColor(header.colorKey);
        return this;
    }

    // Creates an object of this image's runtime class, so a derived image converts to its own
    // kind.
    CObject* object = GetRuntimeClass()->CreateObject();
    if (object == nullptr)
        return nullptr;
    if (!object->IsKindOf(PL_RUNTIME_CLASS(PLImage))) {
        delete object;
        return nullptr;
    }
    PLImage* result = static_cast<PLImage*>(object);
    result->Create(flags, header.width, header.height, static_cast<int>(depth), -1, nullptr);
    result->SetTransparentColor(header.colorKey);
    result->header.xOffset = header.xOffset;
    result->header.yOffset = header.yOffset;
    result->header.origWidth = header.origWidth;
    result->header.origHeight = header.origHeight;
    if (pixels == nullptr)
        return result;

    const bool mineRows = HoldsRows();
    // The new image's rows are the buffer Create allocated for flag bit 0.
    const bool theirRows = (flags & PL_IMAGE_UNCOMPRESSED) != 0 && result->pixels != nullptr;
    if (header.depth == 24 && depth == 16) {
        if (mineRows && theirRows) {
            for (int y = 0; y < header.height; ++y) {
                const unsigned char* s = GetPixelAddress(0, y);
                unsigned char* d = result->GetPixelAddress(0, y);
                for (int x = 0; x < header.width; ++x)
                    PLBytes::Write16(d + x * 2, To16(s + x * 3));
            }
        }
    } else if (header.depth == 16 && depth == 15) {
        if (mineRows && theirRows) {
            // Bounded by the smaller buffer, so the copy neither reads past this image nor writes
            // past the new one. The conversion then runs on the copy and leaves this image at 16
            // bits.
            const uint32_t bytes = header.size < result->header.size ? header.size : result->header.size;
            std::memcpy(result->pixels, pixels, bytes);
            RowsTo15(result->pixels, result->pitch, header.width, header.height);
        } else if (!mineRows && (header.flags & PL_IMAGE_RLE) != 0 && (flags & PL_IMAGE_RLE) != 0) {
            unsigned char* copy = static_cast<unsigned char*>(std::calloc(header.size + size_t{4}, 1));
            if (copy != nullptr) {
                std::memcpy(copy, pixels, header.size);
                StreamTo15(copy, header.size, header.height, (header.flags & PL_IMAGE_RLE_TABLE) != 0);
                // The copy replaces the buffer from Create, which has to be released before its
                // pointer is overwritten.
                result->ReleasePixels();
                result->pixels = copy;
                result->ownsPixels = 1;
                result->header.size = header.size;
            }
        }
    } else if (header.depth == 16 && depth == 16 && mineRows && (flags & PL_IMAGE_RLE) != 0) {
        const bool colorTable = (flags & PL_IMAGE_RLE_TABLE) != 0;
        // The key is fixed: pixels equal to 0x07E0 are skipped whatever header.colorKey holds.
        Encoder encoder(*this, colorTable, EncoderKey(0x00FF00));
        const uint64_t length = encoder.Measure();
        if (length + 4 <= UINT32_MAX) {
            // The plain form gets four zero bytes after the stream, which header.size leaves out:
            // length 7 allocates 11 and records 7.
            const size_t bytes = colorTable ? static_cast<size_t>(length) : static_cast<size_t>(length) + 4;
            // An empty stream still asks for one byte, because calloc may return null for zero and
            // that would look like a failure.
            unsigned char* stream = static_cast<unsigned char*>(std::calloc(bytes > 0 ? bytes : 1, 1));
            if (stream != nullptr) {
                encoder.Write(stream);
                result->ReleasePixels();
                result->pixels = stream;
                result->ownsPixels = 1;
                result->header.size = static_cast<uint32_t>(length);
                result->UpdatePointers();
            }
        }
    }
    return result;
}
