#pragma once

#include "tools/vst3host/ComponentHandler.h"
#include "tools/vst3host/HostContext.h"
#include "tools/vst3host/Module.h"
#include "tools/vst3host/ParameterChanges.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ombrevallis::vst3host {

/// Bus layouts the host sets up: one audio input bus and one audio output bus.
enum class Layout { MonoToMono, MonoToStereo, StereoToStereo };

int inputChannels(Layout layout);
int outputChannels(Layout layout);
/// "1-1", "1-2" or "2-2".
std::optional<Layout> parseLayout(const std::string& text);
const char* layoutName(Layout layout);

struct ProcessConfig {
    double sampleRate = 48000.0;
    Steinberg::int32 maxBlockSize = 512;
    bool doublePrecision = false;
    Layout layout = Layout::StereoToStereo;
    bool offline = false;
};

struct ParameterDescription {
    Steinberg::Vst::ParamID id = 0;
    std::string title, shortTitle, units;
    Steinberg::int32 stepCount = 0;
    double defaultNormalized = 0.0;
    Steinberg::int32 flags = 0;
    Steinberg::int32 unitId = 0;
};

/// One plug-in instance as a host drives it. Controller calls, set-up, state and restarts are
/// main-thread calls; `queueChange` and `process` belong to the audio thread.
class Instance {
public:
    /// Creates and initialises the class `cid` of `module` with `context` as host context.
    /// The module and the context must outlive the instance.
    static std::unique_ptr<Instance> create(const Module& module, HostContext& context, const ClassId& cid,
                                            std::string& error);
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    // Parameters (main thread).
    std::vector<ParameterDescription> parameters() const;
    std::string displayText(Steinberg::Vst::ParamID id, double normalized) const;
    std::optional<double> parseText(Steinberg::Vst::ParamID id, const std::string& text) const;
    double normalized(Steinberg::Vst::ParamID id) const;
    double toPlain(Steinberg::Vst::ParamID id, double normalized) const;
    /// Sets the controller-side value, as a host does for its own edits.
    Steinberg::tresult setNormalized(Steinberg::Vst::ParamID id, double normalized);

    // Processing set-up (main thread).
    bool setup(const ProcessConfig& config, std::string& error);
    void stop();
    bool processing() const { return isProcessing; }
    const ProcessConfig& config() const { return processConfig; }
    /// Runs a processing restart that the plug-in asked for; true when one ran.
    bool applyPendingRestart();

    // Latency: the value read at set-up and at every latency restart, and how often the
    // plug-in reported a change (main thread).
    Steinberg::uint32 latency() const { return latencySamples; }
    int latencyReports() const { return latencyReportCount; }

    // State (main thread).
    std::optional<std::vector<std::uint8_t>> saveState() const;
    Steinberg::tresult loadState(const std::vector<std::uint8_t>& bytes);

    /// The gain-reduction extension's value, when the plug-in offers it (any thread).
    std::optional<double> gainReductionDb() const;

    ComponentHandler& componentHandler() { return handler; }
    Steinberg::Vst::IComponent* component() const { return componentPtr; }
    Steinberg::Vst::IAudioProcessor* processor() const { return processorPtr; }
    Steinberg::Vst::IEditController* controller() const { return controllerPtr; }

    // Audio thread. Inputs may be null (no input buffers); blocks are at most the set-up size.
    /// Queues a change for the next block; false when the queue storage is full.
    bool queueChange(Steinberg::Vst::ParamID id, double normalized, Steinberg::int32 sampleOffset = 0);
    Steinberg::tresult process(const float* const* inputs, float* const* outputs, Steinberg::int32 frames);
    Steinberg::tresult process(const double* const* inputs, double* const* outputs, Steinberg::int32 frames);

private:
    Instance() = default;
    template <class Sample>
    Steinberg::tresult processSamples(const Sample* const* inputs, Sample* const* outputs, Steinberg::int32 frames);
    void onRestart(Steinberg::int32 flags);

    Steinberg::Vst::IComponent* componentPtr = nullptr;
    Steinberg::Vst::IAudioProcessor* processorPtr = nullptr;
    Steinberg::Vst::IEditController* controllerPtr = nullptr;
    bool separateController = false;
    ComponentHandler handler;

    ProcessConfig processConfig;
    bool isActive = false;
    bool isProcessing = false;
    bool restartRequested = false;
    Steinberg::uint32 latencySamples = 0;
    int latencyReportCount = 0;

    // Audio thread.
    ParameterChanges inputChanges;
    ParameterChanges outputChanges;
    Steinberg::Vst::ProcessContext context{};
    std::array<float*, 2> inputs32{}, outputs32{};
    std::array<double*, 2> inputs64{}, outputs64{};
};

}  // namespace ombrevallis::vst3host
