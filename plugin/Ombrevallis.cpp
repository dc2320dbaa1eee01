// Construction, tear-down and instance creation.

#include "plugin/Ombrevallis.h"

#include <mutex>

#include "framework/core/AppSupportPath.h"
#include "ombrevallis/Identity.h"
#include "updates/Site.h"

using namespace ombrevallis::plugin;

namespace {

constexpr double kPreparedRate = 48000.0;  // the engines' rate until the host sets one

// The channel string allows mono to mono, mono to stereo and stereo to stereo. State travels as a
// chunk through SerializeState and UnserializeState. Latency starts at 0 until the idle tick
// reports what the parameters ask for.
iplug::Config makeConfig() {
    iplug::Config config;
    config.nParams = kParameterCount;
    config.nPresets = 1;
    config.channelIOStr = "1-1 1-2 2-2";
    config.pluginName = ombrevallis::kProductName;
    config.productName = ombrevallis::kProductName;
    config.mfrName = ombrevallis::kVendorName;
    config.vendorVersion = ombrevallis::kVendorVersion;
    config.uniqueID = static_cast<int>(ombrevallis::kProductCode);
    config.mfrID = static_cast<int>(ombrevallis::kVendorCode);
    config.latency = 0;
    config.plugDoesMidiIn = false;
    config.plugDoesMidiOut = false;
    config.plugDoesMPE = false;
    config.plugDoesChunks = true;
    config.plugType = iplug::kEffect;
    config.plugHasUI = true;
    config.plugWidth = kEditorBaseWidth;
    config.plugHeight = kEditorBaseHeight;
    config.plugMinWidth = kEditorMinWidth;
    config.plugMaxWidth = kEditorMaxWidth;
    config.plugMinHeight = kEditorMinHeight;
    config.plugMaxHeight = kEditorMaxHeight;
    config.plugHostResize = true;
    config.bundleID = ombrevallis::kBundleId;
    config.appGroupID = ombrevallis::kAppGroupId;
    return config;
}

}  // namespace

Ombrevallis::Ombrevallis(const iplug::InstanceInfo& info) : WithEditorGraphics(info, makeConfig()) {
    // These loops depend on each group's indexes being contiguous in the parameter enum, from
    // kBypass through kSmootherRelease, from kWidthActive through kWidthMode, and from
    // kLimiterActive through kLimiterLink.
    for (int i = kBypass; i <= kSmootherRelease; ++i) defineParameter(i);
    for (int k = 0; k < kNodeCount; ++k)
        for (int index : {nodeFreq(k), nodeThreshold(k), nodeQ(k), nodeOn(k), nodeDepth(k)}) defineParameter(index);

    smoother = std::make_unique<Smoother>();
    // Each engine is prepared at 48 kHz so it is usable before the host first sets a rate.
    smoother->prepare(kPreparedRate);

    for (int i = kWidthActive; i <= kWidthMode; ++i) defineParameter(i);
    widthStage.prepare(kPreparedRate);

    for (int i = kLimiterActive; i <= kLimiterLink; ++i) defineParameter(i);
    limiter.prepare(kPreparedRate);

    // A new instance follows the track colour.
    accentIndex.store(kDawColourAccent);

    // The update check, shared by the object and its worker; the worker's first tick comes a few
    // seconds after start.
    WDL_String appSupport;
    iplug::AppSupportPath(appSupport);
    fernhollow::updates::Config updates;
    updates.product = "ombrevallis";
    updates.currentVersion = kVersion;
    updates.directory = fernhollow::updates::updatesFolder(appSupport.Get());
    updates.feedUrl = fernhollow::updates::feedUrl();
    // The check is shared because the worker's tick hook holds it as well as this object.
    updateCheck = std::make_shared<fernhollow::updates::UpdateCheck>(std::move(updates));
    updateWorker.start(fernhollow::updates::updateTickHook(updateCheck));

    // Both lambdas capture this, so they are valid only while the instance lives.
    mMakeGraphicsFunc = [this] { return makeGraphicsHook(); };
    mLayoutFunc = [this](IGraphics* ui) { layoutHook(ui); };
}

Ombrevallis::~Ombrevallis() {
    // The worker is stopped in the destructor body, so its ticks end before any member is
    // destroyed.
    updateWorker.stop();
    // The host context's REAPER interface was handed out with a reference.
    if (reaperHost != nullptr) reaperHost->release();
}

// The result is null whenever the editor library's surface calls are incomplete, even if the
// framework already has a UI.
Ombrevallis::IGraphics* Ombrevallis::openSurface() const { return surfaceCalls().complete() ? GetUI() : nullptr; }

// Without a makeGraphics hook no surface is made, so there is no editor.
Ombrevallis::IGraphics* Ombrevallis::makeGraphicsHook() {
    return editorHooks().makeGraphics != nullptr ? editorHooks().makeGraphics(*this) : nullptr;
}

void Ombrevallis::layoutHook(IGraphics* ui) { layout(ui); }

void Ombrevallis::layout(IGraphics* g) {
    // With no surface or no layout hook nothing is attached, and the link pair and the status text
    // stay as they are.
    if (g == nullptr || editorHooks().layout == nullptr) return;
    editorHooks().layout(*this, *g);
    storeLinkPair();     // later changes are compared with the pair the new stage panels start from
    statusText.clear();  // the next idle tick gives the new status line its text
}

void Ombrevallis::defineParameter(int index) {
    const ParameterDefinition& definition = parameterTable()[static_cast<std::size_t>(index)];
    iplug::IParam* p = GetParam(index);
    // A List entry always gets the three Width mode labels, which only fits because kWidthMode is
    // the table's one List parameter. The Exponential shape suits ranges such as frequency and
    // time, where equal control travel should mean equal ratios.
    switch (definition.kind) {
        case ParamKind::Switch:
            p->InitBool(definition.name.c_str(), definition.defaultValue >= 0.5);
            break;
        case ParamKind::List:
            p->InitEnum(definition.name.c_str(), static_cast<int>(definition.defaultValue),
                        {widthModeText(Width::Mode::kAuto), widthModeText(Width::Mode::kStereo),
                         widthModeText(Width::Mode::kMono)});
            break;
        case ParamKind::Continuous:
            if (definition.shape == ParamShape::Exponential)
                p->InitDouble(definition.name.c_str(), definition.defaultValue, definition.minValue,
                              definition.maxValue, definition.step, "", 0, "", iplug::IParam::ShapeExp(),
                              definition.unit, definition.display);
            else
                p->InitDouble(definition.name.c_str(), definition.defaultValue, definition.minValue,
                              definition.maxValue, definition.step, "", 0, "", iplug::IParam::ShapeLinear(),
                              definition.unit, definition.display);
            break;
    }
}

Ombrevallis* iplug::MakePlug(const InstanceInfo& info) {
    // The function-local mutex is shared by every call in the process, so two hosts' threads never
    // construct instances at the same time.
    static std::mutex creation;
    std::lock_guard lock(creation);
    return new Ombrevallis(info);
}
