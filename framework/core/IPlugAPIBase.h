#pragma once

#include "framework/core/IPluginBase.h"
#include "framework/core/Timer.h"

namespace iplug {

/// The plug-in API base: the 20 ms idle timer that calls OnIdle on the main thread for the
/// object's whole life, and the editor's host-gesture calls routed to the API wrapper's own.
class IPlugAPIBase : public IPluginBase {
public:
    /// Interval of the idle tick.
    static constexpr int kIdleTimerMs = 20;

    explicit IPlugAPIBase(const Config& config);
    ~IPlugAPIBase() override;

    /// The periodic main-thread task; nothing by default.
    virtual void OnIdle() {}
    /// The idle timer fired.
    void OnTimer(Timer& timer);

    // The host gesture of an edit; the API wrapper implements them.
    virtual void BeginInformHostOfParamChange(int paramIdx) = 0;
    virtual void EndInformHostOfParamChange(int paramIdx) = 0;

    void BeginInformHostOfParamChangeFromUI(int paramIdx) override { BeginInformHostOfParamChange(paramIdx); }
    void EndInformHostOfParamChangeFromUI(int paramIdx) override { EndInformHostOfParamChange(paramIdx); }

protected:
    Timer& IdleTimer() { return mIdleTimer; }

private:
    Timer mIdleTimer;
};

}  // namespace iplug
