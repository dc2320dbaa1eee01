/*
 * Picks the Width panel's status pair. One output channel overrides everything. A fixed mode
 * reports whether the stage decided mono. AUTO shows the mode it chose, or that it is still
 * listening.
 */
#include "editor/panels/width/WidthStatusTexts.h"

#include "plugin/Parameters.h"

namespace width_panel {

std::pair<std::string, std::string> widthStatusTexts(const ombrevallis::plugin::WidthReadoutState& state) {
    using Mode = fernhollow::dsp::Width::Mode;
    using Decision = fernhollow::dsp::Width::Decision;
    if (state.outputChannels <= 1) return {"mono track:", "inert"};
    if (state.chosen != Mode::kAuto) return {state.decided == Decision::kMono ? "from mono" : "narrow or wide", ""};
    if (state.decided != Decision::kUndecided)
        return {"chose",
                ombrevallis::plugin::widthModeText(state.decided == Decision::kMono ? Mode::kMono : Mode::kStereo)};
    return {"listening", ""};
}

}  // namespace width_panel
