/*
 * Connects a periodic timer to OnIdle through OnTimer, and stops it on destruction.
 */
#include "framework/core/IPlugAPIBase.h"

namespace iplug {

IPlugAPIBase::IPlugAPIBase(const Config& config)
    : IPluginBase(config), mIdleTimer([this](Timer& timer) { OnTimer(timer); }, kIdleTimerMs) {}

IPlugAPIBase::~IPlugAPIBase() { mIdleTimer.Stop(); }

void IPlugAPIBase::OnTimer(Timer&) { OnIdle(); }

}  // namespace iplug
