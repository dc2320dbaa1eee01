// Interface ids the host uses that the SDK's id sources leave out: the Linux run loop and the
// gain-reduction extension.
#include "tools/vst3host/GainReduction.h"

#include <pluginterfaces/gui/iplugview.h>

namespace Steinberg::Linux {
DEF_CLASS_IID(IRunLoop)
DEF_CLASS_IID(ITimerHandler)
DEF_CLASS_IID(IEventHandler)
} // namespace Steinberg::Linux

namespace Presonus {
DEF_CLASS_IID(IGainReductionInfo)
} // namespace Presonus
