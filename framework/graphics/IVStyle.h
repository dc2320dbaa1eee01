#pragma once
// The style of the vector controls: which parts are drawn, the widget fraction, colours and texts.

#include "framework/graphics/IGraphicsStructs.h"

#include <array>

namespace iplug::igraphics {

/// Colour roles of a vector control.
enum EVColor : int {
    kBG = 0,  // background
    kFG,      // foreground (the widget)
    kPR,      // foreground while pressed
    kFR,      // frame and pointer
    kX1,      // extra 1: the value arc
    kNumVColors
};

struct IVColorSpec {
    std::array<IColor, kNumVColors> mColors{
        COLOR_TRANSPARENT,           // kBG
        IColor(255, 200, 200, 200),  // kFG
        IColor(255, 160, 160, 160),  // kPR
        IColor(255, 70, 70, 70),     // kFR
        IColor(255, 255, 60, 60),    // kX1
    };
    const IColor& GetColor(EVColor role) const { return mColors[static_cast<std::size_t>(role)]; }
};

struct IVStyle {
    bool hideCursor = true;
    bool showLabel = true;
    bool showValue = true;
    bool drawFrame = true;
    bool drawShadows = true;
    float frameThickness = 1.f;
    float widgetFrac = 1.f;
    IVColorSpec colorSpec;
    IText labelText{14.f, COLOR_BLACK, DEFAULT_FONT, EAlign::Center, EVAlign::Top};

    IVStyle WithHideCursor(bool v) const {
        IVStyle s = *this;
        s.hideCursor = v;
        return s;
    }
    IVStyle WithShowLabel(bool v) const {
        IVStyle s = *this;
        s.showLabel = v;
        return s;
    }
    IVStyle WithShowValue(bool v) const {
        IVStyle s = *this;
        s.showValue = v;
        return s;
    }
    IVStyle WithDrawFrame(bool v) const {
        IVStyle s = *this;
        s.drawFrame = v;
        return s;
    }
    IVStyle WithDrawShadows(bool v) const {
        IVStyle s = *this;
        s.drawShadows = v;
        return s;
    }
    IVStyle WithWidgetFrac(float v) const {
        IVStyle s = *this;
        s.widgetFrac = v;
        return s;
    }
    IVStyle WithColor(EVColor role, const IColor& c) const {
        IVStyle s = *this;
        s.colorSpec.mColors[static_cast<std::size_t>(role)] = c;
        return s;
    }
};

inline const IVStyle DEFAULT_STYLE{};

}  // namespace iplug::igraphics
