// What ties an open editor to the plug-in: the open and close marks that switch the audio thread's
// editor publishing, every parameter's value sent to fresh controls, the link between Limiter
// Threshold and Limiter Ceiling for changes made in the editor, and every change passed on to the
// editor, which shows the LOOKAHEAD hint and the shades over stages that do not run.

#include <algorithm>
#include <cmath>

#include "plugin/Ombrevallis.h"

using namespace ombrevallis::plugin;

void Ombrevallis::OnUIOpen() {
    uiOpen.store(true, std::memory_order_relaxed);
    sendValuesToEditor();
}

void Ombrevallis::OnUIClose() {
    uiOpen.store(false, std::memory_order_relaxed);
    // Without an editor no preset list is shown: its folder's watch is given back.
    presetListing.close();
}

void Ombrevallis::sendValuesToEditor() {
    for (int i = 0; i < kParameterCount; ++i) {
        // A value that is not finite never reaches a control: it would show as the range's floor.
        const double value = param(i);
        if (std::isfinite(value)) SendParameterValueFromDelegate(i, GetParam(i)->ToNormalized(value), true);
    }
}

void Ombrevallis::OnParamChangeUI(int paramIdx, iplug::EParamSource source) {
    if ((paramIdx == kLimiterThreshold || paramIdx == kLimiterCeiling) && !linkBusy) {
        if (source == iplug::kUI && param(kLimiterLink) >= 0.5)
            followLink(paramIdx);
        else
            storeLinkPair();
    }

    if (IGraphics* ui = openSurface(); ui != nullptr && editorHooks().parameterChanged != nullptr)
        editorHooks().parameterChanged(*this, *ui, paramIdx);
}

void Ombrevallis::storeLinkPair() {
    linkThreshold = param(kLimiterThreshold);
    linkCeiling = param(kLimiterCeiling);
}

void Ombrevallis::setFromEditor(int paramIdx, double value) {
    const double normalized = GetParam(paramIdx)->ToNormalized(value);
    SendParameterValueFromUI(paramIdx, normalized);
    SendParameterValueFromDelegate(paramIdx, normalized, true);  // the editor's controls follow
}

void Ombrevallis::followLink(int paramIdx) {
    const int other = paramIdx == kLimiterThreshold ? kLimiterCeiling : kLimiterThreshold;
    const auto stored = [this](int index) { return index == kLimiterThreshold ? linkThreshold : linkCeiling; };
    // The other parameter moved without passing here (automation applied on the audio thread): the
    // pair is only refreshed, so no jump follows from an outdated reference.
    if (std::fabs(param(other) - stored(other)) > 1e-6) {
        storeLinkPair();
        return;
    }
    const double t0 = linkThreshold;
    const double c0 = linkCeiling;
    const double v = param(paramIdx);
    linkBusy = true;
    BeginInformHostOfParamChange(other);
    // The delta is limited so that both stay inside their ranges.
    const ParameterDefinition& threshold = parameterTable()[kLimiterThreshold];
    const ParameterDefinition& ceiling = parameterTable()[kLimiterCeiling];
    const double lo = std::max(threshold.minValue - t0, ceiling.minValue - c0);
    const double hi = std::min(threshold.maxValue - t0, ceiling.maxValue - c0);
    double delta = v - stored(paramIdx);
    delta = delta < lo ? lo : std::min(delta, hi);
    setFromEditor(other, stored(other) + delta);
    EndInformHostOfParamChange(other);
    // A limited move sets the changed parameter back; that belongs to its own control's gesture.
    if (param(paramIdx) != stored(paramIdx) + delta) setFromEditor(paramIdx, stored(paramIdx) + delta);
    linkBusy = false;
    linkThreshold = t0 + delta;
    linkCeiling = c0 + delta;
}

WidthReadoutState Ombrevallis::widthReadout() const {
    return {outputChannels.load(), static_cast<Width::Mode>(static_cast<int>(param(kWidthMode))),
            static_cast<Width::Decision>(decidedWidthMode.load())};
}
