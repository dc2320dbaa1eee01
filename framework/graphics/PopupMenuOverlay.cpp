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
            mHighlight = i;
            ScrollIntoView(i);
            return;
        }
    }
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
