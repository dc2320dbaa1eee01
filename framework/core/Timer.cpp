#include "framework/core/Timer.h"

#include "framework/core/RefCounted.h"

namespace iplug {

using namespace Steinberg;

// The object the host's run loop holds. It has its own reference count, because the host may
// keep a reference after the timer stopped; from then on it forwards nothing.
class Timer::Handler final : public Implements<Linux::ITimerHandler> {
public:
    explicit Handler(Timer* owner) : mOwner(owner) {}

    void detach() { mOwner = nullptr; }

    void PLUGIN_API onTimer() override {
        if (mOwner) mOwner->Fire();
    }

private:
    Timer* mOwner;
};

Timer::Timer(Callback callback, int intervalMs) : mCallback(std::move(callback)), mIntervalMs(intervalMs) {}

Timer::~Timer() { Stop(); }

bool Timer::Start(Linux::IRunLoop* runLoop) {
    Stop();
    if (!runLoop) return false;
    mHandler = new Handler(this);
    if (runLoop->registerTimer(mHandler, static_cast<Linux::TimerInterval>(mIntervalMs)) != kResultOk) {
        mHandler->detach();
        mHandler->release();
        mHandler = nullptr;
        return false;
    }
    runLoop->addRef();
    mRunLoop = runLoop;
    return true;
}

void Timer::Stop() {
    if (!mRunLoop) return;
    mRunLoop->unregisterTimer(mHandler);
    mHandler->detach();
    mHandler->release();
    mHandler = nullptr;
    mRunLoop->release();
    mRunLoop = nullptr;
}

void Timer::Fire() {
    if (mInCallback || !mCallback) return;
    mInCallback = true;
    try {
        mCallback(*this);
    } catch (...) {
        // Nothing may unwind into the host's event loop; this tick's work is dropped.
    }
    mInCallback = false;
}

}  // namespace iplug
