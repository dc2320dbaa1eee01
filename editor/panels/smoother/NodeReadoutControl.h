#pragma once
// A one-line readout of the selected node: NODE and its number, then its frequency, threshold, Q and
// depth. Each value can be clicked and typed over; the typed number sets the parameter as one host
// gesture. Main thread.

#include "editor/panels/smoother/NodeControl.h"

#include <array>
#include <string>

namespace smoother_panel {

class NodeReadoutControl : public NodeControl {
public:
    /// A typed field: the parameter's offset in the node's block (-1: the node's depth), and its x and
    /// width in points from the control's left edge.
    struct Typed {
        int offset;
        float x;
        float width;
    };
    static constexpr std::array<Typed, 4> kTyped{
        {{0, 56.f, 62.f}, {1, 124.f, 50.f}, {2, 180.f, 40.f}, {-1, 222.f, 44.f}}};
    static constexpr int kFrequencyRow = 0;
    static constexpr int kQRow = 2;
    static constexpr int kEntryLength = 16;  // characters

    NodeReadoutControl(const iplug::igraphics::IRECT& bounds, int firstNodeParam, int& selectedNode);

    void OnMouseDown(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
    void OnMouseOver(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
    void OnMouseOut() override;
    void OnTextEntryCompletion(const char* str, int valIdx) override;
    void Draw(iplug::igraphics::IGraphics& g) override;

    /// The row whose field box holds the point, else -1.
    int typedAt(float x, float y) const;
    /// The text a row shows for node n.
    std::string shown(int n, int row) const;
    /// The parameter of a row for node n.
    int rowParam(int n, int row) const;
    /// The field box of a row (hover outline and hit area).
    iplug::igraphics::IRECT fieldBox(int row) const;
    /// Where a row's text entry opens: centred on the field box, at least 64 points wide.
    iplug::igraphics::IRECT entryRect(int row) const;

    const iplug::igraphics::IText labelText;
    const iplug::igraphics::IText valueText;
    const iplug::igraphics::IColor hoverColor;
    const iplug::igraphics::IText entryText;
    int hovered = -1;
    int editParam = -1;
    bool editAllowsKilo = false;
};

}  // namespace smoother_panel
