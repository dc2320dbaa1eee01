#include "framework/core/IGEditorDelegate.h"

namespace iplug::igraphics {

IGraphics* IGEditorDelegate::CreateGraphics() { return mMakeGraphicsFunc ? mMakeGraphicsFunc() : nullptr; }

void IGEditorDelegate::LayoutUI(IGraphics* ui)
{
  if (ui && mLayoutFunc)
    mLayoutFunc(ui);
}

void IGEditorDelegate::SendParameterValueFromDelegate(int, double, bool)
{
  // Controls exist only while an editor is open; the editor view routes values to them.
  if (!graphics_)
    return;
}

} // namespace iplug::igraphics
