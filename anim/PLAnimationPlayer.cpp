// Playing an animation by time: per-frame durations, fps, loop counts.
#include "anim/PLAnimationPlayer.h"

#include <algorithm>

#include "anim/PLAnimation.h"
#include "core/internal/PLBytes.h"

namespace {

const uint32_t kFallbackMillis = 100;  // a frame's length at fps 0

// The milliseconds a frame record holds, 0 when it holds none.
uint32_t RecordMillis(PLAnimation& animation, int frame)
{
    // Reading two bytes at offset 10 needs records of at least 12 bytes, and the record is taken
    // from layer 0, so an animation without layers has none to read. Both cases fall back to the
    // fps.
    if (animation.GetNumberOfLayers() == 0 ||
        animation.GetFrameStructureSize() < static_cast<uint32_t>(PL_FRAME_DURATION_OFFSET + 2))
        return 0;
    const unsigned char* record = reinterpret_cast<const unsigned char*>(animation.FrameGet(0, frame));
    return PLBytes::Read16(record + PL_FRAME_DURATION_OFFSET);
}

}  // namespace

PLAnimationPlayer::PLAnimationPlayer(PLAnimation* animation) : animation_(animation)
{}

void PLAnimationPlayer::Play(PLAnimation* animation)
{
    animation_ = animation;
    Restart();
}

void PLAnimationPlayer::Restart()
{
    frame_ = 0;
    intoFrame_ = 0;
    loopsDone_ = 0;
    finished_ = false;
}

void PLAnimationPlayer::SetFrame(int frame)
{
    const int frames = animation_ != nullptr ? animation_->GetNumberOfFrames() : 0;
    // With 5 frames, 9 becomes 4 and -1 becomes 0. The frame count is tested first because
    // std::clamp needs a range whose upper end is not below its lower one.
    frame_ = frames > 0 ? std::clamp(frame, 0, frames - 1) : 0;
    intoFrame_ = 0;
    finished_ = false;
}

// Whole milliseconds for callers: 60 fps gives 16 here, while DurationMicros gives 16667, so
// summing these values drifts from what Advance plays.
uint32_t PLAnimationPlayer::FrameDuration(PLAnimation& animation, int frame)
{
    const uint32_t millis = RecordMillis(animation, frame);
    if (millis != 0)
        return millis;
    return animation.GetFPS() > 0 ? std::max(1000u / static_cast<uint32_t>(animation.GetFPS()), 1u)
                                  : kFallbackMillis;
}

uint64_t PLAnimationPlayer::DurationMicros(int frame) const
{
    const uint32_t millis = RecordMillis(*animation_, frame);
    if (millis != 0)
        return uint64_t{millis} * 1000;
    const int fps = animation_->GetFPS();
    // Adding half the divisor rounds to the nearest microsecond: at 60 fps, 1000030 / 60 is 16667.
    return fps > 0 ? (1000000u + static_cast<uint32_t>(fps) / 2) / static_cast<uint32_t>(fps)
                   : uint64_t{kFallbackMillis} * 1000;
}

uint64_t PLAnimationPlayer::CycleMicros() const
{
    uint64_t total = 0;
    for (int f = 0; f < animation_->GetNumberOfFrames(); ++f)
        total += DurationMicros(f);
    return total;
}

int PLAnimationPlayer::Advance(uint32_t milliseconds)
{
    // At least one frame must exist past this point, or CycleMicros would be 0 and the division
    // below would fail.
    if (animation_ == nullptr || finished_ || animation_->GetNumberOfFrames() <= 0)
        return 0;
    const int frames = animation_->GetNumberOfFrames();
    const uint32_t loops = animation_->GetLoopFlags();  // 0: for ever
    const int started = frame_;
    int events = 0;
    // Time is counted from the start of the current frame. The product is widened first, as 32
    // bits would overflow after about 71 minutes.
    uint64_t left = intoFrame_ + uint64_t{milliseconds} * 1000;

    // Whole play-throughs bring the player back where it was: count them
    // rather than walk them, keeping the last one of a finite play to walk.
    uint64_t whole = left / CycleMicros();
    if (loops != 0)
        whole = std::min<uint64_t>(whole, loops - loopsDone_ - 1);
    if (whole > 0) {
        left -= whole * CycleMicros();
        loopsDone_ += static_cast<uint32_t>(whole);
        events |= PL_PLAYER_LOOPED;
    }
    // Three 100 ms frames looping for ever, advanced 750 ms from the start: two whole cycles leave
    // 150000, and this walk stops in frame 1 with 50000 spent.
    while (left >= DurationMicros(frame_)) {
        if (frame_ == frames - 1 && loops != 0 && loopsDone_ + 1 >= loops) {
            ++loopsDone_;
            finished_ = true;
            events |= PL_PLAYER_ENDED;
            // Time beyond the end is dropped, and frame_ stays on the last frame.
            left = 0;
            break;
        }
        left -= DurationMicros(frame_);
        if (++frame_ == frames) {
            frame_ = 0;
            ++loopsDone_;
            events |= PL_PLAYER_LOOPED;
        }
    }
    intoFrame_ = left;
    // Only the end points are compared, so a step that lands on the starting frame again reports
    // no change even if it looped.
    if (frame_ != started)
        events |= PL_PLAYER_FRAME_CHANGED;
    return events;
}
