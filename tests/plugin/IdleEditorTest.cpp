#include <gtest/gtest.h>

#include <memory>

#include "PluginHarness.h"
#include "framework/graphics/IControl.h"
#include "framework/graphics/IGraphics.h"
#include "framework/graphics/ITextControl.h"

using namespace ombrevallis::plugin;
namespace ig = iplug::igraphics;

namespace {

// A control that takes the mouse, so that a press captures it.
class PressableControl : public ig::IControl {
public:
    using IControl::IControl;
    void Draw(ig::IGraphics&) override {}
};

// An editor surface without a window: a title (tag 0) and a pressable control, rebuilt by the
// layout function, which counts its runs.
struct OpenEditor {
    explicit OpenEditor(Ombrevallis& p) : plug(p) {
        ui.reset(ig::MakeGraphics(plug, 880, 628));
        plug.mLayoutFunc = [this](ig::IGraphics* g) {
            ++layouts;
            g->AttachControl(new ig::ITextControl(ig::IRECT(0, 0, 400, 40), "OMBREVALLIS"), 0);
            g->AttachControl(new PressableControl(ig::IRECT(0, 100, 100, 200)));
        };
        plug.AttachUI(ui.get(), nullptr, [](int, double) {});
        plug.LayoutUI(ui.get());
    }
    ~OpenEditor() { plug.DetachUI(); }

    const char* title() const {
        return static_cast<ig::ITextControl*>(ui->GetControlWithTag(0))->GetStr();
    }

    Ombrevallis& plug;
    std::unique_ptr<ig::IGraphics> ui;
    int layouts = 0;
};

} // namespace

TEST(IdleTickWithEditor, RelayoutWaitsWhileTheMouseIsCapturedAndTheTitleFollowsTheTrack) {
    test::Instance instance(true);
    instance.host.reaper.track = {"Drums", 3.0, 0.0, true, true};
    OpenEditor editor(*instance);
    ASSERT_EQ(editor.layouts, 1);

    editor.ui->SetPlatformWindowScale(1.5f);
    instance->OnIdle();
    EXPECT_EQ(instance->windowScale, 1.5f);
    EXPECT_STREQ(editor.title(), "#3: Drums");
    // No label from the host: the product name.
    instance.host.reaper.track.nameQueryAnswers = false;
    instance->OnIdle();
    EXPECT_STREQ(editor.title(), "OMBREVALLIS");

    // A drag is under way: the rebuild waits for the first tick after the release.
    instance->setAccentIndex(2);
    editor.ui->OnMouseDown(50, 150, ig::IMouseMod());
    ASSERT_NE(editor.ui->GetCapturedControl(), nullptr);
    instance->OnIdle();
    EXPECT_EQ(editor.layouts, 1);
    EXPECT_TRUE(instance->relayoutRequested.load());
    editor.ui->OnMouseUp(50, 150, ig::IMouseMod());
    instance->OnIdle();
    EXPECT_EQ(editor.layouts, 2);
    EXPECT_FALSE(instance->relayoutRequested.load());

}
