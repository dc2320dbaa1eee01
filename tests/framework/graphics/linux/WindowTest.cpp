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
/// The test plug-in with the drawing side: a 400 x 300 editor, a dark background and a press
/// counter.
class WindowPlug final : public iplug::igraphics::WithEditorGraphics<TestPlug> {
public:
    WindowPlug() {
        mMakeGraphicsFunc = [this] { return iplug::igraphics::MakeGraphics(*this, 400, 300); };
        mLayoutFunc = [this](IGraphics* ui) {
            ui->AttachControl(new iplug::igraphics::IPanelControl(IRECT(0, 0, 400, 300), IColor(255, 10, 10, 10)));
            counter = static_cast<PressCounter*>(ui->AttachControl(new PressCounter(IRECT(300, 200, 380, 280))));
        };
        static_cast<Vst::IComponent*>(this)->initialize(nullptr);
    }
    PressCounter* counter = nullptr;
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
    using iplug::igraphics::ECursor;
    iplug::igraphics::X11Cursors cursors(display);
    for (ECursor c : {ECursor::ARROW, ECursor::IBEAM, ECursor::SIZENWSE, ECursor::HAND})
        EXPECT_NE(cursors.get(c), 0u) << static_cast<int>(c);
}

}  // namespace
}  // namespace ovtest
