#include "framework/graphics/TextEntryOverlay.h"

#include "framework/graphics/IGraphics.h"

#include <nanovg.h>

#include <algorithm>
#include <cmath>

namespace iplug::igraphics {

namespace {

constexpr float kInset = 3.f;

bool IsContinuation(unsigned char byte) { return (byte & 0xC0u) == 0x80u; }

std::size_t CountCodePoints(const std::string& s) {
    return static_cast<std::size_t>(
        std::count_if(s.begin(), s.end(), [](char c) { return !IsContinuation(static_cast<unsigned char>(c)); }));
}

}  // namespace

TextEntryOverlay::TextEntryOverlay(IControl& owner, const IText& style, const IRECT& bounds, const char* initial,
                                   int valIdx, int maxChars)
    : mOwner(owner),
      mStyle(style),
      mBounds(bounds),
      mValIdx(valIdx),
      mMaxChars(maxChars > 0 ? maxChars : 1),
      mText(initial ? initial : ""),
      mCaret(mText.size()),
      mAnchor(0) {}

std::size_t TextEntryOverlay::PrevBoundary(std::size_t pos) const {
    while (pos > 0) {
        --pos;
        if (!IsContinuation(static_cast<unsigned char>(mText[pos]))) break;
    }
    return pos;
}

std::size_t TextEntryOverlay::NextBoundary(std::size_t pos) const {
    if (pos >= mText.size()) return mText.size();
    ++pos;
    while (pos < mText.size() && IsContinuation(static_cast<unsigned char>(mText[pos]))) ++pos;
    return pos;
}

void TextEntryOverlay::EraseSelection() {
    const std::size_t from = std::min(mAnchor, mCaret);
    const std::size_t to = std::max(mAnchor, mCaret);
    mText.erase(from, to - from);
    mCaret = mAnchor = from;
}

void TextEntryOverlay::Insert(const std::string& utf8) {
    // Only printable text: control characters (and DEL) that a key may carry are dropped.
    std::string clean;
    for (char c : utf8) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20u && b != 0x7Fu) clean.push_back(c);
    }
    if (clean.empty()) return;
    EraseSelection();
    const std::size_t room =
        static_cast<std::size_t>(mMaxChars) - std::min(static_cast<std::size_t>(mMaxChars), CountCodePoints(mText));
    // Keep whole code points up to the limit.
    std::size_t bytes = 0, points = 0;
    while (bytes < clean.size() && points < room) {
        ++bytes;
        while (bytes < clean.size() && IsContinuation(static_cast<unsigned char>(clean[bytes]))) ++bytes;
        ++points;
    }
    mText.insert(mCaret, clean, 0, bytes);
    mCaret += bytes;
    mAnchor = mCaret;
}

TextEntryOverlay::KeyResult TextEntryOverlay::OnKey(const IKeyPress& key) {
    switch (key.VK) {
        case kVK_RETURN:
            return KeyResult::Commit;
        case kVK_ESCAPE:
            return KeyResult::Cancel;
        case kVK_BACK:
            if (!HasSelection()) mAnchor = PrevBoundary(mCaret);
            EraseSelection();
            return KeyResult::Edited;
        case kVK_DELETE:
            if (!HasSelection()) mAnchor = NextBoundary(mCaret);
            EraseSelection();
            return KeyResult::Edited;
        case kVK_LEFT:
            mCaret = HasSelection() ? std::min(mAnchor, mCaret) : PrevBoundary(mCaret);
            mAnchor = mCaret;
            return KeyResult::Edited;
        case kVK_RIGHT:
            mCaret = HasSelection() ? std::max(mAnchor, mCaret) : NextBoundary(mCaret);
            mAnchor = mCaret;
            return KeyResult::Edited;
        case kVK_HOME:
            mCaret = mAnchor = 0;
            return KeyResult::Edited;
        case kVK_END:
            mCaret = mAnchor = mText.size();
            return KeyResult::Edited;
        default:
            break;
    }
    if (key.C && (key.utf8 == "a" || key.utf8 == "A")) {
        mAnchor = 0;
        mCaret = mText.size();
        return KeyResult::Edited;
    }
    if (key.utf8.empty() || key.C) return KeyResult::Ignored;
    Insert(key.utf8);
    return KeyResult::Edited;
}

float TextEntryOverlay::PrefixWidth(IGraphics& g, std::size_t bytes) const {
    IRECT box = mBounds;
    return g.MeasureText(mStyle.WithAlign(EAlign::Near), mText.substr(0, bytes).c_str(), box);
}

float TextEntryOverlay::TextX(IGraphics& g, std::size_t bytes) const {
    const IRECT inner = mBounds.GetPadded(-kInset);
    const float fullW = PrefixWidth(g, mText.size());
    // A text that fits stands where its style puts it; a wider one starts at the left, scrolled.
    const float start = fullW > inner.W()               ? inner.L - mScroll
                        : mStyle.mAlign == EAlign::Near ? inner.L
                        : mStyle.mAlign == EAlign::Far  ? inner.R - fullW
                                                        : inner.MW() - 0.5f * fullW;
    return start + PrefixWidth(g, bytes);
}

void TextEntryOverlay::ScrollToCaret(IGraphics& g) {
    const float room = mBounds.GetPadded(-kInset).W();
    const float fullW = PrefixWidth(g, mText.size());
    if (!(fullW > room)) {
        mScroll = 0.f;
        return;
    }
    // The caret stays between the inner edges; no empty room is left after the text's end.
    const float caret = PrefixWidth(g, mCaret);
    mScroll = std::clamp(mScroll, caret - room, caret);
    mScroll = std::clamp(mScroll, 0.f, fullW - room);
}

void TextEntryOverlay::PlaceCaret(IGraphics& g, float x) {
    std::size_t best = 0;
    float bestDistance = std::fabs(TextX(g, 0) - x);
    for (std::size_t pos = NextBoundary(0); pos <= mText.size(); pos = NextBoundary(pos)) {
        const float d = std::fabs(TextX(g, pos) - x);
        if (d < bestDistance) {
            bestDistance = d;
            best = pos;
        }
        if (pos == mText.size()) break;
    }
    mCaret = mAnchor = best;
    ScrollToCaret(g);
}

void TextEntryOverlay::Draw(IGraphics& g) const {
    g.FillRect(mStyle.mTextEntryBGColor, mBounds);
    // Text, selection and caret stay inside the entry, over nothing beside it.
    NVGcontext* vg = g.GetNVGContext();
    if (vg != nullptr) {
        nvgSave(vg);
        nvgIntersectScissor(vg, mBounds.L, mBounds.T, mBounds.W(), mBounds.H());
    }
    const IRECT inner = mBounds.GetPadded(-kInset);
    const float caretX = TextX(g, mCaret);
    if (HasSelection()) {
        const float anchorX = TextX(g, mAnchor);
        IColor selection = mStyle.mTextEntryFGColor.WithAlpha(70);
        g.FillRect(selection, IRECT(std::min(anchorX, caretX), inner.T, std::max(anchorX, caretX), inner.B));
    }
    // Drawn from where TextX puts its start, so that glyphs and caret agree.
    const IText text = mStyle.WithFGColor(mStyle.mTextEntryFGColor).WithAlign(EAlign::Near).WithVAlign(EVAlign::Middle);
    const float start = TextX(g, 0);
    g.DrawText(text, mText.c_str(), IRECT(start, inner.T, start + PrefixWidth(g, mText.size()), inner.B));
    g.DrawLine(mStyle.mTextEntryFGColor, caretX, inner.T + 1.f, caretX, inner.B - 1.f);
    if (vg != nullptr) nvgRestore(vg);
}

}  // namespace iplug::igraphics
