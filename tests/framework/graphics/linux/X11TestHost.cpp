/*
 * Hosts a plug-in editor view in a real X11 window for tests and drives it through synthetic
 * input. PollRunLoop holds the descriptors and timers the view registers, and runFor dispatches
 * them on the calling thread. TestFrame owns a top-level window that resizes when the view asks
 * and hands out the run loop through queryInterface. X11WindowTest::open creates a frame, attaches
 * the view to it and runs the loop briefly. The free helpers read window trees, take screenshots
 * and send XTest input, and most of them call XSync so the server has handled the requests before
 * they return.
 */
#include "tests/framework/graphics/linux/X11TestHost.h"

#include <X11/Xlib.h>

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <dlfcn.h>
#include <link.h>
#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <thread>

namespace ovtest {

using namespace Steinberg;

namespace {
// Uses the steady clock, so deadlines and timer due times are not moved by changes to the wall
// clock.
double nowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

// Each call adds one entry and one reference, and registering the same handler twice gives two
// entries. unregisterEventHandler removes one entry per call, so such a handler needs two calls to
// be released fully.
tresult PLUGIN_API PollRunLoop::registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd) {
    if (!handler) return kInvalidArgument;
    handler->addRef();
    fds.push_back({handler, fd});
    return kResultOk;
}

tresult PLUGIN_API PollRunLoop::unregisterEventHandler(Linux::IEventHandler* handler) {
    for (auto it = fds.begin(); it != fds.end(); ++it)
        if (it->handler == handler) {
            fds.erase(it);
            handler->release();
            return kResultOk;
        }
    return kResultFalse;
}

tresult PLUGIN_API PollRunLoop::registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval ms) {
    if (!handler) return kInvalidArgument;
    handler->addRef();
    // The first due time is one interval after registration. For example, registering at 1000 ms
    // with ms 40 makes the timer due at 1040.
    timers.push_back({handler, static_cast<int>(ms), nowMs() + static_cast<double>(ms)});
    return kResultOk;
}

tresult PLUGIN_API PollRunLoop::unregisterTimer(Linux::ITimerHandler* handler) {
    for (auto it = timers.begin(); it != timers.end(); ++it)
        if (it->handler == handler) {
            timers.erase(it);
            handler->release();
            return kResultOk;
        }
    return kResultFalse;
}

// The interface is returned without addRef; addRef and release only return 1000, and the owner of
// the run loop decides its lifetime.
tresult PLUGIN_API PollRunLoop::queryInterface(const TUID queried, void** obj) {
    if (FUnknownPrivate::iidEqual(queried, Linux::IRunLoop::iid) || FUnknownPrivate::iidEqual(queried, FUnknown::iid)) {
        *obj = static_cast<Linux::IRunLoop*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

void PollRunLoop::runFor(int ms) {
    const double end = nowMs() + ms;
    while (true) {
        const double now = nowMs();
        if (now >= end) break;
        double next = end;
        // The poll wait ends at the earliest timer due time or at the end of the run. For example,
        // with 150 ms left and a timer due in 30 ms, poll waits 30 ms.
        for (const Tm& t : timers) next = std::min(next, t.dueMs);
        std::vector<pollfd> polled;
        for (const Fd& f : fds) polled.push_back({f.fd, POLLIN, 0});
        // A timer that is already overdue gives a negative difference, which is clamped so poll
        // returns at once.
        const int wait = std::max(0, static_cast<int>(next - now));
        poll(polled.data(), polled.size(), wait);
        // Handlers may unregister themselves (or others) while called: call from copies, check membership.
        const std::vector<Fd> fdCopy = fds;
        // polled and fdCopy share indices because nothing changes fds between building polled and
        // taking the copy. A handler is skipped if an earlier callback in this pass unregistered
        // it.
        for (std::size_t i = 0; i < polled.size() && i < fdCopy.size(); ++i)
            if ((polled[i].revents & POLLIN) != 0 &&
                std::any_of(fds.begin(), fds.end(), [&](const Fd& f) { return f.handler == fdCopy[i].handler; }))
                fdCopy[i].handler->onFDIsSet(fdCopy[i].fd);
        const double after = nowMs();
        const std::vector<Tm> timerCopy = timers;
        for (const Tm& t : timerCopy) {
            if (t.dueMs > after) continue;
            auto it = std::find_if(timers.begin(), timers.end(), [&](const Tm& x) { return x.handler == t.handler; });
            if (it == timers.end()) continue;
            // The next due time counts from the end of this pass, not from the old due time. A
            // handler that fires late therefore shifts its later ticks, and a timer that is long
            // overdue fires only once per pass.
            it->dueMs = after + it->intervalMs;
            t.handler->onTimer();
        }
    }
}

TestFrame::TestFrame(Display* d, PollRunLoop& loop, int width, int height) : display(d), runLoop(loop) {
    parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, static_cast<unsigned>(width),
                                 static_cast<unsigned>(height), 0, 0, 0);
    XMapWindow(display, parent);
    // The sync makes the window exist on the server before the view is given its id to attach
    // into.
    XSync(display, False);
}

TestFrame::~TestFrame() { destroyWindow(); }

void TestFrame::destroyWindow() {
    if (parent == 0) return;
    XDestroyWindow(display, parent);
    XSync(display, False);
    parent = 0;
}

tresult PLUGIN_API TestFrame::resizeView(IPlugView* view, ViewRect* newSize) {
    if (!view || !newSize) return kInvalidArgument;
    // The request is logged before acceptResize is checked, so refused requests appear in the log
    // too.
    log.push_back("resize " + std::to_string(newSize->getWidth()) + "x" + std::to_string(newSize->getHeight()));
    if (!acceptResize) return kResultFalse;
    XResizeWindow(display, parent, static_cast<unsigned>(newSize->getWidth()),
                  static_cast<unsigned>(newSize->getHeight()));
    XSync(display, False);
    // As hosts do: the view hears of its new size from inside resizeView.
    view->onSize(newSize);
    return kResultOk;
}

void TestFrame::stretch(IPlugView& view, Window child, int width, int height) {
    // The host window is resized first, then the view is told its size, and only then is the
    // view's window forced to that size.
    XResizeWindow(display, parent, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(display, False);
    ViewRect rect(0, 0, width, height);
    view.onSize(&rect);
    XResizeWindow(display, child, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(display, False);
}

tresult PLUGIN_API TestFrame::queryInterface(const TUID queried, void** obj) {
    if (FUnknownPrivate::iidEqual(queried, IPlugFrame::iid) || FUnknownPrivate::iidEqual(queried, FUnknown::iid)) {
        *obj = static_cast<IPlugFrame*>(this);
        return kResultOk;
    }
    if (FUnknownPrivate::iidEqual(queried, Linux::IRunLoop::iid)) {
        *obj = static_cast<Linux::IRunLoop*>(&runLoop);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

Window firstChild(Display* display, Window parent) {
    Window root = 0;
    Window parentOut = 0;
    Window* children = nullptr;
    unsigned int n = 0;
    // The sync flushes this connection's requests first, so the tree reflects them. XQueryTree
    // lists children bottom-most first.
    XSync(display, False);
    if (!XQueryTree(display, parent, &root, &parentOut, &children, &n)) return 0;
    const Window w = n > 0 ? children[0] : 0;
    if (children) XFree(children);
    return w;
}

void windowSize(Display* display, Window w, int& width, int& height) {
    XSync(display, False);
    XWindowAttributes a;
    XGetWindowAttributes(display, w, &a);
    width = a.width;
    height = a.height;
}

std::vector<std::uint8_t> screenshot(Display* display, Window w, int& width, int& height) {
    windowSize(display, w, width, height);
    XImage* image =
        XGetImage(display, w, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
    std::vector<std::uint8_t> rgba;
    if (!image) return rgba;
    rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4u);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            std::uint8_t* o =
                &rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) *
                      4u];
            // The shifts take red from bits 16–23, green from bits 8–15 and blue from bits 0–7.
            // With masks 0xFF0000, 0xFF00 and 0xFF, pixel 0x336699 becomes bytes 0x33, 0x66, 0x99,
            // 255.
            o[0] = static_cast<std::uint8_t>((p & image->red_mask) >> 16);
            o[1] = static_cast<std::uint8_t>((p & image->green_mask) >> 8);
            o[2] = static_cast<std::uint8_t>(p & image->blue_mask);
            o[3] = 255;
        }
    XDestroyImage(image);
    return rgba;
}

void fakeMotion(Display* display, Window w, int x, int y) {
    int rx = 0;
    int ry = 0;
    Window child = 0;
    // XTest moves the pointer in screen coordinates, so the window-relative point is first
    // translated into root-window coordinates.
    XTranslateCoordinates(display, w, DefaultRootWindow(display), x, y, &rx, &ry, &child);
    XTestFakeMotionEvent(display, DefaultScreen(display), rx, ry, CurrentTime);
    XSync(display, False);
}

void fakeButton(Display* display, Window w, int x, int y, bool down) {
    fakeMotion(display, w, x, y);
    XTestFakeButtonEvent(display, 1, down ? True : False, CurrentTime);
    XSync(display, False);
}

void fakeClick(Display* display, Window w, int x, int y) {
    fakeButton(display, w, x, y, true);
    fakeButton(display, w, x, y, false);
}

void fakeWheel(Display* display, Window w, int x, int y, int notches) {
    fakeMotion(display, w, x, y);
    // Button 4 turns the wheel away from the user, button 5 towards.
    const unsigned int button = notches > 0 ? 4u : 5u;
    for (int i = 0; i < std::abs(notches); ++i) {
        XTestFakeButtonEvent(display, button, True, CurrentTime);
        XTestFakeButtonEvent(display, button, False, CurrentTime);
    }
    XSync(display, False);
}

void fakeKey(Display* display, unsigned long keysym, bool shift) {
    const KeyCode code = XKeysymToKeycode(display, keysym);
    const KeyCode shiftCode = XKeysymToKeycode(display, XK_Shift_L);
    // Shift is held across both the press and the release of the key, giving the shifted symbol.
    if (shift) XTestFakeKeyEvent(display, shiftCode, True, CurrentTime);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    if (shift) XTestFakeKeyEvent(display, shiftCode, False, CurrentTime);
    XSync(display, False);
}

void fakeText(Display* display, const std::string& ascii) {
    for (const char c : ascii) {
        const char name[2] = {c, 0};
        KeySym sym = XStringToKeysym(name);
        // XStringToKeysym takes keysym names, which for letters and digits are the characters
        // themselves. The punctuation and the space used here are set explicitly instead.
        // Upper-case letters press the same key as lower-case ones, with Shift held.
        if (c == '-') sym = XK_minus;
        if (c == '.') sym = XK_period;
        if (c == ',') sym = XK_comma;
        if (c == ' ') sym = XK_space;
        fakeKey(display, sym, c >= 'A' && c <= 'Z');
    }
}

void keepGlDriversLoaded() {
    std::vector<std::string> drivers;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* out) {
            if (info->dlpi_name && std::strstr(info->dlpi_name, "_dri.so"))
                static_cast<std::vector<std::string>*>(out)->push_back(info->dlpi_name);
            return 0;
        },
        &drivers);
    // RTLD_NOLOAD only returns handles to libraries already mapped, and RTLD_NODELETE keeps each
    // one mapped after its last dlclose. The handles are never closed.
    for (const std::string& path : drivers) dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

bool waitForFocus(Display* display, Window w, int timeoutMs) {
    const double end = nowMs() + timeoutMs;
    while (nowMs() < end) {
        Window focus = 0;
        int revert = 0;
        // The focus is polled every 10 ms until it is on w or the time runs out.
        XGetInputFocus(display, &focus, &revert);
        if (focus == w) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

void requestClose(Display* display, Window w) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    // The message has the WM_PROTOCOLS / WM_DELETE_WINDOW form that a window manager sends for its
    // close button.
    XSendEvent(display, w, False, NoEventMask, &ev);
    XSync(display, False);
}

bool waitForWindowGone(Display* display, Window w, int timeoutMs) {
    const double end = nowMs() + timeoutMs;
    // While waiting, X errors are ignored, since querying a destroyed window raises BadWindow.
    const auto previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });  // a destroyed window
    bool gone = false;
    while (!gone) {
        XWindowAttributes a;
        XSync(display, False);
        // A failed attribute query, or any map state other than viewable, both count as gone.
        gone = !XGetWindowAttributes(display, w, &a) || a.map_state != IsViewable;
        if (gone || nowMs() >= end) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // This sync lets errors from requests still pending reach the silent handler before the
    // previous handler is restored.
    XSync(display, False);
    XSetErrorHandler(previous);
    return gone;
}

Window waitForWindowOfClass(Display* display, const char* className, int timeoutMs) {
    const double end = nowMs() + timeoutMs;
    while (nowMs() < end) {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int n = 0;
        XSync(display, False);
        Window found = 0;
        // Only direct children of the root that are viewable are checked, and the first whose
        // res_class matches exactly is returned. Both hint strings are freed whether or not the
        // class matches.
        if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &n)) {
            for (unsigned int i = 0; i < n && found == 0; ++i) {
                XClassHint hint{};
                XWindowAttributes a;
                if (XGetWindowAttributes(display, children[i], &a) && a.map_state == IsViewable &&
                    XGetClassHint(display, children[i], &hint)) {
                    if (hint.res_class && std::strcmp(hint.res_class, className) == 0) found = children[i];
                    if (hint.res_name) XFree(hint.res_name);
                    if (hint.res_class) XFree(hint.res_class);
                }
            }
            if (children) XFree(children);
        }
        if (found) return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
}

double differingShare(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, int tolerance) {
    if (a.size() != b.size() || a.empty()) return 1.0;
    std::size_t differing = 0;
    // A pixel counts once, no matter how many of its three colour channels differ, and alpha is
    // not compared. For two pixels where only one has a channel off by more than the tolerance,
    // the result is 0.5.
    for (std::size_t i = 0; i < a.size(); i += 4)
        for (std::size_t c = 0; c < 3; ++c)
            if (std::abs(int(a[i + c]) - int(b[i + c])) > tolerance) {
                ++differing;
                break;
            }
    return double(differing) / double(a.size() / 4);
}

void X11WindowTest::SetUp() {
    // GTEST_SKIP returns from SetUp and marks the test skipped, leaving display null so that
    // TearDown does nothing with it.
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display: run under xvfb-run";
    display = XOpenDisplay(nullptr);
    if (display == nullptr) GTEST_SKIP() << "cannot open the X display";
}

void X11WindowTest::TearDown() {
    // The frames are cleared before the display is closed, because their destructors destroy
    // windows over that connection.
    frames.clear();
    if (display) XCloseDisplay(display);
}

TestFrame* X11WindowTest::open(Steinberg::IPlugView& view) {
    Steinberg::ViewRect r;
    EXPECT_EQ(view.getSize(&r), Steinberg::kResultTrue);
    frames.push_back(std::make_unique<TestFrame>(display, runLoop, r.getWidth(), r.getHeight()));
    TestFrame* frame = frames.back().get();
    view.setFrame(frame);
    EXPECT_EQ(view.isPlatformTypeSupported(Steinberg::kPlatformTypeX11EmbedWindowID), Steinberg::kResultTrue);
    EXPECT_EQ(view.attached(reinterpret_cast<void*>(frame->window()), Steinberg::kPlatformTypeX11EmbedWindowID),
              Steinberg::kResultOk);
    // This is called after attached, so drivers loaded while the view attached are among those
    // kept. The 150 ms run then lets the view's registered descriptors and timers handle their
    // first events.
    keepGlDriversLoaded();
    runLoop.runFor(150);
    return frame;
}

}  // namespace ovtest
