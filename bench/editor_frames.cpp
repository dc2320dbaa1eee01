// Editor frames on the software renderer (Mesa, offscreen): a whole redraw of the editor at 1x and
// 2x, with the stage panels' controls over it, a frame in which only the controls that change on
// every frame are dirty (what an open editor draws while audio runs, redrawn in part and, for
// comparison, whole), and a frame in which nothing is dirty (the per-frame poll of every control).
// The goal for a whole frame of the editor at 1x is 16 ms with the renderer on two threads.
//
// cpu_ms counts every thread of the process (the renderer's too) per frame, page_faults the pages
// it faulted in per frame (memory the renderer took fresh from the system: it depends on what the
// heap already held, so the first case of a run counts the most); the benchmark's own CPU column
// is the main thread alone. bench_editor_frames_2threads is this program with the renderer
// limited to two threads (LP_NUM_THREADS=2, set before main, since the renderer reads it once, when
// the process makes its first GL context).

#include "editor/Editor.h"
#include "editor/panels/smoother/CutReadoutControl.h"
#include "editor/panels/smoother/LatchButtonControl.h"
#include "editor/panels/smoother/NodeChipsControl.h"
#include "editor/panels/smoother/NodeReadoutControl.h"
#include "editor/panels/smoother/SmootherDisplayControl.h"
#include "editor/panels/limiter/LinkLockControl.h"
#include "editor/panels/limiter/OutputMeterControl.h"
#include "editor/panels/limiter/ReductionMeterControl.h"
#include "editor/panels/width/DecidedReadoutControl.h"
#include "editor/panels/width/ModeSwitchControl.h"
#include "framework/graphics/GLHeaders.h"
#include "framework/graphics/IGraphics.h"
#include "framework/graphics/OffscreenPlatform.h"
#include "plugin/Ombrevallis.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include <sys/resource.h>
#include <time.h>

namespace {

#ifdef OMBREVALLIS_RENDER_THREADS
const bool kRenderThreadsSet = [] {
    setenv("LP_NUM_THREADS", OMBREVALLIS_RENDER_THREADS, 1);
    return true;
}();
#endif

namespace fs = std::filesystem;
using iplug::igraphics::IGraphics;

// A data folder of the bench's own: the update check on loopback, the fonts found as shared resources.
struct BenchData {
    fs::path folder = fs::temp_directory_path() / ("ombrevallis-bench-" + std::to_string(getpid()));
    BenchData() {
        const char* fonts = std::getenv("OMBREVALLIS_ROBOTO_DIR");
        const fs::path roboto = fonts ? fonts : "/usr/share/fonts/truetype/roboto/unhinted";
        fs::create_directories(folder / "Ombrevallis");
        std::error_code ec;
        fs::create_symlink(roboto / "RobotoTTF" / "Roboto-Regular.ttf", folder / "Ombrevallis" / "Roboto-Regular.ttf", ec);
        fs::create_symlink(roboto / "RobotoCondensed-Bold.ttf", folder / "Ombrevallis" / "RobotoCondensed-Bold.ttf", ec);
        setenv("XDG_DATA_HOME", folder.c_str(), 1);
        setenv("FERNHOLLOW_UPDATES_URL", "http://127.0.0.1:9/updates.json", 1);
        ombrevallis::editor::installEditor();
    }
    ~BenchData() {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
};

// One open editor at a draw scale, on the offscreen backend, opened in the order the view uses.
class OpenEditor {
public:
    explicit OpenEditor(float scale) : plug(iplug::MakePlug(iplug::InstanceInfo{})) {
        graphics = plug->CreateGraphics();
        graphics->Resize(ombrevallis::editor::kBaseWidth, ombrevallis::editor::kBaseHeight, scale, false);
        auto offscreen = std::make_unique<iplug::igraphics::OffscreenPlatform>();
        valid = offscreen->IsValid();
        graphics->AttachPlatform(std::move(offscreen));
        plug->AttachUI(graphics, nullptr, [g = graphics](int paramIdx, double normalized) {
            g->ForControlWithParam(paramIdx, [normalized](iplug::igraphics::IControl* c) { c->SetValueFromDelegate(normalized); });
        });
        plug->LayoutUI(graphics);
        plug->OnUIOpen();
        graphics->OnFrame();
    }
    ~OpenEditor() {
        plug->OnUIClose();
        plug->DetachUI();
        delete graphics;
        plug->release();
    }

    Ombrevallis* plug;
    IGraphics* graphics = nullptr;
    bool valid = false;
};

double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

double pageFaults() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_minflt + u.ru_majflt);
}

/// Counts the CPU time of every thread and the pages the process faulted in over the frames of a
/// benchmark; report() gives them per frame. The faults tell how much memory the renderer takes
/// fresh from the system every frame, whatever the machine's load.
struct AllThreadsCpu {
    double start = processCpuMs();
    double faults = pageFaults();
    void report(benchmark::State& state) const {
        if (state.iterations() <= 0) return;
        const double frames = static_cast<double>(state.iterations());
        state.counters["cpu_ms"] = (processCpuMs() - start) / frames;
        state.counters["page_faults"] = (pageFaults() - faults) / frames;
    }
};

void fullFrames(benchmark::State& state) {
    static BenchData data;
    OpenEditor editor(static_cast<float>(state.range(0)) / 100.f);
    if (!editor.valid) {
        state.SkipWithError("no offscreen GL context");
        return;
    }
    const AllThreadsCpu cpu;
    for (auto _ : state) {
        editor.graphics->SetAllControlsDirty();
        editor.graphics->OnFrame();
        glFinish();  // the frame is done when the renderer is
    }
    cpu.report(state);
    state.counters["pixels"] = static_cast<double>(editor.graphics->WindowWidthPixels()) *
                               static_cast<double>(editor.graphics->WindowHeightPixels());
}
BENCHMARK(fullFrames)->Name("EditorFrame/full")->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

// The width and limiter panels' controls at their places, fed busy values on every tick: a gain
// reduction and an output peak that move every update, a ceiling that moves, the width status
// changing its words.
struct StagePanels {
    explicit StagePanels(IGraphics& g) {
        using namespace iplug::igraphics;
        namespace limiter = fernhollow::controls::limiter_panel;
        const IColor accent(255, 120, 200, 80);
        const IColor white(255, 250, 250, 250);
        const IColor dim(107, 250, 250, 250);
        const IText dimLabel(10.5f, dim, "Roboto-Regular");
        const IText smallValue(10.5f, white, "Roboto-Regular");
        const IText tick(9.f, IColor(82, 250, 250, 250), "Roboto-Regular", EAlign::Far);
        g.AttachControl(new limiter::LinkLockControl(IRECT(652, 440, 684, 468), 44, accent));
        gr = new limiter::ReductionMeterControl(IRECT(782, 422, 810, 560), IRECT(790, 426, 802, 531), dimLabel, smallValue,
                                                {"GR", 0.f, 0.f, IColor()});
        g.AttachControl(gr, 2);
        out = new limiter::OutputMeterControl(IRECT(805, 422, 866, 560), IRECT(836, 426, 850, 531), accent, dimLabel,
                                              smallValue, tick, [this] { return ceiling; });
        g.AttachControl(out, 3);
        g.AttachControl(new width_panel::ModeSwitchControl(IRECT(472, 434, 538, 524), 38, {"AUTO", "STEREO", "MONO"},
                                                           IText(11.f, white, "Roboto-Regular"), accent,
                                                           accent.WithAlpha(56), IColor(56, 250, 250, 250), dim));
        g.AttachControl(new width_panel::DecidedReadoutControl(
            IRECT(456, 532, 554, 546), IText(11.f, dim, "Roboto-Regular", EAlign::Near),
            IText(11.f, white, "Roboto-Regular", EAlign::Near), [this] { return statuses[(frame / 7) % 3]; }));
    }
    StagePanels(const StagePanels&) = delete;
    StagePanels& operator=(const StagePanels&) = delete;

    void tick() {
        namespace limiter = fernhollow::controls::limiter_panel;
        ++frame;
        now += std::chrono::milliseconds(20);
        const float phase = static_cast<float>(frame) * 0.37f;
        limiter::feedReductionMeter(*gr, 7.f + 7.f * std::sin(phase), now);
        out->setLevels(0.5f + 0.5f * std::fabs(std::sin(1.3f * phase)), -1.f, now);
        ceiling = -3.f + 2.5f * std::sin(0.1f * phase);
    }

    static inline const std::array<std::pair<std::string, std::string>, 3> statuses{
        {{"listening", ""}, {"chose", "MONO"}, {"chose", "STEREO"}}};
    fernhollow::controls::limiter_panel::ReductionMeterControl* gr = nullptr;
    fernhollow::controls::limiter_panel::OutputMeterControl* out = nullptr;
    float ceiling = -0.3f;
    int frame = 0;
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
};

// A busy reading: every band above the floor and moving, cuts on many bands with gaps between
// them, so every path of the display is long and the reduction outline has many pieces.
ombrevallis::plugin::SmootherAnalyzerReading busyReading(int frame) {
    ombrevallis::plugin::SmootherAnalyzerReading r;
    for (std::size_t i = 0; i < r.level.size(); ++i) {
        const float x = static_cast<float>(i);
        r.level[i] = -6.f + 9.f * std::sin(0.37f * x + 0.1f * static_cast<float>(frame)) + 3.f * std::sin(2.3f * x);
        r.reduction[i] = (i / 7) % 2 == 0 ? 4.f + 3.f * std::sin(0.5f * x) : 0.f;
        r.maxReduction = std::max(r.maxReduction, r.reduction[i]);
    }
    r.valid = true;
    return r;
}

// The smoother panel's controls at their places, drawing a busy reading (a new one every tick) with
// a node card open.
struct SmootherPanel {
    SmootherPanel(Ombrevallis& plug, IGraphics& g) {
        using namespace iplug::igraphics;
        const IColor accent = plug.resolvedAccent(255);
        const IColor white(255, 250, 250, 250), dim(107, 250, 250, 250);
        g.AttachControl(new smoother_panel::NodeReadoutControl(IRECT(168, 112, 440, 132), 6, plug.selectedNode));
        g.AttachControl(new smoother_panel::CutReadoutControl(IRECT(560, 108, 648, 138), IText(10.5f, dim),
                                                              IText(12.f, white), [&plug] { return plug.lastMaxCut; }));
        g.AttachControl(new smoother_panel::LatchButtonControl(
            IRECT(672, 111, 748, 135), "DELTA", IText(10.f, white), accent, [&plug] { return plug.deltaListen.load(); },
            [&plug](bool b) { plug.deltaListen.store(b); }));
        auto* display = new SmootherDisplayControl(
            IRECT(28, 144, 852, 360), 6, accent, IText(9.f, IColor(82, 250, 250, 250), "Roboto-Regular", EAlign::Near),
            IText(8.f, white), plug.selectedNode, [this] { return busyReading(frame); }, [] { return false; });
        display->cardNode = 3;
        g.AttachControl(display);
        g.AttachControl(new smoother_panel::NodeChipsControl(IRECT(28, 536, 322, 560), 6, plug.selectedNode,
                                                             IText(10.5f, white), accent, IColor(56, 250, 250, 250), white,
                                                             white, dim));
    }
    SmootherPanel(const SmootherPanel&) = delete;
    SmootherPanel& operator=(const SmootherPanel&) = delete;

    void tick() { ++frame; }
    int frame = 0;
};

// The width and limiter panels' controls over the editor; every frame is a whole redraw.
void stagePanelFrames(benchmark::State& state) {
    static BenchData data;
    OpenEditor editor(static_cast<float>(state.range(0)) / 100.f);
    if (!editor.valid) {
        state.SkipWithError("no offscreen GL context");
        return;
    }
    StagePanels panels(*editor.graphics);
    const AllThreadsCpu cpu;
    for (auto _ : state) {
        panels.tick();
        editor.graphics->SetAllControlsDirty();
        editor.graphics->OnFrame();
        glFinish();
    }
    cpu.report(state);
}
BENCHMARK(stagePanelFrames)->Name("EditorFrame/width_limiter_panels")->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

// The smoother panel's controls over the editor; every frame is a whole redraw.
void smootherPanelFrames(benchmark::State& state) {
    static BenchData data;
    OpenEditor editor(static_cast<float>(state.range(0)) / 100.f);
    if (!editor.valid) {
        state.SkipWithError("no offscreen GL context");
        return;
    }
    SmootherPanel panel(*editor.plug, *editor.graphics);
    const AllThreadsCpu cpu;
    for (auto _ : state) {
        panel.tick();
        editor.graphics->SetAllControlsDirty();
        editor.graphics->OnFrame();
        glFinish();
    }
    cpu.report(state);
}
BENCHMARK(smootherPanelFrames)->Name("EditorFrame/smoother_panel_busy")->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

// An open editor while audio runs: every panel's controls over it, a new reading and new meter
// values every frame and nothing else changing, so only the controls that change on every frame
// are dirty. Drawn as OnFrame chooses (partial) and, for comparison, whole. redrawn is the share of
// the window's pixels a frame drew; cpu_cores_at_60fps the CPU of every thread at the editor's
// frame rate, in cores.
void audioRunningFrames(benchmark::State& state, bool partial) {
    static BenchData data;
    OpenEditor editor(static_cast<float>(state.range(0)) / 100.f);
    if (!editor.valid) {
        state.SkipWithError("no offscreen GL context");
        return;
    }
    IGraphics& g = *editor.graphics;
    SmootherPanel smoother(*editor.plug, g);
    StagePanels stages(g);
    g.SetPartialRedraw(partial);
    g.OnFrame();
    double redrawn = 0.0;
    const AllThreadsCpu cpu;
    for (auto _ : state) {
        smoother.tick();
        stages.tick();
        g.OnFrame();
        glFinish();
        for (const iplug::igraphics::IRECT& r : g.GetLastFrameRegions()) redrawn += static_cast<double>(r.W() * r.H());
    }
    cpu.report(state);
    const double pixels = static_cast<double>(g.WindowWidthPixels()) * static_cast<double>(g.WindowHeightPixels());
    state.counters["redrawn"] = redrawn / pixels / static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["cpu_cores_at_60fps"] = state.counters["cpu_ms"] * 60.0 / 1000.0;
}
BENCHMARK_CAPTURE(audioRunningFrames, partial, true)->Name("EditorFrame/audio_running_partial")->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(audioRunningFrames, whole, false)->Name("EditorFrame/audio_running_whole")->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

void idleFrames(benchmark::State& state) {
    static BenchData data;
    OpenEditor editor(1.f);
    for (auto _ : state) benchmark::DoNotOptimize(editor.graphics->OnFrame());
}
BENCHMARK(idleFrames)->Name("EditorFrame/nothing_dirty")->Unit(benchmark::kMicrosecond);

} // namespace
