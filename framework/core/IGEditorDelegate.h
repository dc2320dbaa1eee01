#pragma once

#include "framework/core/IEditorDelegate.h"

#include <functional>

namespace iplug::igraphics {

class IGraphics;

/// The editor delegate with the drawing layer's life cycle: the plug-in stores the function that
/// makes the drawing surface and the function that lays it out; the editor view runs them when
/// the editor opens. GetUI() is the open editor's surface, null while none is open. Main thread.
class IGEditorDelegate : public IEditorDelegate
{
public:
  /// Makes the editor's drawing surface (the editor owns the result).
  std::function<IGraphics*()> mMakeGraphicsFunc;
  /// Attaches the controls to a new or emptied surface; the plug-in also calls it itself.
  std::function<void(IGraphics*)> mLayoutFunc;

  IGraphics* GetUI() const { return graphics_; }

  /// Runs the make-graphics function; null when there is none.
  IGraphics* CreateGraphics();
  /// Runs the layout function on `ui`.
  void LayoutUI(IGraphics* ui);

  /// With an editor open, hands the value to the controls bound to paramIdx; never writes the
  /// parameter. Does nothing while no editor is open.
  void SendParameterValueFromDelegate(int paramIdx, double value, bool normalized) override;

private:
  IGraphics* graphics_ = nullptr;
};

} // namespace iplug::igraphics
