#include "framework/core/Timer.h"

#include <atomic>

namespace iplug {

using namespace Steinberg;

#pragma GCC diagnostic push
// VST3 interfaces end their life through release(), not through a virtual destructor.
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
// The object the host's run loop holds. It has its own reference count, because the host may
// keep a reference after the timer stopped; from then on it forwards nothing.
class Timer::Handler : public Linux::ITimerHandler {
public:
    explicit Handler(Timer* owner) : mOwner(owner) {}
    virtual ~Handler() = default;

    void detach() { mOwner = nullptr; }

    void PLUGIN_API onTimer() override {
        if (mOwner) mOwner->Fire();
    }

    tresult PLUGIN_API queryInterface(const TUID queried, void** obj) override {
        if (FUnknownPrivate::iidEqual(queried, Linux::ITimerHandler::iid) ||
            FUnknownPrivate::iidEqual(queried, FUnknown::iid)) {
            addRef();
            *obj = static_cast<Linux::ITimerHandler*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return ++mRefs; }
    uint32 PLUGIN_API release() override {
        const uint32 left = --mRefs;
        if (left == 0) delete this;
        return left;
    }

private:
    Timer* mOwner;
    std::atomic<uint32> mRefs{1};
};
#pragma GCC diagnostic pop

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
