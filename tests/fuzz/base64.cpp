// The decoder must refuse or decode any text, and the encoder must invert it.
#include <cstdint>
#include <cstdlib>

#include "presets/Base64.h"

using namespace fernhollow::presets;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    std::vector<std::uint8_t> decoded;
    if (!fromBase64(toBase64(bytes), decoded) || decoded != bytes) std::abort();

    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (fromBase64(text, decoded)) {
        // Three bytes per group of four characters, less one per padding character.
        const std::size_t padding = text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0;
        std::vector<std::uint8_t> again;
        if (decoded.size() != size / 4 * 3 - padding || !fromBase64(toBase64(decoded), again) || again != decoded)
            std::abort();
    }
    return 0;
}
