#pragma once
// The host window backend: an X11 child window of the host's parent window with a GLX 3.3 core
// context. Frames are drawn into a framebuffer object and blitted to the window with a swap
// interval of 0, so the host's UI thread never waits for the vertical refresh. X events of the
// window are turned into the surface's mouse and key events. Host UI thread only.
//
// Some hosts stretch the window to any shape without asking the view. The frame buffer object then
// follows the window's real size, so the surface draws its picture at the top left, where input
// is read, and fills the rest of the window with its background.

#include "framework/graphics/IGraphicsPlatform.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>

typedef struct _XDisplay Display;

namespace iplug::igraphics {

class X11WindowPlatform final : public IGraphicsPlatform {
public:
    /// Creates the child window (mapped) and its context on `display`, which the caller owns and
    /// keeps open for the life of this object. IsValid() tells whether it worked.
    X11WindowPlatform(Display* display, unsigned long parent, int widthPixels, int heightPixels);
    ~X11WindowPlatform() override;
    X11WindowPlatform(const X11WindowPlatform&) = delete;
    X11WindowPlatform& operator=(const X11WindowPlatform&) = delete;

    bool IsValid() const;
    const std::string& GetError() const { return mError; }
    unsigned long GetWindow() const;

    /// The surface that receives this window's events (null: events are dropped).
    void SetGraphics(IGraphics* graphics) { mGraphics = graphics; }
    /// Handles every X event queued on the display for this window.
    void ProcessEvents();
    /// Called after the surface gave the drawing target (and with it the window) a new size in
    /// device pixels; not when the host alone changed the window's size.
    std::function<void(int widthPixels, int heightPixels)> onResized;

    bool MakeCurrent() override;
    void SetFramebufferSize(int widthPixels, int heightPixels) override;
    int FramebufferWidth() const override { return mWidth; }
    int FramebufferHeight() const override { return mHeight; }
    void BeginFrame() override;
    void EndFrame() override;
    void SetCursor(ECursor cursor) override;
    bool OpenURL(const char* url) override;
    void SetKeyboardFocus(bool wanted) override;

private:
    struct Impl;
    /// (Re)makes the frame buffer object at a size in device pixels.
    void AllocateFramebuffer(int widthPixels, int heightPixels);
    /// Takes the window's size from the server after it was configured, by us or by the host, and
    /// draws at once when it changed; true when it drew.
    bool FollowWindowSize();
    std::unique_ptr<Impl> mImpl;
    IGraphics* mGraphics = nullptr;
    std::string mError;
    int mWidth = 0;
    int mHeight = 0;
};

}  // namespace iplug::igraphics
