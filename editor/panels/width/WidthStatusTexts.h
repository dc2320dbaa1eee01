#pragma once
// The Width panel's status pair under its mode switch, from the output channels, the chosen mode
// and what the Width stage decided.

#include <string>
#include <utility>

#include "plugin/EditorPort.h"

namespace width_panel {

/// "mono track:" "inert" on one output; otherwise what the mode does, or what AUTO chose.
std::pair<std::string, std::string> widthStatusTexts(const ombrevallis::plugin::WidthReadoutState& state);

}  // namespace width_panel
