#pragma once
// The in-editor text entry: one line of UTF-8 text over a rectangle, with a caret, a selection
// (the whole initial text on opening) and a character limit.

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
    void Draw(IGraphics& g) const;

private:
    void Insert(const std::string& utf8);
    void EraseSelection();
    std::size_t PrevBoundary(std::size_t pos) const;
    std::size_t NextBoundary(std::size_t pos) const;
    float TextX(IGraphics& g, std::size_t bytes) const;

    IControl& mOwner;
    IText mStyle;
    IRECT mBounds;
    int mValIdx;
    int mMaxChars;
    std::string mText;
    std::size_t mCaret;
    std::size_t mAnchor;
};

}  // namespace iplug::igraphics
