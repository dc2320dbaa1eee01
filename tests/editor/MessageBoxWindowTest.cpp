// The editor's message boxes in a real X11 window, with input through the X server (XTest): the
// host's call that brought a box up returns at once and the host's run loop, which has other work
// of its own, goes on while the box waits; a click on a button and the keys answer it; the box is
// drawn and hit at the editor's scale.

#include "tests/editor/EditorWindowSupport.h"
#include "tests/support/EditorTestData.h"
#include "tests/framework/graphics/linux/X11TestHost.h"
#include "editor/Editor.h"
#include "editor/controls/PresetBarControl.h"
#include "framework/core/RefCounted.h"
#include "framework/graphics/IGraphics.h"
#include "framework/graphics/MessageBoxOverlay.h"
#include "framework/graphics/linux/EditorViewX11.h"
#include "plugin/Ombrevallis.h"
#include "plugin/Parameters.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace ovtest {
namespace {

using namespace Steinberg;
using iplug::EditorViewX11;
using iplug::igraphics::IGraphics;
using iplug::igraphics::IRECT;
namespace fs = std::filesystem;
namespace ig = iplug::igraphics;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
/// The host's own work on its run loop: a timer that counts its ticks.
class HostWork final : public iplug::Implements<Linux::ITimerHandler> {
public:
    void PLUGIN_API onTimer() override { ++ticks; }
    int ticks = 0;
};
#pragma GCC diagnostic pop

class MessageBoxWindow : public PluginWindowFixture {
protected:
    void SetUp() override {
        PluginWindowFixture::SetUp();
        if (IsSkipped()) return;
        plug = makePlug();
        for (const auto& preset : plug->savedPresets()) fs::remove(preset.path);
    }

    void openEditor() {
        view = makeView(*plug);
        open(*view);
        editor = static_cast<EditorViewX11&>(*view).GetWindow();
        g = static_cast<EditorViewX11&>(*view).GetGraphics();
    }
    /// Runs the host's loop until `done` holds, for at most about five seconds.
    bool runUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 250 && !done(); ++i) runLoop.runFor(20);
        return done();
    }
    /// A point of the editor in its window's pixels.
    int px(float points) const { return int(points * g->GetTotalScale()); }
    void clickPoint(float x, float y) { fakeClick(display, editor, px(x), px(y)); }
    /// A preset file without a state of ours: loading it shows an OK box.
    void addBrokenPreset() {
        fs::create_directories(plug->presetDirectory());
        std::ofstream(plug->presetDirectory() / "Broken.ovpreset")
            << "Ombrevallis preset 1\nname=Broken\nstate=WFhYWA==\n";  // "XXXX"
    }
    IRECT nextArrow() const {
        for (int i = 0; i < g->NControls(); ++i)
            if (auto* bar = dynamic_cast<fernhollow::controls::PresetBarControl*>(g->GetControl(i)))
                return bar->layout().next;
        ADD_FAILURE() << "no preset bar";
        return {};
    }
    /// The frame's pixel at a point of the editor.
    std::array<int, 3> pixelAt(float x, float y) {
        int w = 0;
        int h = 0;
        const std::vector<std::uint8_t> frame = g->ReadPixels(w, h);
        const std::size_t o = (std::size_t(px(y)) * std::size_t(w) + std::size_t(px(x))) * 4u;
        return {frame[o], frame[o + 1], frame[o + 2]};
    }

    Window editor = 0;
    IGraphics* g = nullptr;
};

TEST_F(MessageBoxWindow, TheHostsCallReturnsAtOnceAndItsLoopRunsOnWhileTheBoxWaitsForOneClick) {
    addBrokenPreset();
    openEditor();
    HostWork work;
    runLoop.registerTimer(&work, 10);
    const IRECT next = nextArrow();

    // The press and release reach the editor through the host's loop, which then runs on.
    clickPoint(next.MW(), next.MH());
    ASSERT_TRUE(runUntil([&] { return g->IsInMessageBox(); }));
    EXPECT_EQ(g->GetMessageBox()->Message(), "Could not load the preset: it does not hold an Ombrevallis state.");
    const int ticks = work.ticks;
    EXPECT_TRUE(runUntil([&] { return work.ticks >= ticks + 10; }));
    EXPECT_TRUE(g->IsInMessageBox());

    // A click beside the box does nothing; one on OK answers.
    const IRECT box = g->GetMessageBox()->Bounds();
    clickPoint(box.L - 20.f, box.MH());
    runLoop.runFor(100);
    ASSERT_TRUE(g->IsInMessageBox());
    const IRECT ok = g->GetMessageBox()->ButtonRect(0);
    clickPoint(ok.MW(), ok.MH());
    EXPECT_TRUE(runUntil([&] { return !g->IsInMessageBox(); }));
    EXPECT_EQ(plug->presetName(), "");
    runLoop.unregisterTimer(&work);
}

TEST_F(MessageBoxWindow, ReturnEscapeAndTabThroughTheServerAnswerTheQuestion) {
    plug->savePresetNamed("Bright");
    plug->savePresetNamed("Warm");  // the current one
    openEditor();
    const struct {
        const char* what;
        std::vector<unsigned long> keys;
        bool replaced;
    } cases[] = {
        {"Escape", {XK_Escape}, false},
        {"Tab to No, Return", {XK_Tab, XK_Return}, false},
        {"Return: Yes", {XK_Return}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        plug->savePresetNamed("Bright");  // parked: the next tick asks
        plug->OnIdle();
        ASSERT_TRUE(g->IsInMessageBox());
        ASSERT_TRUE(waitForFocus(display, editor, 5000));
        for (const unsigned long key : c.keys) {
            const int focus = g->GetMessageBox()->Focus();
            fakeKey(display, key);
            if (key == XK_Tab) {
                EXPECT_TRUE(runUntil([&] { return g->GetMessageBox()->Focus() != focus; }));
            }
        }
        EXPECT_TRUE(runUntil([&] { return !g->IsInMessageBox(); }));
        EXPECT_EQ(plug->presetName(), c.replaced ? "Bright" : "Warm");
    }
}

// The host closes the editor while the question is up: the question takes No, once, and nothing is
// saved; the next editor opens without a box.
TEST_F(MessageBoxWindow, AnEditorClosedUnderTheQuestionAnswersNo) {
    plug->savePresetNamed("Bright");
    plug->savePresetNamed("Warm");
    const fs::path bright = plug->presetDirectory() / "Bright.ovpreset";
    const auto bytesOf = [](const fs::path& file) {
        std::string bytes(static_cast<std::size_t>(fs::file_size(file)), '\0');
        std::ifstream(file, std::ios::binary).read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return bytes;
    };
    const std::string before = bytesOf(bright);
    openEditor();
    plug->GetParam(ombrevallis::plugin::kSmootherDetail)->Set(33.0);
    plug->savePresetNamed("Bright");
    plug->OnIdle();
    ASSERT_TRUE(g->IsInMessageBox());
    view->removed();
    g = nullptr;
    plug->OnIdle();
    EXPECT_EQ(plug->presetName(), "Warm");
    EXPECT_EQ(bytesOf(bright), before);

    view->setFrame(nullptr);
    openEditor();
    runLoop.runFor(50);
    EXPECT_FALSE(g->IsInMessageBox());
}

TEST_F(MessageBoxWindow, TheBoxIsDrawnAndHitAtTheEditorsScale) {
    addBrokenPreset();
    openEditor();
    std::vector<float> widths;
    for (const float scale : {1.f, 2.f}) {
        SCOPED_TRACE(scale);
        plug->applyEditorScale(scale);
        runUntilFramesRest(runLoop);
        ASSERT_FLOAT_EQ(g->GetTotalScale(), scale);
        const auto before = pixelAt(20.f, 300.f);
        const IRECT next = nextArrow();
        clickPoint(next.MW(), next.MH());
        ASSERT_TRUE(runUntil([&] { return g->IsInMessageBox(); }));
        runUntilFramesRest(runLoop);
        const IRECT box = g->GetMessageBox()->Bounds();
        widths.push_back(box.W() * g->GetTotalScale());
        // The box's fill inside it, the editor dimmed beside it.
        EXPECT_EQ(pixelAt(box.L + 6.f, box.B - 6.f), (std::array<int, 3>{20, 20, 20}));
        const auto dimmed = pixelAt(20.f, 300.f);
        for (int i = 0; i < 3; ++i) EXPECT_LT(dimmed[i], before[i] * 2 / 3 + 2);
        const IRECT ok = g->GetMessageBox()->ButtonRect(0);
        clickPoint(ok.MW(), ok.MH());
        EXPECT_TRUE(runUntil([&] { return !g->IsInMessageBox(); }));
    }
    ASSERT_EQ(widths.size(), 2u);
    EXPECT_FLOAT_EQ(widths[1], 2.f * widths[0]);
}

}  // namespace
}  // namespace ovtest
