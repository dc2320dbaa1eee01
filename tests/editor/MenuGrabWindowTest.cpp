// The editor's menus in a real X11 window, as in a host: while the settings menu or the preset list
// is open the editor holds the pointer and the keyboard (another client cannot take them, keys reach
// the menu with the focus on another window), a press in another window closes the menu without
// choosing and reaches no one, and the grab goes with the menu, with the editor and with the
// host's window. The test's own connection stands for the host; its poll loop, which also runs the
// test's waits, for the host's run loop.

#include "tests/editor/EditorWindowSupport.h"
#include "tests/support/EditorTestData.h"
#include "tests/framework/graphics/linux/X11TestHost.h"
#include "editor/Editor.h"
#include "editor/controls/PresetBarControl.h"
#include "framework/graphics/IGraphics.h"
#include "framework/graphics/linux/EditorViewX11.h"
#include "plugin/Ombrevallis.h"
#include "editor/EditorTags.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace ovtest {
namespace {

using namespace Steinberg;
using iplug::EditorViewX11;
using iplug::igraphics::IGraphics;
namespace fs = std::filesystem;

// The settings menu's button, and a row of its list (the first accent), at 1x.
constexpr int kMenuButtonX = 846;
constexpr int kMenuButtonY = 16;
constexpr int kFirstAccentX = 870;
constexpr int kFirstAccentY = 40;

class MenuGrab : public PluginWindowFixture {
protected:
    void SetUp() override {
        PluginWindowFixture::SetUp();
        if (IsSkipped()) return;
        plug = makePlug();
        ASSERT_NE(plug, nullptr);
        // Another of the host's windows, away from the editor's, that wants presses.
        other = XCreateSimpleWindow(display, DefaultRootWindow(display), 1500, 1000, 200, 100, 0, 0, 0);
        XSelectInput(display, other, ButtonPressMask | ButtonReleaseMask | KeyPressMask);
        XMapWindow(display, other);
        XSync(display, False);
    }
    void TearDown() override {
        releasePlugin();
        if (other) XDestroyWindow(display, other);
        X11WindowTest::TearDown();
    }

    void openEditor() {
        view = makeView(*plug);
        open(*view);
    }
    IGraphics& g() { return *x11(*view).GetGraphics(); }
    Window child() { return x11(*view).GetWindow(); }

    /// Runs the host's loop until `done` holds, for up to ten seconds; false when it never did.
    bool runUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 500 && !done(); ++i) runLoop.runFor(20);
        return done();
    }
    bool menuOpen() { return x11(*view).GetGraphics() && g().IsInPopupMenu(); }
    /// The preset bar's name box, whose click opens the list.
    iplug::igraphics::IRECT nameBox() {
        for (int i = 0; i < g().NControls(); ++i)
            if (auto* bar = dynamic_cast<fernhollow::controls::PresetBarControl*>(g().GetControl(i)))
                return bar->layout().name;
        ADD_FAILURE() << "no preset bar";
        return {};
    }

    /// Whether the host's connection can take the pointer and the keyboard (each let go at once).
    std::pair<bool, bool> hostCanGrab() {
        const Window root = DefaultRootWindow(display);
        const int pointer =
            XGrabPointer(display, root, False, ButtonPressMask, GrabModeAsync, GrabModeAsync, 0, 0, CurrentTime);
        if (pointer == GrabSuccess) XUngrabPointer(display, CurrentTime);
        const int keyboard = XGrabKeyboard(display, root, False, GrabModeAsync, GrabModeAsync, CurrentTime);
        if (keyboard == GrabSuccess) XUngrabKeyboard(display, CurrentTime);
        XSync(display, False);
        return {pointer == GrabSuccess, keyboard == GrabSuccess};
    }
    /// Presses that reached the host's other window since the last call.
    int pressesOnOther() {
        XSync(display, False);
        int n = 0;
        XEvent ev;
        while (XCheckWindowEvent(display, other, ButtonPressMask | ButtonReleaseMask | KeyPressMask, &ev))
            n += ev.type == ButtonPress;
        return n;
    }
    void focusOther() {
        XSetInputFocus(display, other, RevertToParent, CurrentTime);
        XSync(display, False);
        ASSERT_TRUE(waitForFocus(display, other, 2000));
    }
    void openSettingsMenu() {
        fakeClick(display, child(), kMenuButtonX, kMenuButtonY);
        ASSERT_TRUE(runUntil([&] { return menuOpen(); }));
    }

    Window other = 0;
};

TEST_F(MenuGrab, WhileTheSettingsMenuIsOpenTheEditorHoldsPointerAndKeyboardAndKeysReachIt) {
    plug->setAccentIndex(2);
    openEditor();
    focusOther();
    EXPECT_EQ(hostCanGrab(), std::make_pair(true, true));
    openSettingsMenu();
    EXPECT_EQ(hostCanGrab(), std::make_pair(false, false));

    // The keyboard's focus is on the host's other window; the keys still go to the menu.
    fakeKey(display, XK_End);
    fakeKey(display, XK_Home);  // the first accent
    fakeKey(display, XK_Return);
    ASSERT_TRUE(runUntil([&] { return !menuOpen(); }));
    EXPECT_TRUE(runUntil([&] { return plug->accentIndex.load() == 0; }));
    XEvent ev;
    EXPECT_FALSE(XCheckWindowEvent(display, other, KeyPressMask, &ev)) << "a key reached the host";
    EXPECT_EQ(hostCanGrab(), std::make_pair(true, true));

    // Escape closes it, choosing nothing.
    openSettingsMenu();
    fakeKey(display, XK_Down);
    fakeKey(display, XK_Escape);
    ASSERT_TRUE(runUntil([&] { return !menuOpen(); }));
    runLoop.runFor(100);
    EXPECT_EQ(plug->accentIndex.load(), 0);
    EXPECT_EQ(hostCanGrab(), std::make_pair(true, true));
}

TEST_F(MenuGrab, APressInAnotherWindowClosesTheMenuWithoutChoosingAndReachesNoOne) {
    for (int i = 0; i < 3; ++i) plug->savePresetNamed("Outside " + std::to_string(i));
    openEditor();
    const auto box = nameBox();
    // Each button in turn, the pointer over another preset's row before it leaves the editor.
    for (const unsigned int button : {1u, 3u, 2u}) {
        SCOPED_TRACE(button);
        const std::string before = plug->presetName();
        fakeClick(display, child(), int(box.MW()), int(box.MH()));
        ASSERT_TRUE(runUntil([&] { return menuOpen(); }));
        fakeMotion(display, child(), int(box.MW()), int(box.B) + 4 + 10);
        runLoop.runFor(50);
        fakeMotion(display, other, 100, 50);
        XTestFakeButtonEvent(display, button, True, CurrentTime);
        XTestFakeButtonEvent(display, button, False, CurrentTime);
        XSync(display, False);
        EXPECT_TRUE(runUntil([&] { return !menuOpen(); }));
        EXPECT_EQ(plug->presetName(), before);
        EXPECT_EQ(pressesOnOther(), 0);
        EXPECT_EQ(hostCanGrab(), std::make_pair(true, true));
    }
    // With no menu open the same press reaches the host's window.
    fakeClick(display, other, 100, 50);
    EXPECT_EQ(pressesOnOther(), 1);
}

TEST_F(MenuGrab, TheGrabGoesWhenTheEditorClosesOrTheHostsWindowGoesWithAMenuOpen) {
    openEditor();
    openSettingsMenu();
    EXPECT_EQ(hostCanGrab(), std::make_pair(false, false));
    view->removed();
    EXPECT_EQ(hostCanGrab(), std::make_pair(true, true));

    open(*view);
    openSettingsMenu();
    frames.back()->destroyWindow();
    runLoop.runFor(100);
    EXPECT_EQ(hostCanGrab(), std::make_pair(true, true));
    // The menu the destroyed window still had lets go without ever holding anything again.
    g().OnKeyDown([] {
        iplug::igraphics::IKeyPress escape;
        escape.VK = iplug::igraphics::kVK_ESCAPE;
        return escape;
    }());
    EXPECT_FALSE(g().IsInPopupMenu());
    EXPECT_EQ(hostCanGrab(), std::make_pair(true, true));
}

TEST_F(MenuGrab, AMenuOpenedWhileTheHostHoldsTheKeyboardWorksWithoutAGrab) {
    plug->setAccentIndex(2);
    openEditor();
    ASSERT_EQ(XGrabKeyboard(display, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync, CurrentTime),
              GrabSuccess);
    XSync(display, False);
    openSettingsMenu();
    // Taken whole or not at all: the pointer is free too, and a click in the menu chooses.
    const int pointer = XGrabPointer(display, DefaultRootWindow(display), False, ButtonPressMask, GrabModeAsync,
                                     GrabModeAsync, 0, 0, CurrentTime);
    EXPECT_EQ(pointer, GrabSuccess);
    XUngrabPointer(display, CurrentTime);
    XSync(display, False);
    fakeClick(display, child(), kFirstAccentX, kFirstAccentY);
    ASSERT_TRUE(runUntil([&] { return !menuOpen(); }));
    EXPECT_TRUE(runUntil([&] { return plug->accentIndex.load() == 0; }));
    XUngrabKeyboard(display, CurrentTime);
    XSync(display, False);

    // Once the host let go, the next menu takes both again, and lets go of both.
    openSettingsMenu();
    EXPECT_EQ(hostCanGrab(), std::make_pair(false, false));
    fakeKey(display, XK_Escape);
    ASSERT_TRUE(runUntil([&] { return !menuOpen(); }));
    EXPECT_EQ(hostCanGrab(), std::make_pair(true, true));
}

// 60 presets at 1x: a name typed through the X server with the focus elsewhere moves the list to
// it; the list opens at the current preset, and after the wheel the highlighted row is the one under
// the pointer and the one a click there loads.
TEST_F(MenuGrab, ThePresetListTakesTypedNamesAndAfterTheWheelAClickLoadsTheHighlightedRow) {
    for (int i = 100; i < 160; ++i)
        if (i != 120) plug->savePresetNamed("Listed " + std::to_string(i));
    plug->savePresetNamed("Listed 120");
    ASSERT_EQ(plug->presetName(), "Listed 120");
    openEditor();
    focusOther();
    const auto box = nameBox();
    fakeClick(display, child(), int(box.MW()), int(box.MH()));
    ASSERT_TRUE(runUntil([&] { return menuOpen(); }));
    fakeMotion(display, other, 100, 50);  // the pointer away from the list
    fakeText(display, "listed 13");
    fakeKey(display, XK_Return);
    EXPECT_TRUE(runUntil([&] { return plug->presetName() == "Listed 130"; }));
    EXPECT_FALSE(menuOpen());

    // The pixel rows drawn in the highlight's colour in the list's check column, as the window shows.
    const int column = int(box.L) + 5;
    const auto highlighted = [&] {
        int w = 0;
        int h = 0;
        const auto rgba = screenshot(display, child(), w, h);
        std::pair<int, int> rows{-1, -1};
        for (int y = 0; y < h; ++y) {
            const std::uint8_t* p = &rgba[(std::size_t(y) * std::size_t(w) + std::size_t(column)) * 4u];
            if (p[0] == 64 && p[1] == 64 && p[2] == 64) {
                if (rows.first < 0) rows.first = y;
                rows.second = y + 1;
            }
        }
        return rows;
    };
    // Within a pixel at each edge, where the row's fill is blended.
    const auto about = [](std::pair<int, int> rows, int top, int bottom) {
        return std::abs(rows.first - top) <= 1 && std::abs(rows.second - bottom) <= 1;
    };
    // The list runs from the box (26.24) to the bottom (628), its rows from 38.24 to 616, 20 high.
    // It opens at "Listed 130", item 30, scrolled by 321.12 to the middle: its row at 317.12.
    fakeClick(display, child(), int(box.MW()), int(box.MH()));
    ASSERT_TRUE(runUntil([&] { return menuOpen(); }));
    EXPECT_TRUE(runUntil([&] { return about(highlighted(), 317, 337); }))
        << highlighted().first << ".." << highlighted().second;
    // Two notches at y 300 (row 29 there before) scroll six rows: row 35 at 297.12 under the pointer.
    fakeWheel(display, child(), column + 40, 300, -2);
    EXPECT_TRUE(runUntil([&] { return about(highlighted(), 297, 317); }))
        << highlighted().first << ".." << highlighted().second;
    fakeClick(display, child(), column + 40, 300);
    ASSERT_TRUE(runUntil([&] { return !menuOpen(); }));
    EXPECT_EQ(plug->presetName(), "Listed 135");

    // The host's own key path: a page (the 28 rows that show) up from "Listed 135", then Enter.
    fakeClick(display, child(), int(box.MW()), int(box.MH()));
    ASSERT_TRUE(runUntil([&] { return menuOpen(); }));
    EXPECT_EQ(view->onKeyDown(0, iplug::vst3keys::kPageUp, 0), kResultTrue);
    EXPECT_EQ(view->onKeyDown(0, iplug::vst3keys::kReturn, 0), kResultTrue);
    EXPECT_TRUE(runUntil([&] { return plug->presetName() == "Listed 107"; })) << plug->presetName();
}

}  // namespace
}  // namespace ovtest
