#pragma once
// The platform half of a drawing surface: the GL context and its framebuffer, the cursor, the
// keyboard focus and URLs. One backend per surface; the offscreen one serves tests and snapshots, the host
// window one the editor in a host. Every call comes on the thread that owns the surface.

#include "framework/graphics/IGraphicsStructs.h"

#include <functional>
#include <string>

namespace iplug::igraphics {

class IGraphics;

/// The window system's two shared texts: the clipboard (Ctrl+C, Ctrl+V) and the primary selection
/// (the text last selected, pasted with the middle button).
enum class ESelection { Clipboard, Primary };

class IGraphicsPlatform {
public:
    virtual ~IGraphicsPlatform() = default;

    /// Makes the backend's GL 3.3 core context current on this thread; false when there is none.
    virtual bool MakeCurrent() = 0;

    /// Sets the size of the drawing target in device pixels (called before the first frame and on
    /// every resize).
    virtual void SetFramebufferSize(int widthPixels, int heightPixels) = 0;
    /// The drawing target's size. A window backend gives its window's real size, which differs from
    /// the size asked when the host stretched the window: the surface then draws at the top left
    /// and fills the rest with its background.
    virtual int FramebufferWidth() const = 0;
    virtual int FramebufferHeight() const = 0;

    /// Binds the backend's framebuffer object for drawing a frame.
    virtual void BeginFrame() = 0;
    /// Presents the finished frame (blit and swap for a window; nothing offscreen). Never waits for
    /// the vertical refresh.
    virtual void EndFrame() = 0;

    virtual void SetCursor(ECursor cursor) = 0;

    /// The surface put a message box up over the editor, or the box was answered. The box is the
    /// surface's own drawing; a backend only hears of it (the offscreen one records it).
    virtual void MessageBoxShown(const char* message, const char* title, EMsgBoxType type) {
        (void)message;
        (void)title;
        (void)type;
    }
    virtual void MessageBoxAnswered(EMsgBoxResult answer) { (void)answer; }

    /// Opens a URL in the user's browser; true when it was handed on.
    virtual bool OpenURL(const char* url) = 0;

    /// The surface opened (true) or closed (false) a text entry or a message box: take or give back
    /// keyboard focus.
    virtual void SetKeyboardFocus(bool wanted) { (void)wanted; }

    /// Offers UTF-8 text as the selection's content; it stays offered until another program takes
    /// the selection or the window closes.
    virtual void SetSelectionText(ESelection selection, const std::string& utf8) {
        (void)selection;
        (void)utf8;
    }
    /// Asks for the selection's text. Never waits: `done` is called later on this thread, at most
    /// once, with the bytes as they came; a refused request, or one not answered in time, is
    /// dropped without a call.
    virtual void RequestSelectionText(ESelection selection, std::function<void(std::string)> done) {
        (void)selection;
        (void)done;
    }
    /// The surface opened (true) or closed (false) a popup menu: take the pointer and the keyboard
    /// as a toolkit's menu does (a press outside the window then reaches the surface, outside its
    /// bounds, and closes the menu; keys go to the menu), or let them go. A backend that cannot
    /// take them leaves the menu to work without.
    virtual void SetMenuGrab(bool wanted) { (void)wanted; }

    /// Called when the surface wants a frame soon (a window backend may ignore it: it polls at its
    /// frame rate anyway).
    virtual void RequestFrame() {}

    /// Asked by the frame loop when something is dirty: false while nobody can see the frame (a
    /// window unmapped or fully covered), and the dirty controls wait, undrawn, for a frame that
    /// shows. Default: true.
    virtual bool CanShowFrame() { return true; }
};

}  // namespace iplug::igraphics
