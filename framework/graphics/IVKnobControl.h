#pragma once
#include "framework/graphics/IControl.h"
#include "framework/graphics/IVStyle.h"

#include <string>

namespace iplug::igraphics {

/// A rotary knob: drag (vertical by default) with gearing, Ctrl or Shift for fine steps, the wheel,
/// and a double click that returns to the parameter's default. Values go out with SetDirty(true),
/// inside the press gesture that the surface opens.
/// Angles in degrees, 0 at twelve o'clock, clockwise positive; value v sits at a1 + v (a2 - a1).
class IVKnobControl : public IControl {
public:
    static constexpr double kDefaultGearing = 4.0;

    IVKnobControl(const IRECT& bounds, int paramIdx, const char* label = "", const IVStyle& style = DEFAULT_STYLE,
                  bool valueIsEditable = false, bool valueInWidget = false, float a1 = -135.f, float a2 = 135.f,
                  float aAnchor = -135.f, EDirection direction = EDirection::Vertical, double gearing = kDefaultGearing,
                  float trackSize = 2.f);

    void Draw(IGraphics& g) override;
    void OnMouseDown(float x, float y, const IMouseMod& mod) override;
    void OnMouseUp(float x, float y, const IMouseMod& mod) override;
    void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod) override;
    void OnMouseDblClick(float x, float y, const IMouseMod& mod) override;
    void OnMouseWheel(float x, float y, const IMouseMod& mod, float d) override;
    bool OpensGestureOnWheel() const override { return true; }

    /// The value arc from the anchor angle to the value angle in extra colour 1, track-size thick.
    virtual void DrawIndicatorTrack(IGraphics& g, float angle, float cx, float cy, float radius);
    /// The pointer from near the centre to the widget's edge.
    virtual void DrawPointer(IGraphics& g, float angle, float cx, float cy, float radius);

    float GetAngle1() const { return mAngle1; }
    float GetAngle2() const { return mAngle2; }
    float GetTrackSize() const { return mTrackSize; }
    double GetGearing() const { return mGearing; }
    /// Angle of a normalised value.
    float ValueToAngle(double normalized) const;

protected:
    /// The square the knob is drawn in: the bounds' centred square scaled by the widget fraction.
    IRECT WidgetBounds() const;

    std::string mLabel;
    IVStyle mStyle;
    bool mValueIsEditable;
    bool mValueInWidget;
    float mAngle1;
    float mAngle2;
    float mAnchorAngle;
    EDirection mDirection;
    double mGearing;
    float mTrackSize;
    bool mPressed = false;
};

}  // namespace iplug::igraphics
