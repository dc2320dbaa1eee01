/*
 * Shows a rounded notice at the right end of its slot while the update check holds a notice, and
 * opens the notice's link on a click. Each frame IsDirty compares the check's generation with the
 * last one seen and calls relayout when it moved; relayout rebuilds label, url and the pill
 * rectangle and passes a changed rectangle to onLayout. A pill of all zero coordinates means none,
 * and Draw and IsHit then show and take nothing. A resize or a new text style clears the pill and
 * measures it again.
 */
#include "editor/controls/UpdatePillControl.h"

#include "framework/graphics/IGraphics.h"
#include "framework/graphics/IPopupMenu.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace fernhollow::controls {

using namespace iplug::igraphics;

namespace {

constexpr const char* kLabelSuffix = " AVAILABLE";
constexpr const char* kMenuItem = "Check for updates";
constexpr float kPaddingOfHeight = 2.0f / 3.0f;  // both sides together
constexpr float kInsetOfHeight = 0.1f;           // taken off at the top and at the bottom
constexpr float kRadiusOfHeight = 1.0f / 6.0f;   // of the drawn height

}  // namespace

UpdatePillControl::UpdatePillControl(const IRECT& bounds, updates::UpdateCheck* updates_, const IText& style_,
                                     std::function<void(const IRECT&)> onLayout_)
    : IControl(bounds), style(style_), updates(updates_), onLayout(std::move(onLayout_)) {
    // mText is what relayout measures and Draw writes with.
    mText = style_;
}

UpdatePillControl::~UpdatePillControl() {
    // Without this, the hand cursor set while hovered would outlive the control.
    if (hovered && GetUI() != nullptr) GetUI()->SetMouseCursor(ECursor::ARROW);
}

bool UpdatePillControl::noPill() const { return pill.L == 0.f && pill.T == 0.f && pill.R == 0.f && pill.B == 0.f; }

void UpdatePillControl::relayout() {
    const std::optional<updates::Notice> notice = updates != nullptr ? updates->currentNotice() : std::nullopt;
    label.clear();
    url.clear();
    // next stays all zeros, meaning no pill, unless there is both a notice and a surface to
    // measure with.
    IRECT next;
    IGraphics* g = GetUI();
    if (notice && g != nullptr) {
        label = notice->version + kLabelSuffix;
        url = notice->url;
        const IRECT& slot = GetRECT();
        IRECT measured = slot;
        g->MeasureText(mText, label.c_str(), measured);
        // The text width plus two thirds of the slot height, capped at the slot's width: a
        // 30-point slot and 80-point text give 20 + 80 = 100.
        const float width = std::min(slot.H() * kPaddingOfHeight + measured.W(), slot.W());
        // Anchored at the slot's right edge, so the pill grows leftwards.
        next = IRECT(slot.R - width, slot.T, slot.R, slot.B);
    }
    // Unordered coordinates (NaN) count as a change.
    if (!(next == pill)) {
        // onLayout hears only of real changes, not of every relayout.
        pill = next;
        if (onLayout) onLayout(pill);
    }
}

void UpdatePillControl::Draw(IGraphics& g) {
    // A draw without a pill retries the layout, since relayout cannot measure before the control
    // has a surface.
    if (noPill()) relayout();
    if (noPill()) return;
    const float h = pill.H();
    // The shape is 80% of the pill's height: a 30-point pill loses 3 points at top and bottom,
    // leaving 24, with a corner radius of 4.
    const IRECT drawn(pill.L, pill.T + kInsetOfHeight * h, pill.R, pill.B - kInsetOfHeight * h);
    g.FillRoundRect(hovered ? hoverColour : fillColour, drawn, drawn.H() * kRadiusOfHeight, &GetBlend());
    IText text = mText.WithFGColor(textColour);
    text.mAlign = EAlign::Center;
    g.DrawText(text, label.c_str(), drawn);
}

// Only the pill, not the whole slot, takes hover and clicks.
bool UpdatePillControl::IsHit(float x, float y) { return !noPill() && pill.Contains(x, y); }

bool UpdatePillControl::IsDirty() {
    if (updates == nullptr) return IControl::IsDirty();
    const int generation = updates->currentGeneration();
    // With no new generation, redrawing is left to the base class.
    if (generation == seenGeneration) return IControl::IsDirty();
    seenGeneration = generation;
    // A new generation lays out again and always redraws, even when the pill's rectangle stayed
    // the same.
    relayout();
    return true;
}

void UpdatePillControl::OnMouseOver(float x, float y, const IMouseMod& mod) {
    // Hover follows the pill, so moving within the slot but off the pill gives the arrow back.
    const bool over = IsHit(x, y);
    if (over != hovered) {
        hovered = over;
        if (GetUI() != nullptr) GetUI()->SetMouseCursor(over ? ECursor::HAND : ECursor::ARROW);
        SetDirty(false);
    }
    IControl::OnMouseOver(x, y, mod);
}

void UpdatePillControl::OnMouseOut() {
    if (hovered && GetUI() != nullptr) GetUI()->SetMouseCursor(ECursor::ARROW);
    hovered = false;
    SetDirty(false);
    IControl::OnMouseOut();
}

void UpdatePillControl::OnMouseDown(float, float, const IMouseMod&) {
    // No confirmation: the page is one of the maker's site, checked when the notice was made.
    if (!url.empty() && GetUI() != nullptr) GetUI()->OpenURL(url.c_str(), nullptr, nullptr, nullptr);
}

void UpdatePillControl::OnResize() {
    // Cleared first so the pill is measured afresh against the new slot.
    pill = IRECT();
    relayout();
}

void UpdatePillControl::SetText(const IText& text) {
    IControl::SetText(text);
    // A new font changes the measured text width, so the pill is measured again.
    pill = IRECT();
    relayout();
}

void UpdatePillControl::addMenuItems(IPopupMenu& menu) const {
    if (updates == nullptr) return;  // nothing to switch
    // Index -1 appends the item at the end of the menu.
    menu.AddItem(kMenuItem, -1, updates->isEnabled() ? IPopupMenu::Item::kChecked : IPopupMenu::Item::kNoFlags);
    menu.AddSeparator();
}

void UpdatePillControl::menuItemChosen(int index) {
    // Index 1 is the separator; any other index does nothing here as well.
    if (index != 0 || updates == nullptr) return;
    updates->setEnabled(!updates->isEnabled());
    SetDirty(false);
}

}  // namespace fernhollow::controls
