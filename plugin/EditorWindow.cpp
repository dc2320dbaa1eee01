// The editor's window size and draw scale: the host's size checks and resizes, and the scale the
// settings menu and the preset loader set. The controls are laid out once at 880 x 628 points
// and drawn at one scale; a resize never rebuilds them.

#include <algorithm>
#include <cmath>

#include "plugin/Ombrevallis.h"

using namespace ombrevallis::plugin;

float Ombrevallis::platformScale() const {
    const IGraphics* ui = openSurface();
    return sanitisedScale(ui != nullptr ? surfaceCalls().platformScale(*ui) : windowScale);
}

bool Ombrevallis::ConstrainEditorResize(int& width, int& height) const {
    const float scale = platformScale();
    const EditorSize maxSize = editorMaxSize(scale);
    const bool inRange =
        width >= kEditorMinWidth && width <= maxSize.width && height >= kEditorMinHeight && height <= maxSize.height;
    const EditorSize requested{width, height};
    const EditorSize fitted = fitEditorSize(float(width), float(height), scale);
    width = fitted.width;
    height = fitted.height;
    // In range the clamp changes nothing, so the request stands when the aspect step kept it too.
    return inRange && fitted == requested;
}

void Ombrevallis::OnParentWindowResize(int width, int height) {
    IGraphics* ui = openSurface();
    if (ui == nullptr) return;
    const float ws = sanitisedScale(surfaceCalls().platformScale(*ui));
    windowScale = ws;
    const EditorSize fitted = fitEditorSize(float(width), float(height), ws);
    const float scale = editorDrawScale(fitted, ws);
    // The host already holds the window at its size: only the draw scale follows.
    if (std::fabs(scale - surfaceCalls().drawScale(*ui)) > 0.001f) surfaceCalls().resize(*ui, scale, false);
    SetEditorSize(fitted.width, fitted.height);
}

float Ombrevallis::editorScale() const {
    if (const IGraphics* ui = openSurface())
        return float(static_cast<int>(float(kEditorBaseWidth) * surfaceCalls().drawScale(*ui))) /
               float(kEditorBaseWidth);
    const int width = GetEditorWidth();
    if (width < 1) return 1.0f;
    return float(width) / (float(kEditorBaseWidth) * sanitisedScale(windowScale));
}

void Ombrevallis::applyEditorScale(float scale) {
    IGraphics* ui = openSurface();
    if (ui == nullptr) return;  // a closed editor opens at the stored size
    const int width = nearestInt(float(kEditorBaseWidth) * scale);
    const int height = nearestInt(float(kEditorBaseHeight) * scale);
    const EditorSize fitted =
        fitEditorSize(float(width), float(height), sanitisedScale(surfaceCalls().platformScale(*ui)));
    surfaceCalls().resize(*ui, editorDrawScale(fitted), true);
}

EditorSize Ombrevallis::storedEditorSizeInPoints() const {
    // The open window in points, to the nearest point: cutting toward zero would lose a point of
    // a size like 1000 x 714 (drawn at 1000 x 713.6) at every save and reopen.
    if (const IGraphics* ui = openSurface()) {
        const EditorSize size = surfaceCalls().size(*ui);
        const float drawScale = surfaceCalls().drawScale(*ui);
        return {nearestInt(float(size.width) * drawScale), nearestInt(float(size.height) * drawScale)};
    }
    // Host units back to points at the last window scale seen.
    const float scale = sanitisedScale(windowScale);
    return {nearestInt(float(GetEditorWidth()) / scale), nearestInt(float(GetEditorHeight()) / scale)};
}
