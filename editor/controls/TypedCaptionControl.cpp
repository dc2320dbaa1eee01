/*
 * A parameter caption that opens its own text entry instead of the base editing: a left press or a
 * double click opens an entry of fixed length, seeded with the parameter's display text, and the
 * finished text goes through sendTypedValue. While the mouse is over it, Draw borrows the entry
 * style's text colour.
 */
#include "editor/controls/TypedCaptionControl.h"

#include "editor/controls/TypedValue.h"
#include "framework/core/IParam.h"
#include "framework/graphics/IGraphics.h"
#include "framework/core/IEditorDelegate.h"

namespace fernhollow::controls::typed_value {

using namespace iplug::igraphics;

TypedCaptionControl::TypedCaptionControl(const IRECT& bounds, int paramIdx, const IText& captionStyle,
                                         const IText& entryStyle)
    : ICaptionControl(bounds, paramIdx, captionStyle, COLOR_TRANSPARENT, true), entryText(entryStyle) {}

void TypedCaptionControl::OnMouseDown(float, float, const IMouseMod& mod) {
    IGraphics* ui = GetUI();
    iplug::IEditorDelegate* delegate = GetDelegate();
    // Non-left presses do nothing, and neither does a press while a text entry is already open.
    if (!mod.L || ui == nullptr || delegate == nullptr || ui->IsInTextEntry()) return;
    const iplug::IParam* param = delegate->GetParam(GetParamIdx());
    if (param == nullptr) return;

    WDL_String display;
    // The value is passed as it stands, not normalized.
    param->GetDisplay(param->Value(), false, display, true);
    const IRECT& r = GetRECT();
    // The entry keeps the caption's width and is kEntryHeight tall, centred on it: a caption
    // centred at 100 gets an entry from 91 to 109.
    const IRECT entry(r.L, r.MH() - 0.5f * kEntryHeight, r.R, r.MH() + 0.5f * kEntryHeight);
    SetTextEntryLength(kEntryLength);
    ui->CreateTextEntry(*this, entryText, entry, display.Get(), kNoValIdx);
}

void TypedCaptionControl::OnMouseDblClick(float x, float y, const IMouseMod& mod) { OnMouseDown(x, y, mod); }

void TypedCaptionControl::OnTextEntryCompletion(const char* str, int) {
    // false: a trailing 'k' is not read as thousands here.
    sendTypedValue(*this, GetParamIdx(), str, false);
    SetDirty(false);
}

void TypedCaptionControl::Draw(IGraphics& g) {
    if (!GetMouseIsOver()) {
        ICaptionControl::Draw(g);
        return;
    }
    const IColor normal = mText.mFGColor;
    // The colour is swapped in only for this draw and then restored, so mText keeps its normal
    // colour.
    mText.mFGColor = entryText.mFGColor;
    ICaptionControl::Draw(g);
    mText.mFGColor = normal;
}

}  // namespace fernhollow::controls::typed_value
