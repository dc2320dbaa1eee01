#pragma once
// The base of every control on a drawing surface: rectangles, the bound parameter and its value,
// the dirty flag that the frame loop polls, mouse handlers and the host gestures it has opened.
// Main thread only.

#include "framework/graphics/IGraphicsStructs.h"

#include <string>
#include <vector>

namespace iplug {
class IEditorDelegate;
}

namespace iplug::igraphics {

class IGraphics;
class IPopupMenu;

class IControl {
public:
    explicit IControl(const IRECT& bounds, int paramIdx = kNoParameter, IActionFunction action = nullptr);
    IControl(const IControl&) = delete;
    IControl& operator=(const IControl&) = delete;
    /// Ends every host gesture this control began and has not ended yet.
    virtual ~IControl();

    /// Draws the control as it stands. The surface may call it more than once in a frame (a
    /// partial pass abandoned for a whole redraw, a control under several dirty regions), so it
    /// must draw the same each time and change nothing: what a control takes from outside once a
    /// frame (a reading, a falling peak) belongs in OnFrameBegin.
    virtual void Draw(IGraphics& g) = 0;
    /// Once in every frame that draws this control, before its first Draw of that frame. Default:
    /// nothing.
    virtual void OnFrameBegin();

    virtual void OnMouseDown(float x, float y, const IMouseMod& mod);
    virtual void OnMouseUp(float x, float y, const IMouseMod& mod);
    /// dX, dY: movement since the previous event, in base points.
    virtual void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod);
    /// Default: the same as a press, so fast repeated clicks are not lost.
    virtual void OnMouseDblClick(float x, float y, const IMouseMod& mod);
    /// d > 0 is up.
    virtual void OnMouseWheel(float x, float y, const IMouseMod& mod, float d);
    /// Sent on every pointer movement over the control with no button held (mouse-over enabled).
    virtual void OnMouseOver(float x, float y, const IMouseMod& mod);
    virtual void OnMouseOut();
    /// The rectangle changed.
    virtual void OnResize();
    /// menu is null when the menu was dismissed.
    virtual void OnPopupMenuSelection(IPopupMenu* menu, int valIdx);
    /// str is null when nothing is reported.
    virtual void OnTextEntryCompletion(const char* str, int valIdx);
    /// Polled by the surface on every frame.
    virtual bool IsDirty();
    /// Default: the target rectangle contains the point (half-open).
    virtual bool IsHit(float x, float y);
    virtual void SetText(const IText& text);
    /// After attachment, when the surface and delegate are known.
    virtual void OnAttached();
    /// Asked by the surface at a press on a control bound to a parameter: true (the default) opens
    /// a host gesture from the press to the release around the values sent meanwhile. A control
    /// whose press sends no value answers false, so that the host sees no gesture without a value.
    virtual bool OpensGestureOnPress(float x, float y, const IMouseMod& mod) const;
    /// Asked by the surface at a wheel step on a control bound to a parameter: true opens a host
    /// gesture around the step. Default false, since the base control's wheel sends nothing; a
    /// control whose wheel sends a value answers true.
    virtual bool OpensGestureOnWheel() const;
    /// Called by the surface on every control, drawn or not, once at the end of each frame that
    /// draws (and of a frame that finds only hidden controls changed).
    virtual void SetClean();

    const IText& GetText() const { return mText; }

    /// Normalised value 0..1.
    double GetValue(int valIdx = 0) const;
    /// Stores the value only (clamped to 0..1).
    void SetValue(double normalized, int valIdx = 0);
    int NVals() const { return static_cast<int>(mVals.size()); }

    /// Marks for redraw. With triggerAction: also sends the value to the host (inside the gesture of
    /// the current press), updates the other controls of the same parameter and runs the action.
    void SetDirty(bool triggerAction = true, int valIdx = kNoValIdx);
    /// A value pushed by the delegate: stored and redrawn, no action.
    virtual void SetValueFromDelegate(double normalized, int valIdx = 0);
    /// A value set by a peer control of the same parameter: stored and redrawn, no action.
    virtual void SetValueFromUserInput(double normalized, int valIdx = 0);

    void Hide(bool hide);
    bool IsHidden() const { return mHide; }
    void SetIgnoreMouse(bool ignore) { mIgnoreMouse = ignore; }
    bool GetIgnoreMouse() const { return mIgnoreMouse; }

    const IRECT& GetRECT() const { return mRECT; }
    /// Sets the drawing rectangle; the target rectangle follows. Calls OnResize.
    void SetRECT(const IRECT& bounds);
    void SetTargetAndDrawRECTs(const IRECT& bounds) { SetRECT(bounds); }

    int GetParamIdx(int valIdx = 0) const;
    void SetParamIdx(int paramIdx, int valIdx = 0);
    int GetTag() const { return mTag; }
    const std::string& GetGroup() const { return mGroup; }

    bool GetMouseIsOver() const { return mMouseIsOver; }
    void SetMouseIsOver(bool over) { mMouseIsOver = over; }

    /// Character limit of the next text entry opened for this control.
    void SetTextEntryLength(int chars) { mTextEntryLength = chars; }
    int GetTextEntryLength() const { return mTextEntryLength; }

    const IBlend& GetBlend() const { return mBlend; }

    /// Null until the control is attached to a surface.
    IGraphics* GetUI() const { return mGraphics; }
    IEditorDelegate* GetDelegate() const { return mDelegate; }

    /// Opens / closes a host gesture for this control's parameter (value index valIdx). The control
    /// keeps count, so that a control destroyed mid-gesture still ends what it began.
    void BeginInformHostOfParamChange(int valIdx = 0);
    void EndInformHostOfParamChange(int valIdx = 0);

    // Set by IGraphics when attaching.
    void SetGraphics(IGraphics* graphics, IEditorDelegate* delegate) {
        mGraphics = graphics;
        mDelegate = delegate;
    }
    void SetTagAndGroup(int tag, const char* group) {
        mTag = tag;
        mGroup = group ? group : "";
    }

protected:
    IRECT mRECT;
    IRECT mTargetRECT;
    IText mText;
    IBlend mBlend;
    bool mDirty = true;
    bool mMouseIsOver = false;
    int mTextEntryLength = 80;

private:
    struct Val {
        int paramIdx = kNoParameter;
        double value = 0.0;
    };
    std::vector<Val> mVals;
    std::vector<int> mOpenGestures;  // parameter indexes, one entry per open gesture
    IActionFunction mActionFunc;
    IGraphics* mGraphics = nullptr;
    IEditorDelegate* mDelegate = nullptr;
    std::string mGroup;
    int mTag = kNoTag;
    bool mHide = false;
    bool mIgnoreMouse = false;
    bool mFrameBegun = false;  // OnFrameBegin has run in the frame now being drawn
    // What the control's last drawing covered, in base points (empty until drawn, or when it drew
    // nothing): measured by the surface from what reached the renderer, so that a control that
    // draws outside its rectangle is still redrawn and erased where it drew.
    IRECT mDrawnRECT;
    // Everything the control's drawings covered since its rectangle was last set (mReachFor): a
    // drawing that moves a little from frame to frame (a spectrum's outline) stays inside it, so
    // that its next frame fits the region it is redrawn in.
    IRECT mReachRECT;
    IRECT mReachFor;
    friend class IGraphics;
};

}  // namespace iplug::igraphics
