/*
 * Implements the fixed-storage point queues and the per-block change lists. `add` finds or creates
 * a parameter's queue and then inserts a point into it, and neither step allocates.
 */
#include "tools/vst3host/ParameterChanges.h"

namespace ombrevallis::vst3host {

using namespace Steinberg;

tresult PLUGIN_API ParamValueQueue::getPoint(int32 index, int32& sampleOffset, Vst::ParamValue& value) {
    if (index < 0 || index >= count) return kInvalidArgument;
    sampleOffset = points[static_cast<std::size_t>(index)].offset;
    value = points[static_cast<std::size_t>(index)].value;
    return kResultOk;
}

tresult PLUGIN_API ParamValueQueue::addPoint(int32 sampleOffset, Vst::ParamValue value, int32& index) {
    // The full check comes first, so at 64 points even a replacement at an existing offset fails.
    if (count >= kMaxPoints) return kOutOfMemory;
    // Points stay ordered by offset; a point at an offset already present replaces it.
    int32 at = count;
    while (at > 0 && points[static_cast<std::size_t>(at - 1)].offset >= sampleOffset) --at;
    // With offsets 0, 10 and 20, adding 10 stops at index 1 and replaces its value. Adding 15
    // stops at index 2, shifts 20 to index 3 and inserts there.
    if (at < count && points[static_cast<std::size_t>(at)].offset == sampleOffset) {
        points[static_cast<std::size_t>(at)].value = value;
    } else {
        for (int32 i = count; i > at; --i)
            points[static_cast<std::size_t>(i)] = points[static_cast<std::size_t>(i - 1)];
        points[static_cast<std::size_t>(at)] = {sampleOffset, value};
        ++count;
    }
    index = at;
    return kResultOk;
}

Vst::IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData(int32 index) {
    if (index < 0 || index >= count) return nullptr;
    return &queues[static_cast<std::size_t>(index)];
}

Vst::IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData(const Vst::ParamID& id, int32& index) {
    for (int32 i = 0; i < count; ++i) {
        // A known id reuses its queue, so repeated adds for one parameter collect in the same
        // queue.
        if (queues[static_cast<std::size_t>(i)].getParameterId() == id) {
            index = i;
            return &queues[static_cast<std::size_t>(i)];
        }
    }
    if (count >= kMaxParameters) return nullptr;
    index = count;
    // A newly taken slot is reset, which drops any points left from an earlier block.
    queues[static_cast<std::size_t>(count)].reset(id);
    ++count;
    return &queues[static_cast<std::size_t>(index)];
}

bool ParameterChanges::add(Vst::ParamID id, int32 sampleOffset, Vst::ParamValue value) {
    int32 index = 0;
    auto* queue = addParameterData(id, index);
    int32 pointIndex = 0;
    return queue != nullptr && queue->addPoint(sampleOffset, value, pointIndex) == kResultOk;
}

}  // namespace ombrevallis::vst3host
