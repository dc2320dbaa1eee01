// The frame pacer of the UI thread's editor windows, on a clock of the test's own: after a frame
// that took c, no frame until c has passed since it ended; waiting editors take turns.

#include "framework/graphics/linux/FramePacer.h"

#include <gtest/gtest.h>

namespace ovtest {
namespace {

using iplug::igraphics::FramePacer;
using Clock = FramePacer::Clock;
using ms = std::chrono::milliseconds;

const Clock::time_point t0 = Clock::now();
Clock::time_point at(int milliseconds) { return t0 + ms(milliseconds); }

TEST(FramePacer, AFrameRestsTheThreadAsLongAsItTook) {
    struct Case {
        int costMs;
        int tickMs;  // after the frame's start
        bool mayDraw;
    };
    const Case cases[] = {
        {5, 16, true},                     // a cheap frame never holds a tick back
        {8, 16, true},                     // half the interval: still every tick
        {12, 16, false},                   // 12 drawing, 12 resting
        {12, 24, true},  {40, 48, false},  // a slow frame: the host's own work gets as long
        {40, 79, false}, {40, 80, true},
    };
    for (const Case& c : cases) {
        FramePacer pacer;
        const int editor = pacer.Join();
        ASSERT_TRUE(pacer.MayDraw(editor, at(0)));
        pacer.FrameDrawn(at(0), at(c.costMs));
        EXPECT_EQ(pacer.MayDraw(editor, at(c.tickMs)), c.mayDraw) << c.costMs << " ms frame, tick at " << c.tickMs;
    }
}

TEST(FramePacer, WaitingEditorsTakeTurnsAndOneThatStoppedTickingHoldsNobody) {
    FramePacer pacer;
    const int a = pacer.Join();
    const int b = pacer.Join();
    // A draws a 30 ms frame; both ask during its rest.
    ASSERT_TRUE(pacer.MayDraw(a, at(0)));
    pacer.FrameDrawn(at(0), at(30));
    EXPECT_FALSE(pacer.MayDraw(a, at(40)));
    EXPECT_FALSE(pacer.MayDraw(b, at(45)));
    // The rest is over: A asks first, but B's turn lies further back.
    EXPECT_FALSE(pacer.MayDraw(a, at(61)));
    EXPECT_TRUE(pacer.MayDraw(b, at(62)));
    pacer.FrameDrawn(at(62), at(92));
    EXPECT_FALSE(pacer.MayDraw(b, at(100)));
    EXPECT_TRUE(pacer.MayDraw(a, at(123)));
    pacer.FrameDrawn(at(123), at(133));
    // B waits, then its ticks stop (its host no longer runs its timer): A is not held back for long.
    EXPECT_FALSE(pacer.MayDraw(b, at(135)));
    EXPECT_TRUE(pacer.MayDraw(a, at(143) + FramePacer::kStaleWait));
    // An editor that left while waiting holds nobody.
    const Clock::time_point later = at(1000);
    pacer.FrameDrawn(later, later + ms(10));
    EXPECT_FALSE(pacer.MayDraw(b, later + ms(12)));
    EXPECT_FALSE(pacer.MayDraw(a, later + ms(30)));  // B's turn lies further back
    pacer.Leave(b);
    EXPECT_TRUE(pacer.MayDraw(a, later + ms(31)));
}

}  // namespace
}  // namespace ovtest
