// When the editor in a real X11 window draws: nothing while idle or unseen, the spectrum frame after
// frame while audio plays, frames paced so that a host that runs the redraw timers before its own
// work (as Ardour does) still gets to it with two slow editors open, and a frame buffer that has the
// window's real size when the host sizes the window later than asked.

#include "tests/editor/EditorWindowSupport.h"
#include "tests/support/EditorTestData.h"
#include "tests/framework/graphics/linux/X11TestHost.h"
#include "editor/Editor.h"
#include "framework/graphics/IControl.h"
#include "framework/graphics/IGraphics.h"
#include "framework/graphics/linux/EditorViewX11.h"
#include "framework/graphics/linux/FramePacer.h"
#include "framework/graphics/linux/X11WindowPlatform.h"
#include "plugin/Ombrevallis.h"
#include "plugin/Parameters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <poll.h>
#include <thread>
#include <vector>

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xlib.h>

namespace ovtest {
namespace {

using namespace Steinberg;
using iplug::EditorViewX11;
using iplug::igraphics::IGraphics;
using iplug::igraphics::IRECT;
using iplug::igraphics::X11WindowPlatform;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

PlugPtr newPlug() {
    PlugPtr plug = makePlug();
    // Cutting, so that the display shows a reduction and the CUT readout moves.
    plug->GetParam(ombrevallis::plugin::kSmootherDepth)->Set(80);
    for (int k = 0; k < ombrevallis::plugin::kNodeCount; ++k)
        plug->GetParam(ombrevallis::plugin::nodeThreshold(k))->Set(2);
    return plug;
}

X11WindowPlatform& windowOf(IPlugView& view) {
    return *static_cast<X11WindowPlatform*>(static_cast<EditorViewX11&>(view).GetGraphics()->GetPlatform());
}

/// The plug-in processing a noisy chord block by block on a thread of its own, in real time, as a
/// host's audio thread does while its transport runs.
class Audio {
public:
    explicit Audio(Ombrevallis& plug_) : plug(plug_) {
        Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample32, kBlock, 48000.0};
        plug.setupProcessing(setup);
        plug.setProcessing(true);
        thread = std::thread([this] { run(); });
    }
    ~Audio() {
        running = false;
        thread.join();
        plug.setProcessing(false);
    }

private:
    static constexpr int kBlock = 512;
    void run() {
        std::vector<float> left(kBlock), right(kBlock);
        float* in[2] = {left.data(), right.data()};
        Vst::AudioBusBuffers inBus{}, outBus{};
        inBus.numChannels = outBus.numChannels = 2;
        inBus.channelBuffers32 = in;
        outBus.channelBuffers32 = in;
        Vst::ProcessData data{};
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = kBlock;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
        std::uint32_t seed = 7u;
        long n = 0;
        Clock::time_point due = Clock::now();
        while (running) {
            for (int i = 0; i < kBlock; ++i, ++n) {
                seed = seed * 1664525u + 1013904223u;
                const float noise = static_cast<float>(seed >> 8) / 8388608.f - 1.f;
                const double t = static_cast<double>(n) / 48000.0;
                // A tone that glides, so that the spectrum keeps moving.
                const float tone =
                    static_cast<float>(0.4 * std::sin(2.0 * 3.14159265 * (300.0 + 200.0 * std::sin(t)) * t));
                left[static_cast<std::size_t>(i)] = tone + 0.2f * noise;
                right[static_cast<std::size_t>(i)] = tone - 0.2f * noise;
            }
            plug.process(data);
            due += std::chrono::microseconds(kBlock * 1000000 / 48000);
            std::this_thread::sleep_until(due);
        }
    }
    Ombrevallis& plug;
    std::atomic<bool> running{true};
    std::thread thread;
};

class EditorFrames : public EditorWindowFixture {
protected:
    /// Runs the loop until the window has shown no new frame for `quietMs` (at most `limitMs`);
    /// true when it got that quiet.
    bool runUntilQuiet(IPlugView& view, int quietMs, int limitMs) {
        const Clock::time_point end = Clock::now() + std::chrono::milliseconds(limitMs);
        long seen = windowOf(view).GetFrameCounts().presented;
        Clock::time_point since = Clock::now();
        while (Clock::now() < end) {
            runLoop.runFor(50);
            const long now = windowOf(view).GetFrameCounts().presented;
            if (now != seen) {
                seen = now;
                since = Clock::now();
            } else if (Clock::now() - since >= std::chrono::milliseconds(quietMs)) {
                return true;
            }
        }
        return false;
    }
};

// The Smoother display's rectangle in window pixels at 1x.
const IRECT kDisplay(28, 144, 852, 360);

std::vector<std::uint8_t> displayPixels(Display* display, Window child) {
    int w = 0;
    int h = 0;
    const auto shot = screenshot(display, child, w, h);
    std::vector<std::uint8_t> out;
    for (int y = int(kDisplay.T); y < int(kDisplay.B) && y < h; ++y)
        out.insert(out.end(), shot.begin() + (std::ptrdiff_t(y) * w + std::ptrdiff_t(kDisplay.L)) * 4,
                   shot.begin() + (std::ptrdiff_t(y) * w + std::ptrdiff_t(kDisplay.R)) * 4);
    return out;
}

TEST_F(EditorFrames, AnOpenEditorSettlesAfterTheAudioStopsAndThenDrawsNothing) {
    auto plug = newPlug();
    ViewPtr view = makeView(*plug);
    open(*view);
    {
        // The spectrum, the cut and the meters move, then fall once the audio stops.
        Audio audio(*plug);
        runLoop.runFor(1000);
    }
    // Falling peaks (a step each frame), the held cut and the meters' fall take a few seconds, more
    // on a loaded machine, whose slower frames are paced down.
    ASSERT_TRUE(runUntilQuiet(*view, 1000, 60000)) << "the editor kept drawing after the audio stopped";
    const X11WindowPlatform::FrameCounts before = windowOf(*view).GetFrameCounts();
    runLoop.runFor(2000);
    const X11WindowPlatform::FrameCounts after = windowOf(*view).GetFrameCounts();
    EXPECT_EQ(after.presented, before.presented);
    // A tick with nothing to draw does not touch GL at all.
    EXPECT_EQ(after.makeCurrent, before.makeCurrent);
    view->removed();
    view->setFrame(nullptr);
}

TEST_F(EditorFrames, WhileAudioPlaysTheSpectrumMovesFrameAfterFrame) {
    auto plug = newPlug();
    ViewPtr view = makeView(*plug);
    open(*view);
    const Window child = static_cast<EditorViewX11&>(*view).GetWindow();
    Audio audio(*plug);
    runLoop.runFor(300);
    const X11WindowPlatform::FrameCounts before = windowOf(*view).GetFrameCounts();
    std::vector<std::vector<std::uint8_t>> shots;
    for (int i = 0; i < 4; ++i) {
        runLoop.runFor(500);
        shots.push_back(displayPixels(display, child));
    }
    const X11WindowPlatform::FrameCounts after = windowOf(*view).GetFrameCounts();
    // Every tick that the pacing lets through draws a new picture: 60 a second while frames cost
    // less than half the interval, fewer on a machine where they cost more.
    const long letThrough = (after.ticks - before.ticks) - (after.rested - before.rested);
    EXPECT_GE(double(after.presented - before.presented), 0.7 * double(letThrough));
    EXPECT_GT(after.presented - before.presented, 4);
    for (std::size_t i = 1; i < shots.size(); ++i)
        EXPECT_GT(differingShare(shots[i - 1], shots[i], 4), 0.001) << "the display did not move, shot " << i;
    view->removed();
    view->setFrame(nullptr);
}

TEST_F(EditorFrames, AWindowNobodyCanSeeDrawsNothingAndShowsItsPictureWhenSeenAgain) {
    enum class Hide { parentUnmapped, ownWindowUnmapped, covered };
    for (const Hide how : {Hide::parentUnmapped, Hide::ownWindowUnmapped, Hide::covered}) {
        SCOPED_TRACE(int(how));
        auto plug = newPlug();
        ViewPtr view = makeView(*plug);
        TestFrame* frame = open(*view);
        const Window child = static_cast<EditorViewX11&>(*view).GetWindow();
        Audio audio(*plug);
        runLoop.runFor(300);
        X11WindowPlatform& window = windowOf(*view);
        ASSERT_GT(window.GetFrameCounts().presented, 2);

        Window cover = 0;
        if (how == Hide::parentUnmapped) XUnmapWindow(display, frame->window());
        if (how == Hide::ownWindowUnmapped) XUnmapWindow(display, child);
        if (how == Hide::covered) {
            cover = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1000, 800, 0, 0, 0);
            XMapRaised(display, cover);
        }
        XSync(display, False);
        // Hidden once a frame due was held back.
        const long withheld = window.GetFrameCounts().withheld;
        for (int i = 0; i < 100 && window.GetFrameCounts().withheld == withheld; ++i) runLoop.runFor(20);
        ASSERT_GT(window.GetFrameCounts().withheld, withheld);
        const long presented = window.GetFrameCounts().presented;
        runLoop.runFor(2000);
        EXPECT_EQ(window.GetFrameCounts().presented, presented);

        if (how == Hide::parentUnmapped) XMapWindow(display, frame->window());
        if (how == Hide::ownWindowUnmapped) XMapWindow(display, child);
        if (cover != 0) XDestroyWindow(display, cover);
        XSync(display, False);
        for (int i = 0; i < 150 && window.GetFrameCounts().presented == presented; ++i) runLoop.runFor(20);
        EXPECT_GT(window.GetFrameCounts().presented, presented) << "no frame once seen again";
        view->removed();
        view->setFrame(nullptr);
    }
}

// --- A host that runs the plug-ins' timers before its own work ----------------------------------

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
/// As a GLib main loop with the view's timers at a higher priority than the host's resizing and
/// redrawing: each pass dispatches every plug-in descriptor and timer that is ready, and only a pass
/// that finds none runs the host's own work. A timer is next due its interval after the pass that
/// ran it began, so a handler that takes longer than its interval is ready again at once.
class PriorityRunLoop : public Linux::IRunLoop {
public:
    tresult PLUGIN_API registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd) override {
        handler->addRef();
        fds.push_back({handler, fd});
        return kResultOk;
    }
    tresult PLUGIN_API unregisterEventHandler(Linux::IEventHandler* handler) override {
        if (std::erase_if(fds, [handler](const Fd& f) { return f.handler == handler; }) > 0) handler->release();
        return kResultOk;
    }
    tresult PLUGIN_API registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval ms) override {
        handler->addRef();
        timers.push_back({handler, std::chrono::milliseconds(ms), Clock::now() + std::chrono::milliseconds(ms)});
        return kResultOk;
    }
    tresult PLUGIN_API unregisterTimer(Linux::ITimerHandler* handler) override {
        if (std::erase_if(timers, [handler](const Tm& t) { return t.handler == handler; }) > 0) handler->release();
        return kResultOk;
    }
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1000; }
    uint32 PLUGIN_API release() override { return 1000; }

    /// Runs for `ms`; the host's own work is a timer of `hostIntervalMs` at the lower priority.
    void runFor(int ms, int hostIntervalMs) {
        const Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms);
        Clock::time_point hostDue = Clock::now() + std::chrono::milliseconds(hostIntervalMs);
        while (Clock::now() < end) {
            const Clock::time_point pass = Clock::now();
            std::vector<pollfd> polled;
            for (const Fd& f : fds) polled.push_back({f.fd, POLLIN, 0});
            poll(polled.data(), polled.size(), 0);
            bool ran = false;
            const std::vector<Fd> fdCopy = fds;
            for (std::size_t i = 0; i < polled.size(); ++i)
                if ((polled[i].revents & POLLIN) != 0) {
                    fdCopy[i].handler->onFDIsSet(fdCopy[i].fd);
                    ran = true;
                }
            const std::vector<Tm> timerCopy = timers;
            for (const Tm& t : timerCopy) {
                if (t.due > pass) continue;
                auto it =
                    std::find_if(timers.begin(), timers.end(), [&](const Tm& x) { return x.handler == t.handler; });
                if (it == timers.end()) continue;
                it->due = pass + it->interval;
                t.handler->onTimer();
                ran = true;
            }
            if (ran) continue;
            if (hostDue <= pass) {
                ++hostRuns;
                hostDue = pass + std::chrono::milliseconds(hostIntervalMs);
                continue;
            }
            Clock::time_point next = std::min(hostDue, end);
            for (const Tm& t : timers) next = std::min(next, t.due);
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
            poll(polled.data(), polled.size(), int(std::max<long long>(0, wait)));
        }
    }

    long hostRuns = 0;

private:
    struct Fd {
        Linux::IEventHandler* handler;
        int fd;
    };
    struct Tm {
        Linux::ITimerHandler* handler;
        Clock::duration interval;
        Clock::time_point due;
    };
    std::vector<Fd> fds;
    std::vector<Tm> timers;
};

/// The host's window for a view, on the priority run loop.
class PriorityFrame final : public IPlugFrame {
public:
    PriorityFrame(Display* d, PriorityRunLoop& loop, int x, int width, int height) : display(d), runLoop(loop) {
        window =
            XCreateSimpleWindow(display, DefaultRootWindow(display), x, 0, unsigned(width), unsigned(height), 0, 0, 0);
        XMapWindow(display, window);
        XSync(display, False);
    }
    ~PriorityFrame() {
        XDestroyWindow(display, window);
        XSync(display, False);
    }
    tresult PLUGIN_API resizeView(IPlugView*, ViewRect*) override { return kResultFalse; }
    tresult PLUGIN_API queryInterface(const TUID queried, void** obj) override {
        if (FUnknownPrivate::iidEqual(queried, Linux::IRunLoop::iid)) {
            *obj = static_cast<Linux::IRunLoop*>(&runLoop);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1000; }
    uint32 PLUGIN_API release() override { return 1000; }

    Display* display;
    PriorityRunLoop& runLoop;
    Window window = 0;
};
#pragma GCC diagnostic pop

/// A corner of the editor that is dirty on every frame and takes `ms` to draw.
class SlowControl : public iplug::igraphics::IControl {
public:
    explicit SlowControl(int ms_) : IControl(IRECT(0, 0, 8, 8)), ms(ms_) {}
    bool IsDirty() override { return true; }
    void OnFrameBegin() override {
        ++frames;
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
    void Draw(IGraphics& g) override { g.FillRect(iplug::igraphics::IColor(255, 200, 40, 40), GetRECT()); }
    int frames = 0;

private:
    int ms;
};

TEST_F(EditorFrames, TwoEditorsWithSlowFramesLeaveTheHostItsOwnWork) {
    PriorityRunLoop loop;
    auto plugA = newPlug();
    auto plugB = newPlug();
    ViewPtr viewA = makeView(*plugA);
    ViewPtr viewB = makeView(*plugB);
    std::vector<std::unique_ptr<PriorityFrame>> hostWindows;
    std::vector<SlowControl*> slow;
    for (IPlugView* view : {viewA.get(), viewB.get()}) {
        ViewRect r;
        view->getSize(&r);
        hostWindows.push_back(
            std::make_unique<PriorityFrame>(display, loop, int(hostWindows.size()) * 900, r.getWidth(), r.getHeight()));
        view->setFrame(hostWindows.back().get());
        ASSERT_EQ(view->attached(reinterpret_cast<void*>(hostWindows.back()->window), kPlatformTypeX11EmbedWindowID),
                  kResultOk);
        IGraphics* g = static_cast<EditorViewX11&>(*view).GetGraphics();
        // Frames twice as long as the timer's interval.
        slow.push_back(static_cast<SlowControl*>(g->AttachControl(new SlowControl(32))));
    }
    keepGlDriversLoaded();
    loop.runFor(3000, 20);
    // Without pacing the two timers are always due and the host's own work never runs; paced, the
    // editors take about half of the thread between them.
    EXPECT_GT(loop.hostRuns, 40) << "of about 150 in three seconds";
    for (const SlowControl* s : slow) EXPECT_GT(s->frames, 8) << "each editor still draws";
    for (IPlugView* view : {viewA.get(), viewB.get()}) {
        view->removed();
        view->setFrame(nullptr);
    }
}

// --- The frame buffer has the window's real size --------------------------------------------------

TEST_F(EditorFrames, AWindowSizedLaterThanAskedIsDrawnAtTheSizeItHas) {
    // The host's window redirects the configuration of its children, as an embedding socket does:
    // the view's own resize becomes a request that the host grants later.
    auto plug = newPlug();
    ViewPtr view = makeView(*plug);
    TestFrame* frame = open(*view);
    const Window child = static_cast<EditorViewX11&>(*view).GetWindow();
    XSelectInput(display, frame->window(), SubstructureRedirectMask);
    XSync(display, False);

    ViewRect large(0, 0, 1320, 942);
    XResizeWindow(display, frame->window(), 1320, 942);
    view->onSize(&large);
    runLoop.runFor(100);
    X11WindowPlatform& window = windowOf(*view);
    int w = 0;
    int h = 0;
    windowSize(display, child, w, h);
    EXPECT_EQ(w, 880);
    EXPECT_EQ(h, 628);
    EXPECT_EQ(window.FramebufferWidth(), w);
    EXPECT_EQ(window.FramebufferHeight(), h);

    // The host grants the request it got.
    XEvent ev{};
    bool asked = false;
    while (XCheckTypedEvent(display, ConfigureRequest, &ev))
        if (ev.xconfigurerequest.window == child) asked = true;
    ASSERT_TRUE(asked);
    XSelectInput(display, frame->window(), 0);
    XResizeWindow(display, child, 1320, 942);
    XSync(display, False);
    for (int i = 0; i < 100 && window.FramebufferWidth() != 1320; ++i) runLoop.runFor(20);
    runUntilQuiet(*view, 300, 5000);
    EXPECT_EQ(window.FramebufferWidth(), 1320);
    EXPECT_EQ(window.FramebufferHeight(), 942);
    int fw = 0;
    int fh = 0;
    const auto kept = static_cast<EditorViewX11&>(*view).GetGraphics()->ReadPixels(fw, fh);
    const auto shown = screenshot(display, child, w, h);
    ASSERT_EQ(w, fw);
    ASSERT_EQ(h, fh);
    EXPECT_LT(differingShare(shown, kept, 0), 0.001);
    view->removed();
    view->setFrame(nullptr);
}

}  // namespace
}  // namespace ovtest
