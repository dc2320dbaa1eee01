#pragma once

#include "ombrevallis/Identity.h"
#include "presets/Presets.h"

namespace ombrevallis::offline {

/// The program's one kind of preset file: its header line, folder and name. The header line is the
/// file format's own mark, which stored files carry, so it stays written out; folder and name are
/// the product's.
inline constexpr fernhollow::presets::Format kPresetFormat{".ovpreset", "Ombrevallis preset 1", kProductName,
                                                           kProductName};

}  // namespace ombrevallis::offline
