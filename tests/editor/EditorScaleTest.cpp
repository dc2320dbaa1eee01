// The scale an editor opens at: from the stored size and the window's scale, and one (the
// unscaled editor) wherever they give no usable scale.

#include "PluginHarness.h"
#include "editor/Editor.h"
#include "framework/graphics/IGraphics.h"

#include <limits>
#include <memory>

namespace ovtest {

namespace {

namespace ig = iplug::igraphics;

TEST(EditorScale, StoredSizesAndWindowScalesThatGiveNoUsableScaleOpenAtOne) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        int w, h;
        float windowScale, want;
    } cases[] = {
        {0, 0, 1.f, 1.f},       {880, 628, 1.f, 1.f},  {1760, 1256, 2.f, 1.f}, {1320, 942, 1.f, 1.5f},
        {1760, 942, 1.f, 1.5f}, {880, 628, 0.f, 1.f},  {880, 628, -1.f, 1.f},  {880, 628, nan, 1.f},
        {880, 628, inf, 1.f},   {880, 628, -inf, 1.f}, {-880, 628, 1.f, 1.f},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ombrevallis::editor::initialDrawScale(c.w, c.h, c.windowScale), c.want)
            << c.w << "x" << c.h << " at " << c.windowScale;

    // Through the plug-in's own hook, as an editor opens.
    ombrevallis::editor::installEditor();
    Instance instance;
    instance->SetEditorSize(1320, 942);
    for (const float windowScale : {1.f, 0.f, nan, inf}) {
        instance->windowScale = windowScale;
        std::unique_ptr<ig::IGraphics> g(instance->CreateGraphics());
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->GetDrawScale(), windowScale == 1.f ? 1.5f : 1.f) << windowScale;
    }
}

}  // namespace

}  // namespace ovtest
