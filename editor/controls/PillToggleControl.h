#pragma once
// A rounded two-label switch bound to one bool parameter, with a status dot. A hold predicate can
// freeze it lit with its on label (the LOOKAHEAD pill while True Peak is on). Main thread.

#include "framework/graphics/IControl.h"

#include <functional>
#include <string>

namespace fernhollow::controls {

class PillToggleControl : public iplug::igraphics::IControl {
public:
    PillToggleControl(const iplug::igraphics::IRECT& bounds, int paramIdx, const char* offLabel, const char* onLabel,
                      const iplug::igraphics::IText& labelStyle, float dotScale, const iplug::igraphics::IColor& accent,
                      bool inverted);

    void OnMouseDown(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
    void Draw(iplug::igraphics::IGraphics& g) override;
    /// A held pill ignores the press, so the host sees no gesture for it.
    bool OpensGestureOnPress(float, float, const iplug::igraphics::IMouseMod&) const override { return !isHeld(); }

    /// True while the hold predicate is set and holds.
    bool isHeld() const { return held && held(); }
    /// The visual state: lit while the value is on (off when inverted), or while held.
    bool isLit() const;
    /// The label drawn now: the on label while on or held, else the off label.
    const std::string& shownLabel() const;

    iplug::igraphics::IColor fill{255, 20, 20, 20};
    iplug::igraphics::IColor outline[2] = {{56, 250, 250, 250}, {107, 250, 250, 250}};  // unlit, lit
    iplug::igraphics::IColor dot[2];                                                    // lit, unlit
    std::string offLabel;
    std::string onLabel;
    iplug::igraphics::IText text;
    float dotScale;
    bool inverted;
    std::function<bool()> held;
};

}  // namespace fernhollow::controls
