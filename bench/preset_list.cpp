// The preset bar of the finished editor over a folder of 20,000 presets, on the offscreen backend:
// what a click costs the UI thread (the goal is 20 ms at most) with the folder unchanged since the
// last listing, and after another process saved a preset into it by rename or copied one over a
// file in place (the folder's watch names the one file, and only it is read again). Medians of
// repeated runs, the measuring thread held on one CPU. Then a listing where no watch can be set up,
// which reads every file. And the list with one name of about 600 kB among short ones: opening
// it and a Down key, each with the frame drawn after it, which should cost what a list of short
// names costs.

#include "editor/Editor.h"
#include "framework/core/IByteChunk.h"
#include "editor/controls/PresetBarControl.h"
#include "framework/graphics/GLHeaders.h"
#include "framework/graphics/IGraphics.h"
#include "framework/graphics/OffscreenPlatform.h"
#include "ombrevallis/Identity.h"
#include "plugin/Ombrevallis.h"
#include "presets/Base64.h"
#include "presets/PresetFormat.h"
#include "presets/PresetListing.h"

#include <benchmark/benchmark.h>

#include <pthread.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace ig = iplug::igraphics;
using fernhollow::controls::PresetBarControl;

constexpr int kPresets = 20000;
constexpr std::size_t kLongNameBytes = 600000;
constexpr int kRepetitions = 7;

// A data folder of the bench's own with the fonts as shared resources and the update check on
// loopback, and `count` presets (one of them with a name of kLongNameBytes when asked).
class PresetFolder {
public:
    PresetFolder(int count, bool longName) {
        const char* fonts = std::getenv("OMBREVALLIS_ROBOTO_DIR");
        const fs::path roboto = fonts ? fonts : "/usr/share/fonts/truetype/roboto/unhinted";
        fs::create_directories(root / ombrevallis::kProductName / "Presets");
        std::error_code ec;
        fs::create_symlink(roboto / "RobotoTTF" / "Roboto-Regular.ttf",
                           root / ombrevallis::kProductName / "Roboto-Regular.ttf", ec);
        fs::create_symlink(roboto / "RobotoCondensed-Bold.ttf",
                           root / ombrevallis::kProductName / "RobotoCondensed-Bold.ttf", ec);
        setenv("XDG_DATA_HOME", root.c_str(), 1);
        setenv("FERNHOLLOW_UPDATES_URL", "http://127.0.0.1:9/updates.json", 1);
        ombrevallis::editor::installEditor();

        // Files written directly: a save through the library walks the folder for old temporaries.
        Ombrevallis* source = iplug::MakePlug(iplug::InstanceInfo{});
        iplug::IByteChunk chunk;
        source->SerializeState(chunk);
        state =
            fernhollow::presets::toBase64(std::vector<std::uint8_t>(chunk.GetData(), chunk.GetData() + chunk.Size()));
        source->release();
        for (int i = 0; i < count; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "Preset %05d warm bus", i);
            write(name, longName && i == count / 2 ? std::string(name) + std::string(kLongNameBytes, 'w') : name,
                  state);
        }
    }
    ~PresetFolder() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    PresetFolder(const PresetFolder&) = delete;
    PresetFolder& operator=(const PresetFolder&) = delete;

    /// A preset file as another process writes it: beside its place, then renamed into it.
    void write(const std::string& fileStem, const std::string& name, const std::string& stateText) const {
        const fs::path file = presets() / (fileStem + ".ovpreset");
        {
            std::ofstream out(fs::path(file.string() + ".partial"), std::ios::binary);
            out << ombrevallis::offline::kPresetFormat.header << "\nname=" << name << "\nstate=" << stateText << "\n";
        }
        fs::rename(file.string() + ".partial", file);
    }
    fs::path presets() const { return root / ombrevallis::kProductName / "Presets"; }
    /// A file beside the preset folder that another process brings in.
    fs::path incoming(const std::string& name) const {
        const fs::path file = root / (name + ".ovpreset");
        std::ofstream(file, std::ios::binary)
            << ombrevallis::offline::kPresetFormat.header << "\nname=" << name << "\nstate=" << state << "\n";
        return file;
    }

    fs::path root = fs::temp_directory_path() /
                    ("ombrevallis-bench-presets-" + std::to_string(getpid()) + "-" + std::to_string(made++));
    std::string state;           // Base64 of a fresh instance's state
    static inline int made = 0;  // folders made by this process, for their names
};

// The finished editor of one instance, opened offscreen at 1x, and its preset bar.
class OpenEditor {
public:
    OpenEditor() : plug(iplug::MakePlug(iplug::InstanceInfo{})) {
        plug->initialize(nullptr);
        graphics = plug->CreateGraphics();
        auto offscreen = std::make_unique<ig::OffscreenPlatform>();
        valid = offscreen->IsValid();
        graphics->AttachPlatform(std::move(offscreen));
        plug->AttachUI(graphics, nullptr, [](int, double) {});
        plug->LayoutUI(graphics);
        plug->OnUIOpen();
        for (int i = 0; i < graphics->NControls(); ++i)
            if (auto* b = dynamic_cast<PresetBarControl*>(graphics->GetControl(i))) bar = b;
        graphics->EnableMouseOver(true);
        frame();
    }
    ~OpenEditor() {
        plug->OnUIClose();
        plug->DetachUI();
        delete graphics;
        plug->terminate();
        plug->release();
    }
    OpenEditor(const OpenEditor&) = delete;
    OpenEditor& operator=(const OpenEditor&) = delete;

    void click(const ig::IRECT& r) {
        graphics->OnMouseDown(r.MW(), r.MH(), ig::IMouseMod(true));
        graphics->OnMouseUp(r.MW(), r.MH(), ig::IMouseMod(true));
    }
    void key(int vk) {
        ig::IKeyPress k;
        k.VK = vk;
        graphics->OnKeyDown(k);
    }
    /// The frame the editor draws after an event, finished by the renderer.
    void frame() {
        graphics->OnFrame();
        glFinish();
    }

    Ombrevallis* plug;
    ig::IGraphics* graphics = nullptr;
    PresetBarControl* bar = nullptr;
    bool valid = false;
};

bool ready(benchmark::State& state, const OpenEditor& editor) {
    if (!editor.valid || !editor.bar) state.SkipWithError("no offscreen GL context or no preset bar");
    return editor.valid && editor.bar;
}

// Runs a command as another process and waits for it.
bool run(std::vector<std::string> command) {
    std::vector<char*> argv;
    for (std::string& arg : command) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t child = -1;
    int status = 0;
    return ::posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) == 0 &&
           ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Holds the calling thread on the CPU it runs on while it lives, so that no move between CPUs
// lands in a measured click; the editor's render threads keep theirs.
class PinnedThread {
public:
    PinnedThread() {
        cpu_set_t one;
        CPU_ZERO(&one);
        const int cpu = sched_getcpu();
        if (cpu < 0 || pthread_getaffinity_np(pthread_self(), sizeof before, &before) != 0) return;
        CPU_SET(cpu, &one);
        pinned = pthread_setaffinity_np(pthread_self(), sizeof one, &one) == 0;
    }
    ~PinnedThread() {
        if (pinned) pthread_setaffinity_np(pthread_self(), sizeof before, &before);
    }
    PinnedThread(const PinnedThread&) = delete;
    PinnedThread& operator=(const PinnedThread&) = delete;

private:
    cpu_set_t before{};
    bool pinned = false;
};

// A click on the next arrow: the names, the load of the next preset and the frame after it.
void arrowClick(benchmark::State& state) {
    static PresetFolder folder(kPresets, false);
    OpenEditor editor;
    if (!ready(state, editor)) return;
    PinnedThread pinned;
    for (auto _ : state) {
        editor.click(editor.bar->layout().next);
        editor.frame();
    }
    state.counters["presets"] = static_cast<double>(editor.plug->savedPresets().size());
}
BENCHMARK(arrowClick)
    ->Name("PresetList/arrow_click_20000")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);

// The same click just after another process changed one preset of the folder: saved a preset over
// it by rename (as every save does), or copied one over it in place (its inode stays). The watch
// names the file, and only it is read again.
void arrowClickAfterAChangeElsewhere(benchmark::State& state, bool inPlace) {
    static PresetFolder folder(kPresets, false);
    OpenEditor editor;
    if (!ready(state, editor)) return;
    PinnedThread pinned;
    int saved = 0;
    for (auto _ : state) {
        state.PauseTiming();
        char name[32];
        std::snprintf(name, sizeof name, "Preset %05d warm bus", (saved++ * 7919) % kPresets);
        const fs::path file = folder.presets() / (std::string(name) + ".ovpreset");
        const bool changed = run({inPlace ? "cp" : "mv", folder.incoming(name).string(), file.string()});
        state.ResumeTiming();
        if (!changed) {
            state.SkipWithError("the other process failed");
            break;
        }
        editor.click(editor.bar->layout().next);
        editor.frame();
    }
    state.counters["presets"] = static_cast<double>(editor.plug->savedPresets().size());
}
BENCHMARK_CAPTURE(arrowClickAfterAChangeElsewhere, save, false)
    ->Name("PresetList/arrow_click_after_another_process_saved_20000")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(arrowClickAfterAChangeElsewhere, copy_in_place, true)
    ->Name("PresetList/arrow_click_after_another_process_copied_over_in_place_20000")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);

// The listing alone, unchanged and after another process saved one preset over its file by rename.
void listingAfterASaveElsewhere(benchmark::State& state, bool saved) {
    static PresetFolder folder(kPresets, false);
    PinnedThread pinned;
    fernhollow::presets::PresetListing listing(ombrevallis::offline::kPresetFormat);
    listing.presets(folder.presets());
    std::size_t listed = 0;
    int saves = 0;
    for (auto _ : state) {
        if (saved) {
            state.PauseTiming();
            char name[32];
            std::snprintf(name, sizeof name, "Preset %05d warm bus", (saves++ * 7919) % kPresets);
            const bool changed = run({"mv", folder.incoming(name).string(),
                                      (folder.presets() / (std::string(name) + ".ovpreset")).string()});
            state.ResumeTiming();
            if (!changed) {
                state.SkipWithError("the other process failed");
                break;
            }
        }
        listed = listing.presets(folder.presets()).size();
    }
    state.counters["presets"] = static_cast<double>(listed);
}
BENCHMARK_CAPTURE(listingAfterASaveElsewhere, unchanged, false)
    ->Name("PresetList/listing_unchanged_20000")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(listingAfterASaveElsewhere, saved, true)
    ->Name("PresetList/listing_after_another_process_saved_20000")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);

// One listing where no watch can be set up (the user's limit of watches reached, or a network
// file system): every file of the folder is read.
void listingWithoutAWatch(benchmark::State& state) {
    static PresetFolder folder(kPresets, false);
    PinnedThread pinned;
    fernhollow::presets::PresetListing listing(ombrevallis::offline::kPresetFormat,
                                               fernhollow::presets::PresetListing::Watch::kNone);
    std::size_t listed = 0;
    for (auto _ : state) listed = listing.presets(folder.presets()).size();
    state.counters["presets"] = static_cast<double>(listed);
}
BENCHMARK(listingWithoutAWatch)
    ->Name("PresetList/listing_without_a_watch_20000")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);

// A click on the name box opening the list of every preset, with its frame; Escape closes it
// (not counted).
void openList(benchmark::State& state, bool longName) {
    static PresetFolder shortNames(kPresets, false);
    static PresetFolder withLongName(kPresets, true);
    setenv("XDG_DATA_HOME", (longName ? withLongName : shortNames).root.c_str(), 1);
    OpenEditor editor;
    if (!ready(state, editor)) return;
    for (auto _ : state) {
        editor.click(editor.bar->layout().name);
        editor.frame();
        state.PauseTiming();
        editor.key(ig::kVK_ESCAPE);
        editor.frame();
        state.ResumeTiming();
    }
}
BENCHMARK_CAPTURE(openList, short_names, false)
    ->Name("PresetList/open_list_20000")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(openList, long_name, true)
    ->Name("PresetList/open_list_20000_one_name_of_600kB")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Down keys through the open list, each with its frame, over the long name and past it.
void downKey(benchmark::State& state, bool longName) {
    static PresetFolder shortNames(100, false);
    static PresetFolder withLongName(100, true);
    setenv("XDG_DATA_HOME", (longName ? withLongName : shortNames).root.c_str(), 1);
    OpenEditor editor;
    if (!ready(state, editor)) return;
    editor.click(editor.bar->layout().name);
    editor.frame();
    for (auto _ : state) {
        editor.key(ig::kVK_DOWN);
        editor.frame();
    }
}
BENCHMARK_CAPTURE(downKey, short_names, false)
    ->Name("PresetList/down_key_100")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(downKey, long_name, true)
    ->Name("PresetList/down_key_100_one_name_of_600kB")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
