#pragma once
// The editor's VST3 view on Linux. The host gives an X11 window to embed into; the view opens its
// own X display connection, creates the drawing surface with the window backend as a child of that
// window, registers the connection with the host's run loop and redraws from a timer on the same
// run loop, so every X and GL call happens on the host's UI thread. Several views of several
// instances can be open at once; each has its own connection, window and context.

#include "pluginterfaces/gui/iplugview.h"
#include "framework/core/RefCounted.h"
#include "framework/graphics/linux/IOffscreenEditorView.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"

#include <memory>

typedef struct _XDisplay Display;

namespace iplug {

class IPlugVST3;

namespace igraphics {
class IGEditorDelegate;
class IGraphics;
class IGraphicsPlatform;
class X11WindowPlatform;
}  // namespace igraphics

/// Virtual key codes and modifier bits of IPlugView::onKeyDown (the VST3 numbering).
namespace vst3keys {
enum : Steinberg::int16 {
    kBack = 1,
    kTab = 2,
    kReturn = 4,
    kEscape = 6,
    kSpace = 7,
    kEnd = 9,
    kHome = 10,
    kLeft = 11,
    kUp = 12,
    kRight = 13,
    kDown = 14,
    kPageUp = 15,
    kPageDown = 16,
    kEnter = 19,
    kDelete = 22,
};
enum : Steinberg::int16 { kShift = 1 << 0, kAlt = 1 << 1, kCommand = 1 << 2, kControl = 1 << 3 };
}  // namespace vst3keys

#pragma GCC diagnostic push
// VST3 interfaces end their life through release(), not through a virtual destructor.
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

/// The host's editor view; FUnknown gives its IPlugView.
class EditorViewX11 final
    : public Implements<Steinberg::IPlugView, Steinberg::IPlugViewContentScaleSupport, IOffscreenEditorView> {
public:
    /// The view keeps a reference to the plug-in for its whole life; `editor` is its drawing side.
    EditorViewX11(IPlugVST3& plug, igraphics::IGEditorDelegate& editor);
    ~EditorViewX11() override;

    // IPlugView
    Steinberg::tresult PLUGIN_API isPlatformTypeSupported(Steinberg::FIDString type) override;
    Steinberg::tresult PLUGIN_API attached(void* parent, Steinberg::FIDString type) override;
    Steinberg::tresult PLUGIN_API removed() override;
    Steinberg::tresult PLUGIN_API onWheel(float distance) override;
    Steinberg::tresult PLUGIN_API onKeyDown(Steinberg::char16 key, Steinberg::int16 keyCode,
                                            Steinberg::int16 modifiers) override;
    Steinberg::tresult PLUGIN_API onKeyUp(Steinberg::char16 key, Steinberg::int16 keyCode,
                                          Steinberg::int16 modifiers) override;
    Steinberg::tresult PLUGIN_API getSize(Steinberg::ViewRect* size) override;
    Steinberg::tresult PLUGIN_API onSize(Steinberg::ViewRect* newSize) override;
    Steinberg::tresult PLUGIN_API onFocus(Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API setFrame(Steinberg::IPlugFrame* frame) override;
    Steinberg::tresult PLUGIN_API canResize() override;
    Steinberg::tresult PLUGIN_API checkSizeConstraint(Steinberg::ViewRect* rect) override;

    // IPlugViewContentScaleSupport: the host's window units per point.
    Steinberg::tresult PLUGIN_API setContentScaleFactor(ScaleFactor factor) override;

    // IOffscreenEditorView
    Steinberg::tresult PLUGIN_API attachOffscreen() override;
    Steinberg::tresult PLUGIN_API readFrame(Steinberg::uint8* rgba, Steinberg::int32 capacity, Steinberg::int32* width,
                                            Steinberg::int32* height) override;

    /// The open surface, or null.
    igraphics::IGraphics* GetGraphics() const { return mGraphics; }
    /// Our child window, or 0.
    unsigned long GetWindow() const;
    /// What the run loop does: handle queued X events, then one frame of the redraw timer.
    void ProcessEvents();
    void OnFrameTimer();

private:
    class RunLoopHandler;

    bool open(unsigned long parent);
    /// The rest of opening once the surface has its backend: the layout, the plug-in's notice, the
    /// run loop and the first frame.
    void finishOpen(std::unique_ptr<igraphics::IGraphicsPlatform> platform);
    void close();
    void registerWithRunLoop();
    void unregisterFromRunLoop();
    /// The surface wants a new window size: ask the host, unless the host itself is resizing us.
    void onSurfaceSized(int widthPixels, int heightPixels);

    IPlugVST3& mPlug;
    igraphics::IGEditorDelegate& mEditor;
    Steinberg::IPlugFrame* mFrame = nullptr;
    Steinberg::Linux::IRunLoop* mRunLoop = nullptr;
    RunLoopHandler* mHandler = nullptr;
    Display* mDisplay = nullptr;
    igraphics::IGraphics* mGraphics = nullptr;        // owned; deleted in close()
    igraphics::X11WindowPlatform* mWindow = nullptr;  // owned by mGraphics
    float mContentScale = 1.f;
    bool mInHostResize = false;
    bool mInOwnResize = false;
    bool mStartedIdleTimer = false;  // the plug-in's idle timer runs on our run loop
};
#pragma GCC diagnostic pop

/// Makes IPlugVST3::createView hand out EditorViewX11 views. Call once when the module loads.
void InstallEditorViewX11();

}  // namespace iplug
