#pragma once

#include "framework/core/IEditorDelegate.h"
#include "framework/graphics/IGraphicsDelegate.h"

#include <functional>
#include <string>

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
class IGEditorDelegate : public IGraphicsDelegate {
public:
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

/// A plug-in base (IPlugVST3, a core editor delegate) joined with the drawing side: the plug-in is
/// the drawing surface's delegate, and values it sends from the delegate reach the open editor's
/// controls. Each call of the surface goes to the plug-in's own function of the same name.
template <class PlugBase>
class WithEditorGraphics : public PlugBase, public IGEditorDelegate {
public:
    using PlugBase::GetParam;
    using PlugBase::PlugBase;

    IParam* GetParam(int paramIdx) override { return PlugBase::GetParam(paramIdx); }
    int NParams() const override { return PlugBase::NParams(); }
    std::string GetParamDisplayText(int paramIdx, double normalizedValue) const override {
        return PlugBase::GetParamDisplayText(paramIdx, normalizedValue);
    }
    std::string GetParamLabel(int paramIdx) const override { return PlugBase::GetParamLabel(paramIdx); }
    double GetParamDefaultNormalized(int paramIdx) const override {
        return PlugBase::GetParamDefaultNormalized(paramIdx);
    }
    void BeginInformHostOfParamChangeFromUI(int paramIdx) override {
        PlugBase::BeginInformHostOfParamChangeFromUI(paramIdx);
    }
    void SendParameterValueFromUI(int paramIdx, double normalizedValue) override {
        PlugBase::SendParameterValueFromUI(paramIdx, normalizedValue);
    }
    void EndInformHostOfParamChangeFromUI(int paramIdx) override {
        PlugBase::EndInformHostOfParamChangeFromUI(paramIdx);
    }
    bool PopupHostContextMenuForParam(int paramIdx, float xPixels, float yPixels) override {
        return PlugBase::PopupHostContextMenuForParam(paramIdx, xPixels, yPixels);
    }
    bool ConstrainEditorResize(int& width, int& height) const override {
        return PlugBase::ConstrainEditorResize(width, height);
    }
    void EditorResizeFromUI(int width, int height) override { PlugBase::EditorResizeFromUI(width, height); }

    void SendParameterValueFromDelegate(int paramIdx, double value, bool normalized) override {
        SendToControls(paramIdx, value, normalized);
    }

protected:
    IEditorDelegate& EditorDelegate() override { return *this; }
};

}  // namespace iplug::igraphics
