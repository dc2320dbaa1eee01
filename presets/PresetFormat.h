#pragma once

#include "presets/Presets.h"

namespace ombrevallis::offline {

/// The program's one kind of preset file.
inline constexpr fernhollow::presets::Format kPresetFormat{".ovpreset", "Ombrevallis preset 1", "Ombrevallis",
                                                           "Ombrevallis"};

}  // namespace ombrevallis::offline
