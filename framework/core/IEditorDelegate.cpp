/*
 * Default behaviour of the editor delegate. The change hooks do nothing, and a reset or restored
 * state is fanned out one parameter at a time. The display helpers read through GetParam and fall
 * back when the index has no parameter.
 */
#include "framework/core/IEditorDelegate.h"

#include "framework/core/IParam.h"

namespace iplug {

void IEditorDelegate::OnParamChange(int, EParamSource, int) {}

void IEditorDelegate::OnParamChangeUI(int, EParamSource) {}

void IEditorDelegate::OnParamReset(EParamSource source) {
    for (int i = 0; i < NParams(); ++i) {
        // Both hooks run for each index, with no sample offset (-1).
        OnParamChange(i, source, -1);
        OnParamChangeUI(i, source);
    }
}

void IEditorDelegate::OnRestoreState() {
    for (int i = 0; i < NParams(); ++i) {
        // Sends each parameter's stored normalised value so the editor's controls follow the
        // restored state. The default sender does nothing.
        if (const IParam* param = GetParam(i)) SendParameterValueFromDelegate(i, param->GetNormalized(), true);
    }
}

void IEditorDelegate::OnParentWindowResize(int width, int height) { SetEditorSize(width, height); }

bool IEditorDelegate::ConstrainEditorResize(int&, int&) const { return true; }

void IEditorDelegate::SendParameterValueFromDelegate(int, double, bool) {}

bool IEditorDelegate::PopupHostContextMenuForParam(int, float, float) { return false; }

std::string IEditorDelegate::GetParamDisplayText(int paramIdx, double normalizedValue) const {
    const IParam* param = GetParam(paramIdx);
    if (!param) return {};
    WDL_String text;
    param->GetDisplay(normalizedValue, true, text);
    return text.Get();
}

std::string IEditorDelegate::GetParamLabel(int paramIdx) const {
    const IParam* param = GetParam(paramIdx);
    return param ? param->GetLabel() : "";
}

double IEditorDelegate::GetParamDefaultNormalized(int paramIdx) const {
    const IParam* param = GetParam(paramIdx);
    return param ? param->GetDefault(true) : -1.0;
}

}  // namespace iplug
