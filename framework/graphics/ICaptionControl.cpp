/*
 * A text control that shows the bound parameter's display text for its current value, with the
 * parameter's label after it when asked. The text is rebuilt on every draw, so it follows value
 * changes with no separate update.
 */
#include "framework/graphics/ICaptionControl.h"

#include "framework/graphics/IGraphics.h"
#include "framework/core/IEditorDelegate.h"

namespace iplug::igraphics {

ICaptionControl::ICaptionControl(const IRECT& bounds, int paramIdx, const IText& text, const IColor& bg,
                                 bool showParamLabel)
    : ITextControl(bounds, "", text, bg), mShowParamLabel(showParamLabel) {
    SetParamIdx(paramIdx);
}

std::string ICaptionControl::CaptionText() const {
    const int param = GetParamIdx();
    iplug::IEditorDelegate* delegate = GetDelegate();
    // The caption is empty when no delegate is attached or no parameter is bound.
    if (!delegate || param == kNoParameter) return {};
    std::string text = delegate->GetParamDisplayText(param, GetValue());
    if (mShowParamLabel) {
        const std::string label = delegate->GetParamLabel(param);
        // A space and the label are added only when the label is not empty.
        if (!label.empty()) text += " " + label;
    }
    return text;
}

void ICaptionControl::Draw(IGraphics& g) {
    mStr = CaptionText();
    ITextControl::Draw(g);
}

}  // namespace iplug::igraphics
