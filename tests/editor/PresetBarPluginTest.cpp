// The preset bar bound to the plug-in, clicked and typed into as a user would, on real files in a
// private data folder with scripted message-box answers.

#include "PresetFolder.h"
#include "editor/PresetHooks.h"
#include "editor/controls/PresetBarControl.h"
#include "presets/PresetFormat.h"

#include <gmock/gmock.h>

#include <optional>

namespace ovtest {

namespace {

using fernhollow::controls::PresetBarControl;
using namespace ombrevallis::plugin;
using ::testing::ElementsAre;
namespace ig = iplug::igraphics;

// An open editor of the instance with the bar at the top, as the editor places it.
struct BarEditor {
    explicit BarEditor(Instance& instance) : editor(*instance, log) {
        editor.ui->AddResourceFolder(OMBREVALLIS_ROBOTO_DIR);
        editor.ui->AddResourceFolder(std::string(OMBREVALLIS_ROBOTO_DIR) + "/RobotoTTF");
        editor.ui->LoadFont("Roboto-Regular", "Roboto-Regular.ttf");
        editor.ui->EnableMouseOver(true);
        bar = new PresetBarControl(ig::IRECT(0, 0, 880, 32), {}, ombrevallis::editor::presetHooks(*instance), nullptr);
        editor.ui->AttachControl(bar);
    }

    void click(const ig::IRECT& r) {
        editor.ui->OnMouseDown(r.MW(), r.MH(), ig::IMouseMod(true));
        editor.ui->OnMouseUp(r.MW(), r.MH(), ig::IMouseMod(true));
    }
    void saveAs(const std::string& name) {
        click(bar->layout().saveAs);
        for (char c : name) {
            ig::IKeyPress key;
            key.utf8 = std::string(1, c);
            editor.ui->OnKeyDown(key);
        }
        ig::IKeyPress enter;
        enter.VK = ig::kVK_RETURN;
        editor.ui->OnKeyDown(enter);
    }

    std::vector<std::string> log;
    MessageBoxEditor editor;
    PresetBarControl* bar = nullptr;
};

class PresetBarWithPlugin : public ::testing::Test {
protected:
    DataFolder data;
};

TEST_F(PresetBarWithPlugin, APresetSavedInOneInstanceGivesAFreshOneTheSameHostState) {
    Instance first;
    first.setParam(kSmootherDepth, 42.25);
    first.setParam(nodeFreq(3), 3150.5);
    first.setParam(kWidthMode, 1);
    first.setParam(kLimiterCeiling, -1.5);
    first->setAccentIndex(2);
    std::vector<std::uint8_t> saved;
    {
        BarEditor editor(first);
        editor.saveAs("  Song A\t");
        EXPECT_TRUE(editor.editor.messages().empty());
        EXPECT_EQ(first->presetName(), "Song A");
        first->OnIdle();
        saved = first.hostState();
    }

    Instance second;
    BarEditor editor(second);
    editor.click(editor.bar->layout().next);  // the only preset
    EXPECT_EQ(second->presetName(), "Song A");
    second->OnIdle();
    EXPECT_EQ(second.hostState(), saved);
    EXPECT_FALSE(second->presetModified());
}

TEST_F(PresetBarWithPlugin, SaveDeleteAndTheQuestionThroughTheBar) {
    Instance instance;
    BarEditor editor(instance);
    ig::OffscreenPlatform& platform = *editor.editor.platform;
    editor.saveAs("Warm");
    editor.saveAs("Bright");
    EXPECT_EQ(instance->presetNames(), (std::vector<std::string>{"Bright", "Warm"}));

    // "Save as" over another preset asks at the next tick; "Save" of the current one does not.
    instance.setParam(kWidth, 50.0);
    instance->OnIdle();
    editor.saveAs("Warm");
    EXPECT_TRUE(editor.editor.messages().empty());
    instance->OnIdle();
    EXPECT_THAT(editor.editor.messages(),
                ElementsAre("Save preset|A preset named \"Warm\" already exists. Replace it?"));
    // While the question is up the bar takes no click; Return answers Yes, the focused button.
    EXPECT_EQ(instance->presetName(), "Bright");
    editor.click(editor.bar->layout().remove);
    EXPECT_EQ(instance->presetNames().size(), 2u);
    editor.editor.key(ig::kVK_RETURN);
    EXPECT_EQ(platform.GetMessageBoxCalls().back().answer, ig::kYES);
    EXPECT_EQ(instance->presetName(), "Warm");
    instance.setParam(kWidth, 60.0);
    instance->OnIdle();
    EXPECT_TRUE(instance->presetModified());
    editor.click(editor.bar->layout().save);
    instance->OnIdle();
    EXPECT_FALSE(instance->presetModified());
    EXPECT_EQ(editor.editor.messages().size(), 1u);

    // Delete: the first click arms, the second deletes the current preset's file.
    editor.click(editor.bar->layout().remove);
    EXPECT_EQ(instance->presetNames().size(), 2u);
    editor.click(editor.bar->layout().remove);
    EXPECT_EQ(instance->presetNames(), std::vector<std::string>{"Bright"});
    EXPECT_EQ(editor.bar->names, std::vector<std::string>{"Bright"});
    EXPECT_EQ(instance->presetName(), "Warm");
}

TEST_F(PresetBarWithPlugin, WhenEveryNumberedFileHoldsAnotherPresetSaveAsReportsAndWritesNothing) {
    Instance instance;
    const std::string other = std::string(ombrevallis::offline::kPresetFormat.header) +
                              "\nname=Other\nstate=" + fernhollow::presets::toBase64(stateOf(*instance)) + "\n";
    writeBytes(data.presets() / "Full.ovpreset", other);
    for (int n = 1; n <= 999; ++n) writeBytes(data.presets() / ("Full-" + std::to_string(n) + ".ovpreset"), other);
    const FolderContents before = contentsOf(data.presets());

    BarEditor editor(instance);
    editor.saveAs("Full");
    instance->OnIdle();
    EXPECT_TRUE(editor.editor.click(ig::kYES));
    EXPECT_THAT(editor.editor.messages(), ElementsAre("Save preset|A preset named \"Full\" already exists. Replace it?",
                                                      "Save preset|Could not save the preset: could not write " +
                                                          (data.presets() / "Full.ovpreset").string()));
    EXPECT_EQ(contentsOf(data.presets()), before);
    EXPECT_EQ(instance->presetName(), "");
}

}  // namespace

namespace {

TEST_F(PresetBarWithPlugin, ARelayoutOrAnEditorCloseUnderTheOpenListCallsNoDeletedBar) {
    Instance instance;
    instance->savePresetNamed("A");
    instance->savePresetNamed("B");
    int layouts = 0;
    PresetBarControl* bar = nullptr;
    instance->mLayoutFunc = [&](ig::IGraphics* g) {
        ++layouts;
        bar = new PresetBarControl(ig::IRECT(0, 0, 880, 32), {}, ombrevallis::editor::presetHooks(*instance), nullptr);
        g->AttachControl(bar);
    };
    std::vector<std::string> log;
    auto editor = std::make_unique<MessageBoxEditor>(*instance, log);
    ASSERT_EQ(layouts, 1);
    const ig::IRECT name = bar->layout().name;
    const auto openList = [&] {
        editor->ui->OnMouseDown(name.MW(), name.MH(), ig::IMouseMod(true));
        editor->ui->OnMouseUp(name.MW(), name.MH(), ig::IMouseMod(true));
        ASSERT_TRUE(editor->ui->IsInPopupMenu());
    };

    // A relayout asked for while the list is open waits until the list is gone.
    openList();
    instance->setAccentIndex(1);
    instance->OnIdle();
    EXPECT_EQ(layouts, 1);
    ig::IKeyPress escape;
    escape.VK = ig::kVK_ESCAPE;
    editor->ui->OnKeyDown(escape);
    instance->OnIdle();
    EXPECT_EQ(layouts, 2);

    // Closed with the list open: the surface goes with the bar, and no choice arrives.
    openList();
    editor.reset();
    EXPECT_EQ(instance->presetName(), "B");
    instance->OnIdle();
}

}  // namespace

}  // namespace ovtest
