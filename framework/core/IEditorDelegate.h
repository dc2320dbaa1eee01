#pragma once

#include "framework/core/IPlugConstants.h"
#include "framework/graphics/IGraphicsDelegate.h"

#include <string>

namespace iplug {

class IParam;

/// The plug-in as its editor sees it: parameter access, the begin / send / end calls that tell
/// the host about edits, the editor's stored size and the notifications the plug-in overrides.
/// It is the drawing surface's delegate. Main thread.
class IEditorDelegate : public igraphics::IGraphicsDelegate
{
public:
  IEditorDelegate() = default;
  ~IEditorDelegate() override = default;
  IEditorDelegate(const IEditorDelegate&) = delete;
  IEditorDelegate& operator=(const IEditorDelegate&) = delete;

  IParam* GetParam(int paramIdx) override = 0;
  virtual const IParam* GetParam(int paramIdx) const = 0;
  int NParams() const override = 0;

  // Edits made in the editor, as one host gesture: begin, any number of sends, end.
  void BeginInformHostOfParamChangeFromUI(int paramIdx) override = 0;
  /// Sets the parameter from a normalised value, tells the host and calls OnParamChangeUI with
  /// kUI before returning.
  void SendParameterValueFromUI(int paramIdx, double normalizedValue) override = 0;
  void EndInformHostOfParamChangeFromUI(int paramIdx) override = 0;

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
  bool ConstrainEditorResize(int& width, int& height) const override;

  /// Gives the editor's controls bound to paramIdx a value without writing the parameter.
  virtual void SendParameterValueFromDelegate(int paramIdx, double value, bool normalized) = 0;

  // For the drawing surface.
  std::string GetParamDisplayText(int paramIdx, double normalizedValue) const override;
  std::string GetParamLabel(int paramIdx) const override;
  double GetParamDefaultNormalized(int paramIdx) const override;
  /// The surface resized the window: the size is stored (the editor view tells the host).
  void EditorResizeFromUI(int width, int height) override { SetEditorSize(width, height); }

  // The editor size in host window units, kept while no editor is open.
  int GetEditorWidth() const { return editorWidth_; }
  int GetEditorHeight() const { return editorHeight_; }
  void SetEditorSize(int width, int height)
  {
    editorWidth_ = width;
    editorHeight_ = height;
  }

private:
  int editorWidth_ = 0;
  int editorHeight_ = 0;
};

} // namespace iplug
