#pragma once

#include "pluginterfaces/gui/iplugview.h"

#include <functional>

namespace iplug {

/// A repeating main-thread timer on the host's Linux run loop. The host calls it back from its
/// own event loop, so the callback runs on the host's main thread. A callback that is still
/// running is never entered again (a modal loop inside it may pump the run loop).
class Timer {
public:
    using Callback = std::function<void(Timer&)>;

    Timer(Callback callback, int intervalMs);
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    /// Registers with `runLoop` (stopping any earlier registration first). Returns false when the
    /// run loop refuses or is null.
    bool Start(Steinberg::Linux::IRunLoop* runLoop);
    /// Unregisters; safe to call when not started.
    void Stop();
    bool IsRunning() const { return mRunLoop != nullptr; }

    /// Runs the callback once now, unless it is already running.
    void Fire();

private:
    class Handler;

    Callback mCallback;
    int mIntervalMs;
    Steinberg::Linux::IRunLoop* mRunLoop = nullptr;
    Handler* mHandler = nullptr;
    bool mInCallback = false;
};

}  // namespace iplug
