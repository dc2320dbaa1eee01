/*
 * Carries the plug-in's notifications into the controls that the layout tagged or grouped. Each
 * function finds its controls again on every call with GetControlWithTag or ForControlInGroup, and
 * the tagged ones go through dynamic_cast, so a missing or differently typed control is skipped
 * rather than touched. The meters take their peaks from the port, and parameterChanged reads the
 * current normalised parameter values from the port and compares them with 0.5.
 */
#include "editor/EditorUpdates.h"

#include "editor/EditorTags.h"
#include "editor/panels/limiter/OutputMeterControl.h"
#include "editor/panels/limiter/ReductionMeterControl.h"
#include "framework/core/Utf8.h"
#include "framework/graphics/IGraphics.h"
#include "framework/graphics/ITextControl.h"
#include "plugin/EditorPort.h"
#include "plugin/Parameters.h"

using namespace iplug::igraphics;
using namespace ombrevallis::plugin;
using fernhollow::controls::limiter_panel::OutputMeterControl;
using fernhollow::controls::limiter_panel::ReductionMeterControl;

namespace ombrevallis::editor {

// A non-empty label goes through DisplayableUtf8 before display, and an empty one shows
// kProductTitle, the same choice layoutEditor makes for the header.
void showTrackLabel(IGraphics& ui, const char* label) {
    // The host's name for the track may be any bytes (a C string cut to its buffer's length).
    if (auto* title = dynamic_cast<ITextControl*>(ui.GetControlWithTag(kTitleTag)))
        title->SetStr(label[0] != '\0' ? iplug::DisplayableUtf8(label).c_str() : kProductTitle);
}

bool showStatus(IGraphics& ui, const std::string& text, bool latency) {
    auto* status = dynamic_cast<ITextControl*>(ui.GetControlWithTag(kStatusTag));
    if (status == nullptr) return false;
    // Copies the control's own style and changes only its foreground colour, so the font, size and
    // alignment from the layout stay.
    IText style = status->GetText();
    style.mFGColor = latency ? kStatusLatencyColour : kStatusColour;
    status->SetText(style);
    status->SetStr(text.c_str());
    return true;
}

void feedMeters(EditorPort& port, IGraphics& ui) {
    // Each take call sits inside its meter's check, so when the meter is absent its peak is not
    // taken and stays stored for a later tick.
    if (auto* gr = dynamic_cast<ReductionMeterControl*>(ui.GetControlWithTag(kReductionMeterTag)))
        fernhollow::controls::limiter_panel::feedReductionMeter(*gr, port.takeReductionPeak());
    if (auto* out = dynamic_cast<OutputMeterControl*>(ui.GetControlWithTag(kOutputMeterTag)))
        out->setLevels(port.takeOutputPeak(), -1.f);
}

// Parameter values are compared with 0.5, so anything at or above it counts as on.
void parameterChanged(EditorPort& port, IGraphics& ui, int paramIdx) {
    const auto shadeGroup = [&ui](const char* group, bool shaded) {
        ui.ForControlInGroup(group, [shaded](IControl* c) { c->Hide(!shaded); });
    };
    switch (paramIdx) {
        case kLimiterTruePeak:
            // Marks the pill for redraw without firing its action; its held look follows True Peak
            // through the lambda the layout gave it.
            if (IControl* pill = ui.GetControlWithTag(kLookaheadTag)) pill->SetDirty(false);
            if (IControl* hint = ui.GetControlWithTag(kHintTag)) hint->Hide(port.param(kLimiterTruePeak) < 0.5);
            break;
        case kLimiterActive:
            shadeGroup(kLimiterShade, port.param(kLimiterActive) < 0.5);
            break;
        case kWidthActive:
            shadeGroup(kWidthShade, port.param(kWidthActive) < 0.5);
            break;
        // Bypass and Smoother Active share one case, so a change to either one recomputes both the
        // smoother shade and the bypass shade.
        case kBypass:
        case kSmootherActive:
            shadeGroup(kSmootherShade, port.param(kSmootherActive) < 0.5);
            shadeGroup(kBypassShade, port.param(kBypass) >= 0.5);
            break;
        default:
            break;
    }
}

}  // namespace ombrevallis::editor
