// Editor frames on the software renderer (Mesa, offscreen): a full redraw of the editor at 1x and
// 2x, and a frame in which nothing is dirty (the per-frame poll of every control). The goal for a
// full frame of the real editor at 1x is 16 ms with all cores.

#include "editor/Editor.h"
#include "framework/graphics/GLHeaders.h"
#include "framework/graphics/IGraphics.h"
#include "framework/graphics/OffscreenPlatform.h"
#include "plugin/Ombrevallis.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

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

void idleFrames(benchmark::State& state) {
    static BenchData data;
    OpenEditor editor(1.f);
    for (auto _ : state) benchmark::DoNotOptimize(editor.graphics->OnFrame());
}
BENCHMARK(idleFrames)->Name("EditorFrame/nothing_dirty")->Unit(benchmark::kMicrosecond);

} // namespace
