// "Save as" with a short and with long current names (a preset file may hold a name of any length):
// opening the entry, a click inside it, a key typed into it and a frame drawn with it open, on the
// offscreen surface with the editor's font. The entry holds at most 80 characters and measures its
// glyphs once per change of the text, so every case costs about what the short name costs; before,
// a click in a 6,000-byte name took seconds.

#include "editor/controls/PresetBarControl.h"
#include "framework/core/IEditorDelegate.h"
#include "framework/graphics/GLHeaders.h"
#include "framework/graphics/IGraphics.h"
#include "framework/graphics/OffscreenPlatform.h"
#include "framework/graphics/TextEntryOverlay.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

using namespace iplug::igraphics;
using fernhollow::controls::PresetBarControl;

class NoHost final : public iplug::IEditorDelegate {
public:
    iplug::IParam* GetParam(int) override { return nullptr; }
    const iplug::IParam* GetParam(int) const override { return nullptr; }
    int NParams() const override { return 0; }
    std::string GetParamDisplayText(int, double) const override { return {}; }
    std::string GetParamLabel(int) const override { return {}; }
    void BeginInformHostOfParamChangeFromUI(int) override {}
    void SendParameterValueFromUI(int, double) override {}
    void EndInformHostOfParamChangeFromUI(int) override {}
    void EditorResizeFromUI(int, int) override {}
};

/// A name of `bytes` bytes of Latin and accented letters, spaces and a CJK character now and then.
std::string nameOf(std::size_t bytes) {
    const std::string run = "Night Drive \xC3\x84 \xE6\xBC\xA2 Master ";
    std::string name;
    while (name.size() + run.size() <= bytes) name += run;
    name.append(bytes - name.size(), 'x');
    return name;
}

/// The preset bar alone on an editor-wide surface, its current name given.
class Bar {
public:
    explicit Bar(std::size_t nameBytes) : name_(nameOf(nameBytes)), graphics_(MakeGraphics(host_, 880, 628)) {
        auto offscreen = std::make_unique<OffscreenPlatform>();
        valid = offscreen->IsValid();
        graphics_->AttachPlatform(std::move(offscreen));
        const char* fonts = std::getenv("OMBREVALLIS_ROBOTO_DIR");
        const std::string roboto = fonts ? fonts : "/usr/share/fonts/truetype/roboto/unhinted";
        graphics_->LoadFont("Roboto-Regular", (roboto + "/RobotoTTF/Roboto-Regular.ttf").c_str());
        fernhollow::controls::PresetHooks hooks;
        hooks.current = [this] { return name_; };
        bar_ = new PresetBarControl(IRECT(0, 0, 880, 32), PresetBarControl::Style{}, hooks, nullptr);
        graphics_->AttachControl(bar_);
        graphics_->OnFrame();
    }

    void openSaveAs() {
        const IRECT r = bar_->layout().saveAs;
        graphics_->OnMouseDown(r.MW(), r.MH(), IMouseMod(true));
        graphics_->OnMouseUp(r.MW(), r.MH(), IMouseMod(true));
    }
    void key(int vk, const char* text = "") {
        IKeyPress k;
        k.VK = vk;
        k.utf8 = text;
        graphics_->OnKeyDown(k);
    }
    IGraphics& g() { return *graphics_; }
    bool valid = false;

private:
    std::string name_;
    NoHost host_;
    std::unique_ptr<IGraphics> graphics_;
    PresetBarControl* bar_ = nullptr;
};

void openEntry(benchmark::State& state) {
    Bar bar(static_cast<std::size_t>(state.range(0)));
    if (!bar.valid) return state.SkipWithError("no offscreen GL context");
    for (auto _ : state) {
        bar.openSaveAs();
        bar.key(kVK_ESCAPE);
    }
}
BENCHMARK(openEntry)->Name("SaveAs/open")->Arg(20)->Arg(6000)->Arg(20000)->Arg(600000)->Unit(benchmark::kMicrosecond);

void clickInEntry(benchmark::State& state) {
    Bar bar(static_cast<std::size_t>(state.range(0)));
    if (!bar.valid) return state.SkipWithError("no offscreen GL context");
    bar.openSaveAs();
    const IRECT entry = bar.g().GetTextEntry()->Bounds();
    float x = entry.L + 10.f;
    for (auto _ : state) {
        // Presses far apart in time and place: each one places the caret, none is a double click.
        bar.g().SetEventClock([&x] { return static_cast<double>(x) * 1000.0; });
        bar.g().OnMouseDown(x, entry.MH(), IMouseMod(true));
        bar.g().OnMouseUp(x, entry.MH(), IMouseMod(true));
        x = x + 37.f > entry.R - 10.f ? entry.L + 10.f : x + 37.f;
    }
}
BENCHMARK(clickInEntry)
    ->Name("SaveAs/click")
    ->Arg(20)
    ->Arg(6000)
    ->Arg(20000)
    ->Arg(600000)
    ->Unit(benchmark::kMicrosecond);

void keyInEntry(benchmark::State& state) {
    Bar bar(static_cast<std::size_t>(state.range(0)));
    if (!bar.valid) return state.SkipWithError("no offscreen GL context");
    bar.openSaveAs();
    bar.key(kVK_END);
    for (auto _ : state) {
        bar.key(kVK_NONE, "k");
        bar.key(kVK_BACK);
    }
}
BENCHMARK(keyInEntry)->Name("SaveAs/key")->Arg(20)->Arg(6000)->Arg(20000)->Arg(600000)->Unit(benchmark::kMicrosecond);

void frameWithEntry(benchmark::State& state) {
    Bar bar(static_cast<std::size_t>(state.range(0)));
    if (!bar.valid) return state.SkipWithError("no offscreen GL context");
    bar.openSaveAs();
    bar.g().Draw();  // the glyph atlas filled before the frames measured
    for (auto _ : state) {
        bar.g().Draw();
        glFinish();
    }
}
BENCHMARK(frameWithEntry)
    ->Name("SaveAs/frame")
    ->Arg(20)
    ->Arg(6000)
    ->Arg(20000)
    ->Arg(600000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
