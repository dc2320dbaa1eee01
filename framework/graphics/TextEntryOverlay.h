#pragma once
// The in-editor text entry: one line of UTF-8 text over a rectangle, with a caret, a selection
// (the whole initial text on opening) and a character limit. A text wider than the entry scrolls
// inside it, so that the caret stays in view; nothing is drawn outside the rectangle.
//
// The keys every single-line entry has: Shift with the moves selects, Ctrl moves and erases by
// words, Ctrl+A selects all, Ctrl+C / Ctrl+X / Ctrl+V are handed to the surface (which owns the
// clipboard); a double click selects a word, a triple click everything, a drag selects. The glyph
// positions are measured once per change of the text, so placing the caret, drawing and a key cost
// the same for a long text as for a short one.

#include "framework/graphics/IGraphicsStructs.h"

#include <string>
#include <string_view>
#include <vector>

namespace iplug::igraphics {

class IControl;
class IGraphics;

class TextEntryOverlay {
public:
    enum class KeyResult { Ignored, Edited, Commit, Cancel, Copy, Cut, Paste };

    /// The initial text is decoded strictly (each malformed sequence one U+FFFD) and cut to the
    /// first maxChars characters.
    TextEntryOverlay(IControl& owner, const IText& style, const IRECT& bounds, const char* initial, int valIdx,
                     int maxChars);

    IControl& Owner() const { return mOwner; }
    int ValIdx() const { return mValIdx; }
    const IRECT& Bounds() const { return mBounds; }
    const std::string& Text() const { return mText; }
    std::size_t Caret() const { return mCaret; }
    bool HasSelection() const { return mAnchor != mCaret; }
    std::string SelectedText() const;

    KeyResult OnKey(const IKeyPress& key);
    /// A press inside the entry: places the caret at the nearest character boundary (with extend,
    /// moves only the caret, so the selection grows to it); a second press in time selects the
    /// word under it, a third the whole text. nowMs: the surface's event clock.
    void OnPress(IGraphics& g, float x, bool extend, double nowMs);
    /// The pointer moved with the button held after a press: the selection follows it.
    void DragTo(IGraphics& g, float x);
    /// Places the caret at the nearest character boundary, without a selection.
    void PlaceCaret(IGraphics& g, float x);
    /// Replaces the selection with pasted text: line breaks and tabs become spaces (a trailing line
    /// break is dropped), other control characters are dropped, malformed bytes are one U+FFFD
    /// each, and the text is held to the character limit.
    void Paste(std::string_view utf8);
    /// Removes the selected text (Cut, after the surface copied it).
    void EraseSelected();
    /// True once after the user made a non-empty selection (by keys or the mouse), which the
    /// surface then offers as the primary selection.
    bool TakeSelectionMade();
    /// Moves the view just far enough for the caret to show; the surface calls it after every
    /// change of the text or the caret.
    void ScrollToCaret(IGraphics& g);
    /// Points the text is moved left, while it is wider than the entry (else 0).
    float Scroll() const { return mScroll; }
    void Draw(IGraphics& g) const;

private:
    void Insert(const std::string& utf8);
    void EraseSelection();
    std::size_t PrevBoundary(std::size_t pos) const;
    std::size_t NextBoundary(std::size_t pos) const;
    std::size_t WordLeft(std::size_t pos) const;
    std::size_t WordRight(std::size_t pos) const;
    /// Moves the caret; with extend the anchor stays, so the selection runs from it to the caret.
    void MoveCaret(std::size_t pos, bool extend);
    void TextChanged() { mMeasured = false; }
    /// Measures the glyph positions of the text when it changed since the last measure.
    void Measure(IGraphics& g) const;
    /// The caret's offset from the text's start for a character boundary (after Measure).
    float Offset(std::size_t bytes) const;
    /// The character boundary nearest to an offset from the text's start (after Measure).
    std::size_t NearestBoundary(float offset) const;
    /// The entry's x of the text's start (after Measure).
    float TextStart() const;

    IControl& mOwner;
    IText mStyle;
    IRECT mBounds;
    int mValIdx;
    int mMaxChars;
    std::string mText;
    std::size_t mCaret;
    std::size_t mAnchor;
    float mScroll = 0.f;
    bool mSelectionMade = false;
    double mLastPressMs = -1e9;
    float mLastPressX = 0.f;
    int mClicks = 0;

    // The text's character boundaries (byte offsets, from 0 to the text's size) and their offsets
    // from the text's start in points, measured once per change of the text or the scale.
    mutable std::vector<std::size_t> mStops;
    mutable std::vector<float> mStopX;
    mutable bool mMeasured = false;
    mutable float mMeasuredScale = 0.f;
};

}  // namespace iplug::igraphics
