// The editor view of the real plug-in in a real X11 window: what it shows against the offscreen
// rendering of the same state, the host's size checks and resizes, several editors at once, text
// entry, drags and a user's session driven by synthetic X events. The window backend's own cases,
// with a plug-in of the framework's, are in tests/framework/graphics/linux/.

#include "tests/editor/EditorWindowSupport.h"
#include "tests/support/EditorTestData.h"
#include "tests/framework/graphics/linux/X11TestHost.h"
#include "editor/Editor.h"
#include "editor/controls/PresetBarControl.h"
#include "editor/panels/smoother/SmootherDisplayControl.h"
#include "framework/graphics/IGraphics.h"
#include "framework/graphics/MessageBoxOverlay.h"
#include "framework/graphics/TextEntryOverlay.h"
#include "framework/graphics/linux/EditorViewX11.h"
#include "framework/graphics/linux/FramePacer.h"
#include "plugin/Ombrevallis.h"
#include "editor/EditorTags.h"
#include "plugin/Parameters.h"
#include "presets/PresetFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace ovtest {
namespace {

using namespace Steinberg;
using iplug::EditorViewX11;
using iplug::IOffscreenEditorView;
using iplug::igraphics::IGraphics;
using iplug::igraphics::IRECT;
namespace fs = std::filesystem;

using EditorWindow = EditorWindowFixture;

/// The view opened offscreen; `settle` runs before the frame is read (the idle tick the window had).
std::vector<std::uint8_t> offscreenFrame(IPlugView& view, int& w, int& h, const std::function<void()>& settle) {
    IOffscreenEditorView* offscreen = nullptr;
    EXPECT_EQ(view.queryInterface(IOffscreenEditorView::iid, reinterpret_cast<void**>(&offscreen)), kResultOk);
    std::vector<std::uint8_t> pixels;
    if (!offscreen) return pixels;
    EXPECT_EQ(offscreen->attachOffscreen(), kResultOk);
    settle();
    int32 fw = 0;
    int32 fh = 0;
    offscreen->readFrame(nullptr, 0, &fw, &fh);
    pixels.resize(std::size_t(fw) * std::size_t(fh) * 4u);
    EXPECT_EQ(offscreen->readFrame(pixels.data(), int32(pixels.size()), &fw, &fh), kResultOk);
    w = fw;
    h = fh;
    view.removed();
    offscreen->release();
    return pixels;
}

TEST_F(EditorWindow, WindowShowsWhatTheOffscreenRenderingShows) {
    PlugPtr plug = makePlug();
    plug->GetParam(ombrevallis::plugin::kLimiterThreshold)->Set(-12.0);
    ViewPtr view = makeView(*plug);
    TestFrame* frame = open(*view);
    const Window child = firstChild(display, frame->window());
    ASSERT_NE(child, 0u);
    EXPECT_EQ(child, x11(*view).GetWindow());
    int w = 0;
    int h = 0;
    // The settled frame: the window's picture as it stays through several frames of the redraw timer
    // (the view draws on another connection, so a shot may come before the server has shown a frame).
    auto shown = screenshot(display, child, w, h);
    for (int same = 0, i = 0; same < 4 && i < 500; ++i) {
        runLoop.runFor(25);
        auto next = screenshot(display, child, w, h);
        same = differingShare(shown, next, 0) == 0.0 ? same + 1 : 0;
        shown = std::move(next);
    }
    EXPECT_EQ(w, 880);
    EXPECT_EQ(h, 628);
    view->removed();

    int ow = 0;
    int oh = 0;
    ViewPtr second = makeView(*plug);
    const auto drawn = offscreenFrame(*second, ow, oh, [&plug] { plug->OnIdle(); });
    ASSERT_EQ(ow, w);
    ASSERT_EQ(oh, h);
    EXPECT_LT(differingShare(shown, drawn, 2), 0.001);
    // The frame is not empty: the background and the white texts are there.
    EXPECT_EQ(shown[(50u * 880u + 4u) * 4u], 10);
    EXPECT_GT(differingShare(shown, std::vector<std::uint8_t>(shown.size(), 10), 40), 0.001);
}

/// The w x h block at the top left of a frame that is `stride` pixels wide.
std::vector<std::uint8_t> topLeft(const std::vector<std::uint8_t>& rgba, int stride, int w, int h) {
    std::vector<std::uint8_t> out;
    for (int y = 0; y < h; ++y) {
        const auto row = rgba.begin() + (std::ptrdiff_t(y) * stride) * 4;
        out.insert(out.end(), row, row + std::ptrdiff_t(w) * 4);
    }
    return out;
}

/// A w x h window frame that shows the editor at a pictureW x pictureH size: the picture at the top
/// left is the editor's own drawing at that scale (drawn again offscreen by a second view of `plug`),
/// and the rest of the window shows the editor's background.
void expectFittedPicture(Ombrevallis& plug, const std::vector<std::uint8_t>& shown, int w, int h, int pictureW,
                         int pictureH) {
    std::size_t outside = 0;
    std::size_t foreign = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (x < pictureW && y < pictureH) continue;
            ++outside;
            const std::uint8_t* p = &shown[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4u];
            if (p[0] != 10 || p[1] != 10 || p[2] != 10) ++foreign;
        }
    EXPECT_GT(outside, 0u);
    EXPECT_EQ(foreign, 0u) << "the window beyond the picture shows something else than the background";
    int ow = 0;
    int oh = 0;
    ViewPtr second = makeView(plug);
    const auto drawn = offscreenFrame(*second, ow, oh, [&plug] { plug.OnIdle(); });
    ASSERT_EQ(ow, pictureW);
    ASSERT_EQ(oh, pictureH);
    EXPECT_LT(differingShare(topLeft(shown, w, ow, oh), drawn, 2), 0.001);
}

TEST_F(EditorWindow, WindowStretchedPastTheAspectDrawsWhereClicksAreRead) {
    // Taller and wider than the aspect; the host stretches our window without asking.
    const struct { int width, height; } shapes[] = {{900, 900}, {1200, 666}};
    for (const auto& shape : shapes) {
        SCOPED_TRACE(std::to_string(shape.width) + "x" + std::to_string(shape.height));
        PlugPtr plug = makePlug();
        ViewPtr view = makeView(*plug);
        TestFrame* frame = open(*view);
        const Window child = x11(*view).GetWindow();
        frame->stretch(*view, child, shape.width, shape.height);
        runLoop.runFor(150);
        IGraphics* g = x11(*view).GetGraphics();
        ASSERT_NE(g, nullptr);
        const int pictureW = g->WindowWidthPixels();
        const int pictureH = g->WindowHeightPixels();
        ASSERT_TRUE(pictureW < shape.width || pictureH < shape.height);

        // The smoother's pill (766,111,852,135) where the picture puts it at the draw scale.
        const float s = g->GetTotalScale();
        const int left = int(std::ceil(766 * s)), top = int(std::ceil(111 * s));
        const int right = int(852 * s), bottom = int(135 * s);
        int w = 0;
        int h = 0;
        const auto before = screenshot(display, child, w, h);
        ASSERT_EQ(w, shape.width);
        ASSERT_EQ(h, shape.height);
        const double active = plug->GetParam(ombrevallis::plugin::kSmootherActive)->Value();
        fakeClick(display, child, (left + right) / 2, (top + bottom) / 2);
        runLoop.runFor(100);
        EXPECT_NE(plug->GetParam(ombrevallis::plugin::kSmootherActive)->Value(), active);
        const auto after = screenshot(display, child, w, h);
        ASSERT_EQ(after.size(), before.size());

        // The pill changed where the click landed.
        std::size_t changed = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) {
                const std::size_t i = (std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4u;
                if (std::abs(int(before[i]) - int(after[i])) + std::abs(int(before[i + 1]) - int(after[i + 1])) > 30)
                    ++changed;
            }
        EXPECT_GT(changed, std::size_t((right - left) * (bottom - top) / 50));

        view->removed();
        expectFittedPicture(*plug, after, w, h, pictureW, pictureH);
        view->setFrame(nullptr);
    }
}

TEST_F(EditorWindow, HostResizeInArdoursOrderShowsTheFittedPictureWithItsEvents) {
    // What Ardour 7 does when its plug-in window is resized from 1.5x to 900 x 900: its socket
    // gets 900 x 866 below the toolbar; getSize, canResize and onSize with that rectangle (no size
    // check), the socket then sizes our window to the whole rectangle, a second getSize, canResize
    // and onSize follow, and last a synthetic ConfigureNotify from the socket.
    PlugPtr plug = makePlug();
    ViewPtr view = makeView(*plug);
    TestFrame* frame = open(*view);
    const Window child = x11(*view).GetWindow();
    ViewRect large(0, 0, 1320, 942);
    XResizeWindow(display, frame->window(), 1320, 942);
    view->onSize(&large);
    runLoop.runFor(50);
    IGraphics* g = x11(*view).GetGraphics();
    ASSERT_NE(g, nullptr);
    ASSERT_FLOAT_EQ(g->GetDrawScale(), 1.5f);

    const int width = 900;
    const int height = 866;
    for (int pass = 0; pass < 2; ++pass) {
        ViewRect current;
        view->getSize(&current);
        EXPECT_EQ(view->canResize(), kResultTrue);
        ViewRect socket(0, 0, width, height);
        if (pass == 0) XResizeWindow(display, frame->window(), width, height);
        view->onSize(&socket);
        XResizeWindow(display, child, width, height);
        XSync(display, False);
    }
    XEvent configure{};
    configure.xconfigure.type = ConfigureNotify;
    configure.xconfigure.event = child;
    configure.xconfigure.window = child;
    configure.xconfigure.width = width;
    configure.xconfigure.height = height;
    XSendEvent(display, child, False, StructureNotifyMask, &configure);
    XSync(display, False);
    // The events only, no frame of the redraw timer: the new size shows at once.
    XSync(display, False);
    x11(*view).ProcessEvents();

    // 900 wide at the aspect: scale 642 / 628, the picture 899 x 642 at the top left.
    EXPECT_NEAR(g->GetDrawScale(), 642.f / 628.f, 1e-4f);
    int w = 0;
    int h = 0;
    const auto shown = screenshot(display, child, w, h);
    ASSERT_EQ(w, width);
    ASSERT_EQ(h, height);
    const int pictureW = g->WindowWidthPixels();
    const int pictureH = g->WindowHeightPixels();
    EXPECT_EQ(pictureH, 642);
    view->removed();
    expectFittedPicture(*plug, shown, w, h, pictureW, pictureH);
    view->setFrame(nullptr);
}

TEST_F(EditorWindow, HostSizeChecksFitTheSizeRule) {
    PlugPtr plug = makePlug();
    ViewPtr view = makeView(*plug);
    struct Case {
        int w, h, fittedW, fittedH;
    };
    const Case cases[] = {{880, 628, 880, 628},     {1000, 628, 880, 628},  {880, 700, 880, 628}, {100, 100, 660, 471},
                          {5000, 5000, 1760, 1256}, {1320, 942, 1320, 942}, {0, 0, 660, 471}};
    for (const Case& c : cases) {
        ViewRect r(10, 20, 10 + c.w, 20 + c.h);
        EXPECT_EQ(view->checkSizeConstraint(&r), kResultTrue);
        EXPECT_EQ(r.left, 10);
        EXPECT_EQ(r.top, 20);
        EXPECT_EQ(r.getWidth(), c.fittedW) << c.w << "x" << c.h;
        EXPECT_EQ(r.getHeight(), c.fittedH) << c.w << "x" << c.h;
    }
    EXPECT_EQ(view->canResize(), kResultTrue);
}

TEST_F(EditorWindow, HostAndEditorResizesKeepWindowScaleAndStoredSizeTogether) {
    PlugPtr plug = makePlug();
    ViewPtr view = makeView(*plug);
    TestFrame* frame = open(*view);
    IGraphics* g = x11(*view).GetGraphics();
    ASSERT_NE(g, nullptr);

    // The host resizes: the scale follows, the host's own window is not asked to change.
    ViewRect hostRect(0, 0, 1321, 942);
    XResizeWindow(display, frame->window(), 1321, 942);
    EXPECT_EQ(view->onSize(&hostRect), kResultTrue);
    EXPECT_FLOAT_EQ(g->GetDrawScale(), 1.5f);
    EXPECT_EQ(plug->GetEditorWidth(), 1320);
    EXPECT_EQ(plug->GetEditorHeight(), 942);
    EXPECT_TRUE(frame->log.empty());
    runLoop.runFor(50);
    int w = 0;
    int h = 0;
    windowSize(display, x11(*view).GetWindow(), w, h);
    EXPECT_EQ(w, 1320);
    EXPECT_EQ(h, 942);

    // The editor resizes itself: the host is asked once, and its onSize answer does not loop back.
    plug->applyEditorScale(2.f);
    EXPECT_EQ(frame->log, std::vector<std::string>{"resize 1760x1256"});
    EXPECT_FLOAT_EQ(g->GetDrawScale(), 2.f);
    EXPECT_EQ(plug->GetEditorWidth(), 1760);
    EXPECT_EQ(plug->GetEditorHeight(), 1256);
    ViewRect r;
    view->getSize(&r);
    EXPECT_EQ(r.getWidth(), 1760);
    EXPECT_EQ(r.getHeight(), 1256);

    // Scales outside the limits land on them; each change reaches the host's window and ours.
    const struct {
        float asked, drawn;
        int width, height;
    } scales[] = {{1.5f, 1.5f, 1320, 942}, {3.f, 2.f, 1760, 1256}, {0.5f, 0.75f, 660, 471}};
    for (const auto& c : scales) {
        frame->log.clear();
        plug->applyEditorScale(c.asked);
        EXPECT_FLOAT_EQ(g->GetDrawScale(), c.drawn) << c.asked;
        const std::string wanted = "resize " + std::to_string(c.width) + "x" + std::to_string(c.height);
        EXPECT_EQ(frame->log, std::vector<std::string>{wanted}) << c.asked;
        runLoop.runFor(30);
        windowSize(display, x11(*view).GetWindow(), w, h);
        EXPECT_EQ(w, c.width) << c.asked;
        EXPECT_EQ(h, c.height) << c.asked;
        windowSize(display, frame->window(), w, h);
        EXPECT_EQ(w, c.width) << c.asked;
    }
    view->removed();

    // Closed: the next editor opens at the stored size, and a host resize notice changes nothing.
    ViewRect closed(0, 0, 1000, 714);
    view->onSize(&closed);
    EXPECT_EQ(plug->GetEditorWidth(), 660);
    view->getSize(&r);
    EXPECT_EQ(r.getWidth(), 660);
    view->setFrame(nullptr);
}

// The corner handle dragged through the real window in small moves, each one answered by a resize:
// the window grows by the pointer's whole travel (a step measured against the old scale's points
// would undo part of every resize), and along the aspect the handle stays under the pointer.
TEST_F(EditorWindow, CornerHandleDragGrowsByThePointersTravelAndStaysUnderIt) {
    const struct {
        int stepX, stepY, steps;
        int width, height;
        float scale;
        bool alongAspect;
    } drags[] = {
        {2, 0, 55, 990, 707, 1.125f, false},           // 110 to the right: 990 / 880
        {7, 5, 20, 1020, 728, 1020.f / 880.f, true},   // 140 right and 100 down: the larger counts
        {-3, -3, 60, 700, 500, 700.f / 880.f, false},  // 180 up and to the left
        {-10, -10, 30, 660, 471, 0.75f, false},        // 300 up and to the left stops at 0.75
    };
    for (const auto& d : drags) {
        SCOPED_TRACE(std::to_string(d.stepX) + "," + std::to_string(d.stepY) + " x" + std::to_string(d.steps));
        PlugPtr plug = makePlug();
        ViewPtr view = makeView(*plug);
        TestFrame* frame = open(*view);
        const Window child = x11(*view).GetWindow();
        IGraphics* g = x11(*view).GetGraphics();
        ASSERT_NE(g, nullptr);
        int x = 872;  // the middle of the handle (866,614,878,626) at 1x
        int y = 620;
        fakeButton(display, child, x, y, true);
        runLoop.runFor(30);
        for (int i = 0; i < d.steps; ++i) {
            x += d.stepX;
            y += d.stepY;
            fakeMotion(display, child, x, y);
            runLoop.runFor(15);
            if (!d.alongAspect) continue;
            const float s = g->GetDrawScale();
            EXPECT_TRUE(x >= 866 * s && x <= 878 * s && y >= 614 * s && y <= 626 * s)
                << "step " << i << ": pointer " << x << "," << y << " at scale " << s;
        }
        fakeButton(display, child, x, y, false);
        runLoop.runFor(50);
        EXPECT_NEAR(g->GetDrawScale(), d.scale, 1e-6f);
        int w = 0;
        int h = 0;
        windowSize(display, child, w, h);
        EXPECT_EQ(w, d.width);
        EXPECT_EQ(h, d.height);
        windowSize(display, frame->window(), w, h);
        EXPECT_EQ(w, d.width);
        EXPECT_EQ(plug->GetEditorWidth(), d.width);
        EXPECT_EQ(plug->GetEditorHeight(), d.height);
        view->removed();
        view->setFrame(nullptr);
    }
}

TEST_F(EditorWindow, ContentScaleRaisesWindowUnitsAndLimits) {
    PlugPtr plug = makePlug();
    ViewPtr view = makeView(*plug);
    IPlugViewContentScaleSupport* scaleSupport = nullptr;
    ASSERT_EQ(view->queryInterface(IPlugViewContentScaleSupport::iid, reinterpret_cast<void**>(&scaleSupport)),
              kResultOk);
    EXPECT_EQ(scaleSupport->setContentScaleFactor(0.f), kResultFalse);
    EXPECT_EQ(scaleSupport->setContentScaleFactor(2.f), kResultTrue);
    ViewRect r;
    view->getSize(&r);
    EXPECT_EQ(r.getWidth(), 1760);
    EXPECT_EQ(r.getHeight(), 1256);

    open(*view);
    IGraphics* g = x11(*view).GetGraphics();
    ASSERT_NE(g, nullptr);
    EXPECT_FLOAT_EQ(g->GetPlatformWindowScale(), 2.f);
    EXPECT_FLOAT_EQ(g->GetDrawScale(), 1.f);
    ViewRect big(0, 0, 5000, 5000);
    view->checkSizeConstraint(&big);
    EXPECT_EQ(big.getWidth(), 3520);
    EXPECT_EQ(big.getHeight(), 2512);
    ViewRect host(0, 0, 1760, 1256);
    view->onSize(&host);
    EXPECT_FLOAT_EQ(g->GetDrawScale(), 1.f);
    view->removed();
    view->setFrame(nullptr);
    scaleSupport->release();
}

TEST_F(EditorWindow, SeveralEditorsOfSeveralInstancesDrawAtOnceAndLeaveNothingBehind) {
    PlugPtr plugA = makePlug();
    PlugPtr plugB = makePlug();
    ViewPtr viewA = makeView(*plugA);
    ViewPtr viewB = makeView(*plugB);
    open(*viewA);
    open(*viewB);
    EXPECT_EQ(runLoop.handlerCount(), 6u);  // each: a descriptor, a redraw timer, the plug-in's idle timer

    int w = 0;
    int h = 0;
    const auto before = screenshot(display, x11(*viewB).GetWindow(), w, h);
    viewA->removed();
    viewA->setFrame(nullptr);
    EXPECT_EQ(runLoop.handlerCount(), 3u);

    // The remaining editor still follows its parameters.
    plugB->SendParameterValueFromDelegate(ombrevallis::plugin::kSmootherActive, 0.0, true);
    runLoop.runFor(100);
    runUntilFramesRest(runLoop);
    const auto after = screenshot(display, x11(*viewB).GetWindow(), w, h);
    EXPECT_GT(differingShare(before, after, 8), 0.0);
    viewB->removed();
    viewB->setFrame(nullptr);
    EXPECT_EQ(runLoop.handlerCount(), 0u);
}

TEST_F(EditorWindow, TypedTextThroughXAndThroughTheHostSetsTheParameter) {
    PlugPtr plug = makePlug();
    ViewPtr view = makeView(*plug);
    open(*view);
    IGraphics* g = x11(*view).GetGraphics();
    const Window child = x11(*view).GetWindow();
    iplug::IParam* threshold = plug->GetParam(ombrevallis::plugin::kLimiterThreshold);

    fakeClick(display, child, 619, 515);  // the THRESHOLD caption
    runLoop.runFor(100);
    ASSERT_TRUE(g->IsInTextEntry());
    fakeText(display, "-12,5");
    fakeKey(display, XK_Return);
    runLoop.runFor(100);
    EXPECT_FALSE(g->IsInTextEntry());
    EXPECT_DOUBLE_EQ(threshold->Value(), -12.5);

    // Keys the host forwards: used only while an entry is open.
    EXPECT_EQ(view->onKeyDown('a', 0, 0), kResultFalse);
    fakeClick(display, child, 619, 515);
    runLoop.runFor(100);
    ASSERT_TRUE(g->IsInTextEntry());
    EXPECT_EQ(view->onKeyDown('-', 0, 0), kResultTrue);
    EXPECT_EQ(view->onKeyDown('7', 0, 0), kResultTrue);
    EXPECT_EQ(view->onKeyDown(0, iplug::vst3keys::kReturn, 0), kResultTrue);
    EXPECT_DOUBLE_EQ(threshold->Value(), -7.0);

    // Escape cancels.
    fakeClick(display, child, 619, 515);
    runLoop.runFor(100);
    fakeText(display, "3");
    fakeKey(display, XK_Escape);
    runLoop.runFor(100);
    EXPECT_FALSE(g->IsInTextEntry());
    EXPECT_DOUBLE_EQ(threshold->Value(), -7.0);
    view->removed();
    view->setFrame(nullptr);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
// Records the edits the plug-in reports to the host.
class RecordingHandler final : public Vst::IComponentHandler {
public:
    tresult PLUGIN_API beginEdit(Vst::ParamID id) override { return note("begin", id); }
    tresult PLUGIN_API performEdit(Vst::ParamID id, Vst::ParamValue) override { return note("perform", id); }
    tresult PLUGIN_API endEdit(Vst::ParamID id) override { return note("end", id); }
    tresult PLUGIN_API restartComponent(int32) override { return kResultOk; }
    tresult PLUGIN_API queryInterface(const TUID queried, void** obj) override {
        if (FUnknownPrivate::iidEqual(queried, Vst::IComponentHandler::iid) ||
            FUnknownPrivate::iidEqual(queried, FUnknown::iid)) {
            *obj = static_cast<Vst::IComponentHandler*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1000; }
    uint32 PLUGIN_API release() override { return 1000; }

    int count(const std::string& what) const { return static_cast<int>(std::count(log.begin(), log.end(), what)); }
    std::vector<std::string> log;

private:
    tresult note(const char* what, Vst::ParamID id) {
        log.push_back(std::string(what) + " " + std::to_string(id));
        return kResultOk;
    }
};
#pragma GCC diagnostic pop

TEST_F(EditorWindow, ClosingMidDragEndsTheGestureAndDropsAnOpenEntry) {
    PlugPtr plug = makePlug();
    RecordingHandler handler;
    static_cast<Vst::IEditController&>(*plug).setComponentHandler(&handler);
    ViewPtr view = makeView(*plug);
    open(*view);
    const Window child = x11(*view).GetWindow();
    const int depth = ombrevallis::plugin::kSmootherDepth;
    const double depthBefore = plug->GetParam(depth)->Value();

    fakeButton(display, child, 58, 424, true);  // press on the DEPTH knob and drag upwards
    runLoop.runFor(50);
    fakeButton(display, child, 58, 404, true);
    runLoop.runFor(50);
    EXPECT_EQ(handler.count("begin 2"), 1);
    EXPECT_GT(plug->GetParam(depth)->Value(), depthBefore);
    view->removed();  // the button is still down
    EXPECT_EQ(handler.count("end 2"), 1);
    fakeButton(display, frames.back()->window(), 58, 404, false);

    // An entry left with Escape, and one open when the editor closes, report nothing: the click
    // that opens an entry opens no gesture.
    open(*view);
    fakeClick(display, x11(*view).GetWindow(), 619, 515);
    runLoop.runFor(100);
    ASSERT_TRUE(x11(*view).GetGraphics()->IsInTextEntry());
    fakeText(display, "-20");
    fakeKey(display, XK_Escape);
    runLoop.runFor(100);
    ASSERT_FALSE(x11(*view).GetGraphics()->IsInTextEntry());
    fakeClick(display, x11(*view).GetWindow(), 619, 515);
    runLoop.runFor(100);
    ASSERT_TRUE(x11(*view).GetGraphics()->IsInTextEntry());
    fakeText(display, "-20");
    runLoop.runFor(50);
    const double threshold = plug->GetParam(ombrevallis::plugin::kLimiterThreshold)->Value();
    view->removed();
    runLoop.runFor(50);
    EXPECT_DOUBLE_EQ(plug->GetParam(ombrevallis::plugin::kLimiterThreshold)->Value(), threshold);
    EXPECT_EQ(handler.count("begin 40") + handler.count("perform 40") + handler.count("end 40"), 0);
    view->setFrame(nullptr);
    static_cast<Vst::IEditController&>(*plug).setComponentHandler(nullptr);
}

/// Entries of a /proc/self folder: open descriptors or threads.
std::size_t entriesOf(const char* folder) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++n;
    return n;
}

/// Every window on the display, the root's whole tree.
std::size_t windowCount(Display* display, Window w) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int n = 0;
    if (XQueryTree(display, w, &root, &parent, &children, &n) == 0) return 0;
    std::size_t total = n;
    for (unsigned int i = 0; i < n; ++i) total += windowCount(display, children[i]);
    if (children) XFree(children);
    return total;
}

TEST_F(EditorWindow, OpeningAndClosingManyTimesLeavesNoDescriptorThreadOrWindowBehind) {
    PlugPtr plugA = makePlug();
    PlugPtr plugB = makePlug();
    // One round first: the drivers and fonts loaded once stay for the process.
    {
        ViewPtr view = makeView(*plugA);
        open(*view);
        view->removed();
        view->setFrame(nullptr);
    }
    frames.clear();
    XSync(display, False);
    const std::size_t fds = entriesOf("/proc/self/fd");
    const std::size_t threads = entriesOf("/proc/self/task");
    const std::size_t windows = windowCount(display, DefaultRootWindow(display));
    for (int round = 0; round < 6; ++round) {
        ViewPtr viewA = makeView(*plugA);
        ViewPtr viewB = makeView(*plugB);
        open(*viewA);
        open(*viewB);
        plugA->OnIdle();
        viewA->removed();
        if (round % 2 == 0) {  // reopened on the same view
            open(*viewA);
            viewA->removed();
        }
        viewB->removed();
        viewA->setFrame(nullptr);
        viewB->setFrame(nullptr);
        frames.clear();
    }
    XSync(display, False);
    EXPECT_EQ(runLoop.handlerCount(), 0u);
    EXPECT_EQ(entriesOf("/proc/self/fd"), fds);
    EXPECT_EQ(entriesOf("/proc/self/task"), threads);
    EXPECT_EQ(windowCount(display, DefaultRootWindow(display)), windows);
}

/// The share of pixels inside a rectangle (window pixels) that changed between two screenshots.
double changedShare(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, int stride, int l, int t,
                    int r, int bottom) {
    std::size_t changed = 0;
    for (int y = t; y < bottom; ++y)
        for (int x = l; x < r; ++x) {
            const std::size_t i = (std::size_t(y) * std::size_t(stride) + std::size_t(x)) * 4u;
            if (std::abs(int(a[i]) - int(b[i])) + std::abs(int(a[i + 1]) - int(b[i + 1])) +
                    std::abs(int(a[i + 2]) - int(b[i + 2])) >
                12)
                ++changed;
        }
    return double(changed) / double((r - l) * (bottom - t));
}

/// The regions of the editor's preset bar (all empty, and a failure, without one).
fernhollow::controls::PresetBarControl::Layout presetBarLayout(const IGraphics& g) {
    for (int i = 0; i < g.NControls(); ++i)
        if (auto* bar = dynamic_cast<fernhollow::controls::PresetBarControl*>(g.GetControl(i))) return bar->layout();
    ADD_FAILURE() << "no preset bar";
    return {};
}

// As a user would: the stage pill, a node drag, "Save as" with a typed name and the arrows.
TEST_F(EditorWindow, UserSwitchesAStageDragsANodeSavesAPresetAndStepsBackToIt) {
    PlugPtr plug = makePlug();
    RecordingHandler handler;
    static_cast<Vst::IEditController&>(*plug).setComponentHandler(&handler);
    ViewPtr view = makeView(*plug);
    open(*view);
    const Window child = x11(*view).GetWindow();
    IGraphics* g = x11(*view).GetGraphics();
    int w = 0;
    int h = 0;

    // The Width stage's ACTIVE pill: the shade comes over the Width panel, and the host saw one gesture.
    const auto before = screenshot(display, child, w, h);
    fakeClick(display, child, 501, 401);
    runLoop.runFor(100);
    runUntilFramesRest(runLoop);
    EXPECT_EQ(plug->GetParam(ombrevallis::plugin::kWidthActive)->Value(), 0.0);
    EXPECT_EQ(handler.log, (std::vector<std::string>{"begin 36", "perform 36", "end 36"}));
    const auto shaded = screenshot(display, child, w, h);
    EXPECT_GT(changedShare(before, shaded, w, 368, 434, 456, 522), 0.05);  // the Width knob dims
    EXPECT_EQ(changedShare(before, shaded, w, 589, 424, 747, 484), 0.0);   // the limiter's do not

    // A Smoother node dragged down and to the right: begin, performs and end for its frequency and
    // threshold.
    SmootherDisplayControl* display_ = nullptr;
    for (int i = 0; i < g->NControls(); ++i)
        if (auto* d = dynamic_cast<SmootherDisplayControl*>(g->GetControl(i))) display_ = d;
    ASSERT_NE(display_, nullptr);
    const auto node = display_->nodes()[3];
    const int nx = int(display_->xOfFrequency(node.freq));
    const int ny = int(display_->yOfLevel(node.threshold));
    handler.log.clear();
    fakeButton(display, child, nx, ny, true);
    runLoop.runFor(30);
    fakeButton(display, child, nx + 20, ny + 30, true);
    runLoop.runFor(30);
    fakeButton(display, child, nx + 40, ny + 60, true);
    runLoop.runFor(30);
    fakeButton(display, child, nx + 40, ny + 60, false);
    runLoop.runFor(50);
    const int freq = ombrevallis::plugin::nodeFreq(3);
    for (const int id : {freq, freq + 1}) {
        EXPECT_EQ(handler.count("begin " + std::to_string(id)), 1) << id;
        EXPECT_GE(handler.count("perform " + std::to_string(id)), 1) << id;
        EXPECT_EQ(handler.count("end " + std::to_string(id)), 1) << id;
    }
    EXPECT_GT(plug->GetParam(freq)->Value(), double(node.freq));
    EXPECT_LT(plug->GetParam(freq + 1)->Value(), double(node.threshold));

    // "Save as" with a typed name: the file is in the data folder.
    const auto regions = presetBarLayout(*g);
    fakeClick(display, child, int(regions.saveAs.MW()), int(regions.saveAs.MH()));
    runLoop.runFor(100);
    ASSERT_TRUE(g->IsInTextEntry());
    fakeText(display, "Road Mix");
    fakeKey(display, XK_Return);
    runLoop.runFor(100);
    const fs::path file = fernhollow::presets::presetPathForName(ombrevallis::offline::kPresetFormat,
                                                                 plug->presetDirectory().string(), "Road Mix");
    EXPECT_TRUE(fs::exists(file)) << file;
    EXPECT_EQ(plug->presetName(), "Road Mix");

    // A changed value marks the preset; the arrow steps to it again and the mark goes.
    const iplug::igraphics::IRECT box = regions.name;
    const auto name = [&] { return screenshot(display, child, w, h); };
    const auto nameChange = [&](const std::vector<std::uint8_t>& from, const std::vector<std::uint8_t>& to) {
        return changedShare(from, to, w, int(box.L), int(box.T), int(box.R), int(box.B));
    };
    // The mark comes with the idle tick and the next frame: on a loaded machine that may take a while.
    const auto nameOnceItSettles = [&](const std::vector<std::uint8_t>& reference, bool changed) {
        auto shot = name();
        for (int i = 0; i < 100 && (nameChange(reference, shot) > 0.0) != changed; ++i) {
            runLoop.runFor(20);
            shot = name();
        }
        return shot;
    };
    // The saved name as drawn once the frames after the save stop changing it.
    auto clean = name();
    for (int i = 0; i < 100; ++i) {
        runUntilFramesRest(runLoop);
        const auto next = name();
        if (nameChange(clean, next) == 0.0) break;
        clean = next;
    }
    fakeClick(display, child, 501, 401);  // Width back on
    runLoop.runFor(100);
    EXPECT_TRUE(plug->presetModified());
    const auto marked = nameOnceItSettles(clean, true);
    EXPECT_GT(nameChange(clean, marked), 0.0);
    fakeClick(display, child, int(regions.next.MW()), int(regions.next.MH()));
    runLoop.runFor(100);
    EXPECT_FALSE(plug->presetModified());
    EXPECT_EQ(plug->GetParam(ombrevallis::plugin::kWidthActive)->Value(), 0.0);
    const auto stepped = nameOnceItSettles(clean, false);
    EXPECT_EQ(nameChange(clean, stepped), 0.0);
    fs::remove(file);

    view->removed();
    view->setFrame(nullptr);
    static_cast<Vst::IEditController&>(*plug).setComponentHandler(nullptr);
}

// 41 presets, the editor at 1.5x in the host's window: the list opens under the name box, covers
// what is behind it, and the wheel brings the last preset up to be chosen.
TEST_F(EditorWindow, ALongPresetListOpensUnderTheNameBoxAndTheWheelReachesTheLastPreset) {
    PlugPtr plug = makePlug();
    for (int i = 0; i <= 40; ++i) plug->savePresetNamed("Listed " + std::to_string(100 + i));
    ViewPtr view = makeView(*plug);
    open(*view);
    plug->applyEditorScale(1.5f);
    runLoop.runFor(100);
    const Window child = x11(*view).GetWindow();
    IGraphics* g = x11(*view).GetGraphics();
    const iplug::igraphics::IRECT box = presetBarLayout(*g).name;
    const float s = 1.5f;
    int w = 0;
    int h = 0;
    // Pixels that are not grey inside the list's place, less a pixel at each edge; the editor there
    // has colours, the list none.
    const auto coloured = [&](const std::vector<std::uint8_t>& rgba) {
        int n = 0;
        for (int y = int(box.B * s) + 2; y < int(628.f * s) - 2; ++y)
            for (int x = int(box.L * s) + 2; x < int(box.R * s) - 2; ++x) {
                const std::uint8_t* p = &rgba[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4u];
                n += p[0] != p[1] || p[1] != p[2];
            }
        return n;
    };
    const auto closed = screenshot(display, child, w, h);
    ASSERT_EQ(w, 1320);
    EXPECT_GT(coloured(closed), 100);

    fakeClick(display, child, int(box.MW() * s), int(box.MH() * s));
    runLoop.runFor(100);
    runUntilFramesRest(runLoop);
    ASSERT_TRUE(g->IsInPopupMenu());
    const auto shown = screenshot(display, child, w, h);
    EXPECT_EQ(coloured(shown), 0);
    const std::uint8_t* first =
        &shown[(std::size_t((box.B + 4.f) * s) * std::size_t(w) + std::size_t(box.L * s + 40.f)) * 4u];
    EXPECT_EQ(first[0], 34) << "the list's background just under the box";

    fakeWheel(display, child, int(box.MW() * s), 600, -10);
    runLoop.runFor(100);
    fakeClick(display, child, int(box.MW() * s), int((628.f - 12.f - 5.f) * s));
    runLoop.runFor(100);
    EXPECT_FALSE(g->IsInPopupMenu());
    EXPECT_EQ(plug->presetName(), "Listed 140");

    for (const auto& preset : plug->savedPresets()) fs::remove(preset.path);
    view->removed();
    view->setFrame(nullptr);
}

// A failed load from the preset bar's arrow, clicked as a user clicks: the box comes up under the
// press, and one click on its OK button closes it.
TEST_F(EditorWindow, OneClickOnOkClosesTheBoxOfAFailedLoadFromTheArrows) {
    PlugPtr plug = makePlug();
    fs::create_directories(plug->presetDirectory());
    const fs::path bad = plug->presetDirectory() / "Broken.ovpreset";
    {
        std::ofstream out(bad);
        out << "Ombrevallis preset 1\nname=Broken\nstate=WFhYWA==\n";  // "XXXX": no state
    }
    ViewPtr view = makeView(*plug);
    open(*view);
    const Window child = x11(*view).GetWindow();
    IGraphics* g = x11(*view).GetGraphics();
    const auto next = presetBarLayout(*g).next;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        fakeButton(display, child, int(next.MW()), int(next.MH()), true);
        for (int i = 0; i < 250 && !g->IsInMessageBox(); ++i) runLoop.runFor(20);
        ASSERT_TRUE(g->IsInMessageBox());
        fakeButton(display, child, int(next.MW()), int(next.MH()), false);
        runLoop.runFor(50);
        ASSERT_TRUE(g->IsInMessageBox());
        const IRECT ok = g->GetMessageBox()->ButtonRect(0);
        fakeClick(display, child, int(ok.MW()), int(ok.MH()));
        for (int i = 0; i < 250 && g->IsInMessageBox(); ++i) runLoop.runFor(20);
        EXPECT_FALSE(g->IsInMessageBox());
    }
    fs::remove(bad);
    view->removed();
    view->setFrame(nullptr);
}

// A "Save as" name far longer than the entry, typed through the X server: the entry scrolls with
// the caret, the arrows and the buttons beside it stay as they were, and the whole name is saved.
TEST_F(EditorWindow, ALongNameTypedIntoSaveAsScrollsInsideItsEntry) {
    PlugPtr plug = makePlug();
    ViewPtr view = makeView(*plug);
    open(*view);
    const Window child = x11(*view).GetWindow();
    IGraphics* g = x11(*view).GetGraphics();
    const auto regions = presetBarLayout(*g);
    fakeClick(display, child, int(regions.saveAs.MW()), int(regions.saveAs.MH()));
    runLoop.runFor(100);
    runUntilFramesRest(runLoop);
    ASSERT_TRUE(g->IsInTextEntry());
    int w = 0;
    int h = 0;
    const auto opened = screenshot(display, child, w, h);
    const IRECT entry = g->GetTextEntry()->Bounds();

    const std::string name = "Long Road Mix for the whole album, second master, 2026 edit";
    fakeText(display, name);
    for (int i = 0; i < 40 && g->GetTextEntry()->Text() != name; ++i) runLoop.runFor(50);  // 2 s at most
    ASSERT_EQ(g->GetTextEntry()->Text(), name);
    runLoop.runFor(50);  // and drawn
    runUntilFramesRest(runLoop);
    const auto typed = screenshot(display, child, w, h);
    EXPECT_GT(g->GetTextEntry()->Scroll(), 0.f);
    EXPECT_GT(changedShare(opened, typed, w, int(entry.L) + 1, int(entry.T), int(entry.R) - 1, int(entry.B)), 0.05);
    // What lies beside the entry: the arrows' outer parts and the three buttons.
    const IRECT beside[] = {IRECT(regions.previous.L, regions.previous.T, std::floor(entry.L), regions.previous.B),
                            IRECT(std::ceil(entry.R), regions.next.T, regions.next.R, regions.next.B), regions.save,
                            regions.saveAs, regions.remove};
    for (const IRECT& r : beside)
        EXPECT_EQ(changedShare(opened, typed, w, int(r.L), int(r.T), int(r.R), int(r.B)), 0.0) << r.L << ".." << r.R;

    fakeKey(display, XK_Return);
    runLoop.runFor(100);
    EXPECT_EQ(plug->presetName(), name);
    fs::remove(fernhollow::presets::presetPathForName(ombrevallis::offline::kPresetFormat,
                                                      plug->presetDirectory().string(), name));
    view->removed();
    view->setFrame(nullptr);
}

// The settings menu and a node drag open in the real window: an accent change waits for them, and
// a close in the middle of either leaves the host's gestures ended.
TEST_F(EditorWindow, AccentChangeWaitsForAnOpenMenuOrDragAndACloseEndsThem) {
    PlugPtr plug = makePlug();
    RecordingHandler handler;
    static_cast<Vst::IEditController&>(*plug).setComponentHandler(&handler);
    ViewPtr view = makeView(*plug);
    open(*view);
    IGraphics* g = x11(*view).GetGraphics();
    const Window child = x11(*view).GetWindow();
    const iplug::igraphics::IControl* title = g->GetControlWithTag(ombrevallis::editor::kTitleTag);

    fakeClick(display, child, 846, 16);  // the menu button
    runLoop.runFor(100);
    ASSERT_TRUE(g->IsInPopupMenu());
    plug->setAccentIndex(plug->accentIndex.load() == 3 ? 2 : 3);
    runLoop.runFor(100);
    EXPECT_EQ(g->GetControlWithTag(ombrevallis::editor::kTitleTag), title);  // not rebuilt
    fakeKey(display, XK_Escape);
    runLoop.runFor(100);
    EXPECT_FALSE(g->IsInPopupMenu());
    EXPECT_NE(g->GetControlWithTag(ombrevallis::editor::kTitleTag), title);  // rebuilt after it closed

    // A knob drag under way when the editor closes, then a menu open when it closes.
    fakeButton(display, child, 140, 424, true);
    runLoop.runFor(50);
    fakeButton(display, child, 140, 404, true);
    runLoop.runFor(50);
    view->removed();
    fakeButton(display, frames.back()->window(), 140, 404, false);
    EXPECT_EQ(handler.count("begin 3"), 1);
    EXPECT_EQ(handler.count("end 3"), 1);
    open(*view);
    fakeClick(display, x11(*view).GetWindow(), 846, 16);
    runLoop.runFor(100);
    ASSERT_TRUE(x11(*view).GetGraphics()->IsInPopupMenu());
    view->removed();
    runLoop.runFor(50);
    view->setFrame(nullptr);
    static_cast<Vst::IEditController&>(*plug).setComponentHandler(nullptr);
}

}  // namespace
}  // namespace ovtest
