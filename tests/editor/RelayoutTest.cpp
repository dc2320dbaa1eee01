// The finished editor's relayouts: the values they send (none that is not finite), and how they
// wait for an entry, a menu or a drag to end, while a close in the middle of one ends every host
// gesture.

#include "LaidOutEditor.h"
#include "editor/panels/smoother/SmootherDisplayControl.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string>

namespace ovtest {

namespace {

using namespace ombrevallis::plugin;

using Relayout = Layout;

TEST_F(Relayout, ValuesThatAreNotFiniteNeverReachAControl) {
    LaidOutEditor editor(*instance);
    instance->GetParam(kWidth)->Set(std::numeric_limits<double>::quiet_NaN());
    instance->GetParam(kLimiterThreshold)->Set(-std::numeric_limits<double>::quiet_NaN());
    instance->setAccentIndex(2);
    editor.sent.clear();
    instance->OnIdle();  // relayout
    EXPECT_EQ(editor.sent.size(), std::size_t(kParameterCount - 2));
    EXPECT_EQ(std::count(editor.sent.begin(), editor.sent.end(), kWidth), 0);
    EXPECT_EQ(std::count(editor.sent.begin(), editor.sent.end(), kLimiterThreshold), 0);
    editor.ui->ForControlWithParam(kWidth, [&](ig::IControl* c) { EXPECT_TRUE(std::isfinite(c->GetValue())); });
    editor.close();
    LaidOutEditor reopened(*instance);
    EXPECT_EQ(std::count(reopened.sent.begin(), reopened.sent.end(), kWidth), 0);
}

// Relayouts wait while the user is in the middle of something; a close in the middle of it
// leaves every host gesture ended.
TEST_F(Relayout, RelayoutWaitsForAndCloseEndsEntriesMenusAndDrags) {
    const struct {
        const char* what;
        std::function<void(LaidOutEditor&)> start;
        std::function<void(LaidOutEditor&)> finish;
    } cases[] = {
        {"caption entry", [](LaidOutEditor& e) { e.click(619, 515); }, [](LaidOutEditor& e) { e.type("-4"); }},
        {"node entry", [](LaidOutEditor& e) { e.click(168 + 60, 122); }, [](LaidOutEditor& e) { e.type("1000"); }},
        {"settings menu", [](LaidOutEditor& e) { e.click(852 - 6, 16); },
         [](LaidOutEditor& e) {
             ig::IKeyPress esc;
             esc.VK = ig::kVK_ESCAPE;
             e.ui->OnKeyDown(esc);
         }},
        {"preset list",
         [](LaidOutEditor& e) {
             e.plug.savePresetNamed("Listed");
             e.click(148, 16);
         },
         [](LaidOutEditor& e) {
             ig::IKeyPress esc;
             esc.VK = ig::kVK_ESCAPE;
             e.ui->OnKeyDown(esc);
         }},
        {"knob drag",
         [](LaidOutEditor& e) {
             e.press(58, 424);
             e.ui->OnMouseMove(58, 410, ig::IMouseMod(true));
         },
         [](LaidOutEditor& e) { e.release(58, 410); }},
        {"node drag",
         [](LaidOutEditor& e) {
             const auto* d = e.find<SmootherDisplayControl>();
             const auto node = d->nodes()[3];  // where the node stands now
             const float x = d->xOfFrequency(node.freq);
             const float y = d->yOfLevel(node.threshold);
             e.press(x, y);
             e.ui->OnMouseMove(x + 30, y + 40, ig::IMouseMod(true));
         },
         [](LaidOutEditor& e) { e.release(300, 300); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LaidOutEditor editor(*instance);
        instance->OnIdle();
        c.start(editor);
        EXPECT_TRUE(editor.ui->IsInTextEntry() || editor.ui->IsInPopupMenu() ||
                    editor.ui->GetCapturedControl() != nullptr);
        const auto before = editor.controls();
        instance->setAccentIndex(instance->accentIndex.load() == 1 ? 2 : 1);
        instance->OnIdle();
        EXPECT_EQ(editor.controls(), before);  // nothing deleted under the user's hands
        c.finish(editor);
        instance->OnIdle();
        EXPECT_NE(editor.controls(), before);  // rebuilt at the first tick after

        // Once more, and the editor closes in the middle of it.
        handler.log.clear();
        c.start(editor);
        editor.close();
        instance->OnIdle();
        std::map<std::string, int> open;
        for (const std::string& entry : handler.log) {
            const auto space = entry.find(' ');
            const std::string kind = entry.substr(0, space);
            const std::string id = entry.substr(space + 1);
            if (kind == "begin") ++open[id];
            if (kind == "end") --open[id];
        }
        for (const auto& [id, n] : open) EXPECT_EQ(n, 0) << "parameter " << id;
        if (std::string(c.what).find("drag") != std::string::npos) {
            EXPECT_FALSE(open.empty());
        }
    }
}

}  // namespace

}  // namespace ovtest
