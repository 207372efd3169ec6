// Animated WebP encoding with libwebp's animation encoder.
#include "output/WebpWriter.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include "common/Tool.h"

namespace pallas {

namespace {

// The encoder and its result, released whatever happens.
class Encoder {
public:
    Encoder(int width, int height, int plays)
    {
        WebPAnimEncoderOptions options;
        // The Init calls return false when the library's ABI differs from the headers compiled in.
        if (!WebPAnimEncoderOptionsInit(&options))
            throw ToolError("libwebp does not match its headers");
        options.anim_params.loop_count = plays;
        options.anim_params.bgcolor = 0;  // transparent
        encoder_ = WebPAnimEncoderNew(width, height, &options);
        if (encoder_ == nullptr)
            throw ToolError("cannot start the WebP animation: out of memory");
        // Left empty here so that the destructor can clear it even when Finish never ran.
        WebPDataInit(&data_);
    }
    ~Encoder()
    {
        WebPDataClear(&data_);
        WebPAnimEncoderDelete(encoder_);
    }
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;

    // Takes the frame's start in milliseconds; how long it shows follows from the timestamp of the
    // next Add, or from Finish for the last frame.
    void Add(const Rgba& frame, int timestamp)
    {
        WebPConfig config;
        if (!WebPConfigInit(&config))
            throw ToolError("libwebp does not match its headers");
        config.lossless = 1;
        config.exact = 1;  // colours under alpha 0 stay as they are
        WebPPicture picture;
        if (!WebPPictureInit(&picture))
            throw ToolError("libwebp does not match its headers");
        // Must be set before the import, which would otherwise convert the pixels to YUV and lose
        // colour.
        picture.use_argb = 1;
        picture.width = frame.width;
        picture.height = frame.height;
        const bool imported = WebPPictureImportRGBA(&picture, frame.pixels.data(), frame.width * 4) != 0;
        const bool added = imported && WebPAnimEncoderAdd(encoder_, &picture, timestamp, &config) != 0;
        // Freed before the result is looked at, since Fail throws and would skip it.
        WebPPictureFree(&picture);
        if (!added)
            Fail();
    }
    std::vector<unsigned char> Finish(int end)
    {
        // The null frame ends the input, and its timestamp gives the last frame its duration.
        if (!WebPAnimEncoderAdd(encoder_, nullptr, end, nullptr) || !WebPAnimEncoderAssemble(encoder_, &data_))
            Fail();
        // A copy, because the destructor releases data_.
        return std::vector<unsigned char>(data_.bytes, data_.bytes + data_.size);
    }

private:
    [[noreturn]] void Fail()
    {
        // A failed import never reaches the encoder, which then has no message to give.
        const char* why = WebPAnimEncoderGetError(encoder_);
        throw ToolError(Format("cannot write the WebP: %s", why != nullptr && *why ? why : "out of memory"));
    }

    WebPAnimEncoder* encoder_ = nullptr;
    WebPData data_;
};

}  // namespace

std::vector<unsigned char> EncodeAnimatedWebp(const std::vector<Rgba>& frames, const std::vector<int>& durations,
                                              int plays)
{
    if (frames.empty())
        throw ToolError("an animation without frames has no preview");
    const int width = frames[0].width, height = frames[0].height;
    if (width <= 0 || height <= 0 || width > WEBP_MAX_DIMENSION || height > WEBP_MAX_DIMENSION)
        throw ToolError(Format("a WebP cannot be %d x %d pixels (at most %d a side)", width, height,
                               WEBP_MAX_DIMENSION));
    Encoder encoder(width, height, plays);
    // Durations 100, 50 and 70 give frames at 0, 100 and 150 and an end of 220. The sum is 64-bit
    // so that it can pass INT32_MAX and be caught before the cast to int. `durations` needs an
    // entry for every frame.
    long long start = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        if (start > INT32_MAX)
            throw ToolError("the animation is too long for a WebP's timestamps");
        encoder.Add(frames[i], static_cast<int>(start));
        start += durations[i];
    }
    // The loop tests each start before adding its duration, so the end is still untested here.
    if (start > INT32_MAX)
        throw ToolError("the animation is too long for a WebP's timestamps");
    return encoder.Finish(static_cast<int>(start));
}

}  // namespace pallas
