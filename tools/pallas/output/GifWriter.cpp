// Animated GIF encoding with giflib.
#include "output/GifWriter.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "common/Tool.h"

namespace pallas {

namespace {

int AppendBytes(GifFileType* gif, const GifByteType* data, int length)
{
    auto* out = static_cast<std::vector<unsigned char>*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

uint32_t Key(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
}

// A frame as indices into its colour table.
struct Indexed {
    std::vector<uint32_t> colours;
    std::vector<GifPixelType> pixels;
};

Indexed IndexFrame(const Rgba& frame)
{
    Indexed out;
    std::map<uint32_t, int> index;
    const size_t count = static_cast<size_t>(frame.width) * frame.height;
    out.pixels.resize(count);
    for (size_t i = 0; i < count && index.size() <= 256; ++i)
        index.emplace(Key(&frame.pixels[i * 4]), 0);
    if (index.size() <= 256) {
        for (auto& entry : index) {
            entry.second = static_cast<int>(out.colours.size());
            out.colours.push_back(entry.first);
        }
        for (size_t i = 0; i < count; ++i)
            out.pixels[i] = static_cast<GifPixelType>(index[Key(&frame.pixels[i * 4])]);
        return out;
    }
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 7; ++g)
            for (int b = 0; b < 6; ++b)
                out.colours.push_back(static_cast<uint32_t>(r * 51) << 16 |
                                      static_cast<uint32_t>(g * 255 / 6) << 8 |
                                      static_cast<uint32_t>(b * 51));
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = &frame.pixels[i * 4];
        const int r = (p[0] + 25) / 51, g = (p[1] * 6 + 127) / 255, b = (p[2] + 25) / 51;
        out.pixels[i] = static_cast<GifPixelType>((r * 7 + g) * 6 + b);
    }
    return out;
}

class GifFile {
public:
    explicit GifFile(std::vector<unsigned char>& out)
    {
        int error = 0;
        gif_ = EGifOpen(&out, AppendBytes, &error);
        if (gif_ == nullptr)
            throw ToolError(Format("cannot start the GIF: %s", GifErrorString(error)));
    }
    ~GifFile()
    {
        if (gif_ != nullptr)
            EGifCloseFile(gif_, nullptr);
    }
    GifFile(const GifFile&) = delete;
    GifFile& operator=(const GifFile&) = delete;
    GifFileType* Get() { return gif_; }
    void Check(int result)
    {
        if (result != GIF_OK)
            throw ToolError(Format("cannot write the GIF: %s", GifErrorString(gif_->Error)));
    }
    void Close()
    {
        int error = 0;
        const int result = EGifCloseFile(gif_, &error);
        gif_ = nullptr;
        if (result != GIF_OK)
            throw ToolError(Format("cannot finish the GIF: %s", GifErrorString(error)));
    }

private:
    GifFileType* gif_ = nullptr;
};

void PutFrame(GifFile& gif, const Rgba& frame, int delay)
{
    const Indexed indexed = IndexFrame(frame);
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
    int result = EGifPutExtension(gif.Get(), GRAPHICS_EXT_FUNC_CODE, 4, extension);
    if (result == GIF_OK)
        result = EGifPutImageDesc(gif.Get(), 0, 0, frame.width, frame.height, false, map);
    GifFreeMapObject(map);
    gif.Check(result);
    for (int y = 0; y < frame.height; ++y)
        gif.Check(EGifPutLine(
            gif.Get(), const_cast<GifPixelType*>(&indexed.pixels[static_cast<size_t>(y) * frame.width]),
            frame.width));
}

}  // namespace

std::vector<unsigned char> EncodeAnimatedGif(const std::vector<Rgba>& frames,
                                             const std::vector<int>& durations)
{
    if (frames.empty())
        throw ToolError("an animation without frames has no preview");
    const int width = frames[0].width, height = frames[0].height;
    if (width <= 0 || height <= 0 || width > 65535 || height > 65535)
        throw ToolError(Format("a GIF cannot be %d x %d pixels", width, height));
    std::vector<unsigned char> out;
    GifFile gif(out);
    EGifSetGifVersion(gif.Get(), true);
    gif.Check(EGifPutScreenDesc(gif.Get(), width, height, 8, 0, nullptr));
    // The application extension that makes viewers loop: NETSCAPE2.0, sub-block 1, count 0.
    static const GifByteType kNetscape[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    static const GifByteType kLoopForever[] = {1, 0, 0};
    gif.Check(EGifPutExtensionLeader(gif.Get(), APPLICATION_EXT_FUNC_CODE));
    gif.Check(EGifPutExtensionBlock(gif.Get(), sizeof kNetscape, kNetscape));
    gif.Check(EGifPutExtensionBlock(gif.Get(), sizeof kLoopForever, kLoopForever));
    gif.Check(EGifPutExtensionTrailer(gif.Get()));
    long long start = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        const long long end = start + durations[i];
        const int delay = static_cast<int>((end + 5) / 10 - (start + 5) / 10);
        start = end;
        PutFrame(gif, frames[i], std::max(delay, 2));
    }
    gif.Close();
    return out;
}

}  // namespace pallas
