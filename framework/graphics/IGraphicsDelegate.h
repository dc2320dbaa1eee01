#pragma once
// What the drawing surface needs from the plug-in side: parameter access, the host gesture calls and
// window sizing. A plug-in implements it through WithEditorGraphics (IGEditorDelegate.h). Main
// thread only.

#include <string>

namespace iplug {
class IParam;
}

namespace iplug::igraphics {

class IGraphicsDelegate {
public:
    virtual ~IGraphicsDelegate() = default;

    /// The parameter, or null when paramIdx is out of range.
    virtual IParam* GetParam(int paramIdx) = 0;
    virtual int NParams() const = 0;

    /// The parameter's display text for a normalised value (display functions applied), without label.
    virtual std::string GetParamDisplayText(int paramIdx, double normalizedValue) const = 0;
    /// The parameter's unit label ("" when it has none).
    virtual std::string GetParamLabel(int paramIdx) const = 0;
    /// The parameter's default as a normalised value; negative when unknown.
    virtual double GetParamDefaultNormalized(int paramIdx) const {
        (void)paramIdx;
        return -1.0;
    }

    /// Host gesture: begin, values, end. The surface brackets presses on parameter controls with these.
    virtual void BeginInformHostOfParamChangeFromUI(int paramIdx) = 0;
    virtual void SendParameterValueFromUI(int paramIdx, double normalizedValue) = 0;
    virtual void EndInformHostOfParamChangeFromUI(int paramIdx) = 0;

    /// Shows the host's context menu for a parameter at a point in view pixels. False when the host
    /// offers none; the right-click then does nothing.
    virtual bool PopupHostContextMenuForParam(int paramIdx, float xPixels, float yPixels) {
        (void)paramIdx;
        (void)xPixels;
        (void)yPixels;
        return false;
    }

    /// Fits a requested window size (host units) in place; true when it needed no change.
    virtual bool ConstrainEditorResize(int& width, int& height) const {
        (void)width;
        (void)height;
        return true;
    }

    /// The surface asks the host to resize its window (host units) and the delegate stores that size as
    /// the editor size.
    virtual void EditorResizeFromUI(int width, int height) = 0;
};

}  // namespace iplug::igraphics
