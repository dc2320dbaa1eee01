// Preset files are outside bytes: any file in the preset folder reaches the reader.
#include <cstdint>
#include <cstdlib>

#include "presets/PresetFormat.h"

using namespace fernhollow::presets;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view contents(reinterpret_cast<const char*>(data), size);
    SavedPreset preset;
    std::string error;
    if (!readPresetText(ombrevallis::offline::kPresetFormat, contents, "fuzz.ovpreset", preset, error)) {
        if (error.empty()) std::abort();
        return 0;
    }
    // A preset that reads has a name and a state that survives encoding.
    std::vector<std::uint8_t> again;
    if (preset.name.empty() || preset.state.empty() || !fromBase64(toBase64(preset.state), again) ||
        again != preset.state)
        std::abort();
    return 0;
}
