#pragma once
// The host window backend: an X11 child window of the host's parent window with a GLX 3.3 core
// context. Frames are drawn into a framebuffer object and blitted to the window with a swap
// interval of 0, so the host's UI thread never waits for the vertical refresh. X events of the
// window are turned into the surface's mouse and key events. Host UI thread only.
//
// Some hosts stretch the window to any shape without asking the view, and some size it only later
// (an embedding socket that redirects its children's configuration). The frame buffer object
// always follows the window's real size, so the surface draws its picture at the top left, where
// input is read, and fills the rest of the window with its background.
//
// Frames are drawn only when something is dirty, never while the window cannot be seen (unmapped,
// an ancestor unmapped, or fully covered), and paced with the other editors of the UI thread
// (FramePacer).

#include "framework/graphics/IGraphicsPlatform.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>

typedef struct _XDisplay Display;
union _XEvent;

namespace iplug::igraphics {

class X11WindowPlatform final : public IGraphicsPlatform {
public:
    /// Creates the child window (mapped) and its context on `display`, which the caller owns and
    /// keeps open for the life of this object.
    X11WindowPlatform(Display* display, unsigned long parent, int widthPixels, int heightPixels);
    ~X11WindowPlatform() override;
    X11WindowPlatform(const X11WindowPlatform&) = delete;
    X11WindowPlatform& operator=(const X11WindowPlatform&) = delete;

    unsigned long GetWindow() const;

    /// The surface that receives this window's events (null: events are dropped).
    void SetGraphics(IGraphics* graphics) { mGraphics = graphics; }
    /// Handles every X event queued on the display for this window.
    void ProcessEvents();
    /// Called after the surface gave the drawing target (and with it the window) a new size in
    /// device pixels, with that size; not when the host alone changed the window's size.
    std::function<void(int widthPixels, int heightPixels)> onResized;

    /// One tick of the redraw timer: returns at once while the UI thread's frames rest
    /// (FramePacer); else draws the surface's due frame, if any, and measures it.
    void OnFrameTick();
    /// What reached the GL context and the window, for tests.
    struct FrameCounts {
        long ticks = 0;        // ticks of the redraw timer
        long presented = 0;    // frames shown in the window (a swap)
        long makeCurrent = 0;  // MakeCurrent calls
        long rested = 0;       // ticks that returned at once for the pacer's rest
        long withheld = 0;     // frames due that waited because the window could not be seen
    };
    const FrameCounts& GetFrameCounts() const { return mCounts; }

    bool MakeCurrent() override;
    void SetFramebufferSize(int widthPixels, int heightPixels) override;
    int FramebufferWidth() const override { return mWidth; }
    int FramebufferHeight() const override { return mHeight; }
    void BeginFrame() override;
    void EndFrame() override;
    void SetCursor(ECursor cursor) override;
    bool OpenURL(const char* url) override;
    /// CLIPBOARD and PRIMARY through the ICCCM selection protocol (X11Selection); a request is
    /// answered from this window's event loop.
    void SetSelectionText(ESelection selection, const std::string& utf8) override;
    void RequestSelectionText(ESelection selection, std::function<void(std::string)> done) override;
    void SetKeyboardFocus(bool wanted) override;
    /// False while the window is unmapped (itself or an ancestor) or fully covered.
    bool CanShowFrame() override;
    void SetMenuGrab(bool wanted) override;

private:
    struct Impl;
    /// (Re)makes the frame buffer object at a size in device pixels.
    void AllocateFramebuffer(int widthPixels, int heightPixels);
    /// Takes the window's size from the server after it was configured, by us or by the host, and
    /// draws at once when it changed; true when it drew.
    bool FollowWindowSize();
    /// The window's size on the server now; false (and nothing written) when it cannot be read.
    bool RealWindowSize(int& widthPixels, int& heightPixels, bool* viewable = nullptr);
    /// Keeps what our window's events tell of whether it can be seen; true when it was one of them.
    bool TrackVisibility(const union _XEvent& event);
    /// Whether the server has the window viewable (every ancestor mapped), asked at most every so
    /// often: an ancestor's unmapping sends our window no event.
    bool ViewableOnServer();
    /// Draws through `draw` (which tells whether it drew) and lets the pacer know what it cost.
    void Paced(const std::function<bool()>& draw);
    /// Whether a press of a button that is neither left, right nor a wheel, at window pixels
    /// (x, y), closes an open menu: one outside the window under the menu's grab.
    bool PressClosesMenu(unsigned int button, int x, int y) const;
    std::unique_ptr<Impl> mImpl;
    FrameCounts mCounts;
    int mPacerMember = 0;
    IGraphics* mGraphics = nullptr;
    int mWidth = 0;
    int mHeight = 0;
};

}  // namespace iplug::igraphics
