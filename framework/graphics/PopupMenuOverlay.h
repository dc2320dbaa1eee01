#pragma once
// The in-editor presentation of an IPopupMenu: a list drawn over the controls below its anchor
// (above when there is no room), clamped to the surface, scrolled with the wheel when too long.

#include "framework/graphics/IGraphicsStructs.h"

#include <vector>

namespace iplug::igraphics {

class IControl;
class IGraphics;
class IPopupMenu;

class PopupMenuOverlay {
public:
    static constexpr float kRowHeight = 20.f;
    static constexpr float kSeparatorHeight = 9.f;
    static constexpr float kPadding = 4.f;
    static constexpr float kTextSize = 12.f;

    PopupMenuOverlay(IGraphics& g, IControl& owner, IPopupMenu& menu, const IRECT& anchor, int valIdx);

    IControl& Owner() const { return mOwner; }
    IPopupMenu& Menu() const { return mMenu; }
    int ValIdx() const { return mValIdx; }
    const IRECT& Bounds() const { return mBounds; }

    /// The item index under the point, or -1 (outside, separator or disabled: see ItemAt).
    int ItemAt(float x, float y) const;
    /// True when the item can be chosen.
    bool IsChoosable(int index) const;
    void SetHighlight(int index) { mHighlight = index; }
    int Highlight() const { return mHighlight; }
    /// Moves the highlight to the next choosable item in direction dir (+1 down, -1 up).
    void StepHighlight(int dir);
    void Scroll(float d);
    void Draw(IGraphics& g) const;

private:
    float RowTop(int index) const;  // in list coordinates, before scrolling

    IControl& mOwner;
    IPopupMenu& mMenu;
    int mValIdx;
    IRECT mBounds;
    std::vector<float> mRowTops;
    float mContentHeight = 0.f;
    float mScroll = 0.f;
    int mHighlight = -1;
};

}  // namespace iplug::igraphics
