// The link between the limiter's threshold and ceiling in the finished editor: edits made in the
// editor (typed, dragged, set) move both, host changes only store the pair, and a preset saved with
// the link on loads as it was saved.

#include "LaidOutEditor.h"

#include <algorithm>
#include <string>

namespace ovtest {

namespace {

using namespace ombrevallis::plugin;

using LimiterLink = Layout;

// Threshold and ceiling under Link: edits made in the editor move both by one delta inside
// -30..0 dB; host changes and edits with Link off only store the pair.
TEST_F(LimiterLink, LinkMovesTheOtherLimitOnlyForEditorChanges) {
    LaidOutEditor editor(*instance);
    const auto set = [this](int p, double v) {
        instance->SendParameterValueFromUI(p, instance->GetParam(p)->ToNormalized(v));
    };
    const struct {
        double threshold, ceiling;  // before, set with Link off
        int changed;
        double to;
        double wantThreshold, wantCeiling;
    } cases[] = {
        {-3, -0.3, kLimiterThreshold, -5, -5, -2.3},
        {-10, -29, kLimiterThreshold, -15, -11, -30},
        {-6, -0.3, kLimiterCeiling, 0, -5.7, 0},
    };
    for (const auto& c : cases) {
        set(kLimiterLink, 0);
        set(kLimiterThreshold, c.threshold);
        set(kLimiterCeiling, c.ceiling);
        set(kLimiterLink, 1);
        handler.log.clear();
        set(c.changed, c.to);
        EXPECT_NEAR(instance->param(kLimiterThreshold), c.wantThreshold, 1e-6) << c.to;
        EXPECT_NEAR(instance->param(kLimiterCeiling), c.wantCeiling, 1e-6) << c.to;
        EXPECT_NEAR(instance->linkThreshold, c.wantThreshold, 1e-6);
        EXPECT_NEAR(instance->linkCeiling, c.wantCeiling, 1e-6);
        const int other = c.changed == kLimiterThreshold ? kLimiterCeiling : kLimiterThreshold;
        const std::string o = std::to_string(other);
        EXPECT_EQ(std::count(handler.log.begin(), handler.log.end(), "begin " + o), 1);
        EXPECT_EQ(std::count(handler.log.begin(), handler.log.end(), "end " + o), 1);
        // The knob of the other limit shows its new value.
        editor.ui->ForControlWithParam(other, [&](ig::IControl* k) {
            EXPECT_NEAR(k->GetValue(), instance->GetParam(other)->GetNormalized(), 1e-9);
        });
    }

    // The host automates the ceiling: the threshold stays and the pair is stored.
    set(kLimiterThreshold, -6);
    auto& controller = static_cast<Steinberg::Vst::IEditController&>(*instance);
    controller.setParamNormalized(kLimiterCeiling, instance->GetParam(kLimiterCeiling)->ToNormalized(-1.0));
    EXPECT_NEAR(instance->param(kLimiterThreshold), -6, 1e-6);
    EXPECT_NEAR(instance->linkCeiling, -1.0, 1e-6);

    // Typed into the THRESHOLD caption, and dragged on the CEILING knob: both follow.
    editor.click(619, 515);
    ASSERT_TRUE(editor.ui->IsInTextEntry());
    editor.type("-8");
    EXPECT_NEAR(instance->param(kLimiterThreshold), -8, 1e-6);
    EXPECT_NEAR(instance->param(kLimiterCeiling), -3, 1e-6);
    const double threshold = instance->param(kLimiterThreshold);
    editor.press(717, 454);
    editor.ui->OnMouseMove(717, 434, ig::IMouseMod(true));
    editor.release(717, 434);
    const double moved = instance->param(kLimiterCeiling) - (-3.0);
    EXPECT_GT(moved, 0.1);
    EXPECT_NEAR(instance->param(kLimiterThreshold), threshold + moved, 1e-6);

    // Link off: nothing follows; switched on later it links from the stored pair.
    set(kLimiterLink, 0);
    set(kLimiterThreshold, -12);
    EXPECT_NEAR(instance->param(kLimiterCeiling), -3 + moved, 1e-6);
    set(kLimiterLink, 1);
    set(kLimiterThreshold, -13);
    EXPECT_NEAR(instance->param(kLimiterCeiling), -4 + moved, 1e-6);

    // A preset saved with Link on loads as it was saved: the values it sends from the editor side
    // link with no step.
    set(kLimiterLink, 0);
    set(kLimiterThreshold, -6);
    set(kLimiterCeiling, -1);
    set(kLimiterLink, 1);
    instance->savePreset("Linked", false);
    set(kLimiterThreshold, -9);
    ASSERT_NEAR(instance->param(kLimiterCeiling), -4, 1e-6);
    instance->loadPresetNamed("Linked");
    EXPECT_NEAR(instance->param(kLimiterThreshold), -6, 1e-6);
    EXPECT_NEAR(instance->param(kLimiterCeiling), -1, 1e-6);
}

}  // namespace

}  // namespace ovtest
