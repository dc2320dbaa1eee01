#pragma once

#include "framework/core/IEditorDelegate.h"

#include <functional>

namespace Steinberg {
class IPlugView;
}

namespace iplug::igraphics {

class IGraphics;

/// The editor delegate's drawing side: the drawing surface's life cycle. The plug-in stores the
/// function that makes the drawing surface and the function that lays it out; the editor view
/// opens an editor with CreateGraphics, AttachUI, LayoutUI and OnUIOpen, and closes it with
/// OnUIClose, deleting the surface and DetachUI. GetUI() is the open editor's surface, null while
/// none is open. A plug-in gets it through WithEditorGraphics. Main thread.
class IGEditorDelegate {
public:
    IGEditorDelegate() = default;
    virtual ~IGEditorDelegate() = default;
    IGEditorDelegate(const IGEditorDelegate&) = delete;
    IGEditorDelegate& operator=(const IGEditorDelegate&) = delete;

    /// Hands a normalised value to the open editor's controls bound to a parameter.
    using ControlsUpdater = std::function<void(int paramIdx, double normalizedValue)>;

    /// Makes the editor's drawing surface (the editor owns the result).
    std::function<IGraphics*()> mMakeGraphicsFunc;
    /// Attaches the controls to a new or emptied surface; the plug-in also calls it itself.
    std::function<void(IGraphics*)> mLayoutFunc;

    IGraphics* GetUI() const { return mGraphics; }

    /// Runs the make-graphics function; null when there is none.
    IGraphics* CreateGraphics();
    /// Runs the layout function on `ui`.
    void LayoutUI(IGraphics* ui);
    /// The editor view `view` made `ui` the open surface; `toControls` reaches its controls.
    void AttachUI(IGraphics* ui, Steinberg::IPlugView* view, ControlsUpdater toControls);
    /// The editor view closed the surface; GetUI() and the editor delegate's GetView() are null again.
    void DetachUI();

protected:
    /// The plug-in's editor delegate, which this drawing side belongs to.
    virtual IEditorDelegate& EditorDelegate() = 0;
    /// With an editor open, hands the value to the controls bound to paramIdx; never writes the
    /// parameter. Does nothing while no editor is open.
    void SendToControls(int paramIdx, double value, bool normalized);

private:
    IGraphics* mGraphics = nullptr;
    ControlsUpdater mToControls;
};

/// A plug-in base (IPlugVST3, a core editor delegate) joined with the drawing side: the surface and
/// its controls talk to the plug-in as its core delegate, and values the plug-in sends from the
/// delegate reach the open editor's controls.
template <class PlugBase>
class WithEditorGraphics : public PlugBase, public IGEditorDelegate {
public:
    using PlugBase::PlugBase;

    void SendParameterValueFromDelegate(int paramIdx, double value, bool normalized) override {
        SendToControls(paramIdx, value, normalized);
    }

protected:
    IEditorDelegate& EditorDelegate() override { return *this; }
};

}  // namespace iplug::igraphics
