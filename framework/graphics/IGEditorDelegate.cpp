/*
 * Runs the editor life cycle for the drawing side. CreateGraphics and LayoutUI call the stored
 * make and layout functions. AttachUI and DetachUI set and clear the open surface, the view and
 * the control updater together. SendToControls passes a value to the controls after first
 * normalising a plain value through its parameter.
 */
#include "framework/graphics/IGEditorDelegate.h"

#include "framework/core/IParam.h"

namespace iplug::igraphics {

IGraphics* IGEditorDelegate::CreateGraphics() { return mMakeGraphicsFunc ? mMakeGraphicsFunc() : nullptr; }

void IGEditorDelegate::LayoutUI(IGraphics* ui) {
    if (ui && mLayoutFunc) mLayoutFunc(ui);
}

void IGEditorDelegate::AttachUI(IGraphics* ui, Steinberg::IPlugView* view, ControlsUpdater toControls) {
    mGraphics = ui;
    EditorDelegate().SetView(view);
    mToControls = std::move(toControls);
}

void IGEditorDelegate::DetachUI() {
    mGraphics = nullptr;
    EditorDelegate().SetView(nullptr);
    mToControls = nullptr;
}

void IGEditorDelegate::SendToControls(int paramIdx, double value, bool normalized) {
    if (!mGraphics || !mToControls) return;
    if (!normalized) {
        const IParam* param = EditorDelegate().GetParam(paramIdx);
        // An unknown parameter index drops the value.
        if (!param) return;
        value = param->ToNormalized(value);
    }
    mToControls(paramIdx, value);
}

}  // namespace iplug::igraphics
