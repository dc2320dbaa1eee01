#pragma once
// Paces the frames of every editor window on the host's UI thread, so that drawing never takes more
// than about half of that thread, however slow a frame is: after a frame that took c, no editor
// starts another until c has passed since it ended. A tick of a redraw timer that falls in that rest
// returns at once, so a host that runs the timers before its own resizing and redrawing (Ardour)
// still gets to those. Editors waiting for a turn take it in order: the one whose turn lies furthest
// back goes first. Host UI thread only.

#include <chrono>
#include <vector>

namespace iplug::igraphics {

class FramePacer {
public:
    using Clock = std::chrono::steady_clock;
    /// A waiting editor whose ticks stopped this long ago no longer holds the others back.
    static constexpr Clock::duration kStaleWait = std::chrono::milliseconds(250);

    /// The pacer that the editors of this module share.
    static FramePacer& Shared();

    /// An editor window starts ticking; returns its member number.
    int Join();
    void Leave(int member);
    /// A tick of a member's redraw timer at `now`: true when it may draw a frame.
    bool MayDraw(int member, Clock::time_point now);
    /// A frame of an editor ran from start to end (a tick's, a resize's or an exposure's).
    void FrameDrawn(Clock::time_point start, Clock::time_point end);
    /// Until when the last frame's rest lasts.
    Clock::time_point RestUntil() const { return mRestUntil; }

private:
    struct Member {
        int id = 0;
        Clock::time_point lastTurn{};   // the last tick that was let through
        Clock::time_point refusedAt{};  // the last tick that was not
        bool waiting = false;
    };
    Member* Find(int member);

    std::vector<Member> mMembers;
    Clock::time_point mRestUntil{};
    int mNextId = 1;
};

}  // namespace iplug::igraphics
