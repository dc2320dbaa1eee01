// The editor's window size and draw scale: the host's size checks and resizes, and the scale the
// settings menu and the preset loader set. The controls are laid out once at 880 x 628 points
// and drawn at one scale; a resize never rebuilds them.

#include <algorithm>
#include <cmath>

#include "framework/graphics/IGraphics.h"
#include "plugin/Ombrevallis.h"

using namespace ombrevallis::plugin;

float Ombrevallis::platformScale() const {
    const iplug::igraphics::IGraphics* ui = GetUI();
    return sanitisedScale(ui != nullptr ? ui->GetPlatformWindowScale() : windowScale);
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
    iplug::igraphics::IGraphics* ui = GetUI();
    if (ui == nullptr) return;
    const float ws = sanitisedScale(ui->GetPlatformWindowScale());
    windowScale = ws;
    const EditorSize fitted = fitEditorSize(float(width), float(height), ws);
    const float scale = editorDrawScale(fitted, ws);
    // The host already holds the window at its size: only the draw scale follows.
    if (std::fabs(scale - ui->GetDrawScale()) > 0.001f) ui->Resize(kEditorBaseWidth, kEditorBaseHeight, scale, false);
    SetEditorSize(fitted.width, fitted.height);
}

float Ombrevallis::editorScale() const {
    if (const iplug::igraphics::IGraphics* ui = GetUI())
        return float(static_cast<int>(float(kEditorBaseWidth) * ui->GetDrawScale())) / float(kEditorBaseWidth);
    const int width = GetEditorWidth();
    if (width < 1) return 1.0f;
    return float(width) / (float(kEditorBaseWidth) * sanitisedScale(windowScale));
}

void Ombrevallis::applyEditorScale(float scale) {
    iplug::igraphics::IGraphics* ui = GetUI();
    if (ui == nullptr) return;  // a closed editor opens at the stored size
    const int width = nearestInt(float(kEditorBaseWidth) * scale);
    const int height = nearestInt(float(kEditorBaseHeight) * scale);
    const EditorSize fitted = fitEditorSize(float(width), float(height), sanitisedScale(ui->GetPlatformWindowScale()));
    ui->Resize(kEditorBaseWidth, kEditorBaseHeight, editorDrawScale(fitted), true);
}

EditorSize Ombrevallis::storedEditorSizeInPoints() const {
    // The open window in points, to the nearest point: cutting toward zero would lose a point of
    // a size like 1000 x 714 (drawn at 1000 x 713.6) at every save and reopen.
    if (const iplug::igraphics::IGraphics* ui = GetUI())
        return {nearestInt(float(ui->Width()) * ui->GetDrawScale()),
                nearestInt(float(ui->Height()) * ui->GetDrawScale())};
    // Host units back to points at the last window scale seen.
    const float scale = sanitisedScale(windowScale);
    return {nearestInt(float(GetEditorWidth()) / scale), nearestInt(float(GetEditorHeight()) / scale)};
}
