#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "PluginHarness.h"
#include "editor/Editor.h"
#include "framework/graphics/IControl.h"
#include "framework/graphics/IGraphics.h"
#include "framework/core/IByteChunk.h"

namespace ovtest {

using namespace ombrevallis::plugin;
namespace ig = iplug::igraphics;

namespace {

// A control that takes the mouse, so that a press captures it.
class PressableControl : public ig::IControl {
public:
    using IControl::IControl;
    void Draw(ig::IGraphics&) override {}
};

// An editor surface without a window, with an editor side that records what the plug-in gives it:
// its layout (a pressable control) counts its runs; the title's label and the status line's text
// and latency mark are kept, and the status line can be left out.
struct OpenEditor {
    explicit OpenEditor(Ombrevallis& p) : plug(p) {
        ui.reset(ig::MakeGraphics(plug, 880, 628));
        open()[ui.get()] = this;
        ombrevallis::editor::installSurface();
        installEditorHooks({
            .layout =
                [](EditorPort&, ig::IGraphics& g) {
                    ++of(g).layouts;
                    g.AttachControl(new PressableControl(ig::IRECT(0, 100, 100, 200)));
                },
            .showTrackLabel = [](ig::IGraphics& g, const char* label) { of(g).title = label; },
            .showStatus =
                [](ig::IGraphics& g, const std::string& text, bool latency) {
                    OpenEditor& e = of(g);
                    if (!e.withStatus) return false;
                    e.status = text;
                    e.latencyMark = latency;
                    return true;
                },
        });
        plug.AttachUI(ui.get(), nullptr, [](int, double) {});
        plug.LayoutUI(ui.get());
    }
    ~OpenEditor() {
        plug.DetachUI();
        open().erase(ui.get());
        if (open().empty()) installEditorHooks({});
    }

    static std::map<const ig::IGraphics*, OpenEditor*>& open() {
        static std::map<const ig::IGraphics*, OpenEditor*> editors;
        return editors;
    }
    static OpenEditor& of(const ig::IGraphics& g) { return *open().at(&g); }

    Ombrevallis& plug;
    std::unique_ptr<ig::IGraphics> ui;
    int layouts = 0;
    std::string title = "(none)";
    bool withStatus = true;
    std::string status;
    bool latencyMark = false;
};

}  // namespace

TEST(IdleTickWithEditor, RelayoutWaitsWhileTheMouseIsCapturedAndTheTitleFollowsTheTrack) {
    Instance instance(true);
    instance.host.reaper.track = {"Drums", 3.0, 0.0, true, true};
    OpenEditor editor(*instance);
    ASSERT_EQ(editor.layouts, 1);

    editor.ui->SetPlatformWindowScale(1.5f);
    instance->OnIdle();
    EXPECT_EQ(instance->windowScale, 1.5f);
    // A platform scale that is not finite counts as 1.
    editor.ui->SetPlatformWindowScale(std::numeric_limits<float>::infinity());
    instance->OnIdle();
    EXPECT_EQ(instance->windowScale, 1.0f);
    EXPECT_EQ(editor.title, "#3: Drums");
    // No label from the host: an empty one (the editor shows the product's name for it).
    instance.host.reaper.track.nameQueryAnswers = false;
    instance->OnIdle();
    EXPECT_EQ(editor.title, "");

    // A drag is under way: the rebuild waits for the first tick after the release.
    instance->setAccentIndex(2);
    editor.ui->OnMouseDown(50, 150, ig::IMouseMod());
    ASSERT_NE(editor.ui->GetCapturedControl(), nullptr);
    instance->OnIdle();
    EXPECT_EQ(editor.layouts, 1);
    EXPECT_TRUE(instance->relayoutRequested.load());
    editor.ui->OnMouseUp(50, 150, ig::IMouseMod());
    instance->OnIdle();
    EXPECT_EQ(editor.layouts, 2);
    EXPECT_FALSE(instance->relayoutRequested.load());
}

TEST(IdleTickWithEditor, StatusLineShowsTheLatencyAndMarksIt) {
    struct Step {
        double lookahead;
        int latency;
    };
    Instance instance;
    instance.setup(48000);
    OpenEditor editor(*instance);
    for (const Step s : {Step{0, 0}, Step{1, 72}, Step{0, 0}}) {
        instance.setParam(kLimiterLookahead, s.lookahead);
        instance->OnIdle();  // one tick tells the host and shows the new latency
        EXPECT_EQ(instance->getLatencySamples(), static_cast<Steinberg::uint32>(s.latency));
        const std::string expected = "Ombrevallis 0.4.11 \xC2\xB7 " + std::to_string(s.latency) + " samples latency";
        EXPECT_EQ(editor.status, expected);
        EXPECT_EQ(instance->statusText, expected);
        EXPECT_EQ(editor.latencyMark, s.latency > 0) << s.latency;
    }

    // Without the control nothing is recorded; a status control built later gets the text.
    Instance other;
    other.setup(48000);
    OpenEditor bare(*other);
    bare.withStatus = false;
    other->setAccentIndex(2);  // rebuilds at the next tick, without a status control
    other->OnIdle();
    ASSERT_EQ(bare.layouts, 2);
    EXPECT_EQ(other->statusText, "");
    bare.withStatus = true;
    other->setAccentIndex(3);
    other->OnIdle();
    EXPECT_EQ(bare.status, "Ombrevallis 0.4.11 \xC2\xB7 0 samples latency");
}

TEST(EditorScaling, SizeChecksFitRequestsToTheLimitsAndTheAspect) {
    struct Case {
        int w, h;
        int fittedW, fittedH;
        bool unchanged;
    };
    const Case cases[] = {
        {880, 628, 880, 628, true},  {1000, 628, 880, 628, false},    {880, 700, 880, 628, false},
        {100, 100, 660, 471, false}, {5000, 5000, 1760, 1256, false}, {1320, 942, 1320, 942, true},
        {0, 0, 660, 471, false},     {-40, 900, 660, 471, false},
    };
    Instance instance;  // no editor: the last window scale seen, 1
    for (const Case& c : cases) {
        int w = c.w, h = c.h;
        EXPECT_EQ(instance->ConstrainEditorResize(w, h), c.unchanged) << c.w << " x " << c.h;
        EXPECT_EQ(w, c.fittedW) << c.w << " x " << c.h;
        EXPECT_EQ(h, c.fittedH) << c.w << " x " << c.h;
    }
    // At platform scale 2 the upper limits double.
    OpenEditor editor(*instance);
    editor.ui->SetPlatformWindowScale(2.0f);
    int w = 9000, h = 9000;
    EXPECT_FALSE(instance->ConstrainEditorResize(w, h));
    EXPECT_EQ(w, 3520);
    EXPECT_EQ(h, 2512);
}

TEST(EditorScaling, HostResizesSetTheDrawScaleAndTheStoredSize) {
    Instance instance;
    instance->OnParentWindowResize(1320, 942);  // closed: nothing changes
    EXPECT_EQ(instance->GetEditorWidth(), 880);

    OpenEditor editor(*instance);
    instance->OnParentWindowResize(1321, 942);
    EXPECT_FLOAT_EQ(editor.ui->GetDrawScale(), 1.5f);
    EXPECT_EQ(instance->GetEditorWidth(), 1320);
    EXPECT_EQ(instance->GetEditorHeight(), 942);
    EXPECT_FLOAT_EQ(instance->editorScale(), 1.5f);

    // Within 0.001 of the current scale the surface is left alone, but the size is stored.
    editor.ui->Resize(880, 628, 1.5005f, false);
    instance->OnParentWindowResize(1320, 942);
    EXPECT_FLOAT_EQ(editor.ui->GetDrawScale(), 1.5005f);

    editor.ui->SetPlatformWindowScale(2.0f);
    instance->OnParentWindowResize(1760, 1256);
    EXPECT_FLOAT_EQ(editor.ui->GetDrawScale(), 1.0f);
    EXPECT_EQ(instance->windowScale, 2.0f);
}

TEST(EditorScaling, ScaleSetterAndGetter) {
    Instance instance;
    EXPECT_FLOAT_EQ(instance->editorScale(), 1.0f);
    instance->applyEditorScale(1.5f);  // closed: dropped
    EXPECT_EQ(instance->GetEditorWidth(), 880);

    OpenEditor editor(*instance);
    struct Case {
        float asked, drawScale;
        int width, height;
    };
    for (const Case c : {Case{1.5f, 1.5f, 1320, 942}, Case{3.0f, 2.0f, 1760, 1256}, Case{0.5f, 0.75f, 660, 471}}) {
        instance->applyEditorScale(c.asked);
        EXPECT_FLOAT_EQ(editor.ui->GetDrawScale(), c.drawScale) << c.asked;
        EXPECT_FLOAT_EQ(instance->editorScale(), c.drawScale) << c.asked;
        EXPECT_EQ(instance->GetEditorWidth(), c.width) << c.asked;
        EXPECT_EQ(instance->GetEditorHeight(), c.height) << c.asked;
    }
    // With the editor open the chunk stores the surface's size in points.
    iplug::IByteChunk chunk;
    ASSERT_TRUE(instance->SerializeState(chunk));
    std::int32_t width = 0;
    chunk.Get(&width, 12);
    EXPECT_EQ(width, 660);
}

TEST(EditorScaling, EveryHostSizeIsSavedAsTheWindowHasItWhileTheEditorIsOpen) {
    // The host resizes to every width from 660 to 1760 and every height from 471 to 1256, each
    // with its partner by the aspect; the window keeps the fitted size.
    std::vector<std::pair<int, int>> requests;
    for (int w = 660; w <= 1760; ++w) requests.emplace_back(w, nearestInt(float(w) / kEditorAspect));
    for (int h = 471; h <= 1256; ++h) requests.emplace_back(nearestInt(float(h) * kEditorAspect), h);

    Instance instance;
    OpenEditor editor(*instance);
    Instance restored;  // no editor: takes the saved size for its next one
    std::vector<std::string> wrong;
    for (const auto& [requestedW, requestedH] : requests) {
        // From the far end of the range first, so that the draw scale follows the size (a resize
        // within 0.001 of the current scale keeps the scale).
        instance->OnParentWindowResize(requestedW > 1200 ? 660 : 1760, requestedW > 1200 ? 471 : 1256);
        instance->OnParentWindowResize(requestedW, requestedH);
        const int w = instance->GetEditorWidth(), h = instance->GetEditorHeight();
        iplug::IByteChunk chunk;
        ASSERT_TRUE(instance->SerializeState(chunk));
        std::int32_t savedW = 0, savedH = 0;
        chunk.Get(&savedW, 12);
        chunk.Get(&savedH, 16);
        ASSERT_GT(restored->UnserializeState(chunk, 0), 0);
        if (savedW != w || savedH != h || restored->GetEditorWidth() != w || restored->GetEditorHeight() != h)
            wrong.push_back(std::to_string(w) + " x " + std::to_string(h) + " saved as " + std::to_string(savedW) +
                            " x " + std::to_string(savedH) + ", restored as " +
                            std::to_string(restored->GetEditorWidth()) + " x " +
                            std::to_string(restored->GetEditorHeight()));
    }
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " sizes, the first " << wrong.front();
}

}  // namespace ovtest
