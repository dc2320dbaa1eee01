// "Save as" with a current name longer than its entry takes: the entry opens with the name's first
// 80 characters, cut at a whole character, and saving it as it is saves those.

#include "EditorFixture.h"

#include "editor/controls/PresetBarControl.h"
#include "framework/core/Utf8.h"
#include "framework/graphics/TextEntryOverlay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ovtest {
namespace {

using fernhollow::controls::PresetBarControl;
using fernhollow::controls::PresetHooks;

TEST(PresetBarEntry, ALongCurrentNameOpensSaveAsWithItsFirstEightyCharacters) {
    // A 6,000-byte name of two-, three- and four-byte characters between ASCII, as a preset file
    // may hold one; and one whose 80th character is a malformed sequence.
    std::string multiByte;
    while (multiByte.size() < 6000) multiByte += "\xC3\xA9 t\xE6\xBC\xA2\xF0\x9F\x8E\xB5";
    const std::string malformed = std::string(79, 'n') + "\xF0\x9F\x8E" + std::string(6000, 'm');
    struct Case {
        std::string current;
        std::string opened;
    };
    const Case cases[] = {
        {multiByte, multiByte.substr(0, 16 * 11)},  // sixteen runs of five characters, eleven bytes
        {malformed, std::string(79, 'n') + "\xEF\xBF\xBD"},
        {"Short", "Short"},
    };
    for (const Case& c : cases) {
        EditorSurface s(880, 100);
        std::string current = c.current;
        std::vector<std::string> saved;
        PresetHooks hooks;
        hooks.current = [&current] { return current; };
        hooks.save = [&saved](const std::string& name) { saved.push_back(name); };
        auto* bar = s.attach(new PresetBarControl(IRECT(0, 0, 880, 32), {}, hooks, nullptr));
        const IRECT saveAs = bar->layout().saveAs;
        s.click(saveAs.MW(), saveAs.MH());
        ASSERT_NE(s.g().GetTextEntry(), nullptr);
        EXPECT_EQ(s.g().GetTextEntry()->Text(), c.opened);
        s.key(kVK_RETURN);
        EXPECT_EQ(saved, std::vector<std::string>{c.opened});
    }
}

}  // namespace
}  // namespace ovtest
