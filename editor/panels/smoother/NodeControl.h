#pragma once
// The common base of the controls that work on the Smoother's six nodes: the node parameter block,
// the plug-in's selected node, and host gestures on node parameters that a destroyed control still
// ends. Node controls hold no parameter of their own: each frame they compare the node parameters and
// the selection with what they drew last, and are dirty when those changed. Main thread.

#include "framework/graphics/IControl.h"

#include <array>
#include <vector>

namespace iplug {
class IParam;
}

namespace smoother_panel {

class NodeControl : public iplug::igraphics::IControl {
public:
    static constexpr int kNodes = 6;

    /// firstNodeParam: node 1's frequency; selectedNode: the plug-in's, shared by every node control.
    NodeControl(const iplug::igraphics::IRECT& bounds, int firstNodeParam, int& selectedNode);
    /// Ends every host gesture begun here and not ended yet (a relayout or an editor close mid-drag).
    ~NodeControl() override;

    /// Dirty when the control's own flag is set, or a node parameter or the selection differs from
    /// what the last frame drew.
    bool IsDirty() override;
    /// Takes the node parameters and the selection this frame draws. A control that overrides it
    /// calls this one first.
    void OnFrameBegin() override;

    // Parameter indexes of node k (0-based).
    int freqParam(int k) const { return firstNodeParam + 4 * k; }
    int thresholdParam(int k) const { return firstNodeParam + 4 * k + 1; }
    int qParam(int k) const { return firstNodeParam + 4 * k + 2; }
    int onParam(int k) const { return firstNodeParam + 4 * k + 3; }
    int depthParam(int k) const { return firstNodeParam + 24 + k; }

    /// The selected node, held to 0..5.
    int selected() const;
    /// The parameter, or null when the index has none (or the control is not attached).
    iplug::IParam* param(int paramIdx) const;
    /// A parameter's current real value; 0 when there is no such parameter.
    double value(int paramIdx) const;
    /// A parameter's current normalised value; 0 when there is no such parameter.
    double normalized(int paramIdx) const;
    bool isOn(int k) const { return value(onParam(k)) > 0.5; }

    int firstNodeParam;
    int& selectedNode;

protected:
    void beginGesture(int paramIdx);
    void endGesture(int paramIdx);
    /// Sends a real value: stepped to the parameter's step, held to its range, normalised by its shape.
    void sendValue(int paramIdx, double realValue);
    /// Sends a normalised value, held to 0..1.
    void sendNormalized(int paramIdx, double normalizedValue);
    /// Switches node k on or off as one gesture: off when it is at least half on, else on.
    void toggleOn(int k);

private:
    static constexpr int kNodeParams = 5 * kNodes;  // frequency, threshold, Q, on of each, then the depths
    /// The node parameters' values and the selection, as they stand.
    struct Shown {
        std::array<double, kNodeParams> values{};
        int selected = -1;
        bool operator==(const Shown&) const = default;
    };
    Shown current() const;

    std::vector<int> openGestures;
    Shown drawn;  // what the last frame drew; nothing yet  // parameter indexes, in the order they were begun
};

}  // namespace smoother_panel
