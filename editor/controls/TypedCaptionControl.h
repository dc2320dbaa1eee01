#pragma once
// A parameter caption that opens a small text entry on a left click; the typed number sets the
// parameter. Under the mouse it takes the entry's text colour. Main thread.

#include "framework/graphics/ICaptionControl.h"

namespace fernhollow::controls::typed_value {

class TypedCaptionControl : public iplug::igraphics::ICaptionControl {
public:
    static constexpr int kEntryLength = 16;      // characters
    static constexpr float kEntryHeight = 18.f;  // points, centred on the caption

    TypedCaptionControl(const iplug::igraphics::IRECT& bounds, int paramIdx,
                        const iplug::igraphics::IText& captionStyle, const iplug::igraphics::IText& entryStyle);

    void OnMouseDown(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
    void OnMouseDblClick(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
    void OnTextEntryCompletion(const char* str, int valIdx) override;
    void Draw(iplug::igraphics::IGraphics& g) override;
    /// The press only opens the entry; the typed value goes to the host in a gesture of its own.
    bool OpensGestureOnPress(float, float, const iplug::igraphics::IMouseMod&) const override { return false; }

    iplug::igraphics::IText entryText;
};

}  // namespace fernhollow::controls::typed_value
