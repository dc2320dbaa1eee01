/*
 * Draws a string in its text style over a background that is filled only when its alpha is
 * non-zero. SetStr redraws only when the string actually changes.
 */
#include "framework/graphics/ITextControl.h"

#include "framework/graphics/IGraphics.h"

namespace iplug::igraphics {

ITextControl::ITextControl(const IRECT& bounds, const char* str, const IText& text, const IColor& bg)
    : IControl(bounds), mStr(str ? str : ""), mBGColor(bg) {
    mText = text;
}

void ITextControl::Draw(IGraphics& g) {
    if (mBGColor.A > 0) g.FillRect(mBGColor, mRECT, &mBlend);
    g.DrawText(mText, mStr.c_str(), mRECT, &mBlend);
}

void ITextControl::SetStr(const char* str) {
    const std::string next = str ? str : "";
    // A null string compares as empty, so passing null over an empty text does nothing.
    if (next == mStr) return;
    mStr = next;
    SetDirty(false);
}

}  // namespace iplug::igraphics
