#pragma once

#include "framework/core/IPlugConstants.h"

#include <string>

namespace Steinberg {
class IPlugView;
}

namespace iplug {

class IParam;

/// The plug-in as its editor sees it: parameter access, the begin / send / end calls that tell
/// the host about edits, the editor's stored size and the notifications the plug-in overrides.
/// The drawing surface and its controls talk to it directly. Main thread.
class IEditorDelegate {
public:
    IEditorDelegate() = default;
    virtual ~IEditorDelegate() = default;
    IEditorDelegate(const IEditorDelegate&) = delete;
    IEditorDelegate& operator=(const IEditorDelegate&) = delete;

    /// The parameter, or null when paramIdx is out of range.
    virtual IParam* GetParam(int paramIdx) = 0;
    virtual const IParam* GetParam(int paramIdx) const = 0;
    virtual int NParams() const = 0;

    // Edits made in the editor, as one host gesture: begin, any number of sends, end.
    virtual void BeginInformHostOfParamChangeFromUI(int paramIdx) = 0;
    /// Sets the parameter from a normalised value, tells the host and calls OnParamChangeUI with
    /// kUI before returning.
    virtual void SendParameterValueFromUI(int paramIdx, double normalizedValue) = 0;
    virtual void EndInformHostOfParamChangeFromUI(int paramIdx) = 0;

    /// A parameter changed; nothing by default. May be called on the audio thread.
    virtual void OnParamChange(int paramIdx, EParamSource source, int sampleOffset = -1);
    /// A parameter changed, for the editor. Main thread only; never for automation that arrives
    /// with audio blocks.
    virtual void OnParamChangeUI(int paramIdx, EParamSource source);
    virtual void OnParamReset(EParamSource source);
    /// After a state was restored: by default every parameter's value goes to the editor.
    virtual void OnRestoreState();

    virtual void OnUIOpen() {}
    virtual void OnUIClose() {}
    /// The host resized the editor window to width x height (host window units); by default the
    /// size is stored.
    virtual void OnParentWindowResize(int width, int height);
    /// Fits a wanted editor size; returns true when it was kept unchanged.
    virtual bool ConstrainEditorResize(int& width, int& height) const;

    /// Gives the editor's controls bound to paramIdx a value without writing the parameter. Without
    /// a drawing side there are no controls, and nothing happens.
    virtual void SendParameterValueFromDelegate(int paramIdx, double value, bool normalized);

    // For the drawing surface.
    /// The parameter's display text for a normalised value (display functions applied), without label.
    virtual std::string GetParamDisplayText(int paramIdx, double normalizedValue) const;
    /// The parameter's unit label ("" when it has none).
    virtual std::string GetParamLabel(int paramIdx) const;
    /// The parameter's default as a normalised value; negative when unknown.
    virtual double GetParamDefaultNormalized(int paramIdx) const;
    /// Shows the host's context menu for a parameter at a point in view pixels; false when the host
    /// offers none.
    virtual bool PopupHostContextMenuForParam(int paramIdx, float xPixels, float yPixels);
    /// The surface resized the window: the size is stored (the editor view tells the host).
    virtual void EditorResizeFromUI(int width, int height) { SetEditorSize(width, height); }

    /// The open editor's view, null while none is open.
    Steinberg::IPlugView* GetView() const { return mView; }
    void SetView(Steinberg::IPlugView* view) { mView = view; }

    // The editor size in host window units, kept while no editor is open.
    int GetEditorWidth() const { return mEditorWidth; }
    int GetEditorHeight() const { return mEditorHeight; }
    void SetEditorSize(int width, int height) {
        mEditorWidth = width;
        mEditorHeight = height;
    }

private:
    int mEditorWidth = 0;
    int mEditorHeight = 0;
    Steinberg::IPlugView* mView = nullptr;
};

}  // namespace iplug
