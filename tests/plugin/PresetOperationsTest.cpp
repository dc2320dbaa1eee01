// The plug-in's preset operations on real files in a private data folder: load, save (at once, or
// parked and asked at the next tick), delete, the messages with their titles, the host calls of a
// load, and the "modified" mark.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <optional>

#include "PresetFolder.h"
#include "framework/graphics/ITextControl.h"
#include "plugin/StateChunk.h"
#include "presets/PresetFormat.h"

namespace ovtest {

using namespace ombrevallis::plugin;
using ombrevallis::offline::kPresetFormat;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

namespace fs = std::filesystem;
namespace ig = iplug::igraphics;

constexpr const char* kReplaceBright = "Save preset|A preset named \"Bright\" already exists. Replace it?";

void warm(Ombrevallis& p) {
    p.GetParam(kSmootherDepth)->Set(12.5);
    p.GetParam(kWidth)->Set(-30.0);
    p.GetParam(nodeFreq(2))->Set(3150.7);
    p.GetParam(kSmootherAttack)->Set(7.3);
}

void bright(Ombrevallis& p) {
    p.GetParam(kSmootherDepth)->Set(80.0);
    p.GetParam(kLimiterThreshold)->Set(-6.0);
}

class PresetOperations : public ::testing::Test {
protected:
    PresetOperations() {
        plug().setComponentHandler(&handler);
        plug().OnIdle();  // the first tick reports the latency; the tests start after it
    }

    Ombrevallis& plug() { return *instance; }

    /// Writes a preset file through the library with the plug-in's state at these values.
    void addPreset(const std::string& name, const std::function<void(Ombrevallis&)>& sound = {}) {
        Instance source;
        if (sound) sound(*source);
        std::string error;
        ASSERT_TRUE(
            fernhollow::presets::writePreset(kPresetFormat, plug().presetDirectory(), name, stateOf(*source), error))
            << error;
    }

    /// A file of any text in the preset folder.
    void addFile(const std::string& fileName, const std::string& text) {
        writeBytes(plug().presetDirectory() / fileName, text);
    }
    std::string presetText(const std::string& name, const std::vector<std::uint8_t>& state) {
        return std::string(kPresetFormat.header) + "\nname=" + name +
               "\nstate=" + fernhollow::presets::toBase64(state) + "\n";
    }

    /// "Warm" loaded, then a value moved: the mark is on.
    void loadWarmAndMove() {
        addPreset("Warm", warm);
        plug().loadPresetNamed("Warm");
        tick();
        plug().GetParam(kWidth)->Set(20.0);
        tick();
        ASSERT_TRUE(plug().presetModified());
    }

    void openEditor() { editor.emplace(plug(), handler.log); }
    std::vector<std::string> messages() const { return editor ? editor->messages() : std::vector<std::string>{}; }
    FolderContents files() { return contentsOf(plug().presetDirectory()); }
    void tick() { plug().OnIdle(); }

    DataFolder data;
    LoggingComponentHandler handler;  // outlives the instance, which releases it
    Instance instance;
    std::optional<MessageBoxEditor> editor;
};

}  // namespace

// --- Load ---------------------------------------------------------------------------------------

// With the link on in the preset and in the instance, the load's own values are the only ones the
// host hears: the link adds no gesture of its own on the partner inside the load's.
TEST_F(PresetOperations, LoadTellsTheHostEveryBeginThenEveryValueThenEveryEndThenTheControls) {
    const auto linked = [](Ombrevallis& p) {
        warm(p);
        p.GetParam(kLimiterLink)->Set(1.0);
        p.GetParam(kLimiterThreshold)->Set(-6.0);
        p.GetParam(kLimiterCeiling)->Set(-1.0);
    };
    const struct {
        const char* name;
        std::function<void(Ombrevallis&)> sound;
    } cases[] = {{"Warm", warm}, {"Linked", linked}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        addPreset(c.name, c.sound);
        openEditor();
        // The instance stands elsewhere with the link on, as a user left it.
        const auto edit = [this](int p, double v) {
            plug().SendParameterValueFromUI(p, plug().GetParam(p)->ToNormalized(v));
        };
        edit(kLimiterLink, 0.0);
        edit(kLimiterThreshold, -6.0);
        edit(kLimiterCeiling, -1.0);
        edit(kLimiterLink, 1.0);
        edit(kLimiterThreshold, -9.0);
        ASSERT_NEAR(plug().param(kLimiterCeiling), -4.0, 1e-9);
        handler.log.clear();
        plug().loadPresetNamed(c.name);

        std::vector<std::string> expected;
        for (const char* pass : {"begin ", "perform ", "end ", "controls "})
            for (int i = 0; i < kParameterCount; ++i) expected.push_back(pass + std::to_string(i));
        EXPECT_EQ(handler.log, expected);
        EXPECT_THAT(handler.gestureFaults(), IsEmpty());
        // Exactly the saved values, also where the normalised form does not give them back.
        Instance source;
        c.sound(*source);
        EXPECT_EQ(plug().soundSnapshot(), source->soundSnapshot());
        EXPECT_EQ(plug().presetName(), c.name);
        EXPECT_THAT(messages(), IsEmpty());
        tick();
        EXPECT_FALSE(plug().presetModified());

        // The link pair is the loaded one: a user's edit moves the partner from there.
        edit(kLimiterThreshold, -8.0);
        if (plug().param(kLimiterLink) >= 0.5)
            EXPECT_NEAR(plug().param(kLimiterCeiling), -3.0, 1e-6);
        else
            EXPECT_EQ(plug().param(kLimiterCeiling), source->param(kLimiterCeiling));
        editor.reset();
    }
}

TEST_F(PresetOperations, FailedLoadsShowTheirMessageAndChangeNothing) {
    Instance source;
    warm(*source);
    const std::vector<std::uint8_t> good = stateOf(*source);
    std::vector<std::uint8_t> untagged = good;
    untagged[0] = 'X';
    const std::vector<std::uint8_t> cut(good.begin(), good.begin() + 100);
    struct Case {
        std::string contents;
        std::string message;
    };
    const Case cases[] = {
        {presetText("X", untagged), "Could not load the preset: it does not hold an Ombrevallis state."},
        {presetText("X", {1, 2, 3}), "Could not load the preset: it does not hold an Ombrevallis state."},
        {presetText("X", cut), "Could not load the preset: its state is damaged."},
    };
    openEditor();
    for (const Case& c : cases) {
        addFile("X.ovpreset", c.contents);
        const std::size_t before = messages().size();
        plug().loadPresetNamed("X");
        ASSERT_EQ(messages().size(), before + 1) << c.message;
        EXPECT_EQ(messages().back(), "Load preset|" + c.message);
        EXPECT_TRUE(editor->click(ig::kOK));
        EXPECT_EQ(plug().presetName(), "");
        EXPECT_EQ(plug().param(kSmootherDepth), plug().GetParam(kSmootherDepth)->GetDefault());
        EXPECT_EQ(plug().param(kWidth), plug().GetParam(kWidth)->GetDefault());
    }

    // The file changed between the listing and the load: the reader's own error.
    addPreset("Warm", warm);
    const auto listed = plug().savedPresets();
    ASSERT_EQ(listed.size(), 2u);
    ASSERT_EQ(listed[0].name, "Warm");
    writeBytes(listed[0].path, "garbage\n");
    plug().loadPreset(listed[0]);
    EXPECT_EQ(messages().back(), "Load preset|Could not load the preset: not an Ombrevallis preset: Warm.ovpreset");
    editor->key(ig::kVK_RETURN);
    // A preset grown past the size limit is refused as too large.
    writeBytes(listed[0].path,
               presetText("Warm", stateOf(plug())) + std::string(fernhollow::presets::kMaxPresetBytes, 'x'));
    plug().loadPreset(listed[0]);
    EXPECT_EQ(messages().back(), "Load preset|Could not load the preset: the preset file is too large: Warm.ovpreset");
    EXPECT_EQ(plug().presetName(), "");
}

TEST_F(PresetOperations, AFileWithoutANameLineIsNamedAfterItsStemNotTheNameInsideTheState) {
    Instance source;
    source->currentPresetName = "Inside";
    source->modifiedBase = true;
    addFile("Stem name.ovpreset",
            std::string(kPresetFormat.header) + "\nstate=" + fernhollow::presets::toBase64(stateOf(*source)) + "\n");
    plug().loadPresetNamed("Stem name");
    EXPECT_EQ(plug().presetName(), "Stem name");
    tick();
    EXPECT_FALSE(plug().presetModified());  // the chunk's mark is overridden too
}

TEST_F(PresetOperations, APresetOfATwiceSizedEditorResizesAnOpenEditorAndAClosedOneOpensAtItsSize) {
    addPreset("Big", [](Ombrevallis& p) { p.SetEditorSize(1760, 1256); });
    addPreset("Normal", [](Ombrevallis& p) { p.SetEditorSize(880, 628); });

    // Closed: nothing is resized at load; the editor will open at the stored size.
    plug().loadPresetNamed("Big");
    EXPECT_EQ(plug().GetEditorWidth(), 1760);
    EXPECT_EQ(plug().GetEditorHeight(), 1256);
    plug().loadPresetNamed("Normal");
    EXPECT_EQ(plug().GetEditorWidth(), 880);

    openEditor();
    ASSERT_FLOAT_EQ(editor->ui->GetDrawScale(), 1.f);
    plug().loadPresetNamed("Big");
    EXPECT_FLOAT_EQ(editor->ui->GetDrawScale(), 2.f);
    EXPECT_EQ(plug().GetEditorWidth(), 1760);
    plug().loadPresetNamed("Normal");
    EXPECT_FLOAT_EQ(editor->ui->GetDrawScale(), 1.f);
}

TEST_F(PresetOperations, AHugeStoredEditorWidthIsClampedBeforeItBecomesAWindowSize) {
    // The stored size has the right aspect, so the state reader keeps it.
    for (const std::int32_t width : {INT_MAX, 1000000000, 100}) {
        Instance source;
        std::vector<std::uint8_t> state = stateOf(*source);
        const auto height = static_cast<std::int32_t>(std::lround(double(width) / 1.4012738));
        std::vector<std::uint8_t> field;
        appendInt32(field, width);
        appendInt32(field, height);
        std::copy(field.begin(), field.end(), state.begin() + 12);
        addFile("Huge.ovpreset", presetText("Huge", state));
        if (!editor) openEditor();
        plug().loadPresetNamed("Huge");
        EXPECT_THAT(messages(), IsEmpty());
        EXPECT_FLOAT_EQ(editor->ui->GetDrawScale(), width > 1000 ? 2.f : 0.75f) << width;
    }
}

// --- Save ---------------------------------------------------------------------------------------

// (folder, current preset, name through the bar's save, editor, answer) -> (files, name, messages).
TEST_F(PresetOperations, SavesFromTheBarAskOnlyWhenAnotherPresetsFileIsInTheWay) {
    struct Case {
        const char* what;
        std::string save;
        bool editorAtTick;  // the editor is still open when the next tick runs
        std::optional<ig::EMsgBoxResult> answer;
        std::vector<std::string> changed;  // files whose bytes differ afterwards, are new or are gone
        std::string name;                  // current preset afterwards
        bool marked;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"the current preset again: at once, no question",
         "Warm",
         true,
         std::nullopt,
         {"Warm.ovpreset"},
         "Warm",
         false,
         {}},
        {"another preset, Yes at the tick",
         "Bright",
         true,
         ig::kYES,
         {"Bright.ovpreset"},
         "Bright",
         false,
         {kReplaceBright}},
        {"another preset, No at the tick", "Bright", true, ig::kNO, {}, "Warm", true, {kReplaceBright}},
        {"another preset, editor closed before the tick", "Bright", false, ig::kYES, {}, "Warm", true, {}},
        {"a new name: at once", "Fresh", true, std::nullopt, {"Fresh.ovpreset"}, "Fresh", false, {}},
        {"only spaces and tabs: nothing", " \t \t", true, std::nullopt, {}, "Warm", true, {}},
        {"a name whose clean file holds another preset: numbered, at once",
         "Bright?",
         true,
         std::nullopt,
         {"Bright--1.ovpreset"},
         "Bright?",
         false,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DataFolder folder;
        Instance fresh;
        addPreset("Warm", warm);
        addPreset("Bright", bright);
        addPreset("Bright-", bright);  // so that "Bright?" (cleaned "Bright-") finds its file taken
        fresh->loadPresetNamed("Warm");
        fresh->OnIdle();
        fresh->GetParam(kSmootherDetail)->Set(33.0);  // the sound now differs from every file
        fresh->OnIdle();
        ASSERT_TRUE(fresh->presetModified());
        const FolderContents before = contentsOf(folder.presets());

        std::vector<std::string> log;
        MessageBoxEditor open(*fresh, log);
        fresh->savePresetNamed(c.save);
        EXPECT_THAT(open.messages(), IsEmpty()) << "nothing is asked before the tick";
        if (!c.editorAtTick) open.close();
        fresh->OnIdle();
        // The tick asked and went on: the answer comes later, with one click.
        EXPECT_EQ(open.ui->IsInMessageBox(), !c.shown.empty());
        if (c.answer && !c.shown.empty()) {
            EXPECT_TRUE(open.click(*c.answer));
        }
        EXPECT_FALSE(open.ui->IsInMessageBox());
        fresh->OnIdle();

        const FolderContents after = contentsOf(folder.presets());
        std::vector<std::string> changed;
        for (const auto& [file, bytes] : after)
            if (!before.contains(file) || before.at(file) != bytes) changed.push_back(file);
        for (const auto& [file, bytes] : before)
            if (!after.contains(file)) changed.push_back(file);
        EXPECT_EQ(changed, c.changed);
        EXPECT_EQ(fresh->presetName(), c.name);
        EXPECT_EQ(open.messages(), c.shown);
        EXPECT_EQ(fresh->presetModified(), c.marked);
        for (const std::string& file : c.changed) {
            // What was written is the sound under the saved name, with a clear mark.
            fernhollow::presets::SavedPreset saved;
            std::string error;
            ASSERT_TRUE(fernhollow::presets::readPreset(kPresetFormat, folder.presets() / file, saved, error));
            EXPECT_EQ(saved.name, c.name);
            Instance check;
            const iplug::IByteChunk chunk(saved.state.data(), static_cast<int>(saved.state.size()));
            ASSERT_GT(check->UnserializeState(chunk, 0), 0);
            EXPECT_EQ(check->param(kSmootherDetail), 33.0);
            EXPECT_EQ(check->currentPresetName, c.name);
            EXPECT_FALSE(check->modifiedBase);
        }
        EXPECT_FALSE(fresh->pendingSave.has_value());
    }
}

TEST_F(PresetOperations, AnUnwritableFolderNamesThePathAndPutsTheNameAndMarkBack) {
    loadWarmAndMove();
    // The preset folder's place is taken by a file, so nothing can be written there.
    fs::rename(data.presets(), data.root / "moved");
    writeBytes(data.presets(), "not a folder");
    ASSERT_EQ(plug().presetDirectory(), data.presets());
    openEditor();
    plug().savePresetNamed("New");
    EXPECT_THAT(messages(), ElementsAre("Save preset|Could not save the preset: could not write " +
                                        (data.presets() / "New.ovpreset").string()));
    EXPECT_EQ(plug().presetName(), "Warm");
    tick();
    EXPECT_TRUE(plug().presetModified());
    EXPECT_EQ(readBytes(data.presets()), "not a folder");
}

TEST_F(PresetOperations, WhenEveryNumberedFileHoldsAnotherPresetTheSaveFailsAndOverwritesNothing) {
    const std::string other = presetText("Other", stateOf(plug()));
    addFile("Full.ovpreset", other);
    for (int n = 1; n <= 999; ++n) addFile("Full-" + std::to_string(n) + ".ovpreset", other);
    const FolderContents before = files();
    openEditor();
    plug().savePresetNamed("Full");
    tick();
    EXPECT_TRUE(editor->click(ig::kYES));
    EXPECT_THAT(messages(), ElementsAre("Save preset|A preset named \"Full\" already exists. Replace it?",
                                        "Save preset|Could not save the preset: could not write " +
                                            (data.presets() / "Full.ovpreset").string()));
    EXPECT_EQ(files(), before);
    EXPECT_EQ(plug().presetName(), "");
}

TEST_F(PresetOperations, OnlyTheLatestParkedSaveRuns) {
    addPreset("Warm", warm);
    addPreset("Bright", bright);
    openEditor();
    plug().savePresetNamed("Warm");  // not current: parked
    plug().savePresetNamed("Bright");
    tick();
    EXPECT_TRUE(editor->click(ig::kYES));
    EXPECT_THAT(messages(), ElementsAre(kReplaceBright));
    EXPECT_EQ(plug().presetName(), "Bright");
}

// The question is up while the host moves a parameter: a Yes saves the sound as it was when the
// save was asked for, and the mark then shows that the sound has moved away from the saved one.
TEST_F(PresetOperations, AYesSavesTheSoundAsItWasWhenTheSaveWasAsked) {
    addPreset("Bright", bright);
    openEditor();
    plug().GetParam(kSmootherDetail)->Set(33.0);
    plug().savePresetNamed("Bright");
    tick();
    ASSERT_TRUE(editor->ui->IsInMessageBox());
    plug().GetParam(kSmootherDetail)->Set(44.0);
    tick();
    tick();
    EXPECT_EQ(plug().presetName(), "");  // nothing happens before the answer
    EXPECT_TRUE(editor->click(ig::kYES));
    EXPECT_EQ(plug().presetName(), "Bright");

    fernhollow::presets::SavedPreset saved;
    std::string error;
    ASSERT_TRUE(fernhollow::presets::readPreset(kPresetFormat, data.presets() / "Bright.ovpreset", saved, error));
    Instance check;
    const iplug::IByteChunk chunk(saved.state.data(), static_cast<int>(saved.state.size()));
    ASSERT_GT(check->UnserializeState(chunk, 0), 0);
    EXPECT_EQ(check->param(kSmootherDetail), 33.0);
    EXPECT_EQ(check->currentPresetName, "Bright");
    EXPECT_FALSE(check->modifiedBase);
    tick();
    EXPECT_TRUE(plug().presetModified());
}

// (how the question is answered) -> (saved or not, the answer the box recorded, once).
TEST_F(PresetOperations, TheQuestionAnswersByKeysAndAnEditorClosedUnderItAnswersNo) {
    const struct {
        const char* what;
        std::vector<int> keys;  // none: the editor closes
        bool saves;
    } cases[] = {
        {"Escape", {ig::kVK_ESCAPE}, false},
        {"Tab to No, Return", {ig::kVK_TAB, ig::kVK_RETURN}, false},
        {"the editor closes", {}, false},
        {"Return: Yes, the first button", {ig::kVK_RETURN}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        addPreset("Bright", bright);
        const FolderContents before = files();
        openEditor();
        plug().GetParam(kSmootherDetail)->Set(33.0);
        plug().savePresetNamed("Bright");
        tick();
        ASSERT_TRUE(editor->ui->IsInMessageBox());
        if (c.keys.empty()) editor->close();
        for (const int key : c.keys) editor->key(key);
        EXPECT_FALSE(editor->ui->IsInMessageBox());
        tick();
        EXPECT_EQ(files() != before, c.saves);
        EXPECT_EQ(plug().presetName(), c.saves ? "Bright" : "");
        const auto& calls = editor->platform->GetMessageBoxCalls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].answer, c.saves ? ig::kYES : ig::kNO);
        editor->close();
        EXPECT_EQ(calls.size(), 1u);
    }
}

// --- Delete and the names -----------------------------------------------------------------------

TEST_F(PresetOperations, DeletingTheCurrentPresetKeepsItsNameAndMark) {
    addPreset("Bright", bright);
    loadWarmAndMove();
    plug().removePresetNamed("Warm");
    EXPECT_EQ(plug().presetNames(), std::vector<std::string>{"Bright"});
    EXPECT_EQ(plug().presetName(), "Warm");
    EXPECT_TRUE(plug().presetModified());
    // A name no preset bears: nothing.
    const FolderContents before = files();
    plug().removePresetNamed("Warm");
    plug().loadPresetNamed("Nobody");
    EXPECT_EQ(files(), before);
}

TEST_F(PresetOperations, DeletingAVanishedFileNamesTheFile) {
    addPreset("Gone");
    const auto listed = plug().savedPresets();
    ASSERT_EQ(listed.size(), 1u);
    fs::remove(listed[0].path);
    openEditor();
    plug().removePreset(listed[0]);
    EXPECT_THAT(messages(), ElementsAre("Delete preset|Could not delete the preset: could not delete Gone.ovpreset"));
}

TEST_F(PresetOperations, AFileRewrittenInPlaceIsListedLoadedAndDeletedUnderItsNewName) {
    addPreset("Bright", bright);
    addPreset("Warm", warm);
    EXPECT_EQ(plug().presetNames(), (std::vector<std::string>{"Bright", "Warm"}));
    // Written over in place (its inode stays), as a copy or a restored backup does.
    Instance source;
    bright(*source);
    addFile("Warm.ovpreset", presetText("Dark", stateOf(*source)));
    EXPECT_EQ(plug().presetNames(), (std::vector<std::string>{"Bright", "Dark"}));
    plug().loadPresetNamed("Dark");
    tick();
    EXPECT_EQ(plug().presetName(), "Dark");
    EXPECT_FALSE(plug().presetModified());
    EXPECT_DOUBLE_EQ(plug().GetParam(kSmootherDepth)->Value(), 80.0);
    plug().removePresetNamed("Dark");
    EXPECT_FALSE(fs::exists(data.presets() / "Warm.ovpreset"));
    EXPECT_EQ(plug().presetNames(), std::vector<std::string>{"Bright"});
}

TEST_F(PresetOperations, WithoutAnEditorFailuresAreSilentAndQuestionsAnswerNo) {
    addPreset("Bright", bright);
    addFile("Bad.ovpreset", presetText("Bad", {1, 2, 3, 4, 5}));
    openEditor();
    editor->close();
    const FolderContents before = files();
    plug().loadPresetNamed("Bad");
    plug().removePreset({"Missing", {}, data.presets() / "Missing.ovpreset"});
    plug().savePresetNamed("Bright");
    tick();
    EXPECT_EQ(files(), before);
    EXPECT_THAT(messages(), IsEmpty());
    EXPECT_EQ(plug().presetName(), "");
}

TEST_F(PresetOperations, AMissingFolderListsNothing) {
    EXPECT_FALSE(fs::exists(data.presets()));
    EXPECT_THAT(plug().presetNames(), IsEmpty());
    EXPECT_THAT(plug().savedPresets(), IsEmpty());
    plug().loadPresetNamed("x");
    plug().removePresetNamed("x");
    // The first save creates it.
    plug().savePresetNamed("First");
    EXPECT_THAT(plug().presetNames(), ElementsAre("First"));
}

// --- The mark -----------------------------------------------------------------------------------

TEST_F(PresetOperations, TheMarkTurnsOnForAMoveAboveAMillionthOfTheValueOrOfOne) {
    struct Case {
        int param;
        double from;
        double by;
        bool marked;
    };
    const Case cases[] = {
        {kSmootherDepth, 0.5, 1e-7, false},      {kSmootherDepth, 0.5, 2e-6, true},
        {nodeFreq(0), 1000.0, 5e-4, false},      {nodeFreq(0), 1000.0, 1.5e-3, true},
        {kLimiterThreshold, -20.0, 1e-5, false}, {kLimiterThreshold, -20.0, -3e-5, true},
    };
    for (const Case& c : cases) {
        plug().GetParam(c.param)->Set(c.from);
        plug().savePresetNamed("Mark");
        tick();
        ASSERT_FALSE(plug().presetModified());
        plug().GetParam(c.param)->Set(c.from + c.by);
        tick();
        EXPECT_EQ(plug().presetModified(), c.marked) << c.param << " " << c.from << " + " << c.by;
    }
}

TEST_F(PresetOperations, TheMarkStaysUntilTheNextRetakeAndSurvivesTheHostState) {
    // No preset: values move, no mark.
    plug().GetParam(kWidth)->Set(20.0);
    tick();
    tick();
    EXPECT_FALSE(plug().presetModified());

    loadWarmAndMove();
    plug().GetParam(kWidth)->Set(-30.0);  // back to the preset's value
    tick();
    EXPECT_TRUE(plug().presetModified());

    // Through the host's state into a fresh instance: the mark comes along and stays.
    const std::vector<std::uint8_t> stream = instance.hostState();
    Instance restored;
    MemoryStream in(stream);
    ASSERT_EQ(restored.setHostState(&in), Steinberg::kResultOk);
    EXPECT_TRUE(restored->presetModified());
    restored->OnIdle();
    EXPECT_TRUE(restored->presetModified());
    restored->OnIdle();
    EXPECT_TRUE(restored->presetModified());
    EXPECT_EQ(restored->presetName(), "Warm");
    EXPECT_EQ(restored.hostState(), stream);

    // A load clears it.
    plug().loadPresetNamed("Warm");
    tick();
    EXPECT_FALSE(plug().presetModified());
}

TEST_F(PresetOperations, TheMarkTurningOnRedrawsTheOpenEditor) {
    addPreset("Warm", warm);
    openEditor();
    ig::IControl* probe = editor->ui->AttachControl(new ig::ITextControl(ig::IRECT(0, 0, 10, 10), ""));
    plug().loadPresetNamed("Warm");
    tick();
    editor->ui->Draw();
    tick();
    ASSERT_FALSE(probe->IsDirty()) << "nothing to redraw while the sound matches";
    plug().GetParam(kWidth)->Set(0.0);
    tick();
    EXPECT_TRUE(probe->IsDirty());
}

}  // namespace ovtest
