/*
 * Gives node controls their shared parameter access and host-gesture bookkeeping. current reads
 * the 30 node parameters starting at firstNodeParam, plus the selection; OnFrameBegin stores that
 * as drawn and IsDirty compares against it. Edits go through beginGesture, then sendValue or
 * sendNormalized, then endGesture, with openGestures recording which gestures are still open so
 * the destructor can close them.
 */
#include "editor/panels/smoother/NodeControl.h"

#include "framework/core/IParam.h"
#include "framework/core/IEditorDelegate.h"

#include <algorithm>

namespace smoother_panel {

using namespace iplug::igraphics;

NodeControl::NodeControl(const IRECT& bounds, int firstNodeParam_, int& selectedNode_)
    : IControl(bounds, kNoParameter), firstNodeParam(firstNodeParam_), selectedNode(selectedNode_) {}

NodeControl::~NodeControl() {
    if (iplug::IEditorDelegate* delegate = GetDelegate())
        for (const int p : openGestures) delegate->EndInformHostOfParamChangeFromUI(p);
}

NodeControl::Shown NodeControl::current() const {
    Shown now;
    // Six nodes of four parameters take offsets 0 to 23 and the six depths take 24 to 29, so one
    // contiguous block covers them all.
    for (int i = 0; i < kNodeParams; ++i) now.values[static_cast<std::size_t>(i)] = value(firstNodeParam + i);
    now.selected = selectedNode;
    return now;
}

bool NodeControl::IsDirty() { return IControl::IsDirty() || !(current() == drawn); }

void NodeControl::OnFrameBegin() { drawn = current(); }

// Clamped because selectedNode is shared and written elsewhere; 7 reads as 5 and -1 reads as 0.
int NodeControl::selected() const { return std::clamp(selectedNode, 0, kNodes - 1); }

iplug::IParam* NodeControl::param(int paramIdx) const {
    iplug::IEditorDelegate* delegate = GetDelegate();
    return delegate != nullptr && paramIdx >= 0 ? delegate->GetParam(paramIdx) : nullptr;
}

double NodeControl::value(int paramIdx) const {
    const iplug::IParam* p = param(paramIdx);
    return p != nullptr ? p->Value() : 0.0;
}

double NodeControl::normalized(int paramIdx) const {
    const iplug::IParam* p = param(paramIdx);
    return p != nullptr ? p->GetNormalized() : 0.0;
}

void NodeControl::beginGesture(int paramIdx) {
    if (param(paramIdx) == nullptr) return;
    // Recorded so that endGesture and the destructor can find it; an index with no parameter
    // starts nothing.
    openGestures.push_back(paramIdx);
    GetDelegate()->BeginInformHostOfParamChangeFromUI(paramIdx);
}

void NodeControl::endGesture(int paramIdx) {
    // Only a gesture this control began is ended, and only once.
    const auto it = std::find(openGestures.begin(), openGestures.end(), paramIdx);
    if (it == openGestures.end()) return;
    openGestures.erase(it);
    GetDelegate()->EndInformHostOfParamChangeFromUI(paramIdx);
}

void NodeControl::sendValue(int paramIdx, double realValue) {
    if (const iplug::IParam* p = param(paramIdx)) sendNormalized(paramIdx, p->ToNormalized(realValue));
}

void NodeControl::sendNormalized(int paramIdx, double normalizedValue) {
    if (param(paramIdx) == nullptr) return;
    // NaN falls to 0, like every other value that leaves a control.
    const double u = normalizedValue >= 0.0 ? std::min(normalizedValue, 1.0) : 0.0;
    GetDelegate()->SendParameterValueFromUI(paramIdx, u);
    // Marks the control for redraw without running its action.
    SetDirty(false);
}

void NodeControl::toggleOn(int k) {
    const int p = onParam(k);
    beginGesture(p);
    // Begin, send and end wrap the single value, so the host records the switch as one gesture.
    sendValue(p, value(p) >= 0.5 ? 0.0 : 1.0);
    endGesture(p);
}

}  // namespace smoother_panel
