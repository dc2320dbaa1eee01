#pragma once
// A row of six chips, one per node, each showing the node's frequency. A click selects a node; a
// click on the selected chip switches it on or off. Main thread.

#include "editor/panels/smoother/NodeControl.h"

#include <string>

namespace smoother_panel {

class NodeChipsControl : public NodeControl {
public:
    static constexpr float kChipWidth = 44.f;
    static constexpr float kChipPitch = 50.f;

    NodeChipsControl(const iplug::igraphics::IRECT& bounds, int firstNodeParam, int& selectedNode,
                     const iplug::igraphics::IText& text, const iplug::igraphics::IColor& accent,
                     const iplug::igraphics::IColor& outlineColor, const iplug::igraphics::IColor& selectionColor,
                     const iplug::igraphics::IColor& litTextColor, const iplug::igraphics::IColor& unlitTextColor);

    void OnMouseDown(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
    void Draw(iplug::igraphics::IGraphics& g) override;

    iplug::igraphics::IRECT chipRect(int k) const;
    /// The chip holding the point, else -1.
    int chipAt(float x, float y) const;
    /// A chip's label for a frequency in Hz: 100, 2.5k, 1k, 10k.
    static std::string label(double hz);

    iplug::igraphics::IText text;
    iplug::igraphics::IColor accent;
    iplug::igraphics::IColor outlineColor;
    iplug::igraphics::IColor selectionColor;
    iplug::igraphics::IColor litTextColor;
    iplug::igraphics::IColor unlitTextColor;
};

}  // namespace smoother_panel
