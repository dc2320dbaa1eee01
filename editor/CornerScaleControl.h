#pragma once
// The triangle in the editor's lower right corner: dragging it scales the whole editor between
// 0.75 and 2 times its base size, a double click returns to 1. Shows the diagonal resize cursor
// while the pointer is over it. Main thread.

#include "framework/graphics/IControl.h"
#include "plugin/EditorSize.h"

class CornerScaleControl : public iplug::igraphics::IControl {
public:
    explicit CornerScaleControl(const iplug::igraphics::IRECT& bounds);
    /// Gives back the cursor it replaced when it goes while hovered (a relayout under the pointer).
    ~CornerScaleControl() override;

    void OnMouseDown(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
    void OnMouseDrag(float x, float y, float dX, float dY, const iplug::igraphics::IMouseMod& mod) override;
    void OnMouseDblClick(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
    void OnMouseOver(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
    void OnMouseOut() override;
    void Draw(iplug::igraphics::IGraphics& g) override;

    float baseWidth = float(ombrevallis::plugin::kEditorBaseWidth);  // window width in points at scale 1
    float minScale = ombrevallis::plugin::kEditorMinScale;
    float maxScale = ombrevallis::plugin::kEditorMaxScale;
    iplug::igraphics::IColor colour[2] = {{36, 250, 250, 250}, {90, 250, 250, 250}};  // idle, under the mouse
    float startWidth = 0.0f;  // window width in points when the drag began
    float dragSum = 0.0f;     // pointer travel in window points since the press
    bool cursorSet = false;
    int previousCursor = 0;  // the cursor shown before the resize cursor

private:
    void beginDrag();
};
