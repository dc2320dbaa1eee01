#include "framework/graphics/IGEditorDelegate.h"

#include "framework/core/IParam.h"

namespace iplug::igraphics {

IGraphics* IGEditorDelegate::CreateGraphics() { return mMakeGraphicsFunc ? mMakeGraphicsFunc() : nullptr; }

void IGEditorDelegate::LayoutUI(IGraphics* ui) {
    if (ui && mLayoutFunc) mLayoutFunc(ui);
}

void IGEditorDelegate::AttachUI(IGraphics* ui, Steinberg::IPlugView* view, ControlsUpdater toControls) {
    graphics_ = ui;
    EditorDelegate().SetView(view);
    toControls_ = std::move(toControls);
}

void IGEditorDelegate::DetachUI() {
    graphics_ = nullptr;
    EditorDelegate().SetView(nullptr);
    toControls_ = nullptr;
}

void IGEditorDelegate::SendToControls(int paramIdx, double value, bool normalized) {
    if (!graphics_ || !toControls_) return;
    if (!normalized) {
        const IParam* param = EditorDelegate().GetParam(paramIdx);
        if (!param) return;
        value = param->ToNormalized(value);
    }
    toControls_(paramIdx, value);
}

}  // namespace iplug::igraphics
