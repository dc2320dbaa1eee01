#include "editor/Editor.h"

#include "editor/EditorUpdates.h"
#include "editor/Layout.h"
#include "framework/graphics/IGraphics.h"
#include "ombrevallis/Identity.h"
#include "plugin/Ombrevallis.h"

#include <algorithm>
#include <cmath>

namespace ombrevallis::editor {

float initialDrawScale(int storedWidth, int storedHeight, float windowScale) {
    const float scale = plugin::editorDrawScale({storedWidth, storedHeight}, windowScale);
    // A zero window scale divides to infinity; NaN and infinities open at 1 like a missing size.
    return std::isfinite(scale) && scale > 0.0f ? scale : 1.0f;
}

iplug::igraphics::IGraphics* makeGraphics(Ombrevallis& plug) {
    const float scale = initialDrawScale(plug.GetEditorWidth(), plug.GetEditorHeight(), plug.windowScale);
    iplug::igraphics::IGraphics* graphics =
        iplug::igraphics::MakeGraphics(plug, kBaseWidth, kBaseHeight, kFramesPerSecond, scale);
    // After the bundle's own resources: a shared folder of the product's name.
    graphics->SetSharedResourcesSubPath(kProductName);
    return graphics;
}

void installEditor() {
    Ombrevallis::InstallEditor({
        .makeGraphics = &makeGraphics,
        .layout = &layoutEditor,
        .layoutStages = &layoutStages,
        .showTrackLabel = &showTrackLabel,
        .showStatus = &showStatus,
        .feedMeters = &feedMeters,
        .parameterChanged = &parameterChanged,
    });
}

}  // namespace ombrevallis::editor
