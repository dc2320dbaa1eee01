// The editor view of the real plug-in in a real X11 window: what it shows against the offscreen
// rendering of the same state, the host's size checks and resizes, several editors at once, text
// entry and the message box driven by synthetic X events.

#include "tests/support/EditorTestData.h"
#include "tests/framework/graphics/linux/X11TestHost.h"
#include "editor/Editor.h"
#include "editor/controls/PresetBarControl.h"
#include "editor/panels/smoother/SmootherDisplayControl.h"
#include "framework/graphics/IGraphics.h"
#include "framework/graphics/OffscreenPlatform.h"
#include "framework/graphics/linux/EditorViewX11.h"
#include "framework/graphics/linux/X11Cursors.h"
#include "framework/graphics/linux/X11MessageBox.h"
#include "plugin/Ombrevallis.h"
#include "plugin/EditorTags.h"
#include "plugin/Parameters.h"
#include "presets/PresetFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <unistd.h>

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace ovtest {
namespace {

using namespace Steinberg;
using iplug::EditorViewX11;
using iplug::IOffscreenEditorView;
using iplug::igraphics::IGraphics;
namespace fs = std::filesystem;

// The editor and its view installed as the module does, over a data folder of the test's own.
void prepareEnvironment() {
    struct Data {
        fs::path folder = makeEditorTestData("ombrevallis-window-test");
        ~Data() {
            std::error_code ec;
            fs::remove_all(folder, ec);
        }
    };
    static const Data data;
    ombrevallis::editor::installEditor();
    iplug::InstallEditorViewX11();
}

struct PlugRelease {
    void operator()(Ombrevallis* p) const { p->release(); }
};
using PlugPtr = std::unique_ptr<Ombrevallis, PlugRelease>;
struct ViewRelease {
    void operator()(IPlugView* v) const { v->release(); }
};
using ViewPtr = std::unique_ptr<IPlugView, ViewRelease>;

PlugPtr makePlug() {
    PlugPtr plug(iplug::MakePlug(iplug::InstanceInfo{}));
    static_cast<Vst::IComponent*>(plug.get())->initialize(nullptr);
    return plug;
}

ViewPtr makeView(Ombrevallis& plug) {
    return ViewPtr(static_cast<Vst::IEditController&>(plug).createView(Vst::ViewType::kEditor));
}

EditorViewX11& x11(IPlugView& view) { return static_cast<EditorViewX11&>(view); }

class EditorWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display: run under xvfb-run";
        display = XOpenDisplay(nullptr);
        if (display == nullptr) GTEST_SKIP() << "cannot open the X display";
        prepareEnvironment();
    }
    void TearDown() override {
        frames.clear();
        if (display) XCloseDisplay(display);
    }

    /// Opens the view in a new host window of the size the view asks for. The host windows live until
    /// the end of the test, after the views.
    TestFrame* open(IPlugView& view) {
        ViewRect r;
        EXPECT_EQ(view.getSize(&r), kResultTrue);
        frames.push_back(std::make_unique<TestFrame>(display, runLoop, r.getWidth(), r.getHeight()));
        TestFrame* frame = frames.back().get();
        view.setFrame(frame);
        EXPECT_EQ(view.isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
        EXPECT_EQ(view.attached(reinterpret_cast<void*>(frame->window()), kPlatformTypeX11EmbedWindowID), kResultOk);
        keepGlDriversLoaded();
        runLoop.runFor(150);
        return frame;
    }

    Display* display = nullptr;
    PollRunLoop runLoop;
    std::vector<std::unique_ptr<TestFrame>> frames;
};

/// Share of pixels whose channels differ by more than `tolerance`.
double differingShare(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, int tolerance) {
    if (a.size() != b.size() || a.empty()) return 1.0;
    std::size_t differing = 0;
    for (std::size_t i = 0; i < a.size(); i += 4)
        for (std::size_t c = 0; c < 3; ++c)
            if (std::abs(int(a[i + c]) - int(b[i + c])) > tolerance) {
                ++differing;
                break;
            }
    return double(differing) / double(a.size() / 4);
}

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

TEST_F(EditorWindow, OnlyTheX11EmbedPlatformIsOffered) {
    PlugPtr plug = makePlug();
    ViewPtr view = makeView(*plug);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
    EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeHWND), kResultFalse);
    EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeNSView), kResultFalse);
    EXPECT_EQ(view->attached(reinterpret_cast<void*>(1), kPlatformTypeHWND), kResultFalse);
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
    const auto shown = screenshot(display, child, w, h);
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

// Frames that redraw only the dirty controls still bring the whole kept frame to the window, and
// each one's change shows there.
TEST_F(EditorWindow, PartialFramesReachTheWindowWhole) {
    PlugPtr plug = makePlug();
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
            graphics.FillRect(iplug::igraphics::IColor(255, 40, shade, 200), mRECT);
        }
        int shade = 0;
    };
    auto* blinker = static_cast<Blinker*>(g->AttachControl(new Blinker(iplug::igraphics::IRECT(40, 20, 60, 30))));
    for (int step = 0; step < 2; ++step) {
        SCOPED_TRACE(step == 0 ? "stage on" : "stage switched off");
        if (step == 1) plug->SendParameterValueFromDelegate(ombrevallis::plugin::kSmootherActive, 0.0, true);
        // A partial frame: the always-dirty controls (display, meters, readouts) and the blinker, not the
        // whole window. A slow machine may still be drawing whole frames at first; one partial frame
        // must come within a second.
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

/// The w x h block at the top left of a frame that is `stride` pixels wide.
std::vector<std::uint8_t> topLeft(const std::vector<std::uint8_t>& rgba, int stride, int w, int h) {
    std::vector<std::uint8_t> out;
    for (int y = 0; y < h; ++y) {
        const auto row = rgba.begin() + (std::ptrdiff_t(y) * stride) * 4;
        out.insert(out.end(), row, row + std::ptrdiff_t(w) * 4);
    }
    return out;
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

        // Beyond the picture the window shows the editor's background.
        std::size_t outside = 0;
        std::size_t foreign = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                if (x < pictureW && y < pictureH) continue;
                ++outside;
                const std::uint8_t* p = &after[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4u];
                if (p[0] != 10 || p[1] != 10 || p[2] != 10) ++foreign;
            }
        EXPECT_GT(outside, 0u);
        EXPECT_EQ(foreign, 0u);
        view->removed();

        // The picture at the top left is the editor's own drawing at that scale.
        int ow = 0;
        int oh = 0;
        ViewPtr second = makeView(*plug);
        const auto drawn = offscreenFrame(*second, ow, oh, [&plug] { plug->OnIdle(); });
        ASSERT_EQ(ow, pictureW);
        ASSERT_EQ(oh, pictureH);
        EXPECT_LT(differingShare(topLeft(after, w, ow, oh), drawn, 2), 0.001);
        view->setFrame(nullptr);
    }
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

TEST_F(EditorWindow, MessageBoxIsModalAndAnsweredByKeysAndClicks) {
    PlugPtr plug = makePlug();
    ViewPtr view = makeView(*plug);
    open(*view);
    IGraphics* g = x11(*view).GetGraphics();

    // The user, on a connection of their own, answers each box as it comes up.
    enum class Answer { Enter, ClickLast, Escape };
    const auto answerNextBox = [](Answer how) {
        return std::thread([how] {
            Display* user = XOpenDisplay(nullptr);
            const Window box = waitForWindowOfClass(user, "OmbrevallisMessageBox", 5000);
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
    EXPECT_EQ(g->ShowMessageBox("Replace the preset \xE2\x80\x9CWarm\xE2\x80\x9D?", "Save preset",
                                iplug::igraphics::kMB_YESNO),
              iplug::igraphics::kYES);
    user.join();
    user = answerNextBox(Answer::ClickLast);
    EXPECT_EQ(g->ShowMessageBox("Replace it?", "Save preset", iplug::igraphics::kMB_YESNO), iplug::igraphics::kNO);
    user.join();
    user = answerNextBox(Answer::Escape);
    EXPECT_EQ(g->ShowMessageBox("Could not load the preset: gone", "Load preset", iplug::igraphics::kMB_OK),
              iplug::igraphics::kOK);
    user.join();

    // The editor goes on drawing and taking clicks after the boxes.
    const double before = plug->GetParam(ombrevallis::plugin::kSmootherActive)->Value();
    fakeClick(display, x11(*view).GetWindow(), 800, 123);  // the smoother's pill
    runLoop.runFor(100);
    EXPECT_NE(plug->GetParam(ombrevallis::plugin::kSmootherActive)->Value(), before);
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

    // An entry open when the editor closes reports nothing.
    open(*view);
    fakeClick(display, x11(*view).GetWindow(), 619, 515);
    runLoop.runFor(100);
    ASSERT_TRUE(x11(*view).GetGraphics()->IsInTextEntry());
    fakeText(display, "-20");
    runLoop.runFor(50);
    const double threshold = plug->GetParam(ombrevallis::plugin::kLimiterThreshold)->Value();
    view->removed();
    runLoop.runFor(50);
    EXPECT_DOUBLE_EQ(plug->GetParam(ombrevallis::plugin::kLimiterThreshold)->Value(), threshold);
    view->setFrame(nullptr);
    static_cast<Vst::IEditController&>(*plug).setComponentHandler(nullptr);
}

TEST_F(EditorWindow, HostWindowDestroyedBeforeTheEditorClosesIsSurvived) {
    PlugPtr plug = makePlug();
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

TEST_F(EditorWindow, AnotherGlApiCurrentOnTheThreadIsSurvived) {
    // As a host with its own EGL context current on its UI thread: GLX refuses to switch.
    iplug::igraphics::OffscreenPlatform hostContext;
    ASSERT_TRUE(hostContext.MakeCurrent());
    PlugPtr plug = makePlug();
    ViewPtr view = makeView(*plug);
    open(*view);  // an X error here would end the process
    runLoop.runFor(50);
    view->removed();
    view->setFrame(nullptr);
    SUCCEED();
}

TEST_F(EditorWindow, EveryCursorResolvesThroughTheThemeOrTheCoreFont) {
    iplug::igraphics::X11Cursors cursors(display);
    for (int c = 0; c <= static_cast<int>(iplug::igraphics::ECursor::HELP); ++c)
        EXPECT_NE(cursors.get(static_cast<iplug::igraphics::ECursor>(c)), 0u) << c;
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
    fernhollow::controls::PresetBarControl* bar = nullptr;
    for (int i = 0; i < g->NControls(); ++i)
        if (auto* b = dynamic_cast<fernhollow::controls::PresetBarControl*>(g->GetControl(i))) bar = b;
    ASSERT_NE(bar, nullptr);
    const auto regions = bar->layout();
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
    const auto name = [&] { return screenshot(display, child, w, h); };
    const auto clean = name();
    fakeClick(display, child, 501, 401);  // Width back on
    runLoop.runFor(100);
    EXPECT_TRUE(plug->presetModified());
    const auto marked = name();
    const iplug::igraphics::IRECT box = bar->layout().name;
    EXPECT_GT(changedShare(clean, marked, w, int(box.L), int(box.T), int(box.R), int(box.B)), 0.0);
    fakeClick(display, child, int(regions.next.MW()), int(regions.next.MH()));
    runLoop.runFor(100);
    EXPECT_FALSE(plug->presetModified());
    EXPECT_EQ(plug->GetParam(ombrevallis::plugin::kWidthActive)->Value(), 0.0);
    const auto stepped = name();
    EXPECT_EQ(changedShare(clean, stepped, w, int(box.L), int(box.T), int(box.R), int(box.B)), 0.0);
    fs::remove(file);

    view->removed();
    view->setFrame(nullptr);
    static_cast<Vst::IEditController&>(*plug).setComponentHandler(nullptr);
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
    const iplug::igraphics::IControl* title = g->GetControlWithTag(ombrevallis::plugin::kTitleTag);

    fakeClick(display, child, 846, 16);  // the menu button
    runLoop.runFor(100);
    ASSERT_TRUE(g->IsInPopupMenu());
    plug->setAccentIndex(plug->accentIndex.load() == 3 ? 2 : 3);
    runLoop.runFor(100);
    EXPECT_EQ(g->GetControlWithTag(ombrevallis::plugin::kTitleTag), title);  // not rebuilt
    fakeKey(display, XK_Escape);
    runLoop.runFor(100);
    EXPECT_FALSE(g->IsInPopupMenu());
    EXPECT_NE(g->GetControlWithTag(ombrevallis::plugin::kTitleTag), title);  // rebuilt after it closed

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

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
// A plug-in on the core alone, without the drawing side.
class CoreOnlyPlug final : public iplug::IPlugVST3 {
public:
    explicit CoreOnlyPlug(const iplug::Config& config) : IPlugVST3(iplug::InstanceInfo{}, config) {}
};
#pragma GCC diagnostic pop

TEST(EditorViewFactory, OnlyAPlugInWithTheDrawingSideGetsAView) {
    prepareEnvironment();
    iplug::Config config;
    config.plugHasUI = true;
    config.plugWidth = 400;
    config.plugHeight = 300;
    auto* bare = new CoreOnlyPlug(config);
    EXPECT_EQ(static_cast<Vst::IEditController*>(bare)->createView(Vst::ViewType::kEditor), nullptr);
    bare->release();

    PlugPtr plug = makePlug();
    EXPECT_NE(makeView(*plug), nullptr);
}

}  // namespace
}  // namespace ovtest
