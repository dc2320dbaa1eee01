/*
 * Keeps one rest deadline and a list of members shared by every editor. Join hands out increasing
 * ids and Leave drops them. MayDraw weighs a tick against the rest and against members that were
 * refused earlier. FrameDrawn pushes the rest out after any frame. There is no locking, so every
 * call has to come from the same thread.
 */
#include "framework/graphics/linux/FramePacer.h"

#include <algorithm>

namespace iplug::igraphics {

FramePacer& FramePacer::Shared() {
    static FramePacer pacer;
    return pacer;
}

int FramePacer::Join() {
    Member m;
    m.id = mNextId++;
    mMembers.push_back(m);
    return m.id;
}

void FramePacer::Leave(int member) {
    std::erase_if(mMembers, [member](const Member& m) { return m.id == member; });
}

FramePacer::Member* FramePacer::Find(int member) {
    const auto it =
        std::find_if(mMembers.begin(), mMembers.end(), [member](const Member& m) { return m.id == member; });
    return it != mMembers.end() ? &*it : nullptr;
}

// A member id that was never joined, or has already left, obeys only the rest. The loop stops at
// the first reason to wait. For example, if A last drew at 10 ms and was refused 5 ms ago, B
// (which last drew at 20 ms) is refused until A has had its turn.
bool FramePacer::MayDraw(int member, Clock::time_point now) {
    Member* self = Find(member);
    if (self == nullptr) return now >= mRestUntil;
    bool wait = now < mRestUntil;
    for (const Member& other : mMembers) {
        if (wait) break;
        // Another editor that wanted its turn earlier, and is still ticking, goes first.
        wait = other.id != member && other.waiting && now - other.refusedAt < kStaleWait &&
               other.lastTurn < self->lastTurn;
    }
    if (wait) {
        self->waiting = true;
        self->refusedAt = now;
        return false;
    }
    self->waiting = false;
    self->lastTurn = now;
    return true;
}

// Reversed times count as zero cost, and the rest never moves earlier. For example, a 12 ms frame
// ending at t blocks ticks until t + 12 ms.
void FramePacer::FrameDrawn(Clock::time_point start, Clock::time_point end) {
    const Clock::duration cost = std::max(end - start, Clock::duration::zero());
    mRestUntil = std::max(mRestUntil, end + cost);
}

}  // namespace iplug::igraphics
