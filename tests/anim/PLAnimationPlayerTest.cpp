// Playing by time: per-frame durations in the records, the fps where they
// hold none, loop counts, a ping-pong tag laid out as the import lays it
// out, and the end of a one-shot animation.
#include "anim/PLAnimationPlayer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "anim/PLAnimation.h"

namespace {

// An animation of one layer whose frame i shows image shows[i] and lasts
// millis[i] ms in bytes 10..11 of its record (0: none), as the import writes.
void Build(PLAnimation& animation, const std::vector<int>& shows, const std::vector<int>& millis, int fps,
           int loops)
{
    animation.SetFPS(static_cast<uint8_t>(fps));
    animation.SetLoopFlags(static_cast<uint8_t>(loops));
    animation.SetNumberOfFrames(static_cast<int>(shows.size()));
    animation.LayerAdd(0, -1);
    for (size_t i = 0; i < shows.size(); ++i) {
        std::vector<unsigned char> record(animation.GetFrameStructureSize(), 0);
        PLAnimationFrame base{static_cast<int16_t>(shows[i]), 0, 0, 0};
        std::memcpy(record.data(), &base, sizeof base);
        record[PL_FRAME_DURATION_OFFSET] = static_cast<unsigned char>(millis[i]);
        record[PL_FRAME_DURATION_OFFSET + 1] = static_cast<unsigned char>(millis[i] >> 8);
        animation.FrameAdd(0, reinterpret_cast<PLAnimationFrame*>(record.data()), static_cast<int>(i));
    }
}

struct Step {
    uint32_t advance;  // milliseconds passed
    int shows;         // the image the frame to draw shows
    int events;        // PL_PLAYER_ flags Advance returns
};

struct Case {
    const char* what;
    std::vector<int> shows;
    std::vector<int> millis;
    int fps, loops;
    std::vector<Step> steps;
};

const int kChanged = PL_PLAYER_FRAME_CHANGED, kLooped = PL_PLAYER_LOOPED, kEnded = PL_PLAYER_ENDED;

TEST(PLAnimationPlayer, PlaysByTheRecordsDurationsTheFpsAndTheLoopFlags)
{
    // One case to a few lines reads as a table.
    // clang-format off
    const std::vector<Case> cases = {
        {"durations from the records, looping for ever",
         {10, 11, 12}, {100, 50, 250}, 10, 0,
         {{99, 10, 0}, {1, 11, kChanged}, {49, 11, 0}, {1, 12, kChanged}, {250, 10, kChanged | kLooped},
          {400, 10, kLooped}, {1000 * 400 + 150, 12, kChanged | kLooped}}},
        {"the fps where records hold no duration, a third of a second keeping its fraction",
         {0, 1, 2}, {0, 0, 0}, 3, 0,
         {{333, 0, 0}, {1, 1, kChanged}, {333, 2, kChanged}, {332, 2, 0}, {1, 0, kChanged | kLooped}}},
        {"a record with a duration beside ones without", {0, 1}, {0, 30}, 20, 0,
         {{50, 1, kChanged}, {30, 0, kChanged | kLooped}}},
        {"fps 0 plays 100 ms a frame", {0, 1}, {0, 0}, 0, 0, {{99, 0, 0}, {1, 1, kChanged}}},
        {"a one-shot animation ends once, holding its last frame",
         {0, 1, 2}, {10, 10, 10}, 100, 1,
         {{25, 2, kChanged}, {4, 2, 0}, {1, 2, kEnded}, {100, 2, 0}}},
        {"three play-throughs, even in one long step", {0, 1}, {10, 20}, 50, 3,
         {{10000, 1, kChanged | kLooped | kEnded}, {10, 1, 0}}},
        {"three play-throughs, step by step", {0, 1}, {10, 20}, 50, 3,
         {{30, 0, kLooped}, {40, 1, kChanged | kLooped}, {19, 1, 0}, {1, 1, kEnded}}},
        // A ping-pong tag over editor frames 4..6: the import lays out one
        // cycle there and back (4 5 6 5) and halves the editor's repeats.
        {"a ping-pong tag as the import lays it out", {4, 5, 6, 5}, {10, 10, 10, 10}, 100, 2,
         {{10, 5, kChanged}, {10, 6, kChanged}, {10, 5, kChanged}, {10, 4, kChanged | kLooped},
          {30, 5, kChanged}, {10, 5, kEnded}}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PLAnimation animation;
        Build(animation, c.shows, c.millis, c.fps, c.loops);
        PLAnimationPlayer player(&animation);
        int n = 0;
        bool ended = false;
        for (const Step& step : c.steps) {
            SCOPED_TRACE("step " + std::to_string(++n));
            EXPECT_EQ(player.Advance(step.advance), step.events);
            const int shows = animation.FrameGet(0, player.GetFrame())->image;  // packed: copied out
            EXPECT_EQ(shows, step.shows);
            ended = ended || (step.events & kEnded) != 0;
            EXPECT_EQ(player.IsFinished(), ended);
        }
    }
}

TEST(PLAnimationPlayer, RestartAndAnotherAnimationPlayFromTheStart)
{
    PLAnimation once, other;
    Build(once, {0, 1}, {10, 10}, 100, 1);
    Build(other, {7, 8, 9}, {5, 5, 5}, 200, 0);
    PLAnimationPlayer player(&once);
    EXPECT_EQ(player.Advance(20), kChanged | kEnded);
    player.Restart();
    EXPECT_FALSE(player.IsFinished());
    EXPECT_EQ(player.GetFrame(), 0);
    EXPECT_EQ(player.Advance(10), kChanged);
    player.SetFrame(99);
    EXPECT_EQ(player.GetFrame(), 1) << "the nearest frame";
    EXPECT_EQ(player.Advance(9), 0);
    player.Play(&other);
    EXPECT_EQ(player.GetFrame(), 0);
    EXPECT_EQ(player.Advance(12), kChanged);
    const int shows = other.FrameGet(0, player.GetFrame())->image;
    EXPECT_EQ(shows, 9);

    PLAnimation empty;
    player.Play(&empty);
    EXPECT_EQ(player.Advance(1000), 0);
    player.Play(nullptr);
    EXPECT_EQ(player.Advance(1000), 0);
}

}  // namespace
