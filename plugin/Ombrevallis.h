#pragma once
// The plug-in: one object is one instance in the host, processor and controller in one. It owns
// the 45 parameters, the three engines (Smoother, Width, Limiter in series), the preset state and
// serves as the editor's delegate and its port (EditorPort.h), the editor's only way in.

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/core/IPlugVST3.h"
#include "framework/core/WDL_String.h"
#include "framework/extensions/GainReductionInfo.h"
#include "framework/graphics/IGEditorDelegate.h"
#include "framework/extensions/ReaperHostApplication.h"
#include "ombrevallis/Version.h"
#include "plugin/Accents.h"
#include "plugin/AnalyzerPublication.h"
#include "plugin/BandMap.h"
#include "plugin/EditorPort.h"
#include "plugin/EditorSize.h"
#include "plugin/Engines.h"
#include "plugin/Parameters.h"
#include "plugin/SmootherAnalyzerReading.h"
#include "plugin/StageFade.h"
#include "presets/PresetFormat.h"
#include "presets/PresetListing.h"
#include "updates/UpdateCheck.h"
#include "updates/UpdateWorker.h"

#pragma GCC diagnostic push
// COM-style interfaces: the object is released through its reference count, never deleted
// through an interface pointer.
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class Ombrevallis final : public iplug::igraphics::WithEditorGraphics<iplug::IPlugVST3>,
                          public Presonus::IGainReductionInfo,
                          public ombrevallis::plugin::EditorPort {
public:
    using IGraphics = iplug::igraphics::IGraphics;
    using StageFade = ombrevallis::plugin::StageFade;
    using Smoother = ombrevallis::plugin::Smoother;

    static constexpr int kChunkSamples = 256;  // processing chunk and dry copy length
    static constexpr const char* kVersion = ombrevallis::kVersionText;

    explicit Ombrevallis(const iplug::InstanceInfo& info);
    ~Ombrevallis() override;

    // Framework overrides.
    void OnParentWindowResize(int width, int height) override;
    void OnUIOpen() override;
    void OnUIClose() override;
    void OnParamChangeUI(int paramIdx, iplug::EParamSource source) override;
    bool ConstrainEditorResize(int& width, int& height) const override;
    bool SerializeState(iplug::IByteChunk& chunk) const override;
    int UnserializeState(const iplug::IByteChunk& chunk, int startPos) override;
    void OnIdle() override;
    bool IdleWorkUrgent() const override;
    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID queried, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;
    void OnReset() override;
    void ProcessBlock(double** inputs, double** outputs, int nFrames) override;
    double PLUGIN_API getGainReductionValueInDb() override;

    // Settings for the engines, rebuilt from the parameters (any thread).
    Smoother::Settings smootherSettings() const;
    ombrevallis::plugin::Width::Settings widthSettings() const;
    ombrevallis::plugin::Limiter::Settings limiterSettings() const;
    /// The latency the current parameters ask for: the lookahead while Lookahead or True Peak is on.
    int wantedLatency() const;

    /// Main thread: the analyzer's bands and the Smoother's cut, for the smoother display.
    ombrevallis::plugin::SmootherAnalyzerReading analyzerReading() const override;
    /// Main thread: changes whenever analyzerReading may give something new (a publication, or the
    /// Smoother stage started or stopped running).
    std::uint64_t analyzerReadingKey() const override;

    // Host extras (main thread).
    void trackLabel(WDL_String& out) const;
    bool trackColour(int& red, int& green, int& blue) const;
    ombrevallis::plugin::Rgb resolvedAccentRgb() const override;
    void setAccentIndex(int index) override;

    // Editor scale and window size (main thread).
    /// The platform window scale while an editor exists, else the last one seen.
    float platformScale() const;
    /// The current editor scale (1 = 880 x 628 points).
    float editorScale() const override;
    /// Resizes an open editor to a scale; without an editor nothing changes.
    void applyEditorScale(float scale) override;

    IGraphics* makeGraphicsHook();
    void layoutHook(IGraphics* ui);
    /// Attaches the whole editor to an empty surface.
    void layout(IGraphics* g);

    // Editor behaviour tied to the parameters (main thread).
    /// Every parameter's value to the editor's controls (values that are not finite are skipped).
    void sendValuesToEditor();
    /// Moves the other of Limiter Threshold and Ceiling by the same step as an editor change of one.
    void followLink(int paramIdx);
    /// A value set from the editor side: the host is told and the editor's controls follow.
    void setFromEditor(int paramIdx, double value);
    /// A parameter's current real value (any thread).
    double param(int index) const override;

    // The rest of the editor's port (main thread).
    iplug::IEditorDelegate& editorDelegate() override { return *this; }
    IGraphics* editorSurface() const override { return GetUI(); }
    float takeReductionPeak() override { return uiReductionPeak.exchange(0.0f); }
    float takeOutputPeak() override { return uiOutputPeak.exchange(0.0f); }
    bool deltaListening() const override { return deltaListen.load(); }
    void setDeltaListening(bool on) override { deltaListen.store(on); }
    float maxCut() const override { return lastMaxCut; }
    int& nodeSelection() override { return selectedNode; }
    int accentChoice() const override { return accentIndex.load(); }
    ombrevallis::plugin::EditorSize storedEditorSize() const override { return {GetEditorWidth(), GetEditorHeight()}; }
    float lastWindowScale() const override { return windowScale; }
    const char* trackLabelShown() const override { return shownTrackLabel.Get(); }
    fernhollow::updates::UpdateCheck* updates() const override { return updateCheck.get(); }
    ombrevallis::plugin::WidthReadoutState widthReadout() const override;

    // User presets (main thread). Failures are shown in the open editor's message boxes.
    using SavedPreset = fernhollow::presets::SavedPreset;
    /// The per-user preset folder (not created here).
    std::filesystem::path presetDirectory() const;
    /// The folder's presets sorted by name (names and paths; a load reads the file again), from the
    /// listing kept since the last call while the folder is unchanged; empty when it cannot be listed.
    const std::vector<SavedPreset>& savedPresets() const;
    std::string presetName() const override;
    /// Every parameter's real value, in index order.
    std::vector<double> soundSnapshot() const;
    /// The "modified" mark: the sound differs from the current preset.
    bool presetModified() const override;
    /// The next idle tick compares against the values it finds then; `modified` carries a mark over.
    void retakePresetSnapshot(bool modified);
    void loadPreset(const SavedPreset& preset);
    void loadPresetFile(const SavedPreset& preset);
    /// Saves the sound under the name (trimmed of spaces and tabs); with askBeforeReplacing an
    /// existing file is replaced only after a Yes.
    void savePreset(const std::string& name, bool askBeforeReplacing);
    void savePresetFile(const std::string& name, bool askBeforeReplacing);
    /// The save's write: `state` is the chunk to store (empty: it could not be taken); `values`, when
    /// given, are the sound that state holds, which the mark then compares against.
    void writeSave(const std::string& trimmed, const std::filesystem::path& folder,
                   const std::optional<std::vector<std::uint8_t>>& state, const std::vector<double>* values);
    void removePreset(const SavedPreset& preset);
    void removePresetFile(const SavedPreset& preset);
    /// An OK box in the open editor; nothing without one.
    void tell(const std::string& message, const char* title);
    /// A Yes/No box in the open editor, answered later: `onYes` runs after a Yes. Without an open
    /// editor nothing is asked (a No).
    void ask(const std::string& message, const char* title, std::function<void()> onYes);

    // What the preset bar's hooks run: names in listing order, and load, save and delete by name
    // (load and delete act on the first preset of that name, or do nothing).
    std::vector<std::string> presetNames() const override;
    void loadPresetNamed(const std::string& name) override;
    /// Saves at once, or parks the save for the next idle tick when another file is in the way.
    void savePresetNamed(const std::string& name) override;
    void removePresetNamed(const std::string& name) override;

private:
    void defineParameter(int index);
    void applyWidthSettings(const ombrevallis::plugin::Width::Settings& s);
    void runSmoother(double** outputs, int channels, int frames);
    void runWidth(double** outputs, int nIn, int nOut, int frames);
    void runLimiter(double** outputs, int nOut, int frames, bool editorOpen);
    void publishAnalyzer();
    ombrevallis::plugin::EditorSize storedEditorSizeInPoints() const;
    void* reaperTrack() const;
    static void raisePeak(std::atomic<float>& peak, float value);
    /// The link pair from the current Limiter Threshold and Ceiling.
    void storeLinkPair();

    /// The open editor's surface, while the editor library's surface calls are installed.
    IGraphics* openSurface() const;
    // Idle-tick steps: the parked save, then the snapshot retake or comparison for the mark.
    void runPendingSave();
    void trackPresetModified();

public:
    // Members, in declaration order (released in reverse). "audio" and "main" name the thread that
    // writes a member; flags and values the other thread reads are atomics.
    std::unique_ptr<Smoother> smoother;  // heap: it is large
    StageFade smootherFade;              // audio (OnReset while no block runs)
    StageFade deltaFade;
    double dryBuffer[2][kChunkSamples] = {};
    ombrevallis::plugin::BandBins bandFirstBin{};  // main, OnReset
    ombrevallis::plugin::BandBins bandLastBin{};
    std::uint64_t publishedFrame = 0;                                  // audio
    std::atomic<bool> deltaListen{false};                              // main (DELTA latch), read by audio
    std::atomic<bool> uiOpen{false};                                   // main, read by audio
    ombrevallis::plugin::AnalyzerPublication analyzer;                 // audio writes, main reads
    std::atomic<bool> smootherRan{false};                              // audio, read by main
    mutable ombrevallis::plugin::AnalyzerTransform analyzerTransform;  // main
    mutable float lastMaxCut = 0.0f;                                   // main
    int selectedNode = 3;                                              // main
    double linkThreshold = 0.0;                                        // main
    double linkCeiling = -0.3;
    bool linkBusy = false;  // main: values go out that the link neither follows nor stores (its own, a load's)
    ombrevallis::plugin::Width widthStage;  // audio
    StageFade widthFade;
    // Audio, read by main: the mode the Width stage works in (Width::Decision::kStereo or kMono), or
    // kUndecided while AUTO listens, as the decision's value.
    std::atomic<int> decidedWidthMode{static_cast<int>(ombrevallis::plugin::Width::Decision::kUndecided)};
    std::atomic<int> outputChannels{2};    // audio, read by main
    ombrevallis::plugin::Limiter limiter;  // audio
    StageFade limiterFade;
    std::atomic<int> limiterLatency{72};         // OnReset (main or audio thread), samples
    std::atomic<float> hostReductionPeak{0.0f};  // dB, audio raises, any thread takes
    std::atomic<float> blockReduction{0.0f};     // dB, audio
    std::atomic<float> uiReductionPeak{0.0f};    // dB, audio raises, main takes
    std::atomic<float> uiOutputPeak{0.0f};       // linear
    std::atomic<bool> resetRequested{false};     // main sets, audio takes
    std::int64_t lastBlockTime = 0;              // audio, steady clock ns, 0 = none
    double preparedRate = 0.0;                   // main (OnReset)
    std::atomic<bool> latencyChanged{false};     // OnReset sets, idle tick takes
    float windowScale = 1.0f;                    // main
    mutable std::mutex presetMutex;              // guards currentPresetName only
    std::string currentPresetName;
    std::vector<double> presetSnapshot;  // main
    bool modifiedSinceSnapshot = false;
    bool modifiedBase = false;
    std::atomic<bool> retakeSnapshot{false};
    std::optional<std::string> pendingSave;
    mutable fernhollow::presets::PresetListing presetListing{ombrevallis::offline::kPresetFormat};  // main
    int storedEditorWidth = 0;
    std::shared_ptr<fernhollow::updates::UpdateCheck> updateCheck;
    fernhollow::updates::UpdateWorker updateWorker;
    std::atomic<int> accentIndex{0};  // main, by exchange
    std::atomic<bool> relayoutRequested{false};
    int lastTrackColour = -1;  // main, 0xRRGGBB or -1
    WDL_String shownTrackLabel;
    std::string statusText;
    IReaperHostApplication* reaperHost = nullptr;  // main, set in initialize
    reaper::GetSetMediaTrackInfoStringFn getSetMediaTrackInfoString = nullptr;
    reaper::GetMediaTrackInfoValueFn getMediaTrackInfoValue = nullptr;
    reaper::ColorFromNativeFn colorFromNative = nullptr;
};

#pragma GCC diagnostic pop

namespace iplug {
/// Creates one instance; instances are created one at a time process-wide.
Ombrevallis* MakePlug(const InstanceInfo& info);
}  // namespace iplug
