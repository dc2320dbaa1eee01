#pragma once

#include "tools/vst3host/HostObject.h"

#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <array>

namespace ombrevallis::vst3host {

/// One parameter's points within a block, in fixed storage.
class ParamValueQueue final : public HostObject<Steinberg::Vst::IParamValueQueue> {
public:
    static constexpr int kMaxPoints = 64;

    Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    Steinberg::int32 PLUGIN_API getPointCount() override { return count; }
    Steinberg::tresult PLUGIN_API getPoint(Steinberg::int32 index, Steinberg::int32& sampleOffset,
                                           Steinberg::Vst::ParamValue& value) override;
    Steinberg::tresult PLUGIN_API addPoint(Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value,
                                           Steinberg::int32& index) override;

    void reset(Steinberg::Vst::ParamID newId) {
        id = newId;
        count = 0;
    }

private:
    struct Point {
        Steinberg::int32 offset;
        Steinberg::Vst::ParamValue value;
    };
    Steinberg::Vst::ParamID id = 0;
    Steinberg::int32 count = 0;
    std::array<Point, kMaxPoints> points{};
};

/// The parameter changes of one block, with room for a fixed number of parameters so that
/// filling and handing them over never allocates (audio thread).
class ParameterChanges final : public HostObject<Steinberg::Vst::IParameterChanges> {
public:
    static constexpr int kMaxParameters = 128;

    Steinberg::int32 PLUGIN_API getParameterCount() override { return count; }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData(Steinberg::int32 index) override;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData(const Steinberg::Vst::ParamID& id,
                                                                  Steinberg::int32& index) override;

    /// Adds a point to the queue of `id`; false when the storage is full.
    bool add(Steinberg::Vst::ParamID id, Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value);
    void clear() { count = 0; }

private:
    Steinberg::int32 count = 0;
    std::array<ParamValueQueue, kMaxParameters> queues;
};

}  // namespace ombrevallis::vst3host
