// The X11 window backend with a small plug-in of the framework's own: the platforms a view offers,
// which plug-ins get a view, partial frames reaching the window, the modal message box, cursors, and
// hosts that destroy their window early or hold another GL API current.

#include "tests/framework/core/TestPlug.h"
#include "tests/framework/graphics/linux/X11TestHost.h"
#include "framework/graphics/IControl.h"
#include "framework/graphics/IGEditorDelegate.h"
#include "framework/graphics/IGraphics.h"
#include "framework/graphics/IPanelControl.h"
#include "framework/graphics/NanoVGGL3.h"
#include "framework/graphics/OffscreenPlatform.h"
#include "framework/graphics/linux/EditorViewX11.h"
#include "framework/graphics/linux/MessageBoxText.h"
#include "framework/graphics/linux/X11Cursors.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace ovtest {
namespace {

using namespace Steinberg;
using iplug::EditorViewX11;
using iplug::igraphics::IColor;
using iplug::igraphics::IGraphics;
using iplug::igraphics::IRECT;

const char* const kRoboto = FRAMEWORK_TEST_FONT_DIR "/RobotoTTF/Roboto-Regular.ttf";

/// A square that counts the presses it gets.
class PressCounter : public iplug::igraphics::IControl {
public:
    using IControl::IControl;
    void Draw(IGraphics& g) override { g.FillRect(IColor(255, 200, 200, 200), mRECT); }
    void OnMouseDown(float, float, const iplug::igraphics::IMouseMod&) override { ++presses; }
    int presses = 0;
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
/// A square whose press shows an OK box, as a preset arrow shows a failed load: the button is
/// still down when the box comes up.
class PressTeller : public iplug::igraphics::IControl {
public:
    using IControl::IControl;
    void Draw(IGraphics& g) override { g.FillRect(IColor(255, 90, 90, 200), mRECT); }
    void OnMouseDown(float, float, const iplug::igraphics::IMouseMod&) override {
        answers.push_back(
            GetUI()->ShowMessageBox("Could not load the preset: it is gone.", "Load preset", iplug::igraphics::kMB_OK));
    }
    std::vector<iplug::igraphics::EMsgBoxResult> answers;
};

/// The test plug-in with the drawing side: a 400 x 300 editor, a dark background, a press counter
/// and a square whose press shows a box.
class WindowPlug final : public iplug::igraphics::WithEditorGraphics<TestPlug> {
public:
    WindowPlug() {
        mMakeGraphicsFunc = [this] { return iplug::igraphics::MakeGraphics(*this, 400, 300); };
        mLayoutFunc = [this](IGraphics* ui) {
            ui->SetMessageBoxFonts({kRoboto});
            ui->AttachControl(new iplug::igraphics::IPanelControl(IRECT(0, 0, 400, 300), IColor(255, 10, 10, 10)));
            counter = static_cast<PressCounter*>(ui->AttachControl(new PressCounter(IRECT(300, 200, 380, 280))));
            teller = static_cast<PressTeller*>(ui->AttachControl(new PressTeller(IRECT(20, 200, 100, 280))));
        };
        static_cast<Vst::IComponent*>(this)->initialize(nullptr);
    }
    PressCounter* counter = nullptr;
    PressTeller* teller = nullptr;
};
#pragma GCC diagnostic pop

struct PlugRelease {
    void operator()(TestPlug* p) const { p->release(); }
};
EditorViewX11& x11(IPlugView& view) { return static_cast<EditorViewX11&>(view); }

class X11Window : public X11WindowTest {
protected:
    void SetUp() override {
        X11WindowTest::SetUp();
        iplug::InstallEditorViewX11();
    }
    std::unique_ptr<WindowPlug, PlugRelease> plug{new WindowPlug};
};

TEST(EditorViewFactory, OnlyAPlugInWithTheDrawingSideGetsAView) {
    iplug::InstallEditorViewX11();
    std::unique_ptr<TestPlug, PlugRelease> bare(new TestPlug);  // the core alone, though it asks for an editor
    EXPECT_EQ(makeView(*bare), nullptr);
    std::unique_ptr<WindowPlug, PlugRelease> plug(new WindowPlug);
    EXPECT_NE(makeView(*plug), nullptr);
}

TEST_F(X11Window, OnlyTheX11EmbedPlatformIsOffered) {
    ViewPtr view = makeView(*plug);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
    EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeHWND), kResultFalse);
    EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeNSView), kResultFalse);
    EXPECT_EQ(view->attached(reinterpret_cast<void*>(1), kPlatformTypeHWND), kResultFalse);
}

// Frames that redraw only the dirty controls still bring the whole kept frame to the window, and
// each one's change shows there.
TEST_F(X11Window, PartialFramesReachTheWindowWhole) {
    ViewPtr view = makeView(*plug);
    open(*view);
    IGraphics* g = x11(*view).GetGraphics();
    ASSERT_NE(g, nullptr);
    // Dirty on every frame, a new shade each time it is drawn.
    class Blinker : public iplug::igraphics::IControl {
    public:
        using IControl::IControl;
        bool IsDirty() override { return true; }
        void Draw(IGraphics& graphics) override {
            shade = (shade + 16) % 256;
            graphics.FillRect(IColor(255, 40, shade, 200), mRECT);
        }
        int shade = 0;
    };
    auto* blinker = static_cast<Blinker*>(g->AttachControl(new Blinker(IRECT(40, 20, 60, 30))));
    for (int step = 0; step < 2; ++step) {
        SCOPED_TRACE(step == 0 ? "blinker alone" : "blinker and a pressed control");
        if (step == 1) plug->counter->SetDirty(false);
        // A slow machine may still be drawing whole frames at first; one partial frame must come
        // within a second.
        const float whole = float(g->WindowWidthPixels() * g->WindowHeightPixels());
        float drawn = whole;
        for (int wait = 0; wait < 20 && drawn >= 0.75f * whole; ++wait) {
            runLoop.runFor(50);
            drawn = 0.f;
            for (const auto& r : g->GetLastFrameRegions()) drawn += r.W() * r.H();
        }
        EXPECT_GT(drawn, 0.f);
        EXPECT_LT(drawn, 0.75f * whole);
        int w = 0, h = 0, fw = 0, fh = 0;
        const auto shown = screenshot(display, x11(*view).GetWindow(), w, h);
        const auto kept = g->ReadPixels(fw, fh);
        ASSERT_EQ(w, fw);
        ASSERT_EQ(h, fh);
        EXPECT_EQ(differingShare(shown, kept, 0), 0.0);
        const std::size_t at = (std::size_t(25) * std::size_t(w) + 50u) * 4u;
        EXPECT_EQ(int(shown[at + 1]), blinker->shade);
    }
    view->removed();
}

// The window's GL context builds every kind's program as the offscreen one does.
TEST_F(X11Window, EveryKindOfPaintHasAProgramOfItsOwn) {
    ViewPtr view = makeView(*plug);
    open(*view);
    IGraphics* g = x11(*view).GetGraphics();
    ASSERT_NE(g, nullptr);
    runLoop.runFor(50);
    ASSERT_TRUE(g->HasDrawingContext());
    EXPECT_EQ(nvgglMissingKindPrograms(g->GetNVGContext()), 0u) << "bit k: kind k has no program of its own";
    view->removed();
}

TEST_F(X11Window, MessageBoxIsModalAndAnsweredByKeysAndClicks) {
    ViewPtr view = makeView(*plug);
    open(*view);
    IGraphics* g = x11(*view).GetGraphics();

    // The user, on a connection of their own, answers each box as it comes up; the box's class
    // follows the plug-in's name ("Test").
    enum class Answer { Enter, ClickLast, Escape };
    const auto answerNextBox = [](Answer how) {
        return std::thread([how] {
            Display* user = XOpenDisplay(nullptr);
            const Window box = waitForWindowOfClass(user, "TestMessageBox", 5000);
            if (box != 0) {
                // Keys only once the box holds the focus; a box that never gets it is closed, so the test
                // fails instead of waiting for ever.
                const bool focused = waitForFocus(user, box, 5000);
                if (!focused) {
                    requestClose(user, box);
                } else if (how == Answer::ClickLast) {
                    int w = 0;
                    int h = 0;
                    windowSize(user, box, w, h);
                    fakeClick(user, box, w - 16 - 42, h - 16 - 13);
                } else {
                    fakeKey(user, how == Answer::Enter ? XK_Return : XK_Escape);
                }
            }
            XCloseDisplay(user);
        });
    };

    std::thread user = answerNextBox(Answer::Enter);
    EXPECT_EQ(g->ShowMessageBox("Replace the file \xE2\x80\x9CWarm\xE2\x80\x9D?", "Save", iplug::igraphics::kMB_YESNO),
              iplug::igraphics::kYES);
    user.join();
    user = answerNextBox(Answer::ClickLast);
    EXPECT_EQ(g->ShowMessageBox("Replace it?", "Save", iplug::igraphics::kMB_YESNO), iplug::igraphics::kNO);
    user.join();
    user = answerNextBox(Answer::Escape);
    EXPECT_EQ(g->ShowMessageBox("Could not load the file: gone", "Load", iplug::igraphics::kMB_OK),
              iplug::igraphics::kOK);
    user.join();

    // The editor goes on drawing and taking clicks after the boxes.
    fakeClick(display, x11(*view).GetWindow(), 340, 240);
    runLoop.runFor(100);
    EXPECT_EQ(plug->counter->presses, 1);
    view->removed();
    view->setFrame(nullptr);
}

// The box as the user sees it: a fixed size the window manager may not change, the editor's dark
// background and its font, a long path wrapped at its separators, the OK button focused.
TEST_F(X11Window, MessageBoxHasAFixedSizeAndTheEditorsLook) {
    ViewPtr view = makeView(*plug);
    open(*view);
    IGraphics* g = x11(*view).GetGraphics();
    const std::string message =
        "Could not save the preset: could not write /home/someone/.local/share/Ombrevallis/Presets/Road Mix.ovpreset";
    struct Seen {
        int w = 0, h = 0;
        XSizeHints hints{};
        long supplied = 0;
        std::vector<long> motif;
        std::vector<std::uint8_t> pixels;
    } seen;
    std::thread user([&seen] {
        Display* u = XOpenDisplay(nullptr);
        const Window box = waitForWindowOfClass(u, "TestMessageBox", 5000);
        if (box != 0 && waitForFocus(u, box, 5000)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));  // drawn at its first expose
            seen.pixels = screenshot(u, box, seen.w, seen.h);
            XGetWMNormalHints(u, box, &seen.hints, &seen.supplied);
            const Atom motif = XInternAtom(u, "_MOTIF_WM_HINTS", False);
            Atom type = 0;
            int format = 0;
            unsigned long n = 0;
            unsigned long after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(u, box, motif, 0, 5, False, motif, &type, &format, &n, &after, &data) == Success &&
                data != nullptr) {
                const long* values = reinterpret_cast<const long*>(data);
                seen.motif.assign(values, values + n);
                XFree(data);
            }
            fakeKey(u, XK_Return);
        } else if (box != 0) {
            requestClose(u, box);
        }
        XCloseDisplay(u);
    });
    EXPECT_EQ(g->ShowMessageBox(message.c_str(), "Save preset", iplug::igraphics::kMB_OK), iplug::igraphics::kOK);
    user.join();
    ASSERT_GT(seen.w, 0);

    // Fixed size: the minimum and the maximum are the size; the frame may move and close it only.
    EXPECT_TRUE((seen.supplied & (PMinSize | PMaxSize)) == (PMinSize | PMaxSize));
    EXPECT_EQ(seen.hints.min_width, seen.w);
    EXPECT_EQ(seen.hints.max_width, seen.w);
    EXPECT_EQ(seen.hints.min_height, seen.h);
    EXPECT_EQ(seen.hints.max_height, seen.h);
    ASSERT_EQ(seen.motif.size(), 5u);
    EXPECT_EQ(seen.motif[0] & 3, 3);                                    // functions and decorations given
    EXPECT_EQ(seen.motif[1], (1L << 2) | (1L << 5));                    // move and close
    EXPECT_EQ(seen.motif[2] & ((1L << 2) | (1L << 5) | (1L << 6)), 0);  // no resize handle, minimise, maximise

    // The text is Roboto at 13 pixels, wrapped at the path's separators, line for line what the
    // editor's font draws there, on the editor's panel colour.
    const iplug::igraphics::MessageBoxText text({kRoboto}, 13.f);
    const auto lines =
        iplug::igraphics::wrapMessageText(message, 348.f, [&](std::string_view l) { return text.width(l); });
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0].back(), '/');  // the path broke after a separator, not inside a word
    EXPECT_EQ(seen.h, 16 + int(lines.size()) * text.lineHeight() + 16 + 26 + 16);
    iplug::igraphics::MessageBoxCanvas canvas(seen.w, seen.h, 0x141414);
    for (std::size_t i = 0; i < lines.size(); ++i)
        text.draw(lines[i], 16.f, 16 + text.ascent() + int(i) * text.lineHeight(), 0xfafafa, canvas);
    int differing = 0;
    int inked = 0;
    for (int y = 0; y < 16 + int(lines.size()) * text.lineHeight(); ++y)
        for (int x = 0; x < seen.w; ++x) {
            const std::uint32_t want = canvas.pixels[std::size_t(y) * std::size_t(seen.w) + std::size_t(x)];
            const std::uint8_t* got = &seen.pixels[(std::size_t(y) * std::size_t(seen.w) + std::size_t(x)) * 4u];
            inked += want != 0x141414;
            differing += std::abs(int(got[0]) - int(want >> 16)) + std::abs(int(got[1]) - int((want >> 8) & 0xff)) +
                             std::abs(int(got[2]) - int(want & 0xff)) >
                         3;
        }
    EXPECT_GT(inked, 500);
    EXPECT_EQ(differing, 0);
    const std::uint8_t* corner = &seen.pixels[0];
    EXPECT_EQ(int(corner[0]), 20);
    EXPECT_EQ(int(corner[2]), 20);
    // The OK button's focus outline at its top left corner.
    const std::uint8_t* outline =
        &seen.pixels[(std::size_t(seen.h - 16 - 26) * std::size_t(seen.w) + std::size_t(seen.w - 16 - 84)) * 4u];
    EXPECT_EQ(int(outline[0]), 0xc2);
    view->removed();
    view->setFrame(nullptr);
}

// A box that comes up under a press of the editor, as the user does it: the press, the box, the
// release, then one click on OK, which closes it; with the button released before the box came up,
// the same. A window manager focuses the host's window for that press, often after the box took
// the focus, and then lets the first click on the unfocused box only focus it: the box takes the
// focus back from the host's window (here the user's connection moves it as the manager would).
TEST_F(X11Window, OneClickOnOkClosesABoxThatCameUpUnderAPress) {
    ViewPtr view = makeView(*plug);
    const Window host = open(*view)->window();
    const Window editor = x11(*view).GetWindow();
    for (const bool heldWhileItComes : {true, false}) {
        SCOPED_TRACE(heldWhileItComes ? "button held while the box comes up" : "a whole click");
        std::atomic<bool> closedByOneClick{false};
        std::atomic<bool> focusedAgain{false};
        std::thread user([&] {
            Display* u = XOpenDisplay(nullptr);
            if (heldWhileItComes)
                fakeButton(u, editor, 60, 240, true);
            else
                fakeClick(u, editor, 60, 240);
            const Window box = waitForWindowOfClass(u, "TestMessageBox", 5000);
            if (box != 0 && waitForFocus(u, box, 5000)) {
                XSetInputFocus(u, host, RevertToParent, CurrentTime);
                XSync(u, False);
                focusedAgain = waitForFocus(u, box, 2000);
                int w = 0;
                int h = 0;
                windowSize(u, box, w, h);
                // The pointer travels to the OK button, the press released on the way.
                for (int step = 1; step <= 20; ++step) {
                    fakeMotion(u, box, (w - 16 - 42) * step / 20, (h - 16 - 13) * step / 20);
                    if (step == 5 && heldWhileItComes) fakeButton(u, box, (w - 58) / 4, (h - 29) / 4, false);
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
                fakeClick(u, box, w - 16 - 42, h - 16 - 13);
                closedByOneClick = waitForWindowGone(u, box, 2000);
                if (!closedByOneClick) requestClose(u, box);  // so that the test ends
            } else if (box != 0) {
                requestClose(u, box);
            }
            XCloseDisplay(u);
        });
        for (int i = 0; i < 100 && plug->teller->answers.empty(); ++i) runLoop.runFor(20);
        user.join();
        EXPECT_TRUE(focusedAgain);
        EXPECT_TRUE(closedByOneClick);
        EXPECT_EQ(plug->teller->answers, std::vector<iplug::igraphics::EMsgBoxResult>{iplug::igraphics::kOK});
        plug->teller->answers.clear();
        runLoop.runFor(50);
    }
    view->removed();
    view->setFrame(nullptr);
}

TEST_F(X11Window, HostWindowDestroyedBeforeTheEditorClosesIsSurvived) {
    ViewPtr view = makeView(*plug);
    TestFrame* frame = open(*view);
    frame->destroyWindow();  // ours goes with it
    runLoop.runFor(50);
    view->removed();  // an X error here would end the process
    view->setFrame(nullptr);

    // And when the host closes the editor before the destruction reached us.
    frame = open(*view);
    frame->destroyWindow();
    view->removed();
    view->setFrame(nullptr);
    SUCCEED();
}

TEST_F(X11Window, AnotherGlApiCurrentOnTheThreadIsSurvived) {
    // As a host with its own EGL context current on its UI thread: GLX refuses to switch.
    iplug::igraphics::OffscreenPlatform hostContext;
    ASSERT_TRUE(hostContext.MakeCurrent());
    ViewPtr view = makeView(*plug);
    open(*view);  // an X error here would end the process
    runLoop.runFor(50);
    view->removed();
    view->setFrame(nullptr);
    SUCCEED();
}

TEST_F(X11Window, EveryCursorResolvesThroughTheThemeOrTheCoreFont) {
    iplug::igraphics::X11Cursors cursors(display);
    for (int c = 0; c <= static_cast<int>(iplug::igraphics::ECursor::HELP); ++c)
        EXPECT_NE(cursors.get(static_cast<iplug::igraphics::ECursor>(c)), 0u) << c;
}

}  // namespace
}  // namespace ovtest
