// Animated GIF encoding with giflib.
#include "output/GifWriter.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>

#include "common/Tool.h"

namespace pallas {

namespace {

// Encodes RGBA frames as an animated GIF in memory, giflib handing its output to AppendBytes,
// which adds it to the result vector. EncodeAnimatedGif writes the header and the loop count, then
// PutFrame writes each frame with a colour table of its own. IndexFrame makes that table: exact
// for up to 256 colours, otherwise by median cut, with an even colour cube as the fallback.
// GifFile owns the encoder and closes it on errors too, so the vector it writes to has to outlive
// it.
int AppendBytes(GifFileType* gif, const GifByteType* data, int length)
{
    auto* out = static_cast<std::vector<unsigned char>*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

// Packs a pixel as 0xRRGGBB and leaves its fourth byte out, so pixels that differ only there count
// as one colour.
uint32_t Key(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
}

// A frame as indices into its colour table, and the largest difference of
// one channel between a pixel and its table colour.
struct Indexed {
    std::vector<uint32_t> colours;
    std::vector<GifPixelType> pixels;
    int worstError = 0;
};

// Channel 0 is red, 1 green and 2 blue: for 0x102030, c = 1 shifts by 8 and gives 0x20.
int Channel(uint32_t colour, int c)
{
    return static_cast<int>((colour >> (16 - 8 * c)) & 0xFF);
}

// The largest difference of one channel, not a sum: 0x102030 and 0x122530 are 5 apart.
int Distance(uint32_t a, uint32_t b)
{
    int worst = 0;
    for (int c = 0; c < 3; ++c)
        worst = std::max(worst, std::abs(Channel(a, c) - Channel(b, c)));
    return worst;
}

// A box of the frame's colours (a range of `sorted`) and its extent.
struct Box {
    // `end` is one past the last colour.
    size_t begin, end;
    int low[3], high[3];
    int Longest() const
    {
        // On a tie the earlier channel stays, red before green before blue.
        int best = 0;
        for (int c = 1; c < 3; ++c)
            if (high[c] - low[c] > high[best] - low[best])
                best = c;
        return best;
    }
    int Range() const { return high[Longest()] - low[Longest()]; }
};

Box Measure(const std::vector<uint32_t>& colours, size_t begin, size_t end)
{
    // The limits start inside out, so the first colour sets both. An empty range would keep them
    // that way and give a negative extent; MedianCut makes no such box.
    Box box{begin, end, {255, 255, 255}, {0, 0, 0}};
    for (size_t i = begin; i < end; ++i)
        for (int c = 0; c < 3; ++c) {
            box.low[c] = std::min(box.low[c], Channel(colours[i], c));
            box.high[c] = std::max(box.high[c], Channel(colours[i], c));
        }
    return box;
}

// Median cut: the box of the widest extent is split at the median of its
// colours along that extent until there are 256 boxes (or every box holds
// one colour); each box gives the centre of its extent, which keeps the
// largest channel error within the box at half its extent.
std::vector<uint32_t> MedianCut(std::vector<uint32_t> colours)
{
    std::vector<Box> boxes{Measure(colours, 0, colours.size())};
    while (boxes.size() < 256) {
        size_t widest = 0;
        for (size_t i = 1; i < boxes.size(); ++i)
            if (boxes[i].Range() > boxes[widest].Range())
                widest = i;
        const Box box = boxes[widest];
        // The widest box holds a single colour, so all the others do too and no split is left.
        if (box.Range() == 0)
            break;
        const int c = box.Longest();
        const auto first = colours.begin() + static_cast<long>(box.begin);
        const auto last = colours.begin() + static_cast<long>(box.end);
        // Sorts only this box's part of the vector, so the ranges of the other boxes stay valid.
        std::sort(first, last, [c](uint32_t a, uint32_t b) { return Channel(a, c) < Channel(b, c); });
        // The median, moved past equal values so that both halves differ along c.
        size_t middle = box.begin + (box.end - box.begin) / 2;
        const int split = Channel(colours[middle], c);
        // Equal values must not be parted, so the cut goes back to the first of them: 10 20 20 20
        // is cut after the 10.
        while (middle > box.begin && Channel(colours[middle - 1], c) == split)
            --middle;
        // When the equal values reach back to the start, the cut goes after them instead: 10 10 10
        // 20 is cut before the 20. The extent is not zero, so a larger value exists and neither
        // half is empty.
        if (middle == box.begin)
            while (middle < box.end && Channel(colours[middle], c) == split)
                ++middle;
        boxes[widest] = Measure(colours, box.begin, middle);
        boxes.push_back(Measure(colours, middle, box.end));
    }
    std::vector<uint32_t> palette;
    for (const Box& box : boxes)
        palette.push_back(static_cast<uint32_t>((box.low[0] + box.high[0] + 1) / 2) << 16 |
                          static_cast<uint32_t>((box.low[1] + box.high[1] + 1) / 2) << 8 |
                          static_cast<uint32_t>((box.low[2] + box.high[2] + 1) / 2));
    return palette;
}

// 252 evenly spaced colours (6 levels of red, 7 of green, 6 of blue): no
// colour is further than kCubeError from one of them.
std::vector<uint32_t> ColourCube()
{
    std::vector<uint32_t> cube;
    // Red and blue step by 51, green by 42 or 43 (0, 42, 85, 127, 170, 212, 255), so no channel is
    // more than 25 from a level.
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 7; ++g)
            for (int b = 0; b < 6; ++b)
                cube.push_back(static_cast<uint32_t>(r * 51) << 16 | static_cast<uint32_t>(g * 255 / 6) << 8 |
                               static_cast<uint32_t>(b * 51));
    return cube;
}

// Each colour's nearest in a palette (by the largest channel difference),
// and the worst of those differences.
std::map<uint32_t, int> Nearest(const std::map<uint32_t, int>& colours, const std::vector<uint32_t>& palette,
                                int& worst)
{
    std::map<uint32_t, int> index;
    worst = 0;
    for (const auto& entry : colours) {
        // 256 is above the largest possible distance, 255, so the first palette entry is always
        // taken. An exact match ends the search; on a tie the lower index stays.
        int best = 0, bestDistance = 256;
        for (size_t i = 0; i < palette.size() && bestDistance > 0; ++i) {
            const int d = Distance(entry.first, palette[i]);
            if (d < bestDistance) {
                best = static_cast<int>(i);
                bestDistance = d;
            }
        }
        index[entry.first] = best;
        worst = std::max(worst, bestDistance);
    }
    return index;
}

Indexed IndexFrame(const Rgba& frame)
{
    Indexed out;
    std::map<uint32_t, int> index;
    const size_t count = static_cast<size_t>(frame.width) * frame.height;
    out.pixels.resize(count);
    // At first the map serves only as the set of the frame's colours; the zeros are replaced below
    // by table indices.
    for (size_t i = 0; i < count; ++i)
        index.emplace(Key(&frame.pixels[i * 4]), 0);
    if (index.size() <= 256) {
        // The map runs in rising key order, so the colours are numbered from the smallest 0xRRGGBB
        // up, and worstError stays 0.
        for (auto& entry : index) {
            entry.second = static_cast<int>(out.colours.size());
            out.colours.push_back(entry.first);
        }
    } else {
        std::vector<uint32_t> unique;
        for (const auto& entry : index)
            unique.push_back(entry.first);
        out.colours = MedianCut(std::move(unique));
        // Nearest searches the whole palette, not just a colour's own box, since another box's
        // centre may lie closer.
        index = Nearest(index, out.colours, out.worstError);
        if (out.worstError > kCubeError) {
            // Never worse than the even cube.
            out.colours = ColourCube();
            index = Nearest(index, out.colours, out.worstError);
        }
    }
    for (size_t i = 0; i < count; ++i)
        out.pixels[i] = static_cast<GifPixelType>(index[Key(&frame.pixels[i * 4])]);
    return out;
}

class GifFile {
public:
    explicit GifFile(std::vector<unsigned char>& out)
    {
        int error = 0;
        // giflib keeps the address of the vector itself, not of its bytes, so the vector may grow
        // but must not move.
        gif_ = EGifOpen(&out, AppendBytes, &error);
        if (gif_ == nullptr)
            throw ToolError(Format("cannot start the GIF: %s", GifErrorString(error)));
    }
    // Reached with an open encoder only when something threw before Close; its result is then
    // ignored, as the first error is already on its way.
    ~GifFile()
    {
        if (gif_ != nullptr)
            EGifCloseFile(gif_, nullptr);
    }
    GifFile(const GifFile&) = delete;
    GifFile& operator=(const GifFile&) = delete;
    GifFileType* Get() { return gif_; }
    // Reads the error from gif_, so it can be used only before Close.
    void Check(int result)
    {
        if (result != GIF_OK)
            throw ToolError(Format("cannot write the GIF: %s", GifErrorString(gif_->Error)));
    }
    void Close()
    {
        int error = 0;
        const int result = EGifCloseFile(gif_, &error);
        // Cleared before the result is tested, so that the destructor does not close the encoder a
        // second time when this throws.
        gif_ = nullptr;
        if (result != GIF_OK)
            throw ToolError(Format("cannot finish the GIF: %s", GifErrorString(error)));
    }

private:
    GifFileType* gif_ = nullptr;
};

int PutFrame(GifFile& gif, const Rgba& frame, int delay)
{
    const Indexed indexed = IndexFrame(frame);
    // giflib takes only powers of two as table sizes: 5 colours get a table of 8, a single colour
    // one of 2. The entries left over stay black and no pixel uses them.
    int tableSize = 2;
    while (tableSize < static_cast<int>(indexed.colours.size()))
        tableSize *= 2;
    std::vector<GifColorType> colours(static_cast<size_t>(tableSize));
    for (size_t i = 0; i < indexed.colours.size(); ++i) {
        colours[i].Red = static_cast<GifByteType>(indexed.colours[i] >> 16);
        colours[i].Green = static_cast<GifByteType>(indexed.colours[i] >> 8);
        colours[i].Blue = static_cast<GifByteType>(indexed.colours[i]);
    }
    ColorMapObject* map = GifMakeMapObject(tableSize, colours.data());
    if (map == nullptr)
        throw ToolError("out of memory");
    GraphicsControlBlock control;
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = delay;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    // A graphics control extension applies to the image after it, so it has to come before the
    // image descriptor.
    int result = EGifPutExtension(gif.Get(), GRAPHICS_EXT_FUNC_CODE, 4, extension);
    if (result == GIF_OK)
        result = EGifPutImageDesc(gif.Get(), 0, 0, frame.width, frame.height, false, map);
    // Freed before Check, which may throw and would otherwise leak the map.
    GifFreeMapObject(map);
    gif.Check(result);
    for (int y = 0; y < frame.height; ++y)
        gif.Check(EGifPutLine(
            gif.Get(), const_cast<GifPixelType*>(&indexed.pixels[static_cast<size_t>(y) * frame.width]),
            frame.width));
    return indexed.worstError;
}

}  // namespace

std::vector<unsigned char> EncodeAnimatedGif(const std::vector<Rgba>& frames, const std::vector<int>& durations,
                                             int plays, std::vector<int>* worstErrors)
{
    if (frames.empty())
        throw ToolError("an animation without frames has no preview");
    const int width = frames[0].width, height = frames[0].height;
    if (width <= 0 || height <= 0 || width > 65535 || height > 65535)
        throw ToolError(Format("a GIF cannot be %d x %d pixels", width, height));
    std::vector<unsigned char> out;
    GifFile gif(out);
    // Must come before the screen descriptor, because the version stamp is written along with it.
    EGifSetGifVersion(gif.Get(), true);
    gif.Check(EGifPutScreenDesc(gif.Get(), width, height, 8, 0, nullptr));
    // The application extension that makes viewers loop: NETSCAPE2.0,
    // sub-block 1, then how often to play again after the first time (0:
    // for ever). A GIF without it plays once.
    if (plays != 1) {
        static const GifByteType kNetscape[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
        const int again = plays == 0 ? 0 : std::min(plays - 1, 65535);
        // The count is stored low byte first: 301 plays leave 300 repeats, 0x012C, written as
        // 0x2C, 0x01.
        const GifByteType loops[] = {1, static_cast<GifByteType>(again), static_cast<GifByteType>(again >> 8)};
        gif.Check(EGifPutExtensionLeader(gif.Get(), APPLICATION_EXT_FUNC_CODE));
        gif.Check(EGifPutExtensionBlock(gif.Get(), sizeof kNetscape, kNetscape));
        gif.Check(EGifPutExtensionBlock(gif.Get(), sizeof loops, loops));
        gif.Check(EGifPutExtensionTrailer(gif.Get()));
    }
    long long start = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        // `durations` is read for each frame, so it needs at least as many entries as `frames`.
        const long long end = start + durations[i];
        // GIF delays are hundredths of a second. Rounding the running times rather than each
        // duration keeps errors from adding up: three frames of 33 ms get 3, 4 and 3, together 10.
        const int delay = static_cast<int>((end + 5) / 10 - (start + 5) / 10);
        start = end;
        // Delays under 2 are raised to 2, and later frames do not make up for the time added.
        const int worst = PutFrame(gif, frames[i], std::max(delay, 2));
        if (worstErrors != nullptr)
            worstErrors->push_back(worst);
    }
    // Closing writes the end of the GIF into `out`, so it must happen before the vector is
    // returned.
    gif.Close();
    return out;
}

}  // namespace pallas
