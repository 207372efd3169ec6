// Shared pieces of the animation tests: images that report their
// destruction, a debug-channel capture, memory streams and readers of an
// animation's frames and image names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "anim/PLAnimation.h"
#include "core/CMemFile.h"
#include "core/PLDebug.h"
#include "image/PLImage.h"

// The image index of every frame of a layer, in order.
inline std::vector<int> FrameImages(PLAnimation& animation, int layer)
{
    std::vector<int> images;
    for (int f = 0; f < animation.GetNumberOfFrames(); ++f)
        images.push_back(animation.FrameGet(layer, f)->image);
    return images;
}

// The names of the image records, in order.
inline std::vector<std::string> ImageNames(PLAnimation& animation)
{
    std::vector<std::string> names;
    for (int i = 0; i < animation.ImageNameCount(); ++i)
        names.push_back(animation.ImageNameGet_s(i)->name);
    return names;
}

// An image that counts its destruction in a counter the test owns.
class CountedImage : public PLImage {
public:
    explicit CountedImage(int* destroyed) : destroyed_(destroyed) {}
    ~CountedImage() override { ++*destroyed_; }

private:
    int* destroyed_;
};

// Collects what is written to the debug channel while it lives.
class DebugCapture {
public:
    DebugCapture() { previous_ = PLSetDebugSink(&DebugCapture::Sink, this, &previousContext_); }
    ~DebugCapture() { PLSetDebugSink(previous_, previousContext_); }
    const std::string& text() const { return text_; }

private:
    static void Sink(const char* text, void* context) { static_cast<DebugCapture*>(context)->text_ += text; }

    std::string text_;
    PLDebugSink previous_ = nullptr;
    void* previousContext_ = nullptr;
};

// Records the virtual operations that reach it, in order.
class RecordingAnimation : public PLAnimation {
public:
    int LayerAdd(uint32_t id, int index) override
    {
        calls.push_back("LayerAdd " + std::to_string(id));
        return PLAnimation::LayerAdd(id, index);
    }
    void LayerRemove(int index) override
    {
        calls.push_back("LayerRemove " + std::to_string(index));
        PLAnimation::LayerRemove(index);
    }
    int FrameAdd(int layer, PLAnimationFrame* frame, int index) override
    {
        calls.push_back("FrameAdd " + std::to_string(layer) + " " + std::to_string(index));
        return PLAnimation::FrameAdd(layer, frame, index);
    }
    int ImageNameAdd(const char* name, int index) override
    {
        calls.push_back(std::string("ImageNameAdd ") + name);
        return PLAnimation::ImageNameAdd(name, index);
    }
    PLImage* ImageNameGet(int index) override
    {
        calls.push_back("ImageNameGet " + std::to_string(index));
        return PLAnimation::ImageNameGet(index);
    }
    void SetNumberOfFrames(int count) override
    {
        calls.push_back("SetNumberOfFrames " + std::to_string(count));
        PLAnimation::SetNumberOfFrames(count);
    }
    std::vector<std::string> calls;
};

inline std::vector<unsigned char> Contents(const CMemFile& file)
{
    return std::vector<unsigned char>(file.GetData(), file.GetData() + file.GetLength());
}
