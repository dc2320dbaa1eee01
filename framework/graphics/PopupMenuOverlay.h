#pragma once
// The in-editor presentation of an IPopupMenu, opaque over the controls: a list at its anchor,
// below it (above when only there it fits whole). A list too long for either side takes the
// larger one, as tall as the surface allows there, and scrolls (wheel, arrow keys, or a click on
// the arrows at its ends, which show while more items lie that way). Items wider than the list
// are cut at a whole character with an ellipsis; a long text costs no more than one that fills
// its row.

#include "framework/graphics/IGraphicsStructs.h"

#include <string>
#include <string_view>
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
    /// The strips at both ends of a scrolling list, with the arrows.
    static constexpr float kArrowHeight = 12.f;
    /// Typed characters closer together than this extend one type-ahead prefix.
    static constexpr double kTypeAheadMs = 1000.0;

    PopupMenuOverlay(IGraphics& g, IControl& owner, IPopupMenu& menu, const IRECT& anchor, int valIdx);

    IControl& Owner() const { return mOwner; }
    IPopupMenu& Menu() const { return mMenu; }
    int ValIdx() const { return mValIdx; }
    const IRECT& Bounds() const { return mBounds; }
    bool Scrolls() const { return mMaxScroll > 0.f; }

    /// The item index under the point, or -1 (outside, separator or disabled: see ItemAt).
    int ItemAt(float x, float y) const;
    /// +1 for the arrow strip at the top (scrolls up), -1 for the one at the bottom, else 0.
    int ScrollArrowAt(float x, float y) const;
    /// True when the item can be chosen.
    bool IsChoosable(int index) const;
    int Highlight() const { return mHighlight; }
    /// Moves the highlight to the next choosable item in direction dir (+1 down, -1 up) and scrolls
    /// it into view.
    void StepHighlight(int dir);
    /// Home (dir -1) and End (+1): the first or the last choosable item, scrolled into view.
    void HighlightEnd(int dir);
    /// Page Up (dir -1) and Page Down (+1): the highlight moves by the rows that show (from the
    /// first row in view when there is none) and the list scrolls with it.
    void StepPage(int dir);
    /// Type-ahead: text typed at nowMs (milliseconds) moves the highlight to the next item whose
    /// text starts with the characters typed so far, case-insensitively (ASCII letters); a pause
    /// of kTypeAheadMs starts a new prefix, and one character typed again and again steps through
    /// the items with that initial.
    void TypeAhead(std::string_view text, double nowMs);
    /// Highlights the item and scrolls it to the middle of the rows where the list allows: the
    /// item a list opens at. A separator or disabled item is not highlighted.
    void ShowItem(int index);
    /// The highlight follows the pointer over the list: the choosable row under it, else none (a
    /// separator, a disabled item, an arrow strip). Off the list a highlight the pointer made goes
    /// and one of the keys or of the opening stays. True when it changed.
    bool HighlightAt(float x, float y);
    /// Wheel steps: d > 0 scrolls towards the top, three rows a step.
    void Scroll(float d);
    /// How many rows a page holds: the rows that show.
    int PageRows() const;
    /// The item's text as its row shows it: whole, or cut to the row with an ellipsis.
    const std::string& ShownText(IGraphics& g, int index) const;
    void Draw(IGraphics& g) const;

private:
    float RowTop(int index) const;  // in list coordinates, before scrolling
    float RowBottom(int index) const;
    /// The first row whose bottom lies below list coordinate y.
    int FirstRowBelow(float y) const;
    void ScrollIntoView(int index);
    /// A highlight the keys chose, scrolled into view.
    void SetKeyHighlight(int index);
    /// The first choosable item from `from` on in direction dir (+1, -1), not wrapping; -1 when none.
    int ChoosableFrom(int from, int dir) const;

    IControl& mOwner;
    IPopupMenu& mMenu;
    int mValIdx;
    IRECT mBounds;
    IRECT mRows;
    float mTextWidth = 0.f;  // room for an item's text in its row
    std::vector<float> mRowTops;
    float mContentHeight = 0.f;
    float mScroll = 0.f;
    float mMaxScroll = 0.f;
    int mHighlight = -1;
    bool mHighlightFromPointer = false;
    std::string mTyped;  // the type-ahead prefix, ASCII letters lowered
    double mTypedMs = 0.0;
    // Filled as rows first show; main thread.
    mutable std::vector<std::string> mShown;
    mutable std::vector<bool> mShownReady;
};

}  // namespace iplug::igraphics
