#pragma once

#include "tools/vst3host/HostObject.h"

#include <pluginterfaces/gui/iplugview.h>

#include <chrono>
#include <vector>

namespace ombrevallis::vst3host {

/// The host's main-thread run loop as the plug-in sees it: timers and file-descriptor handlers,
/// driven by the tool's own loop. Main thread only.
class RunLoop final : public HostObject<Steinberg::Linux::IRunLoop> {
public:
    using Clock = std::chrono::steady_clock;

    ~RunLoop() override;

    Steinberg::tresult PLUGIN_API registerEventHandler(Steinberg::Linux::IEventHandler* handler,
                                                       Steinberg::Linux::FileDescriptor fd) override;
    Steinberg::tresult PLUGIN_API unregisterEventHandler(Steinberg::Linux::IEventHandler* handler) override;
    Steinberg::tresult PLUGIN_API registerTimer(Steinberg::Linux::ITimerHandler* handler,
                                                Steinberg::Linux::TimerInterval milliseconds) override;
    Steinberg::tresult PLUGIN_API unregisterTimer(Steinberg::Linux::ITimerHandler* handler) override;

    /// Drops every registration (releasing the handlers); for tear-down before the plug-in's
    /// module is unloaded.
    void releaseAll();

    /// Fires every registered timer once, due or not: one deterministic idle tick.
    void fireTimers();

    /// Runs the loop in real time for `duration`: due timers fire, readable descriptors are handled.
    /// A timer falls due an interval after its registration, then every interval; ticks missed while
    /// the loop did not run make one tick, and the next comes an interval after it.
    void runFor(std::chrono::milliseconds duration);

    std::size_t timerCount() const;
    std::size_t eventHandlerCount() const;
    /// The interval of the first live timer, or 0 without one.
    Steinberg::Linux::TimerInterval firstTimerInterval() const;

private:
    struct Timer {
        Steinberg::Linux::ITimerHandler* handler;
        Steinberg::Linux::TimerInterval intervalMs;
        Clock::time_point due;
    };
    struct EventHandler {
        Steinberg::Linux::IEventHandler* handler;
        Steinberg::Linux::FileDescriptor fd;
    };

    void fireDueTimers(Clock::time_point now);
    void compact();

    // Entries removed during a callback are nulled and dropped after the pass, so callbacks may
    // register and unregister freely.
    std::vector<Timer> timers;
    std::vector<EventHandler> eventHandlers;
    int dispatchDepth = 0;
};

}  // namespace ombrevallis::vst3host
