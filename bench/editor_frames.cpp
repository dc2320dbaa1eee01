// Editor frames on the software renderer (Mesa, offscreen): a full redraw of the editor at 1x and
// 2x, and a frame in which nothing is dirty (the per-frame poll of every control). The goal for a
// full frame of the real editor at 1x is 16 ms with all cores.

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

namespace {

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

void fullFrames(benchmark::State& state) {
    static BenchData data;
    OpenEditor editor(static_cast<float>(state.range(0)) / 100.f);
    if (!editor.valid) {
        state.SkipWithError("no offscreen GL context");
        return;
    }
    for (auto _ : state) {
        editor.graphics->SetAllControlsDirty();
        editor.graphics->OnFrame();
        glFinish();  // the frame is done when the renderer is
    }
    state.counters["pixels"] = static_cast<double>(editor.graphics->WindowWidthPixels()) *
                               static_cast<double>(editor.graphics->WindowHeightPixels());
}
BENCHMARK(fullFrames)->Name("EditorFrame/full")->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

// The width and limiter panels' controls over the editor, fed busy values every frame: a gain
// reduction and an output peak that move every update, a ceiling that moves, the width status
// changing its words; every frame is a full redraw.
void stagePanelFrames(benchmark::State& state) {
    static BenchData data;
    using namespace iplug::igraphics;
    namespace limiter = fernhollow::controls::limiter_panel;
    OpenEditor editor(static_cast<float>(state.range(0)) / 100.f);
    if (!editor.valid) {
        state.SkipWithError("no offscreen GL context");
        return;
    }
    IGraphics& g = *editor.graphics;
    const IColor accent(255, 120, 200, 80);
    const IColor white(255, 250, 250, 250);
    const IColor dim(107, 250, 250, 250);
    const IText dimLabel(10.5f, dim, "Roboto-Regular");
    const IText smallValue(10.5f, white, "Roboto-Regular");
    const IText tick(9.f, IColor(82, 250, 250, 250), "Roboto-Regular", EAlign::Far);
    float ceiling = -0.3f;
    int frame = 0;
    static const std::array<std::pair<std::string, std::string>, 3> statuses{
        {{"listening", ""}, {"chose", "MONO"}, {"chose", "STEREO"}}};
    g.AttachControl(new limiter::LinkLockControl(IRECT(652, 440, 684, 468), 44, accent));
    auto* gr = new limiter::ReductionMeterControl(IRECT(782, 422, 810, 560), IRECT(790, 426, 802, 531), dimLabel,
                                                  smallValue, {"GR", 0.f, 0.f, IColor()});
    g.AttachControl(gr, 2);
    auto* out = new limiter::OutputMeterControl(IRECT(805, 422, 866, 560), IRECT(836, 426, 850, 531), accent, dimLabel,
                                                smallValue, tick, [&ceiling] { return ceiling; });
    g.AttachControl(out, 3);
    g.AttachControl(new width_panel::ModeSwitchControl(IRECT(472, 434, 538, 524), 38, {"AUTO", "STEREO", "MONO"},
                                                       IText(11.f, white, "Roboto-Regular"), accent,
                                                       accent.WithAlpha(56), IColor(56, 250, 250, 250), dim));
    g.AttachControl(new width_panel::DecidedReadoutControl(
        IRECT(456, 532, 554, 546), IText(11.f, dim, "Roboto-Regular", EAlign::Near),
        IText(11.f, white, "Roboto-Regular", EAlign::Near), [&frame] { return statuses[(frame / 7) % 3]; }));
    auto now = std::chrono::steady_clock::now();
    for (auto _ : state) {
        ++frame;
        now += std::chrono::milliseconds(20);
        const float phase = static_cast<float>(frame) * 0.37f;
        limiter::feedReductionMeter(*gr, 7.f + 7.f * std::sin(phase), now);
        out->setLevels(0.5f + 0.5f * std::fabs(std::sin(1.3f * phase)), -1.f, now);
        ceiling = -3.f + 2.5f * std::sin(0.1f * phase);
        g.SetAllControlsDirty();
        g.OnFrame();
        glFinish();
    }
}
BENCHMARK(stagePanelFrames)->Name("EditorFrame/width_limiter_panels")->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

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

// The editor with the smoother panel's controls over it at their places, drawing a busy reading with
// a node card open.
void smootherPanelFrames(benchmark::State& state) {
    using namespace iplug::igraphics;
    static BenchData data;
    OpenEditor editor(static_cast<float>(state.range(0)) / 100.f);
    if (!editor.valid) {
        state.SkipWithError("no offscreen GL context");
        return;
    }
    Ombrevallis& plug = *editor.plug;
    IGraphics& g = *editor.graphics;
    const IColor accent = plug.resolvedAccent(255);
    const IColor white(255, 250, 250, 250), dim(107, 250, 250, 250);
    int frame = 0;
    g.AttachControl(new smoother_panel::NodeReadoutControl(IRECT(168, 112, 440, 132), 6, plug.selectedNode));
    g.AttachControl(new smoother_panel::CutReadoutControl(IRECT(560, 108, 648, 138), IText(10.5f, dim), IText(12.f, white),
                                                          [&plug] { return plug.lastMaxCut; }));
    g.AttachControl(new smoother_panel::LatchButtonControl(
        IRECT(672, 111, 748, 135), "DELTA", IText(10.f, white), accent, [&plug] { return plug.deltaListen.load(); },
        [&plug](bool b) { plug.deltaListen.store(b); }));
    auto* display = new SmootherDisplayControl(
        IRECT(28, 144, 852, 360), 6, accent, IText(9.f, IColor(82, 250, 250, 250), "Roboto-Regular", EAlign::Near),
        IText(8.f, white), plug.selectedNode, [&frame] { return busyReading(frame); }, [] { return false; });
    display->cardNode = 3;
    g.AttachControl(display);
    g.AttachControl(new smoother_panel::NodeChipsControl(IRECT(28, 536, 322, 560), 6, plug.selectedNode, IText(10.5f, white),
                                                         accent, IColor(56, 250, 250, 250), white, white, dim));
    for (auto _ : state) {
        ++frame;
        g.SetAllControlsDirty();
        g.OnFrame();
        glFinish();
    }
}
BENCHMARK(smootherPanelFrames)->Name("EditorFrame/smoother_panel_busy")->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

void idleFrames(benchmark::State& state) {
    static BenchData data;
    OpenEditor editor(1.f);
    for (auto _ : state) benchmark::DoNotOptimize(editor.graphics->OnFrame());
}
BENCHMARK(idleFrames)->Name("EditorFrame/nothing_dirty")->Unit(benchmark::kMicrosecond);

} // namespace
