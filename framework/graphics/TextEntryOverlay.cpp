/*
 * Edits a single line of UTF-8 text inside a control's bounds, with a caret, a selection and
 * horizontal scrolling. The text is kept as bytes, and mCaret and mAnchor are byte offsets on code
 * point boundaries; the selection is the range between them. Keys and pastes edit through
 * EraseSelection and Insert, which cap the text at mMaxChars code points. OnKey reports commit,
 * cancel and clipboard actions for the caller to carry out. Measure caches the pen offset of each
 * boundary at the current scale, and mouse handling, scrolling and Draw all map between pixels and
 * bytes through that cache.
 */
#include "framework/graphics/TextEntryOverlay.h"

#include "framework/core/Utf8.h"
#include "framework/graphics/IGraphics.h"

#include <nanovg.h>

#include <algorithm>
#include <cmath>

namespace iplug::igraphics {

namespace {

// Padding in pixels between the entry's bounds and the text, selection and caret.
constexpr float kInset = 3.f;

// UTF-8 continuation bytes have the form 10xxxxxx; every other byte starts a code point.
bool IsContinuation(unsigned char byte) { return (byte & 0xC0u) == 0x80u; }

std::size_t CountCodePoints(const std::string& s) {
    return static_cast<std::size_t>(
        std::count_if(s.begin(), s.end(), [](char c) { return !IsContinuation(static_cast<unsigned char>(c)); }));
}

/// The text decoded strictly (each malformed sequence one U+FFFD), its first maxChars characters.
std::string WholeCharacters(std::string_view text, std::size_t maxChars) {
    std::string out;
    std::size_t chars = 0;
    for (std::size_t pos = 0; pos < text.size() && chars < maxChars; ++chars) {
        const Utf8Char c = DecodeUtf8Char(text, pos);
        // A malformed sequence is replaced rather than copied, so it never reaches the result.
        if (c.codePoint == kReplacementCharacter)
            AppendUtf8(out, kReplacementCharacter);
        else
            out.append(text.substr(pos, c.length));
        pos += c.length;
    }
    return out;
}

/// Pasted text as one line: line breaks and tabs as spaces (a break at the end dropped), other
/// control characters (C0, DEL, C1) dropped, malformed sequences one U+FFFD each.
std::string SingleLine(std::string_view text) {
    // The line break most copied lines end with is no part of the text.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    std::string out;
    for (std::size_t pos = 0; pos < text.size();) {
        const Utf8Char c = DecodeUtf8Char(text, pos);
        const char32_t cp = c.codePoint;
        const bool lineBreak = cp == '\n' || cp == '\r' || cp == 0x2028 || cp == 0x2029;
        // For "a\r\nb" the CR gives one space and pos also steps past the LF, giving "a b".
        if (cp == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') {
            out.push_back(' ');  // CR LF is one break
            pos += 1;
        } else if (lineBreak || cp == '\t') {
            out.push_back(' ');
        } else if (cp >= 0x20 && cp != 0x7F && !(cp >= 0x80 && cp <= 0x9F)) {
            AppendUtf8(out, cp);
        }
        pos += c.length;
    }
    return out;
}

/// Letters, digits and everything beyond ASCII except its spaces and punctuation belong to words.
bool IsWordCharacter(char32_t cp) {
    if (cp < 0x80) return (cp >= '0' && cp <= '9') || (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z') || cp == '_';
    if (cp <= 0xBF) return cp == 0xAA || cp == 0xB5 || cp == 0xBA;  // Latin-1's spaces and signs, its letters kept
    if (cp == 0xD7 || cp == 0xF7) return false;
    if ((cp >= 0x2000 && cp <= 0x206F) || (cp >= 0x3000 && cp <= 0x303F) || (cp >= 0xFF00 && cp <= 0xFF0F))
        return false;  // general and CJK punctuation, spaces
    return true;
}

}  // namespace

// mMaxChars is at least 1. The initial text is cut to that many characters and starts wholly
// selected, with the caret at its end and the anchor at 0, so typing replaces it.
TextEntryOverlay::TextEntryOverlay(IControl& owner, const IText& style, const IRECT& bounds, const char* initial,
                                   int valIdx, int maxChars)
    : mOwner(owner),
      mStyle(style),
      mBounds(bounds),
      mValIdx(valIdx),
      mMaxChars(maxChars > 0 ? maxChars : 1),
      mText(WholeCharacters(initial ? initial : "", static_cast<std::size_t>(mMaxChars))),
      mCaret(mText.size()),
      mAnchor(0) {}

std::string TextEntryOverlay::SelectedText() const {
    const std::size_t from = std::min(mAnchor, mCaret);
    return mText.substr(from, std::max(mAnchor, mCaret) - from);
}

// Steps back over continuation bytes to the start of the previous code point; 0 stays 0.
std::size_t TextEntryOverlay::PrevBoundary(std::size_t pos) const {
    while (pos > 0) {
        --pos;
        if (!IsContinuation(static_cast<unsigned char>(mText[pos]))) break;
    }
    return pos;
}

// At or past the end it returns the end, so callers can loop on it safely to the end.
std::size_t TextEntryOverlay::NextBoundary(std::size_t pos) const {
    if (pos >= mText.size()) return mText.size();
    ++pos;
    while (pos < mText.size() && IsContinuation(static_cast<unsigned char>(mText[pos]))) ++pos;
    return pos;
}

// Skips non-word characters, then the word before them. For "foo bar" with the caret at 4, the
// first loop reaches 3 and the second stops at 0.
std::size_t TextEntryOverlay::WordLeft(std::size_t pos) const {
    const auto wordBefore = [&](std::size_t p) {
        const std::size_t prev = PrevBoundary(p);
        return IsWordCharacter(DecodeUtf8Char(mText, prev).codePoint);
    };
    while (pos > 0 && !wordBefore(pos)) pos = PrevBoundary(pos);
    while (pos > 0 && wordBefore(pos)) pos = PrevBoundary(pos);
    return pos;
}

// The mirror of WordLeft: for "foo bar" from 3, the space is skipped, then "bar", ending at 7.
std::size_t TextEntryOverlay::WordRight(std::size_t pos) const {
    const auto wordAt = [&](std::size_t p) { return IsWordCharacter(DecodeUtf8Char(mText, p).codePoint); };
    while (pos < mText.size() && !wordAt(pos)) pos = NextBoundary(pos);
    while (pos < mText.size() && wordAt(pos)) pos = NextBoundary(pos);
    return pos;
}

// Without extend the anchor follows the caret and the selection collapses; a non-empty selection
// after the move is remembered for TakeSelectionMade.
void TextEntryOverlay::MoveCaret(std::size_t pos, bool extend) {
    mCaret = pos;
    if (!extend) mAnchor = pos;
    if (HasSelection()) mSelectionMade = true;
}

bool TextEntryOverlay::TakeSelectionMade() {
    // Reports a selection made since the last call only if it still exists, and clears the flag
    // either way.
    const bool made = mSelectionMade && HasSelection();
    mSelectionMade = false;
    return made;
}

void TextEntryOverlay::EraseSelection() {
    const std::size_t from = std::min(mAnchor, mCaret);
    const std::size_t to = std::max(mAnchor, mCaret);
    // TextChanged runs only when something is actually removed.
    if (to > from) TextChanged();
    mText.erase(from, to - from);
    mCaret = mAnchor = from;
}

void TextEntryOverlay::EraseSelected() { EraseSelection(); }

void TextEntryOverlay::Insert(const std::string& clean) {
    if (clean.empty()) return;
    EraseSelection();
    // Room left in characters; the min keeps it at zero rather than wrapping when the text is at
    // or over the limit. With mMaxChars 5 and "héllo" (5 code points), room is 0 and nothing is
    // inserted, though the selection has already been erased.
    const std::size_t room =
        static_cast<std::size_t>(mMaxChars) - std::min(static_cast<std::size_t>(mMaxChars), CountCodePoints(mText));
    // Keep whole code points up to the limit.
    std::size_t bytes = 0, points = 0;
    while (bytes < clean.size() && points < room) {
        ++bytes;
        while (bytes < clean.size() && IsContinuation(static_cast<unsigned char>(clean[bytes]))) ++bytes;
        ++points;
    }
    // bytes advances a whole code point at a time over clean, so a partial character is never
    // inserted.
    if (bytes == 0) return;
    mText.insert(mCaret, clean, 0, bytes);
    TextChanged();
    mCaret += bytes;
    mAnchor = mCaret;
}

void TextEntryOverlay::Paste(std::string_view utf8) { Insert(SingleLine(utf8)); }

TextEntryOverlay::KeyResult TextEntryOverlay::OnKey(const IKeyPress& key) {
    switch (key.VK) {
        case kVK_RETURN:
            return KeyResult::Commit;
        case kVK_ESCAPE:
            return KeyResult::Cancel;
        case kVK_BACK:
            // Without a selection, Backspace first selects the previous character (or word, with
            // Control) so that EraseSelection removes it.
            if (!HasSelection()) mAnchor = key.C ? WordLeft(mCaret) : PrevBoundary(mCaret);
            EraseSelection();
            return KeyResult::Edited;
        case kVK_DELETE:
            // Shift+Delete over a selection asks the caller to cut.
            if (key.S && !key.C && HasSelection()) return KeyResult::Cut;
            if (!HasSelection()) mAnchor = key.C ? WordRight(mCaret) : NextBoundary(mCaret);
            EraseSelection();
            return KeyResult::Edited;
        case kVK_LEFT:
            // Control moves by word. A plain arrow over a selection collapses it to its left end
            // instead of moving.
            if (key.C)
                MoveCaret(WordLeft(mCaret), key.S);
            else if (key.S)
                MoveCaret(PrevBoundary(mCaret), true);
            else
                MoveCaret(HasSelection() ? std::min(mAnchor, mCaret) : PrevBoundary(mCaret), false);
            return KeyResult::Edited;
        case kVK_RIGHT:
            if (key.C)
                MoveCaret(WordRight(mCaret), key.S);
            else if (key.S)
                MoveCaret(NextBoundary(mCaret), true);
            else
                MoveCaret(HasSelection() ? std::max(mAnchor, mCaret) : NextBoundary(mCaret), false);
            return KeyResult::Edited;
        case kVK_HOME:
            MoveCaret(0, key.S);
            return KeyResult::Edited;
        case kVK_END:
            MoveCaret(mText.size(), key.S);
            return KeyResult::Edited;
        default:
            break;
    }
    if (key.C) {
        // Chords by their letter, whatever Shift made of it.
        const char letter = key.utf8.size() == 1 ? static_cast<char>(key.utf8[0] | 0x20) : '\0';
        // OR with 0x20 turns an ASCII capital into its lower case: 'A' (0x41) reads as 'a' (0x61).
        switch (letter) {
            case 'a':
                // Control+A selects everything, with the anchor at 0 and the caret at the end.
                mAnchor = 0;
                MoveCaret(mText.size(), true);
                return KeyResult::Edited;
            case 'c':
                return KeyResult::Copy;
            case 'x':
                return KeyResult::Cut;
            case 'v':
                return KeyResult::Paste;
            default:
                return KeyResult::Ignored;
        }
    }
    if (key.utf8.empty()) return KeyResult::Ignored;
    // Typed text: only printable characters; control characters (and DEL) a key may carry are dropped.
    std::string clean;
    for (char c : key.utf8) {
        const auto b = static_cast<unsigned char>(c);
        // Bytes 0x80 and up pass, so multi-byte characters survive; WholeCharacters then replaces
        // any malformed sequence.
        if (b >= 0x20u && b != 0x7Fu) clean.push_back(c);
    }
    if (clean.empty()) return KeyResult::Ignored;
    Insert(WholeCharacters(clean, clean.size()));
    return KeyResult::Edited;
}

// --- Measuring --------------------------------------------------------------------------------

void TextEntryOverlay::Measure(IGraphics& g) const {
    const float scale = g.GetTotalScale();
    // The cached offsets are reused until mMeasured is cleared or the scale changes.
    if (mMeasured && mMeasuredScale == scale) return;
    mMeasured = true;
    mMeasuredScale = scale;
    mStops.clear();
    // mStops holds the byte offset of each code point, plus the end; mStopX will hold the pen
    // offset of each.
    for (std::size_t pos = 0; pos < mText.size(); pos = NextBoundary(pos)) mStops.push_back(pos);
    mStops.push_back(mText.size());
    mStopX.assign(mStops.size(), 0.f);
    if (mText.empty()) return;

    // One pass of NanoVG over the text gives every glyph's pen position; the end is the advance.
    IRECT box = mBounds;
    const IText style = mStyle.WithAlign(EAlign::Near);
    // The measured advance includes the last glyph's width, which glyph positions alone do not
    // give.
    const float advance = g.MeasureText(style, mText.c_str(), box);
    float size = 0.f;
    NVGcontext* vg = g.GetNVGContext();
    if (vg == nullptr || !g.SelectFont(style, size)) return;
    nvgTextAlign(vg, NVG_ALIGN_LEFT | NVG_ALIGN_BASELINE);
    std::vector<NVGglyphPosition> glyphs(mStops.size());
    const char* text = mText.c_str();
    const int n =
        nvgTextGlyphPositions(vg, 0.f, 0.f, text, text + mText.size(), glyphs.data(), static_cast<int>(glyphs.size()));
    std::size_t stop = 0;
    float x = 0.f;
    for (int i = 0; i < n; ++i) {
        // at is the glyph's byte offset. With stops 0, 1 and 3 and glyphs at bytes 0 and 3, stops
        // 0 and 1 both get the first glyph's x, and stop 3 gets the second's.
        const auto at = static_cast<std::size_t>(glyphs[static_cast<std::size_t>(i)].str - text);
        // A boundary NanoVG skipped keeps the offset before it.
        while (stop + 1 < mStops.size() && mStops[stop] < at) mStopX[stop++] = x;
        // The max keeps x from stepping back on a glyph that reports a smaller pen position.
        x = std::max(x, glyphs[static_cast<std::size_t>(i)].x);
    }
    while (stop + 1 < mStops.size()) mStopX[stop++] = x;
    mStopX.back() = std::max(x, advance);
    // Offsets never step back, so that a search over them finds the nearest boundary.
    for (std::size_t i = 1; i < mStopX.size(); ++i) mStopX[i] = std::max(mStopX[i], mStopX[i - 1]);
}

float TextEntryOverlay::Offset(std::size_t bytes) const {
    // A byte offset between stops maps to the first stop at or after it.
    const auto it = std::lower_bound(mStops.begin(), mStops.end(), bytes);
    if (it == mStops.end()) return mStopX.back();
    return mStopX[static_cast<std::size_t>(it - mStops.begin())];
}

std::size_t TextEntryOverlay::NearestBoundary(float offset) const {
    const auto it = std::lower_bound(mStopX.begin(), mStopX.end(), offset);
    if (it == mStopX.begin()) return mStops.front();
    if (it == mStopX.end()) return mStops.back();
    const auto i = static_cast<std::size_t>(it - mStopX.begin());
    // Ties go left. With mStopX 0, 6, 12 and offset 8, lower_bound finds 12, and 8-6 is less than
    // 12-8, so the stop at 6 wins.
    return offset - mStopX[i - 1] <= mStopX[i] - offset ? mStops[i - 1] : mStops[i];
}

float TextEntryOverlay::TextStart() const {
    const IRECT inner = mBounds.GetPadded(-kInset);
    const float fullW = mStopX.back();
    // A text that fits stands where its style puts it; a wider one starts at the left, scrolled.
    return fullW > inner.W()               ? inner.L - mScroll
           : mStyle.mAlign == EAlign::Near ? inner.L
           : mStyle.mAlign == EAlign::Far  ? inner.R - fullW
                                           : inner.MW() - 0.5f * fullW;
}

void TextEntryOverlay::ScrollToCaret(IGraphics& g) {
    Measure(g);
    const float room = mBounds.GetPadded(-kInset).W();
    const float fullW = mStopX.back();
    // A text that fits is never scrolled.
    if (!(fullW > room)) {
        mScroll = 0.f;
        return;
    }
    // The caret stays between the inner edges; no empty room is left after the text's end.
    const float caret = Offset(mCaret);
    // With room 100, fullW 300 and the caret at 250 from scroll 0, the first clamp gives 150,
    // which the second (0 to 200) leaves as it is.
    mScroll = std::clamp(mScroll, caret - room, caret);
    mScroll = std::clamp(mScroll, 0.f, fullW - room);
}

// --- Mouse ------------------------------------------------------------------------------------

void TextEntryOverlay::PlaceCaret(IGraphics& g, float x) {
    Measure(g);
    MoveCaret(NearestBoundary(x - TextStart()), false);
    ScrollToCaret(g);
}

void TextEntryOverlay::OnPress(IGraphics& g, float x, bool extend, double nowMs) {
    const bool again =
        nowMs - mLastPressMs <= IGraphics::kDblClickMs && std::fabs(x - mLastPressX) <= IGraphics::kDblClickDistance;
    // Presses close in time and place count 1, 2, 3, and a fourth starts again at 1. A single
    // press places the caret, a double selects a run and a triple selects everything.
    mClicks = again && mClicks < 3 ? mClicks + 1 : 1;
    mLastPressMs = nowMs;
    mLastPressX = x;
    Measure(g);
    if (mClicks == 3) {
        mAnchor = 0;
        MoveCaret(mText.size(), true);
    } else if (mClicks == 2 && !mText.empty()) {
        // The run of word characters (or of the others) that holds the character under the press.
        const float offset = x - TextStart();
        const auto it = std::upper_bound(mStopX.begin(), mStopX.end(), offset);
        // upper_bound finds the first stop to the right of the press, so i is the stop at or left
        // of it. The min keeps i on a character rather than the end stop, which relies on the text
        // being non-empty.
        std::size_t i = it == mStopX.begin() ? 0 : static_cast<std::size_t>(it - mStopX.begin()) - 1;
        i = std::min(i, mStops.size() - 2);
        const bool word = IsWordCharacter(DecodeUtf8Char(mText, mStops[i]).codePoint);
        // from and to grow both ways while neighbouring characters share the word class of the
        // pressed one.
        std::size_t from = i, to = i + 1;
        while (from > 0 && IsWordCharacter(DecodeUtf8Char(mText, mStops[from - 1]).codePoint) == word) --from;
        while (to + 1 < mStops.size() && IsWordCharacter(DecodeUtf8Char(mText, mStops[to]).codePoint) == word) ++to;
        mAnchor = mStops[from];
        MoveCaret(mStops[to], true);
    } else {
        MoveCaret(NearestBoundary(x - TextStart()), extend);
    }
    ScrollToCaret(g);
}

void TextEntryOverlay::DragTo(IGraphics& g, float x) {
    Measure(g);
    MoveCaret(NearestBoundary(x - TextStart()), true);
    ScrollToCaret(g);
}

void TextEntryOverlay::Draw(IGraphics& g) const {
    Measure(g);
    g.FillRect(mStyle.mTextEntryBGColor, mBounds);
    // Text, selection and caret stay inside the entry, over nothing beside it.
    NVGcontext* vg = g.GetNVGContext();
    if (vg != nullptr) {
        // nvgSave pairs with the nvgRestore below, so the scissor does not outlast this draw.
        nvgSave(vg);
        nvgIntersectScissor(vg, mBounds.L, mBounds.T, mBounds.W(), mBounds.H());
    }
    const IRECT inner = mBounds.GetPadded(-kInset);
    const float start = TextStart();
    const float caretX = start + Offset(mCaret);
    if (HasSelection()) {
        const float anchorX = start + Offset(mAnchor);
        // The selection is the text colour at alpha 70, filled before the text so it lies
        // underneath.
        IColor selection = mStyle.mTextEntryFGColor.WithAlpha(70);
        g.FillRect(selection, IRECT(std::min(anchorX, caretX), inner.T, std::max(anchorX, caretX), inner.B));
    }
    // Drawn from where the offsets put its start, so that glyphs and caret agree.
    const IText text = mStyle.WithFGColor(mStyle.mTextEntryFGColor).WithAlign(EAlign::Near).WithVAlign(EVAlign::Middle);
    // With Near alignment and a box as wide as the measured text, scrolling moves the glyphs
    // through start alone.
    g.DrawText(text, mText.c_str(), IRECT(start, inner.T, start + mStopX.back(), inner.B));
    // The caret is a line one pixel short of the inner top and bottom.
    g.DrawLine(mStyle.mTextEntryFGColor, caretX, inner.T + 1.f, caretX, inner.B - 1.f);
    if (vg != nullptr) nvgRestore(vg);
}

}  // namespace iplug::igraphics
