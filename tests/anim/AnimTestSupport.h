// Shared pieces of the animation tests: images that report their
// destruction, a debug-channel capture and memory streams.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/CMemFile.h"
#include "core/PLDebug.h"
#include "image/PLImage.h"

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

inline std::vector<unsigned char> Contents(const CMemFile& file)
{
    return std::vector<unsigned char>(file.GetData(), file.GetData() + file.GetLength());
}
