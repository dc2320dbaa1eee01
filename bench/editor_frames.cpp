// Editor frames on the software renderer (Mesa, offscreen), the finished editor with audio running
// through the plug-in (a busy spectrum, cuts and moving meters): a whole redraw at 1x and 2x, a frame
// in which only the controls that change on every frame are dirty (what an open editor draws while
// audio runs, redrawn in part and, for comparison, whole), and the tick of an idle open editor (no
// audio, or silence played), which polls every control and should draw nothing.
// The goal for a whole frame of the editor at 1x is 16 ms with the renderer on two threads.
//
// cpu_ms counts every thread of the process (the renderer's too, and the frame's audio, well under a
// millisecond) per frame, page_faults the pages it faulted in per frame (memory the renderer took fresh from the
// system: it depends on what the heap already held, so the first case of a run counts the most); the benchmark's own
// CPU column is the main thread alone. bench_editor_frames_2threads is this program with the renderer limited to two
// threads (LP_NUM_THREADS=2, set before main, since the renderer reads it once, when the process makes its first GL
// context).

#include "editor/Editor.h"
#include "framework/graphics/GLHeaders.h"
#include "framework/graphics/IGraphics.h"
#include "framework/graphics/OffscreenPlatform.h"
#include "ombrevallis/Identity.h"
#include "plugin/Ombrevallis.h"
#include "plugin/Parameters.h"
#include "bench/ProcessCall.h"
#include "bench/Signal.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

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
        fs::create_directories(folder / ombrevallis::kProductName);
        std::error_code ec;
        fs::create_symlink(roboto / "RobotoTTF" / "Roboto-Regular.ttf",
                           folder / ombrevallis::kProductName / "Roboto-Regular.ttf", ec);
        fs::create_symlink(roboto / "RobotoCondensed-Bold.ttf",
                           folder / ombrevallis::kProductName / "RobotoCondensed-Bold.ttf", ec);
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
    explicit OpenEditor(float scale) : plug(iplug::MakePlug(iplug::InstanceInfo{})), call_(kFrameSamples) {
        using namespace ombrevallis::plugin;
        plug->initialize(nullptr);
        // Cutting, widening and limiting, so that the display, readouts and meters all move.
        plug->GetParam(kSmootherDepth)->Set(80);
        for (int k = 0; k < kNodeCount; ++k) plug->GetParam(nodeThreshold(k))->Set(2);
        plug->GetParam(kWidth)->Set(50);
        plug->GetParam(kLimiterThreshold)->Set(-9);
        plug->GetParam(kLimiterTruePeak)->Set(1);
        call_.start(*plug);

        graphics = plug->CreateGraphics();
        graphics->Resize(ombrevallis::editor::kBaseWidth, ombrevallis::editor::kBaseHeight, scale, false);
        auto offscreen = std::make_unique<iplug::igraphics::OffscreenPlatform>();
        valid = offscreen->IsValid();
        graphics->AttachPlatform(std::move(offscreen));
        plug->AttachUI(graphics, nullptr, [g = graphics](int paramIdx, double normalized) {
            g->ForControlWithParam(
                paramIdx, [normalized](iplug::igraphics::IControl* c) { c->SetValueFromDelegate(normalized); });
        });
        plug->LayoutUI(graphics);
        plug->OnUIOpen();
        // A second of an open editor with audio running, so that the frames measured are the
        // steady state (the partial redraw has learnt how far each control's drawing reaches).
        for (int warm = 0; warm < 60; ++warm) {
            play();
            graphics->OnFrame();
        }
    }
    ~OpenEditor() {
        plug->OnUIClose();
        plug->DetachUI();
        delete graphics;
        plug->setProcessing(false);
        plug->terminate();
        plug->release();
    }
    OpenEditor(const OpenEditor&) = delete;
    OpenEditor& operator=(const OpenEditor&) = delete;

    /// The audio of one editor frame (1/60 s) through the plug-in, then the idle tick that feeds the
    /// meters and the status line.
    void play() {
        call_.run(*plug, program_);
        plug->OnIdle();
    }
    /// A block of silence through the plug-in (a host whose transport stands), then the idle tick.
    void playSilence() {
        call_.run(*plug, silence_);
        plug->OnIdle();
    }

    static constexpr int kFrameSamples = 800;  // 48 kHz at 60 frames per second
    Ombrevallis* plug;
    IGraphics* graphics = nullptr;
    bool valid = false;

private:
    bench::Program program_;
    bench::ProcessCall call_;
    bench::Program silence_{bench::Program::kSilence};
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
        state.PauseTiming();
        editor.play();
        state.ResumeTiming();
        editor.graphics->SetAllControlsDirty();
        editor.graphics->OnFrame();
        glFinish();  // the frame is done when the renderer is
    }
    cpu.report(state);
    state.counters["pixels"] = static_cast<double>(editor.graphics->WindowWidthPixels()) *
                               static_cast<double>(editor.graphics->WindowHeightPixels());
}
BENCHMARK(fullFrames)->Name("EditorFrame/full")->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

// An open editor while audio runs: a new reading and new meter values every frame and nothing else
// changing, so only the controls that change on every frame are dirty. Drawn as OnFrame chooses (partial) and, for
// comparison, whole. redrawn is the share of the window's pixels a frame drew; cpu_cores_at_60fps the CPU of every
// thread at the editor's frame rate, in cores.
void audioRunningFrames(benchmark::State& state, bool partial) {
    static BenchData data;
    OpenEditor editor(static_cast<float>(state.range(0)) / 100.f);
    if (!editor.valid) {
        state.SkipWithError("no offscreen GL context");
        return;
    }
    IGraphics& g = *editor.graphics;
    g.SetPartialRedraw(partial);
    g.OnFrame();
    double redrawn = 0.0;
    const AllThreadsCpu cpu;
    for (auto _ : state) {
        state.PauseTiming();
        editor.play();
        state.ResumeTiming();
        g.OnFrame();
        glFinish();
        for (const iplug::igraphics::IRECT& r : g.GetLastFrameRegions()) redrawn += static_cast<double>(r.W() * r.H());
    }
    cpu.report(state);
    const double pixels = static_cast<double>(g.WindowWidthPixels()) * static_cast<double>(g.WindowHeightPixels());
    state.counters["redrawn"] =
        redrawn / pixels / static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["cpu_cores_at_60fps"] = state.counters["cpu_ms"] * 60.0 / 1000.0;
}
BENCHMARK_CAPTURE(audioRunningFrames, partial, true)
    ->Name("EditorFrame/audio_running_partial")
    ->Arg(100)
    ->Arg(200)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(audioRunningFrames, whole, false)
    ->Name("EditorFrame/audio_running_whole")
    ->Arg(100)
    ->Arg(200)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// An open editor that nothing changes: after the audio stopped (or while silence plays), the meters,
// the readouts and the spectrum's falling peak settle, and from then on a tick of the redraw timer
// only asks every control whether it is dirty. frames counts the ticks that drew (0 when settled).
void idleTicks(benchmark::State& state, bool silence) {
    static BenchData data;
    OpenEditor editor(1.f);
    if (!editor.valid) {
        state.SkipWithError("no offscreen GL context");
        return;
    }
    IGraphics& g = *editor.graphics;
    // Settled: a second of ticks in a row that drew nothing (at most a minute of ticks).
    for (int tick = 0, quiet = 0; quiet < 60 && tick < 3600; ++tick) {
        if (silence) editor.playSilence();
        quiet = g.OnFrame() ? 0 : quiet + 1;
    }
    double frames = 0.0;
    for (auto _ : state) {
        if (silence) {
            state.PauseTiming();
            editor.playSilence();
            state.ResumeTiming();
        }
        frames += g.OnFrame() ? 1.0 : 0.0;
    }
    state.counters["frames"] = benchmark::Counter(frames, benchmark::Counter::kAvgIterations);
}
BENCHMARK_CAPTURE(idleTicks, no_audio, false)->Name("EditorFrame/idle_tick")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(idleTicks, silence, true)->Name("EditorFrame/idle_tick_silence")->Unit(benchmark::kMicrosecond);

}  // namespace
