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
    explicit Handler(Timer* owner) : owner_(owner) {}
    virtual ~Handler() = default;

    void detach() { owner_ = nullptr; }

    void PLUGIN_API onTimer() override {
        if (owner_) owner_->Fire();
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
    uint32 PLUGIN_API addRef() override { return ++refs_; }
    uint32 PLUGIN_API release() override {
        const uint32 left = --refs_;
        if (left == 0) delete this;
        return left;
    }

private:
    Timer* owner_;
    std::atomic<uint32> refs_{1};
};
#pragma GCC diagnostic pop

Timer::Timer(Callback callback, int intervalMs) : callback_(std::move(callback)), intervalMs_(intervalMs) {}

Timer::~Timer() { Stop(); }

bool Timer::Start(Linux::IRunLoop* runLoop) {
    Stop();
    if (!runLoop) return false;
    handler_ = new Handler(this);
    if (runLoop->registerTimer(handler_, static_cast<Linux::TimerInterval>(intervalMs_)) != kResultOk) {
        handler_->detach();
        handler_->release();
        handler_ = nullptr;
        return false;
    }
    runLoop->addRef();
    runLoop_ = runLoop;
    return true;
}

void Timer::Stop() {
    if (!runLoop_) return;
    runLoop_->unregisterTimer(handler_);
    handler_->detach();
    handler_->release();
    handler_ = nullptr;
    runLoop_->release();
    runLoop_ = nullptr;
}

void Timer::Fire() {
    if (inCallback_ || !callback_) return;
    inCallback_ = true;
    try {
        callback_(*this);
    } catch (...) {
        // Nothing may unwind into the host's event loop; this tick's work is dropped.
    }
    inCallback_ = false;
}

}  // namespace iplug
