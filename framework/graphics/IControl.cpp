/*
 * Implements the base control's state: a list of value slots that each pair a parameter index with
 * a normalised value, the dirty flag, and the stack of host gestures the control has opened.
 * SetDirty is the hub. It marks the control for redraw and asks the platform for a frame. With
 * triggerAction it also sends each bound value to the delegate, pushes it to peer controls through
 * the surface, and runs the action. Begin/EndInformHostOfParamChange keep mOpenGestures in step
 * with the delegate, so the destructor can close what is left. The surface and delegate pointers
 * stay null until SetGraphics, and each use checks them first.
 */
#include "framework/graphics/IControl.h"

#include "framework/graphics/IGraphics.h"
#include "framework/core/IEditorDelegate.h"

#include <algorithm>

namespace iplug::igraphics {

IControl::IControl(const IRECT& bounds, int paramIdx, IActionFunction action)
    : mRECT(bounds), mTargetRECT(bounds), mVals(1), mActionFunc(std::move(action)) {
    // mVals(1) creates exactly one slot, so value index 0 is valid on every control.
    mVals[0].paramIdx = paramIdx;
}

IControl::~IControl() {
    // A control deleted mid-gesture (relayout, editor close) still closes what it opened.
    if (mDelegate) {
        // Gestures close newest first, the reverse of the order they were opened in.
        for (auto it = mOpenGestures.rbegin(); it != mOpenGestures.rend(); ++it)
            mDelegate->EndInformHostOfParamChangeFromUI(*it);
    }
}

void IControl::OnMouseDown(float, float, const IMouseMod&) {}
void IControl::OnMouseUp(float, float, const IMouseMod&) {}
void IControl::OnMouseDrag(float, float, float, float, const IMouseMod&) {}
void IControl::OnMouseDblClick(float x, float y, const IMouseMod& mod) { OnMouseDown(x, y, mod); }
void IControl::OnMouseWheel(float, float, const IMouseMod&, float) {}

void IControl::OnMouseOver(float, float, const IMouseMod&) {
    mMouseIsOver = true;
    // Passing false only redraws, so a hover change never sends a value or runs the action.
    SetDirty(false);
}

void IControl::OnMouseOut() {
    mMouseIsOver = false;
    SetDirty(false);
}

void IControl::OnResize() {}
void IControl::OnPopupMenuSelection(IPopupMenu*, int) {}
void IControl::OnTextEntryCompletion(const char*, int) {}
bool IControl::IsDirty() { return mDirty; }
bool IControl::IsHit(float x, float y) { return mTargetRECT.Contains(x, y); }

void IControl::SetText(const IText& text) {
    mText = text;
    SetDirty(false);
}

void IControl::OnAttached() {}
void IControl::OnFrameBegin() {}
bool IControl::OpensGestureOnPress(float, float, const IMouseMod&) const { return true; }
bool IControl::OpensGestureOnWheel() const { return false; }
void IControl::SetClean() { mDirty = false; }

double IControl::GetValue(int valIdx) const {
    // An index outside the slots reads as 0 instead of failing.
    return valIdx >= 0 && valIdx < NVals() ? mVals[static_cast<std::size_t>(valIdx)].value : 0.0;
}

void IControl::SetValue(double normalized, int valIdx) {
    // An index outside the slots is ignored; the value is clamped, e.g. 1.4 stores 1.0 and -0.2
    // stores 0.0.
    if (valIdx < 0 || valIdx >= NVals()) return;
    // NaN falls to 0 rather than spreading into drawing and the host.
    mVals[static_cast<std::size_t>(valIdx)].value = normalized >= 0.0 ? std::min(normalized, 1.0) : 0.0;
}

void IControl::SetDirty(bool triggerAction, int valIdx) {
    mDirty = true;
    if (mGraphics && mGraphics->GetPlatform()) mGraphics->GetPlatform()->RequestFrame();
    if (!triggerAction) return;
    for (int i = 0; i < NVals(); ++i) {
        // kNoValIdx sends every slot; any other index sends only that slot, e.g. valIdx 1 skips
        // slot 0.
        if (valIdx != kNoValIdx && i != valIdx) continue;
        const int param = GetParamIdx(i);
        if (param == kNoParameter) continue;
        if (mDelegate) mDelegate->SendParameterValueFromUI(param, GetValue(i));
        if (mGraphics) mGraphics->UpdatePeerControls(*this, param, GetValue(i));
    }
    // The action runs once per call, after all slots are sent, even when no slot is bound to a
    // parameter.
    if (mActionFunc) mActionFunc(this);
}

void IControl::SetValueFromDelegate(double normalized, int valIdx) {
    SetValue(normalized, valIdx);
    SetDirty(false);
}

// A peer update stores and redraws without triggering, so the value does not bounce back through
// UpdatePeerControls to its source.
void IControl::SetValueFromUserInput(double normalized, int valIdx) {
    SetValue(normalized, valIdx);
    SetDirty(false);
}

void IControl::Hide(bool hide) {
    if (mHide == hide) return;
    mHide = hide;
    mDirty = true;
    if (hide && mGraphics) mGraphics->OnControlHidden(*this);
    if (mGraphics) mGraphics->SetAllControlsDirty();  // what lay beneath must be drawn again
}

void IControl::SetRECT(const IRECT& bounds) {
    mRECT = bounds;
    mTargetRECT = bounds;
    SetDirty(false);
    // OnResize runs after both rectangles are set, so an override sees the new bounds.
    OnResize();
}

int IControl::GetParamIdx(int valIdx) const {
    return valIdx >= 0 && valIdx < NVals() ? mVals[static_cast<std::size_t>(valIdx)].paramIdx : kNoParameter;
}

void IControl::SetParamIdx(int paramIdx, int valIdx) {
    if (valIdx >= 0 && valIdx < NVals()) mVals[static_cast<std::size_t>(valIdx)].paramIdx = paramIdx;
}

void IControl::BeginInformHostOfParamChange(int valIdx) {
    const int param = GetParamIdx(valIdx);
    if (param == kNoParameter || !mDelegate) return;
    // Each begin pushes one entry, so two begins for the same parameter need two ends.
    mOpenGestures.push_back(param);
    mDelegate->BeginInformHostOfParamChangeFromUI(param);
}

void IControl::EndInformHostOfParamChange(int valIdx) {
    const int param = GetParamIdx(valIdx);
    // The search runs from the back and so finds the most recent matching entry; a parameter with
    // no entry, including kNoParameter, is ignored.
    auto it = std::find(mOpenGestures.rbegin(), mOpenGestures.rend(), param);
    if (it == mOpenGestures.rend() || !mDelegate) return;  // never end a gesture that was not begun
    // std::next(it).base() turns the reverse iterator into the forward iterator of the same
    // element.
    mOpenGestures.erase(std::next(it).base());
    mDelegate->EndInformHostOfParamChangeFromUI(param);
}

}  // namespace iplug::igraphics
