/*
 * Shows the selected node's number and four of its values in one row, and lets a left click type
 * over any value. rowParam maps a row to the node's parameter, and fieldBox gives the row's hit
 * and hover area, which typedAt, Draw and OnMouseDown all use. OnMouseDown stores editParam and
 * editAllowsKilo before it opens the entry. OnTextEntryCompletion sends the typed text with those
 * values and then clears editParam, so one entry has to finish before the next can open.
 */
#include "editor/panels/smoother/NodeReadoutControl.h"

#include "editor/controls/TypedValue.h"
#include "framework/core/CLocaleText.h"
#include "framework/core/IParam.h"
#include "framework/graphics/IGraphics.h"

#include <algorithm>

namespace smoother_panel {

using namespace iplug::igraphics;

namespace {
constexpr IColor kWhite{255, 250, 250, 250};
}  // namespace

NodeReadoutControl::NodeReadoutControl(const IRECT& bounds, int firstNodeParam_, int& selectedNode_)
    : NodeControl(bounds, firstNodeParam_, selectedNode_),
      labelText(11.5f, IColor(107, 250, 250, 250), "Roboto-Regular", EAlign::Near),
      valueText(11.5f, kWhite, "Roboto-Regular", EAlign::Near),
      hoverColor(56, 250, 250, 250),
      entryText(11.5f, kWhite, "Roboto-Regular", EAlign::Near, EVAlign::Middle, 0.f, IColor(255, 30, 30, 30), kWhite) {}

int NodeReadoutControl::rowParam(int n, int row) const {
    const int offset = kTyped[static_cast<std::size_t>(row)].offset;
    // Each node owns a block of four parameters starting at firstNodeParam, and an offset of -1
    // goes to depthParam instead. For example, node 2, row 1 (offset 1) gives firstNodeParam + 9.
    return offset < 0 ? depthParam(n) : firstNodeParam + 4 * n + offset;
}

IRECT NodeReadoutControl::fieldBox(int row) const {
    const IRECT& r = GetRECT();
    const Typed& t = kTyped[static_cast<std::size_t>(row)];
    // The box starts 2 points left of the text, so the hover outline clears the first glyph, and
    // it is inset 1 point top and bottom. For row 1 it spans 122..174 from the control's left
    // edge.
    return IRECT(r.L + t.x - 2.f, r.T + 1.f, r.L + t.x + t.width, r.B - 1.f);
}

IRECT NodeReadoutControl::entryRect(int row) const {
    const IRECT& r = GetRECT();
    const IRECT box = fieldBox(row);
    // The half width is held to at least 32, so even narrow fields get a 64-point entry. Row 2
    // (width 40) gives max(32, 21) = 32, and row 0 (width 62) gives exactly 32.
    const float half = std::max(32.f, (kTyped[static_cast<std::size_t>(row)].width + 2.f) / 2.f);
    return IRECT(box.MW() - half, r.T + 1.f, box.MW() + half, r.B - 1.f);
}

// Rows are tried in order, and the first box that holds the point wins.
int NodeReadoutControl::typedAt(float x, float y) const {
    for (int row = 0; row < static_cast<int>(kTyped.size()); ++row)
        if (fieldBox(row).Contains(x, y)) return row;
    return -1;
}

std::string NodeReadoutControl::shown(int n, int row) const {
    const int p = rowParam(n, row);
    // Q bypasses the parameter's display text and shows its raw value with one decimal. Every
    // other row uses the parameter's own display string, and a row whose parameter is unknown
    // shows nothing.
    if (row == kQRow) {
        char text[32];
        iplug::text::Format(text, sizeof text, "Q %.1f", value(p));
        return text;
    }
    const iplug::IParam* definition = param(p);
    if (definition == nullptr) return {};
    WDL_String display;
    definition->GetDisplay(definition->Value(), false, display, true);
    return display.Get();
}

void NodeReadoutControl::Draw(IGraphics& g) {
    const IRECT& r = GetRECT();
    const int n = selected();
    char label[16];
    // selected() counts from 0, while the label counts from 1.
    iplug::text::Format(label, sizeof label, "NODE %d", n + 1);
    g.DrawText(labelText, label, IRECT(r.L, r.T, r.L + 50.f, r.B));
    for (int row = 0; row < static_cast<int>(kTyped.size()); ++row) {
        const Typed& t = kTyped[static_cast<std::size_t>(row)];
        g.DrawText(valueText, shown(n, row).c_str(), IRECT(r.L + t.x, r.T, r.L + t.x + t.width, r.B));
    }
    // Only the mouse handlers set hovered, so the outline follows the pointer rather than the
    // selected node.
    if (hovered >= 0) g.DrawRoundRect(hoverColor, fieldBox(hovered), 3.f, nullptr, 1.f);
}

void NodeReadoutControl::OnMouseOver(float x, float y, const IMouseMod& mod) {
    hovered = typedAt(x, y);
    IControl::OnMouseOver(x, y, mod);
}

void NodeReadoutControl::OnMouseOut() {
    hovered = -1;
    IControl::OnMouseOut();
}

void NodeReadoutControl::OnMouseDown(float x, float y, const IMouseMod& mod) {
    const int row = typedAt(x, y);
    IGraphics* ui = GetUI();
    // With an entry already open nothing opens, and the field the open entry will set stays as it is.
    if (!mod.L || row < 0 || ui == nullptr || ui->IsInTextEntry()) return;
    const int n = selected();
    // The parameter is fixed now, because the completion callback reads editParam and does not
    // read the selection again.
    editParam = rowParam(n, row);
    // Only the frequency row passes true to sendTypedValue for kilo input.
    editAllowsKilo = row == kFrequencyRow;
    std::string initial;
    if (row == kQRow) {
        char text[32];
        // Q opens with two decimals and no prefix, so the entry holds a bare number even though
        // the row shows "Q" before it.
        iplug::text::Format(text, sizeof text, "%.2f", value(editParam));
        initial = text;
    } else {
        initial = shown(n, row);
    }
    SetTextEntryLength(kEntryLength);
    // kNoValIdx is passed because the entry edits editParam, not the control's own value;
    // OnTextEntryCompletion ignores the index it gets back.
    ui->CreateTextEntry(*this, entryText, entryRect(row), initial.c_str(), kNoValIdx);
}

void NodeReadoutControl::OnTextEntryCompletion(const char* str, int) {
    fernhollow::controls::typed_value::sendTypedValue(*this, editParam, str, editAllowsKilo);
    // -1 marks that no typed edit is pending.
    editParam = -1;
}

}  // namespace smoother_panel
