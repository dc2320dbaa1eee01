#include "editor/panels/width/WidthStatusTexts.h"

#include <cstddef>

#include "plugin/Parameters.h"

namespace width_panel {

std::pair<std::string, std::string> widthStatusTexts(const ombrevallis::plugin::WidthReadoutState& state) {
    using Mode = fernhollow::dsp::Width::Mode;
    using Decision = fernhollow::dsp::Width::Decision;
    if (state.outputChannels <= 1) return {"mono track:", "inert"};
    if (state.chosen != Mode::kAuto) return {state.decided == Decision::kMono ? "from mono" : "narrow or wide", ""};
    if (state.decided != Decision::kUndecided) {
        // The Width Mode parameter's own text of the mode AUTO works in.
        const Mode working = state.decided == Decision::kMono ? Mode::kMono : Mode::kStereo;
        return {"chose", ombrevallis::plugin::kWidthModeTexts[static_cast<std::size_t>(working)]};
    }
    return {"listening", ""};
}

}  // namespace width_panel
