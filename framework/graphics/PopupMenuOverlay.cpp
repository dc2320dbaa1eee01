#include "framework/graphics/PopupMenuOverlay.h"

#include "framework/graphics/IGraphics.h"
#include "framework/graphics/IPopupMenu.h"

#include <algorithm>

namespace iplug::igraphics {

namespace {

const IColor kMenuBG{250, 34, 34, 34};
const IColor kMenuFrame{255, 70, 70, 70};
const IColor kHighlightBG{255, 64, 64, 64};
const IColor kItemText{255, 235, 235, 235};
const IColor kDisabledText{255, 120, 120, 120};
const IColor kSeparator{255, 70, 70, 70};
constexpr float kCheckColumn = 20.f;
constexpr float kRightMargin = 16.f;

IText ItemText(const IColor& color) { return IText(PopupMenuOverlay::kTextSize, color, DEFAULT_FONT, EAlign::Near); }

}  // namespace

PopupMenuOverlay::PopupMenuOverlay(IGraphics& g, IControl& owner, IPopupMenu& menu, const IRECT& anchor, int valIdx)
    : mOwner(owner), mMenu(menu), mValIdx(valIdx) {
    float width = anchor.W();
    float top = 0.f;
    for (int i = 0; i < menu.NItems(); ++i) {
        const IPopupMenu::Item* item = menu.GetItem(i);
        mRowTops.push_back(top);
        top += item->GetIsSeparator() ? kSeparatorHeight : kRowHeight;
        if (!item->GetIsSeparator()) {
            IRECT box;
            width =
                std::max(width, g.MeasureText(ItemText(kItemText), item->GetText(), box) + kCheckColumn + kRightMargin);
        }
    }
    mContentHeight = top;
    const float surfaceW = static_cast<float>(g.Width());
    const float surfaceH = static_cast<float>(g.Height());
    width = std::min(width, surfaceW);
    const float height = std::min(mContentHeight + 2.f * kPadding, surfaceH);
    float y = anchor.B;
    if (y + height > surfaceH) y = anchor.T - height >= 0.f ? anchor.T - height : surfaceH - height;
    const float x = std::clamp(anchor.L, 0.f, surfaceW - width);
    mBounds = IRECT(x, std::max(0.f, y), x + width, std::max(0.f, y) + height);
}

float PopupMenuOverlay::RowTop(int index) const { return mRowTops[static_cast<std::size_t>(index)]; }

int PopupMenuOverlay::ItemAt(float x, float y) const {
    if (!mBounds.Contains(x, y)) return -1;
    const float listY = y - mBounds.T - kPadding + mScroll;
    for (int i = mMenu.NItems() - 1; i >= 0; --i)
        if (listY >= RowTop(i)) return listY < mContentHeight ? i : -1;
    return -1;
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
            return;
        }
    }
}

void PopupMenuOverlay::Scroll(float d) {
    const float maxScroll = std::max(0.f, mContentHeight + 2.f * kPadding - mBounds.H());
    mScroll = std::clamp(mScroll - d * 3.f * kRowHeight, 0.f, maxScroll);
}

void PopupMenuOverlay::Draw(IGraphics& g) const {
    g.FillRect(kMenuBG, mBounds);
    g.DrawRect(kMenuFrame, mBounds);
    for (int i = 0; i < mMenu.NItems(); ++i) {
        const IPopupMenu::Item* item = mMenu.GetItem(i);
        const float top = mBounds.T + kPadding + RowTop(i) - mScroll;
        const float height = item->GetIsSeparator() ? kSeparatorHeight : kRowHeight;
        if (top + height <= mBounds.T || top >= mBounds.B) continue;
        const IRECT row(mBounds.L + 1.f, top, mBounds.R - 1.f, top + height);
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
        g.DrawText(ItemText(textColor), item->GetText(), IRECT(row.L + kCheckColumn, row.T, row.R, row.B));
    }
}

}  // namespace iplug::igraphics
