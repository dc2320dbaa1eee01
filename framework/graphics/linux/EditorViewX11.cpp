/*
 * The VST3 editor view for Linux opens its own X display connection, builds the drawing surface
 * from the editor delegate and either embeds an X11 window in the host's parent window or renders
 * offscreen so frames can be read back. The host drives it through attached or attachOffscreen,
 * which both end in finishOpen, and through removed or the destructor, which end in close. While
 * open, the host's run loop calls ProcessEvents and OnFrameTimer through RunLoopHandler. A
 * non-null mGraphics marks the view as open, and mInOwnResize and mInHostResize stop size changes
 * from echoing between the surface and the host.
 */
#include "framework/graphics/linux/EditorViewX11.h"

#include "framework/core/IPlugVST3.h"
#include "framework/graphics/IGEditorDelegate.h"
#include "framework/graphics/IGraphics.h"
#include "framework/graphics/OffscreenPlatform.h"
#include "framework/graphics/linux/X11Keys.h"
#include "framework/graphics/linux/X11WindowPlatform.h"

#include <X11/Xlib.h>

#include <cmath>
#include <cstring>

namespace iplug {

DEF_CLASS_IID(IOffscreenEditorView)

using namespace Steinberg;
using igraphics::IGraphics;
using igraphics::IKeyPress;
using igraphics::X11WindowPlatform;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
// What the host's run loop holds: our display connection's descriptor and the redraw timer. It has
// its own reference count, because the host may keep a reference after the view unregistered it;
// from then on it forwards nothing. FUnknown gives its IEventHandler.
class EditorViewX11::RunLoopHandler final : public Implements<Linux::IEventHandler, Linux::ITimerHandler> {
public:
    // The view pointer is not reference counted; detach clears it before the view drops its own
    // reference, so late callbacks from the host reach nothing.
    explicit RunLoopHandler(EditorViewX11* view) : mView(view) {}

    void detach() { mView = nullptr; }

    void PLUGIN_API onFDIsSet(Linux::FileDescriptor) override {
        if (mView) mView->ProcessEvents();
    }
    void PLUGIN_API onTimer() override {
        if (mView) mView->OnFrameTimer();
    }

private:
    EditorViewX11* mView;
};
#pragma GCC diagnostic pop

// Keeps the plug-in alive for as long as the view exists; the destructor's release balances it.
EditorViewX11::EditorViewX11(IPlugVST3& plug, igraphics::IGEditorDelegate& editor) : mPlug(plug), mEditor(editor) {
    mPlug.addRef();
}

// close runs first because it still uses the plug-in and the frame's run loop; setFrame(nullptr)
// then releases the frame, and the plug-in goes last.
EditorViewX11::~EditorViewX11() {
    close();
    setFrame(nullptr);
    mPlug.release();
}

tresult PLUGIN_API EditorViewX11::isPlatformTypeSupported(FIDString type) {
    return type != nullptr && std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API EditorViewX11::attached(void* parent, FIDString type) {
    // A second attach while a surface exists is refused, as is any platform type other than an X11
    // embed window id.
    if (parent == nullptr || isPlatformTypeSupported(type) != kResultTrue || mGraphics != nullptr) return kResultFalse;
    // For this platform type the pointer carries the parent's X window id.
    return open(reinterpret_cast<unsigned long>(parent)) ? kResultOk : kResultFalse;
}

tresult PLUGIN_API EditorViewX11::removed() {
    close();
    return kResultOk;
}

bool EditorViewX11::open(unsigned long parent) {
    mDisplay = XOpenDisplay(nullptr);
    if (mDisplay == nullptr) return false;
    mGraphics = mEditor.CreateGraphics();
    if (mGraphics == nullptr) {
        XCloseDisplay(mDisplay);
        mDisplay = nullptr;
        return false;
    }
    // The scale is set before the pixel size is read, so the window is created at the scaled size.
    mGraphics->SetPlatformWindowScale(mContentScale);
    auto window = std::make_unique<X11WindowPlatform>(mDisplay, parent, mGraphics->WindowWidthPixels(),
                                                      mGraphics->WindowHeightPixels());
    // mWindow does not own the window; finishOpen hands ownership to the surface, and close clears
    // mWindow when it deletes the surface.
    mWindow = window.get();
    mWindow->SetGraphics(mGraphics);
    finishOpen(std::move(window));
    // The host already holds its window at the size getSize gave; later size changes of the surface
    // go to the host.
    mWindow->onResized = [this](int w, int h) { onSurfaceSized(w, h); };
    return true;
}

void EditorViewX11::finishOpen(std::unique_ptr<igraphics::IGraphicsPlatform> platform) {
    mGraphics->AttachPlatform(std::move(platform));
    // Pushes each parameter value from the delegate into every control bound to that parameter
    // index, through the surface pointer captured when the UI is attached.
    mEditor.AttachUI(mGraphics, this, [graphics = mGraphics](int paramIdx, double normalized) {
        graphics->ForControlWithParam(paramIdx,
                                      [normalized](igraphics::IControl* c) { c->SetValueFromDelegate(normalized); });
    });
    mEditor.LayoutUI(mGraphics);
    mPlug.OnUIOpen();
    // Registration needs both a frame and a display connection; if the frame arrives later,
    // setFrame registers instead.
    registerWithRunLoop();
    mGraphics->OnFrame();
}

// The offscreen surface has no display connection, so registerWithRunLoop returns early and frames
// come only through readFrame.
tresult PLUGIN_API EditorViewX11::attachOffscreen() {
    if (mGraphics != nullptr) return kResultFalse;
    mGraphics = mEditor.CreateGraphics();
    if (mGraphics == nullptr) return kResultFalse;
    mGraphics->SetPlatformWindowScale(mContentScale);
    auto offscreen = std::make_unique<igraphics::OffscreenPlatform>();
    if (!offscreen->IsValid()) {
        // No platform was attached yet, so only the surface itself needs deleting.
        delete mGraphics;
        mGraphics = nullptr;
        return kResultFalse;
    }
    finishOpen(std::move(offscreen));
    return kResultOk;
}

// Draws a fresh frame first. Width and height are written whenever pixels could be read, so a
// caller can pass a null buffer to learn the size; a buffer smaller than the pixel data leaves it
// uncopied but still returns kResultOk.
tresult PLUGIN_API EditorViewX11::readFrame(uint8* rgba, int32 capacity, int32* width, int32* height) {
    if (mGraphics == nullptr || width == nullptr || height == nullptr) return kResultFalse;
    mGraphics->Draw();
    int w = 0;
    int h = 0;
    const std::vector<std::uint8_t> pixels = mGraphics->ReadPixels(w, h);
    *width = w;
    *height = h;
    if (pixels.empty()) return kResultFalse;
    if (rgba != nullptr && capacity >= 0 && static_cast<std::size_t>(capacity) >= pixels.size())
        std::memcpy(rgba, pixels.data(), pixels.size());
    return kResultOk;
}

void EditorViewX11::close() {
    // A second close, or one before any open, returns here, so removed and the destructor can both
    // call it.
    if (mGraphics == nullptr) return;
    // Order: the plug-in hears of the close first; then the controls, NanoVG, the GL context and the
    // window go with the surface; the run loop lets go of the connection last.
    mPlug.OnUIClose();
    mEditor.DetachUI();
    // Clearing the callback first keeps the window's teardown from reaching onSurfaceSized and the
    // host.
    if (mWindow) mWindow->onResized = nullptr;
    delete mGraphics;
    mGraphics = nullptr;
    mWindow = nullptr;
    unregisterFromRunLoop();
    // The display is closed only after the run loop has stopped watching its descriptor.
    if (mDisplay) XCloseDisplay(mDisplay);
    mDisplay = nullptr;
}

void EditorViewX11::registerWithRunLoop() {
    // Without a frame or a display connection nothing can be registered; setFrame retries once a
    // frame is set.
    if (mFrame == nullptr || mDisplay == nullptr) return;
    Linux::IRunLoop* runLoop = nullptr;
    if (mFrame->queryInterface(Linux::IRunLoop::iid, reinterpret_cast<void**>(&runLoop)) != kResultOk || !runLoop)
        return;
    mRunLoop = runLoop;
    mHandler = new RunLoopHandler(this);
    mRunLoop->registerEventHandler(mHandler, ConnectionNumber(mDisplay));
    // The interval is whole milliseconds: 60 fps gives 1000 / 60 = 16 ms, and a surface reporting
    // 0 fps falls back to 60.
    const int fps = mGraphics && mGraphics->FPS() > 0 ? mGraphics->FPS() : 60;
    mRunLoop->registerTimer(mHandler, static_cast<Linux::TimerInterval>(1000 / fps));
    // Hosts that gave no run loop at initialize bring one with the editor's frame.
    mStartedIdleTimer = mPlug.StartIdleTimer(mRunLoop) || mStartedIdleTimer;
}

// Reverses registration: the idle timer is stopped only if this view started it, the handler is
// unregistered from both roles, detached so queued calls do nothing, and then both references are
// released.
void EditorViewX11::unregisterFromRunLoop() {
    if (mRunLoop == nullptr) return;
    if (mStartedIdleTimer) mPlug.StopIdleTimer();
    mStartedIdleTimer = false;
    mRunLoop->unregisterTimer(mHandler);
    mRunLoop->unregisterEventHandler(mHandler);
    mHandler->detach();
    mHandler->release();
    mHandler = nullptr;
    mRunLoop->release();
    mRunLoop = nullptr;
}

// Returns 0 while closed or when rendering offscreen.
unsigned long EditorViewX11::GetWindow() const { return mWindow ? mWindow->GetWindow() : 0; }

void EditorViewX11::ProcessEvents() {
    if (mWindow) mWindow->ProcessEvents();
}

void EditorViewX11::OnFrameTimer() {
    // Xlib may already have read events into its queue, which leaves the descriptor quiet.
    ProcessEvents();
    // The window paces its frames with the UI thread's other editors; a tick with nothing due
    // returns without touching GL.
    if (mWindow)
        mWindow->OnFrameTick();
    else if (mGraphics)
        mGraphics->OnFrame();
}

// Wheel events through this call are always declined.
tresult PLUGIN_API EditorViewX11::onWheel(float) { return kResultFalse; }

// Maps VST3 virtual key codes to the framework's keys and other printable characters to UTF-8.
// Control and Command both set C. A key with neither a mapped code nor text is left to the host.
tresult PLUGIN_API EditorViewX11::onKeyDown(char16 key, int16 keyCode, int16 modifiers) {
    if (mGraphics == nullptr) return kResultFalse;
    IKeyPress press;
    switch (keyCode) {
        case vst3keys::kBack:
            press.VK = igraphics::kVK_BACK;
            break;
        case vst3keys::kTab:
            press.VK = igraphics::kVK_TAB;
            break;
        case vst3keys::kReturn:
        case vst3keys::kEnter:
            press.VK = igraphics::kVK_RETURN;
            break;
        case vst3keys::kEscape:
            press.VK = igraphics::kVK_ESCAPE;
            break;
        case vst3keys::kEnd:
            press.VK = igraphics::kVK_END;
            break;
        case vst3keys::kHome:
            press.VK = igraphics::kVK_HOME;
            break;
        case vst3keys::kLeft:
            press.VK = igraphics::kVK_LEFT;
            break;
        case vst3keys::kUp:
            press.VK = igraphics::kVK_UP;
            break;
        case vst3keys::kRight:
            press.VK = igraphics::kVK_RIGHT;
            break;
        case vst3keys::kDown:
            press.VK = igraphics::kVK_DOWN;
            break;
        case vst3keys::kPageUp:
            press.VK = igraphics::kVK_PRIOR;
            break;
        case vst3keys::kPageDown:
            press.VK = igraphics::kVK_NEXT;
            break;
        case vst3keys::kDelete:
            press.VK = igraphics::kVK_DELETE;
            break;
        case vst3keys::kSpace:
            press.utf8 = " ";
            break;
        default:
            // Characters below 0x20 and DEL (0x7f) carry no text; for example 'a' (0x61) becomes
            // the one-byte string "a".
            if (key >= 0x20 && key != 0x7f) press.utf8 = igraphics::utf8Of(static_cast<unsigned int>(key));
            break;
    }
    press.S = (modifiers & vst3keys::kShift) != 0;
    press.A = (modifiers & vst3keys::kAlt) != 0;
    press.C = (modifiers & (vst3keys::kControl | vst3keys::kCommand)) != 0;
    if (press.VK == igraphics::kVK_NONE && press.utf8.empty()) return kResultFalse;
    // Only a key the editor used counts as handled, so the host keeps its shortcuts otherwise.
    return mGraphics->OnKeyDown(press) ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API EditorViewX11::onKeyUp(char16, int16, int16) { return kResultFalse; }

// Reports the open surface's size; before opening, a probe surface at the current content scale;
// and if no surface can be made, the plug-in's stored editor size after its resize constraint.
tresult PLUGIN_API EditorViewX11::getSize(ViewRect* size) {
    if (size == nullptr) return kInvalidArgument;
    int w = 0;
    int h = 0;
    if (mGraphics) {
        w = mGraphics->WindowWidthPixels();
        h = mGraphics->WindowHeightPixels();
    } else if (IGraphics* probe = mEditor.CreateGraphics()) {
        // The size the editor will open at: the plug-in's scale for its stored size, at the host's
        // content scale. The probe has no backend and no controls.
        probe->SetPlatformWindowScale(mContentScale);
        w = probe->WindowWidthPixels();
        h = probe->WindowHeightPixels();
        delete probe;
    } else {
        w = mPlug.GetEditorWidth();
        h = mPlug.GetEditorHeight();
        mPlug.ConstrainEditorResize(w, h);
    }
    *size = ViewRect(0, 0, w, h);
    return kResultTrue;
}

tresult PLUGIN_API EditorViewX11::onSize(ViewRect* newSize) {
    if (newSize == nullptr) return kInvalidArgument;
    // The host answering our own resizeView: the surface already has its size.
    if (mInOwnResize) return kResultTrue;
    // A host resize of a non-resizable editor is accepted without changing anything.
    if (canResize() != kResultTrue) return kResultTrue;
    // The flag makes onSurfaceSized ignore the size change this causes, so the host is not sent a
    // resizeView in answer to its own onSize.
    mInHostResize = true;
    mPlug.OnParentWindowResize(newSize->right - newSize->left, newSize->bottom - newSize->top);
    mInHostResize = false;
    return kResultTrue;
}

tresult PLUGIN_API EditorViewX11::onFocus(TBool) { return kResultOk; }

// Setting the same frame again does nothing. A new frame means a new run loop, so the view
// unregisters from the old one and registers again with the new one while a surface is open.
tresult PLUGIN_API EditorViewX11::setFrame(IPlugFrame* frame) {
    if (frame == mFrame) return kResultTrue;
    const bool wasRegistered = mRunLoop != nullptr;
    if (wasRegistered) unregisterFromRunLoop();
    if (frame) frame->addRef();
    if (mFrame) mFrame->release();
    mFrame = frame;
    if (mGraphics) registerWithRunLoop();
    return kResultTrue;
}

tresult PLUGIN_API EditorViewX11::canResize() { return mPlug.GetConfig().plugHostResize ? kResultTrue : kResultFalse; }

tresult PLUGIN_API EditorViewX11::checkSizeConstraint(ViewRect* rect) {
    if (rect == nullptr) return kInvalidArgument;
    int w = rect->right - rect->left;
    int h = rect->bottom - rect->top;
    // The rectangle is rewritten from w and h only when ConstrainEditorResize returns false.
    if (!mPlug.ConstrainEditorResize(w, h)) {
        rect->right = rect->left + w;
        rect->bottom = rect->top + h;
    }
    return kResultTrue;
}

tresult PLUGIN_API EditorViewX11::setContentScaleFactor(ScaleFactor factor) {
    // The negated comparison also rejects NaN, as well as zero, negative and infinite factors.
    if (!(factor > 0.f) || !std::isfinite(factor)) return kResultFalse;
    mContentScale = factor;
    if (mGraphics) mGraphics->SetPlatformWindowScale(factor);
    return kResultTrue;
}

void EditorViewX11::onSurfaceSized(int widthPixels, int heightPixels) {
    // Skips size changes made during a host resize or an own resize, and those that come without a
    // frame to report to.
    if (mInHostResize || mInOwnResize || mFrame == nullptr) return;
    mInOwnResize = true;
    ViewRect rect(0, 0, widthPixels, heightPixels);
    mFrame->resizeView(this, &rect);
    mInOwnResize = false;
}

// Installs the view factory that creates one EditorViewX11 for each plug-in instance whose class
// is also an editor delegate.
void InstallEditorViewX11() {
    IPlugVST3::SetViewFactory([](IPlugVST3& plug) -> IPlugView* {
        // A plug-in without the drawing side has no editor to show.
        auto* editor = dynamic_cast<igraphics::IGEditorDelegate*>(&plug);
        return editor != nullptr ? new EditorViewX11(plug, *editor) : nullptr;
    });
}

}  // namespace iplug
