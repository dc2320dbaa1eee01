// Preset names that are not well-formed UTF-8, read back from their files: the bar shows each
// malformed sequence and each NUL as U+FFFD in the name box, the list and the "Save as" entry, and
// so do the message boxes that name them, while loads, the check mark and deletes keep the bytes; the
// title shows the host's track name the same way.

#include "PresetFolder.h"
#include "editor/EditorTags.h"
#include "editor/EditorUpdates.h"
#include "editor/PresetHooks.h"
#include "editor/controls/PresetBarControl.h"
#include "framework/graphics/ITextControl.h"
#include "framework/graphics/TextEntryOverlay.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <map>
#include <optional>

namespace ovtest {
namespace {

using fernhollow::controls::PresetBarControl;
using ::testing::ElementsAreArray;
namespace ig = iplug::igraphics;

const std::string kR = "\xEF\xBF\xBD";  // U+FFFD

// Stored name, and how it shows.
const std::map<std::string, std::string> kNames = {
    {"nul\xC0\x80inside", "nul" + kR + kR + "inside"},
    {std::string("zero\0byte", 9), "zero" + kR + "byte"},
    {"lone\x80tail", "lone" + kR + "tail"},
    {"surrogate\xED\xA0\x80", "surrogate" + kR + kR + kR},
    {"\xFF\xFE", kR + kR},
    {"\xC0", kR},
};

struct NamesEditor {
    explicit NamesEditor(Instance& instance) : editor(*instance, log) {
        editor.ui->AddResourceFolder(std::string(OMBREVALLIS_ROBOTO_DIR) + "/RobotoTTF");
        EXPECT_TRUE(editor.ui->LoadFont("Roboto-Regular", "Roboto-Regular.ttf"));
        // The current name can be swapped for another to compare how both draw.
        fernhollow::controls::PresetHooks hooks = ombrevallis::editor::presetHooks(*instance);
        hooks.current = [this, current = hooks.current] { return standIn ? *standIn : current(); };
        bar = new PresetBarControl(ig::IRECT(0, 0, 880, 32), {}, std::move(hooks), nullptr);
        editor.ui->AttachControl(bar);
    }
    void click(float x, float y) {
        editor.ui->OnMouseDown(x, y, ig::IMouseMod(true));
        editor.ui->OnMouseUp(x, y, ig::IMouseMod(true));
    }
    void click(const ig::IRECT& r) { click(r.MW(), r.MH()); }
    void key(int vk) {
        ig::IKeyPress k;
        k.VK = vk;
        editor.ui->OnKeyDown(k);
    }
    // The name box as drawn now.
    std::vector<std::uint8_t> nameBox() {
        editor.ui->Draw();
        int w = 0, h = 0;
        const std::vector<std::uint8_t> all = editor.ui->ReadPixels(w, h);
        const ig::IRECT box = bar->layout().name;
        std::vector<std::uint8_t> out;
        for (int y = int(box.T); y < int(box.B); ++y)
            out.insert(out.end(), all.begin() + (std::ptrdiff_t(y) * w + int(box.L)) * 4,
                       all.begin() + (std::ptrdiff_t(y) * w + int(box.R)) * 4);
        return out;
    }

    std::vector<std::string> log;
    MessageBoxEditor editor;
    PresetBarControl* bar = nullptr;
    std::optional<std::string> standIn;
};

TEST(PresetNamesShown, MalformedBytesAndNulShowAsReplacementCharactersWhileTheBytesStay) {
    DataFolder data;
    Instance instance;
    NamesEditor e(instance);
    for (const auto& [stored, shown] : kNames) instance->savePresetNamed(stored);
    std::vector<std::string> stored, shown;
    for (const auto& [s, d] : kNames) stored.push_back(s);
    ASSERT_THAT(instance->presetNames(), ElementsAreArray(stored));  // read back byte for byte
    for (const std::string& s : stored) shown.push_back(kNames.at(s));

    // The list shows the names; a click on a row loads that preset by its bytes, and the mark follows.
    e.click(e.bar->layout().name);
    ASSERT_TRUE(e.editor.ui->IsInPopupMenu());
    std::vector<std::string> items;
    for (int i = 0; i < e.bar->listMenu.NItems(); ++i) items.push_back(e.bar->listMenu.GetItem(i)->GetText());
    EXPECT_THAT(items, ElementsAreArray(shown));
    e.key(ig::kVK_ESCAPE);
    for (std::size_t i = 0; i < stored.size(); ++i) {
        SCOPED_TRACE(shown[i]);
        e.click(e.bar->layout().name);
        e.click(60.f, 26.24f + 4.f + 20.f * float(i) + 10.f);
        EXPECT_EQ(instance->presetName(), stored[i]);
        e.click(e.bar->layout().name);
        for (std::size_t j = 0; j < stored.size(); ++j)
            EXPECT_EQ(e.bar->listMenu.GetItem(int(j))->GetChecked(), i == j) << j;
        e.key(ig::kVK_ESCAPE);

        // The name box draws the shown form, not the text before the first bad byte.
        const std::vector<std::uint8_t> drawn = e.nameBox();
        e.standIn = shown[i];
        EXPECT_TRUE(drawn == e.nameBox());
        e.standIn.reset();

        // "Save as" starts from the shown form.
        e.click(e.bar->layout().saveAs);
        ASSERT_TRUE(e.editor.ui->IsInTextEntry());
        EXPECT_EQ(e.editor.ui->GetTextEntry()->Text(), shown[i]);
        e.key(ig::kVK_ESCAPE);
    }
    e.standIn = "nul";
    const std::vector<std::uint8_t> cut = e.nameBox();
    e.standIn = shown[0];
    EXPECT_FALSE(cut == e.nameBox());
    e.standIn.reset();

    // A message names the preset in the shown form, whole.
    const std::string withNul(std::string("zero\0byte", 9));
    instance->loadPresetNamed("\xC0");
    instance->savePresetNamed(withNul);
    instance->OnIdle();
    EXPECT_THAT(e.editor.messages(),
                ElementsAreArray({"Save preset|A preset named \"zero" + kR + "byte\" already exists. Replace it?"}));
    EXPECT_TRUE(e.editor.click(ig::kNO));

    // Delete removes the current preset's file by its bytes, and only that one.
    instance->loadPresetNamed(withNul);
    e.click(e.bar->layout().remove);
    e.click(e.bar->layout().remove);
    stored.erase(std::find(stored.begin(), stored.end(), withNul));
    EXPECT_THAT(instance->presetNames(), ElementsAreArray(stored));
}

// The host's track name is a C string of any bytes: the title shows it the same way.
TEST(PresetNamesShown, TheTrackNameInTheTitleShowsMalformedBytesAsReplacementCharacters) {
    Instance instance;
    std::vector<std::string> log;
    MessageBoxEditor editor(*instance, log);
    auto* title = new ig::ITextControl(ig::IRECT(0, 40, 400, 80), "", ig::IText(20.f));
    editor.ui->AttachControl(title, ombrevallis::editor::kTitleTag);
    ombrevallis::editor::showTrackLabel(*editor.ui, "#2: Bass \xC0\x80 DI\xE6\x97");
    EXPECT_EQ(std::string(title->GetStr()), "#2: Bass " + kR + kR + " DI" + kR);
    ombrevallis::editor::showTrackLabel(*editor.ui, "#3: Vox");
    EXPECT_EQ(std::string(title->GetStr()), "#3: Vox");
}

}  // namespace
}  // namespace ovtest
