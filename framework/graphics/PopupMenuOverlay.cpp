#include "framework/graphics/PopupMenuOverlay.h"

#include "framework/graphics/FitText.h"
#include "framework/graphics/IGraphics.h"
#include "framework/graphics/IPopupMenu.h"

#include <algorithm>
#include <cstring>
#include <nanovg.h>
#include <string_view>

namespace iplug::igraphics {

namespace {

const IColor kMenuBG{255, 34, 34, 34};
const IColor kMenuFrame{255, 70, 70, 70};
const IColor kHighlightBG{255, 64, 64, 64};
const IColor kItemText{255, 235, 235, 235};
const IColor kDisabledText{255, 120, 120, 120};
const IColor kSeparator{255, 70, 70, 70};
constexpr float kCheckColumn = 20.f;
constexpr float kRightMargin = 16.f;
// A list wider than its anchor grows to at most this share of the surface.
constexpr float kMaxWidthShare = 0.5f;
// How many of a list's texts are measured for its width, the longest first.
constexpr std::size_t kMeasuredTexts = 256;
// A list that has to scroll shows at least this many rows, even over its anchor.
constexpr float kMinScrollingRows = 3.f;

IText ItemText(const IColor& color) { return IText(PopupMenuOverlay::kTextSize, color, DEFAULT_FONT, EAlign::Near); }

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWithFolded(std::string_view text, std::string_view lowered) {
    if (text.size() < lowered.size()) return false;
    for (std::size_t i = 0; i < lowered.size(); ++i)
        if (LowerAscii(text[i]) != lowered[i]) return false;
    return true;
}

/// Bytes of the UTF-8 character that starts s (1 for a stray byte).
std::size_t FirstCharacterBytes(std::string_view s) {
    const auto lead = static_cast<unsigned char>(s.empty() ? 0 : s[0]);
    const std::size_t n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return std::min(n, s.size());
}

/// True when s is one character typed one or more times.
bool OneCharacterRepeated(std::string_view s) {
    const std::size_t n = FirstCharacterBytes(s);
    if (n == 0 || s.size() % n != 0) return false;
    for (std::size_t i = n; i < s.size(); i += n)
        if (s.compare(i, n, s, 0, n) != 0) return false;
    return true;
}

}  // namespace

PopupMenuOverlay::PopupMenuOverlay(IGraphics& g, IControl& owner, IPopupMenu& menu, const IRECT& anchor, int valIdx)
    : mOwner(owner), mMenu(menu), mValIdx(valIdx) {
    const float surfaceW = static_cast<float>(g.Width());
    const float surfaceH = static_cast<float>(g.Height());
    const float widest = std::min(surfaceW, std::max(anchor.W(), kMaxWidthShare * surfaceW));
    const float widestText = widest - kCheckColumn - kRightMargin;
    const IText style = ItemText(kItemText);

    float top = 0.f;
    mRowTops.reserve(static_cast<std::size_t>(menu.NItems()));
    std::vector<std::pair<std::size_t, int>> texts;  // (bytes, index) of the items with a text
    for (int i = 0; i < menu.NItems(); ++i) {
        const IPopupMenu::Item* item = menu.GetItem(i);
        mRowTops.push_back(top);
        top += item->GetIsSeparator() ? kSeparatorHeight : kRowHeight;
        if (!item->GetIsSeparator()) texts.emplace_back(std::strlen(item->GetText()), i);
    }
    mContentHeight = top;

    // The list is as wide as its widest text, measured longest first: a text of n bytes is at most n
    // text sizes wide, so the shorter ones can stop the search. In a very long list only the
    // kMeasuredTexts longest are measured; a shorter one that is wider after all is cut to fit.
    std::sort(texts.begin(), texts.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    float width = std::min(anchor.W(), surfaceW);
    for (std::size_t k = 0; k < std::min(texts.size(), kMeasuredTexts) && width < widest; ++k) {
        if (static_cast<float>(texts[k].first) * kTextSize + kCheckColumn + kRightMargin <= width) break;
        // Beyond what a row of the widest list can show, a text counts as that wide.
        const std::string_view text = menu.GetItem(texts[k].second)->GetText();
        const std::string_view start = TextStartThatCanShow(text, style, widestText);
        IRECT box;
        const float textWidth =
            start.size() < text.size() ? widestText : g.MeasureText(style, std::string(start).c_str(), box);
        width = std::max(width, std::min(widest, textWidth + kCheckColumn + kRightMargin));
    }
    mTextWidth = width - kCheckColumn - kRightMargin;
    mShown.resize(mRowTops.size());
    mShownReady.resize(mRowTops.size());

    // Below the anchor, else above it when it fits there whole; else the larger side, scrolling.
    const float whole = mContentHeight + 2.f * kPadding;
    const float below = surfaceH - anchor.B;
    const float above = anchor.T;
    float y = anchor.B;
    float height = whole;
    if (whole > below) {
        if (whole <= above) {
            y = anchor.T - whole;
        } else if (std::max(below, above) >= kMinScrollingRows * kRowHeight + 2.f * kArrowHeight) {
            height = std::max(below, above);
            y = below >= above ? anchor.B : 0.f;
        } else {
            height = std::min(whole, surfaceH);
            y = std::clamp(anchor.B, 0.f, surfaceH - height);
        }
    }
    const float x = std::clamp(anchor.L, 0.f, surfaceW - width);
    mBounds = IRECT(x, y, x + width, y + height);
    const float inset = height < whole ? kArrowHeight : kPadding;
    mRows = IRECT(mBounds.L, mBounds.T + inset, mBounds.R, mBounds.B - inset);
    mMaxScroll = std::max(0.f, mContentHeight - mRows.H());
}

float PopupMenuOverlay::RowTop(int index) const { return mRowTops[static_cast<std::size_t>(index)]; }

float PopupMenuOverlay::RowBottom(int index) const {
    return index + 1 < mMenu.NItems() ? RowTop(index + 1) : mContentHeight;
}

int PopupMenuOverlay::FirstRowBelow(float y) const {
    // Rows are in order: the last row whose top is at or above y.
    const auto after = std::upper_bound(mRowTops.begin(), mRowTops.end(), y);
    return std::max(0, static_cast<int>(after - mRowTops.begin()) - 1);
}

int PopupMenuOverlay::ItemAt(float x, float y) const {
    if (!mBounds.Contains(x, y) || y < mRows.T || y >= mRows.B || mMenu.NItems() == 0) return -1;
    const float listY = y - mRows.T + mScroll;
    if (listY >= mContentHeight) return -1;
    return FirstRowBelow(listY);
}

int PopupMenuOverlay::ScrollArrowAt(float x, float y) const {
    if (!Scrolls() || !mBounds.Contains(x, y)) return 0;
    return y < mRows.T ? 1 : y >= mRows.B ? -1 : 0;
}

bool PopupMenuOverlay::IsChoosable(int index) const {
    const IPopupMenu::Item* item = mMenu.GetItem(index);
    return item && item->GetEnabled();
}

void PopupMenuOverlay::StepHighlight(int dir) {
    const int n = mMenu.NItems();
    int i = mHighlight;
    for (int step = 0; step < n; ++step) {
        i = (i < 0 && dir < 0) ? n - 1 : (i + dir + n) % n;
        if (IsChoosable(i)) {
            SetKeyHighlight(i);
            return;
        }
    }
}

int PopupMenuOverlay::ChoosableFrom(int from, int dir) const {
    for (int i = from; i >= 0 && i < mMenu.NItems(); i += dir)
        if (IsChoosable(i)) return i;
    return -1;
}

void PopupMenuOverlay::HighlightEnd(int dir) {
    const int i = dir < 0 ? ChoosableFrom(0, 1) : ChoosableFrom(mMenu.NItems() - 1, -1);
    if (i < 0) return;
    SetKeyHighlight(i);
}

int PopupMenuOverlay::PageRows() const { return std::max(1, static_cast<int>(mRows.H() / kRowHeight)); }

void PopupMenuOverlay::StepPage(int dir) {
    const int n = mMenu.NItems();
    if (n == 0) return;
    const int from = mHighlight >= 0 ? mHighlight : FirstRowBelow(mScroll);
    const int target = std::clamp(from + dir * PageRows(), 0, n - 1);
    // Past a separator or a disabled item to the next choosable one, else back towards the start.
    int i = ChoosableFrom(target, dir);
    if (i < 0) i = ChoosableFrom(target, -dir);
    if (i < 0) return;
    // The list scrolls by as much as the highlight moved, so the highlight keeps its place.
    mScroll = std::clamp(mScroll + RowTop(i) - RowTop(from), 0.f, mMaxScroll);
    SetKeyHighlight(i);
}

void PopupMenuOverlay::TypeAhead(std::string_view text, double nowMs) {
    const int n = mMenu.NItems();
    if (text.empty() || n == 0) return;
    if (mTyped.empty() || nowMs - mTypedMs > kTypeAheadMs) mTyped.clear();
    mTypedMs = nowMs;
    for (const char c : text) mTyped += LowerAscii(c);
    // A new prefix or a repeated initial looks from the item after the highlight, so that it steps
    // on; a longer prefix first tries the highlighted item itself.
    const bool repeated = OneCharacterRepeated(mTyped);
    const std::string_view prefix =
        repeated ? std::string_view(mTyped).substr(0, FirstCharacterBytes(mTyped)) : std::string_view(mTyped);
    const int start = repeated ? mHighlight + 1 : std::max(mHighlight, 0);
    for (int step = 0; step < n; ++step) {
        const int i = ((start + step) % n + n) % n;
        if (IsChoosable(i) && StartsWithFolded(mMenu.GetItem(i)->GetText(), prefix)) {
            SetKeyHighlight(i);
            return;
        }
    }
}

void PopupMenuOverlay::ShowItem(int index) {
    if (!IsChoosable(index)) return;
    mHighlight = index;
    mHighlightFromPointer = false;
    const float middle = 0.5f * (RowTop(index) + RowBottom(index));
    mScroll = std::clamp(middle - 0.5f * mRows.H(), 0.f, mMaxScroll);
}

bool PopupMenuOverlay::HighlightAt(float x, float y) {
    // Off the list the pointer points at nothing: a highlight it made goes, the keys' one (or the
    // item the list opened at) stays.
    if (!mBounds.Contains(x, y)) {
        if (!mHighlightFromPointer || mHighlight < 0) return false;
        mHighlight = -1;
        return true;
    }
    const int index = ItemAt(x, y);
    const int highlight = IsChoosable(index) ? index : -1;
    if (highlight == mHighlight) return false;
    mHighlight = highlight;
    mHighlightFromPointer = true;
    return true;
}

void PopupMenuOverlay::SetKeyHighlight(int index) {
    mHighlight = index;
    mHighlightFromPointer = false;
    ScrollIntoView(index);
}

void PopupMenuOverlay::ScrollIntoView(int index) {
    if (RowTop(index) < mScroll) mScroll = RowTop(index);
    if (RowBottom(index) > mScroll + mRows.H()) mScroll = RowBottom(index) - mRows.H();
    mScroll = std::clamp(mScroll, 0.f, mMaxScroll);
}

void PopupMenuOverlay::Scroll(float d) { mScroll = std::clamp(mScroll - d * 3.f * kRowHeight, 0.f, mMaxScroll); }

const std::string& PopupMenuOverlay::ShownText(IGraphics& g, int index) const {
    const auto i = static_cast<std::size_t>(index);
    if (!mShownReady[i]) {
        mShown[i] = FitTextToWidth(g, ItemText(kItemText), mMenu.GetItem(index)->GetText(), mTextWidth);
        mShownReady[i] = true;
    }
    return mShown[i];
}

void PopupMenuOverlay::Draw(IGraphics& g) const {
    g.FillRect(kMenuBG, mBounds);
    // Rows scrolled partly out of view are cut at the rows' area, not drawn over the arrows or
    // beyond the list.
    NVGcontext* vg = g.GetNVGContext();
    if (vg) {
        nvgSave(vg);
        nvgIntersectScissor(vg, mRows.L, mRows.T, mRows.W(), mRows.H());
    }
    for (int i = mMenu.NItems() > 0 ? FirstRowBelow(mScroll) : 0; i < mMenu.NItems(); ++i) {
        const float top = mRows.T + RowTop(i) - mScroll;
        if (top >= mRows.B) break;
        const IPopupMenu::Item* item = mMenu.GetItem(i);
        const IRECT row(mBounds.L + 1.f, top, mBounds.R - 1.f, mRows.T + RowBottom(i) - mScroll);
        if (item->GetIsSeparator()) {
            g.DrawLine(kSeparator, row.L + 6.f, row.MH(), row.R - 6.f, row.MH());
            continue;
        }
        if (i == mHighlight && item->GetEnabled()) g.FillRect(kHighlightBG, row);
        const IColor textColor = item->GetEnabled() ? kItemText : kDisabledText;
        if (item->GetChecked()) {
            // Each item shows its own check: several may be checked at once.
            const float cx = row.L + 0.5f * kCheckColumn;
            const float cy = row.MH();
            g.DrawLine(textColor, cx - 4.f, cy, cx - 1.f, cy + 3.f, nullptr, 1.5f);
            g.DrawLine(textColor, cx - 1.f, cy + 3.f, cx + 4.f, cy - 4.f, nullptr, 1.5f);
        }
        g.DrawText(ItemText(textColor), ShownText(g, i).c_str(), IRECT(row.L + kCheckColumn, row.T, row.R, row.B));
    }
    if (vg) nvgRestore(vg);

    if (Scrolls()) {
        // An arrow at each end while more items lie that way.
        const float cx = mBounds.MW();
        const float h = 0.3f * kArrowHeight;
        if (mScroll > 0.f) {
            const float cy = mBounds.T + 0.5f * kArrowHeight;
            g.FillTriangle(kItemText, cx - 1.5f * h, cy + 0.5f * h, cx + 1.5f * h, cy + 0.5f * h, cx, cy - h);
        }
        if (mScroll < mMaxScroll) {
            const float cy = mBounds.B - 0.5f * kArrowHeight;
            g.FillTriangle(kItemText, cx - 1.5f * h, cy - 0.5f * h, cx + 1.5f * h, cy - 0.5f * h, cx, cy + h);
        }
    }
    g.DrawRect(kMenuFrame, mBounds);
}

}  // namespace iplug::igraphics
