/*
 * Implements the run loop that plug-ins see, keeping timer and descriptor registrations in two
 * vectors, and each entry holds one reference taken at registration. runFor waits in poll for
 * readable descriptors until the earliest timer is due, calls the descriptor handlers, then fires
 * the due timers; fireTimers fires every timer once whatever its due time. While any dispatch runs
 * (dispatchDepth above zero), unregistering only nulls entries, and compact erases them once the
 * depth is back to zero, so indexes stay valid inside callbacks. releaseAll, also run by the
 * destructor, releases every remaining reference.
 */
#include "tools/vst3host/RunLoop.h"

#include <poll.h>

#include <algorithm>
#include <utility>

namespace ombrevallis::vst3host {

using namespace Steinberg;

namespace {

/// Releases and nulls every entry of `handler`; the nulled entries are dropped by `compact`.
template <class Entry, class Handler>
bool removeEntries(std::vector<Entry>& entries, Handler* handler) {
    // Every matching entry is released, so a handler registered on several descriptors loses all
    // of them at once; a null handler matches nothing and gives false.
    bool found = false;
    for (auto& e : entries) {
        if (e.handler == handler && handler != nullptr) {
            e.handler->release();
            e.handler = nullptr;
            found = true;
        }
    }
    return found;
}

}  // namespace

RunLoop::~RunLoop() { releaseAll(); }

void RunLoop::releaseAll() {
    for (auto& t : timers)
        if (t.handler != nullptr) std::exchange(t.handler, nullptr)->release();
    for (auto& e : eventHandlers)
        if (e.handler != nullptr) std::exchange(e.handler, nullptr)->release();
    compact();
}

tresult PLUGIN_API RunLoop::registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd) {
    // Only the exact pair is a duplicate: the same handler may still be registered on another
    // descriptor.
    if (handler == nullptr || fd < 0) return kInvalidArgument;
    for (auto& e : eventHandlers)
        if (e.handler == handler && e.fd == fd) return kInvalidArgument;
    // This reference is the one that removeEntries or releaseAll gives back.
    handler->addRef();
    eventHandlers.push_back({handler, fd});
    return kResultOk;
}

tresult PLUGIN_API RunLoop::unregisterEventHandler(Linux::IEventHandler* handler) {
    const bool found = removeEntries(eventHandlers, handler);
    compact();
    return found ? kResultOk : kInvalidArgument;
}

tresult PLUGIN_API RunLoop::registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds) {
    if (handler == nullptr || milliseconds == 0) return kInvalidArgument;
    handler->addRef();
    // The first tick is one interval after registration: registered at t with 100 ms, it is due at
    // t + 100 ms.
    timers.push_back({handler, milliseconds, Clock::now() + std::chrono::milliseconds(milliseconds)});
    return kResultOk;
}

tresult PLUGIN_API RunLoop::unregisterTimer(Linux::ITimerHandler* handler) {
    const bool found = removeEntries(timers, handler);
    compact();
    return found ? kResultOk : kInvalidArgument;
}

void RunLoop::fireTimers() {
    ++dispatchDepth;
    // Index loop: a callback may append timers (they wait for the next tick).
    const std::size_t n = timers.size();
    // n limits the pass to the entries present when it began, so timers appended by a callback
    // wait for the next tick.
    for (std::size_t i = 0; i < n && i < timers.size(); ++i) {
        if (auto* handler = timers[i].handler) {
            // The extra reference keeps the handler alive if its callback unregisters it, which
            // drops the registration's reference.
            handler->addRef();
            handler->onTimer();
            handler->release();
        }
    }
    --dispatchDepth;
    compact();
}

void RunLoop::fireDueTimers(Clock::time_point now) {
    ++dispatchDepth;
    const std::size_t n = timers.size();
    for (std::size_t i = 0; i < n && i < timers.size(); ++i) {
        if (timers[i].handler == nullptr || timers[i].due > now) continue;
        const auto interval = std::chrono::milliseconds(timers[i].intervalMs);
        // After a stall the next tick is a whole interval away: no burst to catch up.
        timers[i].due += interval;
        if (timers[i].due <= now) timers[i].due = now + interval;
        auto* handler = timers[i].handler;
        handler->addRef();
        handler->onTimer();
        handler->release();
    }
    --dispatchDepth;
    compact();
}

void RunLoop::runFor(std::chrono::milliseconds duration) {
    const auto end = Clock::now() + duration;
    for (auto now = Clock::now(); now < end; now = Clock::now()) {
        auto wake = end;
        for (const auto& t : timers)
            if (t.handler != nullptr) wake = std::min(wake, t.due);
        std::vector<pollfd> fds;
        for (const auto& e : eventHandlers)
            if (e.handler != nullptr) fds.push_back({e.fd, POLLIN, 0});
        // Rounding up keeps poll from waking just short of the due time, e.g. 0.3 ms left waits 1
        // ms; an overdue timer gives 0.
        const auto waitMs = std::chrono::ceil<std::chrono::milliseconds>(std::max(wake - now, Clock::duration{}));
        const int ready = poll(fds.data(), fds.size(), static_cast<int>(waitMs.count()));
        if (ready > 0) {
            ++dispatchDepth;
            for (const auto& p : fds) {
                // Hang-up and error also reach the handler, so it can see that its descriptor
                // closed.
                if ((p.revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
                // Every handler registered on this descriptor is called; indexes are used because
                // a callback may append and reallocate the vector.
                for (std::size_t i = 0; i < eventHandlers.size(); ++i) {
                    if (eventHandlers[i].fd != p.fd || eventHandlers[i].handler == nullptr) continue;
                    auto* handler = eventHandlers[i].handler;
                    handler->addRef();
                    handler->onFDIsSet(p.fd);
                    handler->release();
                }
            }
            --dispatchDepth;
            compact();
        }
        // Each pass also runs this when poll timed out or failed, with a fresh time after the
        // handlers ran.
        fireDueTimers(Clock::now());
    }
}

std::size_t RunLoop::timerCount() const {
    // Nulled entries still sit in the vector during a dispatch and are not counted.
    return static_cast<std::size_t>(
        std::count_if(timers.begin(), timers.end(), [](const Timer& t) { return t.handler != nullptr; }));
}

std::size_t RunLoop::eventHandlerCount() const {
    return static_cast<std::size_t>(std::count_if(eventHandlers.begin(), eventHandlers.end(),
                                                  [](const EventHandler& e) { return e.handler != nullptr; }));
}

Linux::TimerInterval RunLoop::firstTimerInterval() const {
    for (const auto& t : timers)
        if (t.handler != nullptr) return t.intervalMs;
    return 0;
}

void RunLoop::compact() {
    // Erasing during a dispatch would shift the entries that the running loop indexes.
    if (dispatchDepth > 0) return;
    std::erase_if(timers, [](const Timer& t) { return t.handler == nullptr; });
    std::erase_if(eventHandlers, [](const EventHandler& e) { return e.handler == nullptr; });
}

}  // namespace ombrevallis::vst3host
