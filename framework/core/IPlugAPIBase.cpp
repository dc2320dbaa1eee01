#include "framework/core/IPlugAPIBase.h"

namespace iplug {

IPlugAPIBase::IPlugAPIBase(const Config& config)
    : IPluginBase(config), idleTimer_([this](Timer& timer) { OnTimer(timer); }, kIdleTimerMs) {}

IPlugAPIBase::~IPlugAPIBase() { idleTimer_.Stop(); }

void IPlugAPIBase::OnTimer(Timer&) { OnIdle(); }

}  // namespace iplug
