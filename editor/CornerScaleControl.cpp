#include "editor/CornerScaleControl.h"

#include "framework/graphics/IGraphics.h"

#include <algorithm>

using namespace iplug::igraphics;

CornerScaleControl::CornerScaleControl(const IRECT& bounds) : IControl(bounds) {}

CornerScaleControl::~CornerScaleControl() {
    if (cursorSet && GetUI() != nullptr) GetUI()->SetMouseCursor(static_cast<ECursor>(previousCursor));
}

void CornerScaleControl::beginDrag() {
    const IGraphics* g = GetUI();
    if (g == nullptr) return;
    startWidth = static_cast<float>(static_cast<int>(static_cast<float>(g->Width()) * g->GetDrawScale()));
    dragSum = 0.0f;
}

void CornerScaleControl::OnMouseDown(float, float, const IMouseMod&) { beginDrag(); }

void CornerScaleControl::OnMouseDrag(float, float, float dX, float dY, const IMouseMod&) {
    IGraphics* g = GetUI();
    if (g == nullptr) return;
    const float d = g->GetDrawScale();
    // The larger of the two movements: right or down grows, only up-and-left shrinks.
    dragSum += std::max(dX, dY) * d;
    float t = (startWidth + dragSum) / baseWidth;
    if (t > maxScale) t = maxScale;
    if (t < minScale) t = minScale;
    if (t != d) g->Resize(g->Width(), g->Height(), t, true);
}

void CornerScaleControl::OnMouseDblClick(float, float, const IMouseMod&) {
    IGraphics* g = GetUI();
    if (g == nullptr) return;
    g->Resize(g->Width(), g->Height(), 1.0f, true);
    // The second press of the double click also starts a drag: from scale 1, so that a slight move
    // while the button is still down does not bring back the size the earlier drag left.
    beginDrag();
}

void CornerScaleControl::OnMouseOver(float x, float y, const IMouseMod& mod) {
    if (!cursorSet && GetUI() != nullptr) {
        previousCursor = static_cast<int>(GetUI()->SetMouseCursor(ECursor::SIZENWSE));
        cursorSet = true;
    }
    IControl::OnMouseOver(x, y, mod);
}

void CornerScaleControl::OnMouseOut() {
    if (cursorSet && GetUI() != nullptr) GetUI()->SetMouseCursor(static_cast<ECursor>(previousCursor));
    cursorSet = false;
    IControl::OnMouseOut();
}

void CornerScaleControl::Draw(IGraphics& g) {
    const IRECT& r = GetRECT();
    g.FillTriangle(colour[GetMouseIsOver() ? 1 : 0], r.L, r.B, r.R, r.T, r.R, r.B);
}
