/*
 * Checks accentColour, which maps an accent index and an optional track colour to an RGB value,
 * against a table. Indexes 3 and 1 give fixed colours, an index outside the table gives green, and
 * index 5 follows the track colour.
 */
#include "plugin/Accents.h"

#include <gtest/gtest.h>

namespace ovtest {

using namespace ombrevallis::plugin;

TEST(Accents, FixedAccentsAndTheTrackColourRule) {
    struct Case {
        int index;
        std::optional<Rgb> track;
        Rgb expected;
    };
    const Rgb green{21, 232, 121};
    // For index 5, white is reduced to 200 and a dark 10 is raised to 47. Black or a missing
    // colour gives green, and other colours pass through.
    const Case cases[] = {
        {3, std::nullopt, {0, 184, 255}},
        {1, Rgb{1, 2, 3}, {233, 21, 90}},  // a fixed accent ignores the track
        {7, std::nullopt, green},          // outside the table: Green
        {-1, std::nullopt, green},
        {5, std::nullopt, green},  // no track colour
        {5, Rgb{255, 255, 255}, {200, 200, 200}},
        {5, Rgb{10, 10, 10}, {47, 47, 47}},
        {5, Rgb{0, 0, 255}, {0, 0, 255}},  // blue is limited to 255
        {5, Rgb{0, 0, 0}, green},
        {5, Rgb{100, 120, 90}, {100, 120, 90}},
    };
    for (const Case& c : cases) {
        const Rgb got = accentColour(c.index, c.track);
        EXPECT_EQ(got, c.expected) << "accent " << c.index << " -> " << got.r << "," << got.g << "," << got.b;
    }
}

}  // namespace ovtest
