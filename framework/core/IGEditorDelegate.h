#pragma once

#include "framework/core/IEditorDelegate.h"

#include <functional>

namespace Steinberg {
class IPlugView;
}

namespace iplug::igraphics {

class IGraphics;

/// The editor delegate with the drawing layer's life cycle. The plug-in stores the function that
/// makes the drawing surface and the function that lays it out; the editor view opens an editor
/// with CreateGraphics, AttachUI, LayoutUI and OnUIOpen, and closes it with OnUIClose, deleting
/// the surface and DetachUI. GetUI() is the open editor's surface, null while none is open.
/// Main thread.
class IGEditorDelegate : public IEditorDelegate
{
public:
  /// Hands a normalised value to the open editor's controls bound to a parameter.
  using ControlsUpdater = std::function<void(int paramIdx, double normalizedValue)>;

  /// Makes the editor's drawing surface (the editor owns the result).
  std::function<IGraphics*()> mMakeGraphicsFunc;
  /// Attaches the controls to a new or emptied surface; the plug-in also calls it itself.
  std::function<void(IGraphics*)> mLayoutFunc;

  IGraphics* GetUI() const { return graphics_; }

  /// Runs the make-graphics function; null when there is none.
  IGraphics* CreateGraphics();
  /// Runs the layout function on `ui`.
  void LayoutUI(IGraphics* ui);
  /// The editor view `view` made `ui` the open surface; `toControls` reaches its controls.
  void AttachUI(IGraphics* ui, Steinberg::IPlugView* view, ControlsUpdater toControls);
  /// The editor view closed the surface; GetUI() and GetView() are null again.
  void DetachUI();
  /// The open editor's view, null while none is open.
  Steinberg::IPlugView* GetView() const { return view_; }

  /// With an editor open, hands the value to the controls bound to paramIdx; never writes the
  /// parameter. Does nothing while no editor is open.
  void SendParameterValueFromDelegate(int paramIdx, double value, bool normalized) override;

private:
  IGraphics* graphics_ = nullptr;
  Steinberg::IPlugView* view_ = nullptr;
  ControlsUpdater toControls_;
};

} // namespace iplug::igraphics
