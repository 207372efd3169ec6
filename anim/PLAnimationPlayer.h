/// \file
/// Plays an animation by time: the frame to draw after the time that passed.
///
/// Timing. A frame lasts the milliseconds its record holds in bytes 10..11
/// (unsigned, little-endian: what the Aseprite import writes, read from
/// layer 0) where those are not 0 and the records are long enough; else
/// 1000 / fps ms, and 100 ms at fps 0. So an animation made by hand, whose
/// caller bytes are 0, plays at its fps.
///
/// Looping. The loop flags are the number of times the frames play through:
/// 0 loops for ever, n plays them n times and then ends, holding the last
/// frame. That is how the import writes a tag's repeat count. A ping-pong
/// tag is laid out by the import (one cycle there and back, or every pass
/// when it has a count), so it plays back and forth with no help from the
/// player.
///
/// The player refers to the animation, which the caller keeps alive and does
/// not change while it plays. It is used by one thread at a time.
#pragma once

#include <cstdint>

#include "core/PLExport.h"

class PLAnimation;

/// What happened during one Advance: a mask of these.
enum {
    PL_PLAYER_FRAME_CHANGED = 1,  ///< the frame to draw is another one
    PL_PLAYER_LOOPED = 2,         ///< the frames started again from the first
    PL_PLAYER_ENDED = 4           ///< the last play-through finished (once per play)
};

/// Offsets of the bytes the player reads in a frame record.
enum {
    PL_FRAME_DURATION_OFFSET = 10  ///< 16-bit milliseconds, 0 for the animation's fps
};

/// Advances an animation by time and says which frame to draw.
class PALLAS_API PLAnimationPlayer {
public:
    /// A player of `animation` (or of nothing), at its first frame.
    /// \param animation the animation, not owned; or null
    explicit PLAnimationPlayer(PLAnimation* animation = nullptr);

    /// Starts playing `animation` from its first frame.
    /// \param animation the animation, not owned; or null (nothing plays)
    void Play(PLAnimation* animation);
    /// Starts the same animation again from its first frame.
    void Restart();
    /// Moves to the start of a frame, as for stepping through a paused
    /// animation; the play-throughs done so far stay counted.
    /// \param frame the frame; outside the animation, the nearest one
    void SetFrame(int frame);
    /// Moves the clock on.
    /// \param milliseconds the time that passed since the last call
    /// \return PL_PLAYER_ flags of what happened; 0 when nothing plays or
    ///         the animation has ended
    int Advance(uint32_t milliseconds);

    /// \return the frame to draw now; 0 when nothing plays
    int GetFrame() const { return frame_; }
    /// \return true once the last play-through of a finite animation ended
    bool IsFinished() const { return finished_; }
    /// \return the play-throughs completed so far
    uint32_t GetLoopsDone() const { return loopsDone_; }
    /// \return the animation played, not owned; or null
    PLAnimation* GetAnimation() const { return animation_; }

    /// How long a frame of an animation lasts (see the top of this file).
    /// \param animation the animation
    /// \param frame a frame, in range
    /// \return the frame's duration in milliseconds, at least 1
    static uint32_t FrameDuration(PLAnimation& animation, int frame);

private:
    // Microseconds, so that 1000 / fps keeps its fraction.
    uint64_t DurationMicros(int frame) const;
    uint64_t CycleMicros() const;

    PLAnimation* animation_;
    int frame_ = 0;
    uint64_t intoFrame_ = 0;  // microseconds spent in the current frame
    uint32_t loopsDone_ = 0;
    bool finished_ = false;
};
