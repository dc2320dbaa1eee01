/*
 * Resolves an accent index to a colour: table entries by index, and the DAW-colour entry from the
 * track colour, with its brightness scaled into range.
 */
#include "plugin/Accents.h"

#include <algorithm>

namespace ombrevallis::plugin {

Rgb accentColour(int index, std::optional<Rgb> trackColour) {
    const AccentEntry& green = kAccents[0];
    if (index != kDawColourAccent) {
        const AccentEntry& e = kAccents[static_cast<std::size_t>(validAccentIndex(index))];
        return {e.r, e.g, e.b};
    }
    if (!trackColour) return {green.r, green.g, green.b};
    // Luminance of the track colour; very dark or very bright tracks are scaled toward 47..200.
    const float luminance =
        0.2126f * float(trackColour->r) + 0.7152f * float(trackColour->g) + 0.0722f * float(trackColour->b);
    // A luminance below 1 would make the factor huge, so a black track falls back to green.
    if (luminance < 1.0f) return {green.r, green.g, green.b};
    // For grey, luminance equals the channel value: grey 20 gets factor 2.35 and becomes 47, 47,
    // 47.
    const float factor = luminance < 47.0f ? 47.0f / luminance : luminance > 200.0f ? 200.0f / luminance : 1.0f;
    const auto scale = [factor](int c) { return static_cast<int>(std::clamp(float(c) * factor, 0.0f, 255.0f)); };
    return {scale(trackColour->r), scale(trackColour->g), scale(trackColour->b)};
}

}  // namespace ombrevallis::plugin
