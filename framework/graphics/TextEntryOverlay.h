#pragma once
// The in-editor text entry: one line of UTF-8 text over a rectangle, with a caret, a selection
// (the whole initial text on opening) and a character limit. A text wider than the entry scrolls
// inside it, so that the caret stays in view; nothing is drawn outside the rectangle.

#include "framework/graphics/IGraphicsStructs.h"

#include <string>

namespace iplug::igraphics {

class IControl;
class IGraphics;

class TextEntryOverlay {
public:
    enum class KeyResult { Ignored, Edited, Commit, Cancel };

    TextEntryOverlay(IControl& owner, const IText& style, const IRECT& bounds, const char* initial, int valIdx,
                     int maxChars);

    IControl& Owner() const { return mOwner; }
    int ValIdx() const { return mValIdx; }
    const IRECT& Bounds() const { return mBounds; }
    const std::string& Text() const { return mText; }
    std::size_t Caret() const { return mCaret; }
    bool HasSelection() const { return mAnchor != mCaret; }

    KeyResult OnKey(const IKeyPress& key);
    /// A press inside the entry places the caret at the nearest character boundary.
    void PlaceCaret(IGraphics& g, float x);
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
    /// Width of the text's first bytes, the caret's offset from the text's start.
    float PrefixWidth(IGraphics& g, std::size_t bytes) const;
    float TextX(IGraphics& g, std::size_t bytes) const;

    IControl& mOwner;
    IText mStyle;
    IRECT mBounds;
    int mValIdx;
    int mMaxChars;
    std::string mText;
    std::size_t mCaret;
    std::size_t mAnchor;
    float mScroll = 0.f;
};

}  // namespace iplug::igraphics
