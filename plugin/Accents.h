#pragma once
// The accent colours of the editor. Index 5 follows the track colour.

#include <array>
#include <optional>

namespace ombrevallis::plugin {

struct AccentEntry {
    const char* name;
    int r, g, b;
};

inline constexpr int kAccentCount = 6;
inline constexpr int kDawColourAccent = 5;

inline constexpr std::array<AccentEntry, kAccentCount> kAccents{{
    {"Green", 21, 232, 121},
    {"Red", 233, 21, 90},
    {"Orange", 255, 122, 0},
    {"Blue", 0, 184, 255},
    {"Purple", 134, 0, 255},
    {"DAW color", 21, 232, 121},
}};

struct Rgb {
    int r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

/// An accent index outside the table reads as 0.
constexpr int validAccentIndex(int index) { return index >= 0 && index < kAccentCount ? index : 0; }

/// The colour of an accent; "DAW color" takes the track colour brought into a readable brightness.
Rgb accentColour(int index, std::optional<Rgb> trackColour);

}  // namespace ombrevallis::plugin
