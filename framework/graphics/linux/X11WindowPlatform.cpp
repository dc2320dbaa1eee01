#include "framework/graphics/linux/X11WindowPlatform.h"

#include "framework/graphics/IGraphics.h"
#include "framework/graphics/linux/FramePacer.h"
#include "framework/graphics/linux/UrlLauncher.h"
#include "framework/graphics/linux/X11Cursors.h"
#include "framework/graphics/linux/X11ErrorTrap.h"
#include "framework/graphics/linux/X11Keys.h"
#include "framework/graphics/linux/X11MenuGrab.h"
#include "framework/graphics/linux/X11Selection.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glx.h>
#include <GL/glext.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace iplug::igraphics {

namespace {

using CreateContextAttribs = GLXContext (*)(Display*, GLXFBConfig, GLXContext, Bool, const int*);
using SwapIntervalExt = void (*)(Display*, GLXDrawable, int);
using SwapIntervalMesa = int (*)(unsigned int);

bool hasExtension(const char* list, const char* name) {
    if (list == nullptr) return false;
    const std::size_t len = std::strlen(name);
    for (const char* p = std::strstr(list, name); p != nullptr; p = std::strstr(p + len, name))
        if ((p == list || p[-1] == ' ') && (p[len] == ' ' || p[len] == '\0')) return true;
    return false;
}

constexpr long kEventMask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask |
                            LeaveWindowMask | KeyPressMask | KeyReleaseMask | FocusChangeMask | StructureNotifyMask |
                            VisibilityChangeMask;

using Clock = std::chrono::steady_clock;
// How long the server's word on whether the window is viewable stands: short while it is (a host
// that hides its window by unmapping an ancestor tells us nothing), long while it is not (becoming
// viewable again brings our window a VisibilityNotify, which asks at once).
constexpr Clock::duration kViewableFor = std::chrono::milliseconds(100);
constexpr Clock::duration kUnviewableFor = std::chrono::seconds(1);

}  // namespace

struct X11WindowPlatform::Impl {
    Display* display = nullptr;
    Window window = 0;
    Colormap colormap = 0;
    GLXContext context = nullptr;
    GLuint fbo = 0;
    GLuint colorBuffer = 0;
    GLuint depthStencilBuffer = 0;
    XIM im = nullptr;
    XIC ic = nullptr;
    std::unique_ptr<X11Selection> selection;
    Time eventTime = CurrentTime;  // the X time of the event being handled, else CurrentTime
    X11Cursors cursors;
    X11MenuGrab menuGrab;
    bool windowGone = false;  // destroyed with the host's window
    Window focusBefore = 0;
    int focusRevertBefore = RevertToParent;
    bool focusTaken = false;
    bool frameStale = false;  // the frame buffer object was re-made and holds no frame yet
    // Whether the window can be seen: its own map state and visibility from its events, and the
    // server's word on its ancestors.
    bool mapped = true;  // mapped when made
    bool fullyObscured = false;
    bool viewable = true;
    bool viewableAsked = false;  // the server was asked since the last event that may change it
    Clock::time_point viewableAskedAt{};
    bool hidden = false;  // the last frame due was withheld

    explicit Impl(Display* d) : display(d), cursors(d), menuGrab(d) {}
};

X11WindowPlatform::X11WindowPlatform(Display* display, unsigned long parent, int widthPixels, int heightPixels)
    : mImpl(std::make_unique<Impl>(display)) {
    if (display == nullptr || parent == 0) {
        // no display or parent window
        return;
    }
    const int screen = DefaultScreen(display);
    int major = 0;
    int minor = 0;
    if (!glXQueryVersion(display, &major, &minor) || major < 1 || (major == 1 && minor < 3)) {
        // GLX 1.3 is not available
        return;
    }
    const int fbAttributes[] = {GLX_X_RENDERABLE,
                                True,
                                GLX_DRAWABLE_TYPE,
                                GLX_WINDOW_BIT,
                                GLX_RENDER_TYPE,
                                GLX_RGBA_BIT,
                                GLX_DOUBLEBUFFER,
                                True,
                                GLX_RED_SIZE,
                                8,
                                GLX_GREEN_SIZE,
                                8,
                                GLX_BLUE_SIZE,
                                8,
                                None};
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(display, screen, fbAttributes, &count);
    if (configs == nullptr || count == 0) {
        // no GLX frame buffer configuration
        if (configs) XFree(configs);
        return;
    }
    const GLXFBConfig config = configs[0];
    XFree(configs);
    XVisualInfo* visual = glXGetVisualFromFBConfig(display, config);
    if (visual == nullptr) {
        // no visual for the GLX configuration
        return;
    }

    Impl& d = *mImpl;
    d.colormap = XCreateColormap(display, parent, visual->visual, AllocNone);
    XSetWindowAttributes attributes{};
    attributes.colormap = d.colormap;
    attributes.event_mask = kEventMask;
    attributes.background_pixmap = None;
    attributes.border_pixel = 0;
    mWidth = std::max(1, widthPixels);
    mHeight = std::max(1, heightPixels);
    d.window = XCreateWindow(display, parent, 0, 0, static_cast<unsigned>(mWidth), static_cast<unsigned>(mHeight), 0,
                             visual->depth, InputOutput, visual->visual,
                             CWColormap | CWEventMask | CWBackPixmap | CWBorderPixel, &attributes);
    XFree(visual);

    const auto createContext = reinterpret_cast<CreateContextAttribs>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCreateContextAttribsARB")));
    const char* extensions = glXQueryExtensionsString(display, screen);
    if (createContext == nullptr || !hasExtension(extensions, "GLX_ARB_create_context_profile")) {
        // GLX cannot create a core profile context
        return;
    }
    const int contextAttributes[] = {
        GLX_CONTEXT_MAJOR_VERSION_ARB,    3,   GLX_CONTEXT_MINOR_VERSION_ARB, 3, GLX_CONTEXT_PROFILE_MASK_ARB,
        GLX_CONTEXT_CORE_PROFILE_BIT_ARB, None};
    bool contextFailed = false;
    {
        X11ErrorTrap trap(display);
        d.context = createContext(display, config, nullptr, True, contextAttributes);
        contextFailed = trap.failed();
    }
    if (contextFailed || d.context == nullptr) {
        d.context = nullptr;
        // could not create a GL 3.3 core context
        return;
    }
    if (!MakeCurrent()) {
        // could not make the GL context current
        return;
    }
    // Never wait for the vertical refresh on the host's UI thread.
    if (hasExtension(extensions, "GLX_EXT_swap_control")) {
        if (auto f = reinterpret_cast<SwapIntervalExt>(
                glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXSwapIntervalEXT"))))
            f(display, d.window, 0);
    } else if (hasExtension(extensions, "GLX_MESA_swap_control")) {
        if (auto f = reinterpret_cast<SwapIntervalMesa>(
                glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXSwapIntervalMESA"))))
            f(0);
    }
    SetFramebufferSize(mWidth, mHeight);

    // Keys through the input method when there is one, so composed and dead keys type as the user
    // expects; without one keysyms are translated directly.
    d.im = XOpenIM(display, nullptr, nullptr, nullptr);
    if (d.im != nullptr) {
        d.ic = XCreateIC(d.im, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, d.window,
                         XNFocusWindow, d.window, nullptr);
        if (d.ic != nullptr) {
            long filterEvents = 0;
            XGetICValues(d.ic, XNFilterEvents, &filterEvents, nullptr);
            XSelectInput(display, d.window, kEventMask | filterEvents);
        }
    }
    d.selection = std::make_unique<X11Selection>(display, d.window);
    XMapWindow(display, d.window);
    XFlush(display);
    mPacerMember = FramePacer::Shared().Join();
}

X11WindowPlatform::~X11WindowPlatform() {
    if (mPacerMember != 0) FramePacer::Shared().Leave(mPacerMember);
    Impl& d = *mImpl;
    if (d.display == nullptr) return;
    // The host may have destroyed its window, and ours with it, before closing the editor.
    X11ErrorTrap trap(d.display);
    d.menuGrab.Release();
    SetKeyboardFocus(false);
    if (d.context != nullptr) {
        if (MakeCurrent()) {
            if (d.fbo) glDeleteFramebuffers(1, &d.fbo);
            if (d.colorBuffer) glDeleteRenderbuffers(1, &d.colorBuffer);
            if (d.depthStencilBuffer) glDeleteRenderbuffers(1, &d.depthStencilBuffer);
        }
        glXMakeCurrent(d.display, None, nullptr);
        glXDestroyContext(d.display, d.context);
    }
    if (d.ic != nullptr) XDestroyIC(d.ic);
    if (d.im != nullptr) XCloseIM(d.im);
    if (d.window != 0 && !d.windowGone) XDestroyWindow(d.display, d.window);
    if (d.colormap != 0) XFreeColormap(d.display, d.colormap);
    XFlush(d.display);
}

unsigned long X11WindowPlatform::GetWindow() const { return mImpl->window; }

bool X11WindowPlatform::MakeCurrent() {
    Impl& d = *mImpl;
    ++mCounts.makeCurrent;
    if (d.context == nullptr || d.windowGone) return false;
    if (glXGetCurrentContext() == d.context && glXGetCurrentDrawable() == d.window &&
        glXGetCurrentDisplay() == d.display)
        return true;
    // Refused (an X error) when the thread holds a current context of another GL API, such as a
    // host's own EGL context: the frame is skipped instead of ending the host.
    X11ErrorTrap trap(d.display);
    const bool made = glXMakeCurrent(d.display, d.window, d.context) == True;
    return made && !trap.failed();
}

void X11WindowPlatform::SetFramebufferSize(int widthPixels, int heightPixels) {
    Impl& d = *mImpl;
    const int w = std::max(1, widthPixels);
    const int h = std::max(1, heightPixels);
    int realW = w;
    int realH = h;
    if (d.window != 0 && !d.windowGone) {
        XResizeWindow(d.display, d.window, static_cast<unsigned>(w), static_cast<unsigned>(h));
        // Done before the host hears of it, so that a host that then sizes the window gets the last
        // word.
        XSync(d.display, False);
        // A parent that redirects its children's configuration sizes our window later or not at
        // all: the frame buffer takes the size the window has, and follows its ConfigureNotify.
        RealWindowSize(realW, realH);
    }
    AllocateFramebuffer(realW, realH);
    if (onResized) onResized(w, h);
}

bool X11WindowPlatform::RealWindowSize(int& widthPixels, int& heightPixels, bool* viewable) {
    Impl& d = *mImpl;
    if (d.window == 0 || d.windowGone) return false;
    XWindowAttributes attributes{};
    {
        X11ErrorTrap trap(d.display);
        if (!XGetWindowAttributes(d.display, d.window, &attributes) || trap.failed()) return false;
    }
    widthPixels = std::max(1, attributes.width);
    heightPixels = std::max(1, attributes.height);
    if (viewable != nullptr) *viewable = attributes.map_state == IsViewable;
    return true;
}

void X11WindowPlatform::AllocateFramebuffer(int widthPixels, int heightPixels) {
    Impl& d = *mImpl;
    mWidth = widthPixels;
    mHeight = heightPixels;
    // New storage holds no frame: an Expose before the next frame draws one instead of showing it.
    d.frameStale = true;
    if (!MakeCurrent()) return;
    if (d.fbo == 0) {
        glGenFramebuffers(1, &d.fbo);
        glGenRenderbuffers(1, &d.colorBuffer);
        glGenRenderbuffers(1, &d.depthStencilBuffer);
    }
    glBindRenderbuffer(GL_RENDERBUFFER, d.colorBuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, mWidth, mHeight);
    // NanoVG fills paths through the stencil buffer.
    glBindRenderbuffer(GL_RENDERBUFFER, d.depthStencilBuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, mWidth, mHeight);
    glBindFramebuffer(GL_FRAMEBUFFER, d.fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, d.colorBuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, d.depthStencilBuffer);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        glDeleteFramebuffers(1, &d.fbo);
        glDeleteRenderbuffers(1, &d.colorBuffer);
        glDeleteRenderbuffers(1, &d.depthStencilBuffer);
        d.fbo = d.colorBuffer = d.depthStencilBuffer = 0;
        // the frame buffer object is incomplete
    }
}

bool X11WindowPlatform::FollowWindowSize() {
    Impl& d = *mImpl;
    // The server's current size, not the event's: several queued notices may lag behind our own
    // latest resize request.
    int w = 0;
    int h = 0;
    bool viewable = false;
    if (!RealWindowSize(w, h, &viewable)) return false;
    d.viewable = viewable;
    d.viewableAsked = true;
    d.viewableAskedAt = Clock::now();
    if (w == mWidth && h == mHeight) return false;
    AllocateFramebuffer(w, h);
    // Drawn now, not at the next frame: a host that sized the window (after telling the view, or
    // without) gets the picture at the new size with the events of the resize, and the window never
    // shows the old frame cut off or an empty buffer in the meantime. A window nobody sees gets its
    // picture when it shows.
    if (mGraphics == nullptr) return false;
    mGraphics->SetAllControlsDirty();
    if (!CanShowFrame()) return false;
    Paced([this] {
        mGraphics->Draw();
        return true;
    });
    return true;
}

bool X11WindowPlatform::ViewableOnServer() {
    Impl& d = *mImpl;
    const Clock::time_point now = Clock::now();
    if (d.viewableAsked && now - d.viewableAskedAt < (d.viewable ? kViewableFor : kUnviewableFor)) return d.viewable;
    int w = 0;
    int h = 0;
    bool viewable = false;
    d.viewable = RealWindowSize(w, h, &viewable) && viewable;
    d.viewableAsked = true;
    d.viewableAskedAt = now;
    return d.viewable;
}

bool X11WindowPlatform::CanShowFrame() {
    Impl& d = *mImpl;
    const bool can = !d.windowGone && d.mapped && !d.fullyObscured && ViewableOnServer();
    if (!can) ++mCounts.withheld;
    d.hidden = !can;
    return can;
}

bool X11WindowPlatform::TrackVisibility(const XEvent& ev) {
    Impl& d = *mImpl;
    if (ev.xany.window != d.window) return false;
    const bool wasShown = d.mapped && !d.fullyObscured && d.viewable;
    switch (ev.type) {
        case MapNotify:
            d.mapped = true;
            break;
        case UnmapNotify:
            d.mapped = false;
            break;
        case VisibilityNotify:
            // Also sent when the window becomes viewable again after an ancestor was unmapped.
            d.fullyObscured = ev.xvisibility.state == VisibilityFullyObscured;
            if (!d.fullyObscured) d.viewable = true;
            break;
        default:
            return false;
    }
    // Whatever changed, the server is asked again before the next frame.
    d.viewableAsked = false;
    const bool shown = d.mapped && !d.fullyObscured && d.viewable;
    // Seen again: the next tick draws the whole picture once.
    if (shown && (!wasShown || d.hidden) && mGraphics != nullptr) mGraphics->SetAllControlsDirty();
    return true;
}

void X11WindowPlatform::Paced(const std::function<bool()>& draw) {
    const Clock::time_point start = Clock::now();
    if (draw()) FramePacer::Shared().FrameDrawn(start, Clock::now());
}

void X11WindowPlatform::OnFrameTick() {
    ++mCounts.ticks;
    if (mGraphics == nullptr) return;
    if (!FramePacer::Shared().MayDraw(mPacerMember, Clock::now())) {
        ++mCounts.rested;
        return;
    }
    Paced([this] { return mGraphics->OnFrame(); });
}

void X11WindowPlatform::BeginFrame() {
    Impl& d = *mImpl;
    if (!MakeCurrent() || d.fbo == 0) return;
    glBindFramebuffer(GL_FRAMEBUFFER, d.fbo);
    glViewport(0, 0, mWidth, mHeight);
}

void X11WindowPlatform::EndFrame() {
    Impl& d = *mImpl;
    if (!MakeCurrent() || d.fbo == 0) return;
    ++mCounts.presented;
    d.frameStale = false;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, d.fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, mWidth, mHeight, 0, 0, mWidth, mHeight, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glXSwapBuffers(d.display, d.window);
    // Reads of the last frame come from the frame buffer object.
    glBindFramebuffer(GL_FRAMEBUFFER, d.fbo);
}

void X11WindowPlatform::SetCursor(ECursor cursor) {
    Impl& d = *mImpl;
    if (d.window == 0 || d.windowGone) return;
    if (const unsigned long c = d.cursors.get(cursor)) XDefineCursor(d.display, d.window, c);
    XFlush(d.display);
}

bool X11WindowPlatform::OpenURL(const char* url) { return openUrlInBrowser(url); }

void X11WindowPlatform::SetKeyboardFocus(bool wanted) {
    Impl& d = *mImpl;
    if (d.window == 0 || d.windowGone || wanted == d.focusTaken) return;
    X11ErrorTrap trap(d.display);  // a window that went away meanwhile only gives an ignored error
    if (wanted) {
        XGetInputFocus(d.display, &d.focusBefore, &d.focusRevertBefore);
        XSetInputFocus(d.display, d.window, RevertToParent, CurrentTime);
    } else if (d.focusBefore != 0 && d.focusBefore != d.window) {
        XSetInputFocus(d.display, d.focusBefore, d.focusRevertBefore, CurrentTime);
    }
    d.focusTaken = wanted;
    if (d.ic != nullptr) {
        if (wanted)
            XSetICFocus(d.ic);
        else
            XUnsetICFocus(d.ic);
    }
}

void X11WindowPlatform::SetSelectionText(ESelection selection, const std::string& utf8) {
    Impl& d = *mImpl;
    if (!d.selection || d.windowGone) return;
    X11ErrorTrap trap(d.display);
    d.selection->Own(selection, utf8, d.eventTime);
}

void X11WindowPlatform::RequestSelectionText(ESelection selection, std::function<void(std::string)> done) {
    Impl& d = *mImpl;
    if (!d.selection || d.windowGone) return;
    d.selection->Request(selection, d.eventTime, std::move(done));
}

void X11WindowPlatform::SetMenuGrab(bool wanted) {
    Impl& d = *mImpl;
    if (!wanted)
        d.menuGrab.Release();
    else if (d.window != 0 && !d.windowGone)
        d.menuGrab.Take(d.window);
}

bool X11WindowPlatform::PressClosesMenu(unsigned int button, int x, int y) const {
    // Under the menu's grab every press comes here; one of the other buttons (not the wheel's)
    // outside the window closes the menu as the left and right ones do.
    constexpr unsigned int kLastWheelButton = 7;  // 4 and 5 turn the wheel, 6 and 7 tilt it
    const bool wheel = button >= Button4 && button <= kLastWheelButton;
    const bool outside = x < 0 || y < 0 || x >= mWidth || y >= mHeight;
    return mImpl->menuGrab.Held() && !wheel && outside;
}

void X11WindowPlatform::ProcessEvents() {
    Impl& d = *mImpl;
    if (d.display == nullptr || d.window == 0) return;
    bool configured = false;
    bool exposed = false;
    while (XPending(d.display) > 0) {
        XEvent ev;
        XNextEvent(d.display, &ev);
        if (XFilterEvent(&ev, None)) continue;
        if (d.selection && !d.windowGone && d.selection->HandleEvent(ev)) continue;
        // Taking a selection names the time of the user's event that asked for it.
        d.eventTime = x11EventTime(ev);
        if (ev.type == DestroyNotify && ev.xdestroywindow.window == d.window) {
            d.windowGone = true;
            continue;
        }
        if (ev.type == ConfigureNotify && ev.xconfigure.window == d.window) {
            configured = true;
            continue;
        }
        if (TrackVisibility(ev)) continue;
        if (ev.xany.window != d.window || mGraphics == nullptr || d.windowGone) continue;
        const float scale = mGraphics->GetTotalScale() > 0.f ? mGraphics->GetTotalScale() : 1.f;
        switch (ev.type) {
            case Expose:
                // Answered after the queue, at the window's size by then.
                if (ev.xexpose.count == 0) exposed = true;
                break;
            case ButtonPress:
            case ButtonRelease: {
                const XButtonEvent& b = ev.xbutton;
                const float x = static_cast<float>(b.x) / scale;
                const float y = static_cast<float>(b.y) / scale;
                const IMouseMod mod(b.button == Button1, b.button == Button3, (b.state & ShiftMask) != 0,
                                    (b.state & ControlMask) != 0, (b.state & Mod1Mask) != 0);
                if (b.button == Button4 || b.button == Button5) {
                    if (ev.type == ButtonPress) mGraphics->OnMouseWheel(x, y, mod, b.button == Button4 ? 1.f : -1.f);
                } else if (b.button == Button1 || b.button == Button3) {
                    if (ev.type == ButtonPress)
                        mGraphics->OnMouseDown(x, y, mod);
                    else
                        mGraphics->OnMouseUp(x, y, mod);
                } else if (ev.type == ButtonPress && PressClosesMenu(b.button, b.x, b.y)) {
                    mGraphics->OnMouseDown(x, y, IMouseMod(false));
                } else if (b.button == Button2) {
                    // The middle button pastes the primary selection into an open entry.
                    if (ev.type == ButtonPress) mGraphics->OnMiddleButtonDown(x, y);
                }
                break;
            }
            case MotionNotify: {
                const XMotionEvent& m = ev.xmotion;
                const IMouseMod mod((m.state & Button1Mask) != 0, (m.state & Button3Mask) != 0,
                                    (m.state & ShiftMask) != 0, (m.state & ControlMask) != 0,
                                    (m.state & Mod1Mask) != 0);
                mGraphics->OnMouseMove(static_cast<float>(m.x) / scale, static_cast<float>(m.y) / scale, mod);
                break;
            }
            case LeaveNotify:
                if ((ev.xcrossing.state & (Button1Mask | Button3Mask)) == 0) mGraphics->OnMouseOut();
                break;
            case KeyPress: {
                char buffer[64];
                KeySym keysym = NoSymbol;
                int length = 0;
                if (d.ic != nullptr) {
                    Status status = 0;
                    length = Xutf8LookupString(d.ic, &ev.xkey, buffer, sizeof buffer - 1, &keysym, &status);
                    if (status == XBufferOverflow || status == XLookupNone) length = 0;
                    if (status == XLookupChars) keysym = NoSymbol;
                } else {
                    keysym = XLookupKeysym(&ev.xkey, (ev.xkey.state & ShiftMask) ? 1 : 0);
                }
                if (ev.xkey.state & ControlMask) keysym = chordKeysym(d.display, ev.xkey.keycode, keysym);
                IKeyPress key;
                if (x11KeyPress(keysym, std::string_view(buffer, static_cast<std::size_t>(std::max(length, 0))),
                                ev.xkey.state, key))
                    mGraphics->OnKeyDown(key);
                break;
            }
            case FocusIn:
                if (d.ic != nullptr) XSetICFocus(d.ic);
                break;
            case FocusOut:
                if (d.ic != nullptr) XUnsetICFocus(d.ic);
                break;
            default:
                break;
        }
    }
    d.eventTime = CurrentTime;
    if (d.selection) d.selection->ExpireRequests(std::chrono::steady_clock::now());
    const bool redrawn = configured && FollowWindowSize();
    // The frame buffer object still holds the last frame: show it again (or draw one when it was
    // re-made and holds none).
    if (exposed && !redrawn && mGraphics != nullptr && !d.windowGone && d.fbo != 0) {
        Paced([this, &d] {
            if (d.frameStale)
                mGraphics->Draw();
            else
                EndFrame();
            return true;
        });
    }
}

}  // namespace iplug::igraphics
