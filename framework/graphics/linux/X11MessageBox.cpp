#include "framework/graphics/linux/X11MessageBox.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace iplug::igraphics {

MessageBoxButtons messageBoxButtons(EMsgBoxType type) {
    switch (type) {
        case kMB_OKCANCEL:
            return {{{"OK", kOK}, {"Cancel", kCANCEL}}, kCANCEL};
        case kMB_ABORTRETRYIGNORE:
            return {{{"Abort", kABORT}, {"Retry", kRETRY}, {"Ignore", kIGNORE}}, kABORT};
        case kMB_YESNOCANCEL:
            return {{{"Yes", kYES}, {"No", kNO}, {"Cancel", kCANCEL}}, kCANCEL};
        case kMB_YESNO:
            return {{{"Yes", kYES}, {"No", kNO}}, kNO};
        case kMB_RETRYCANCEL:
            return {{{"Retry", kRETRY}, {"Cancel", kCANCEL}}, kCANCEL};
        case kMB_OK:
            break;
    }
    return {{{"OK", kOK}}, kOK};
}

MessageBoxClass messageBoxClass(const std::string& pluginName) {
    MessageBoxClass names;
    for (const char c : pluginName) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) != 0) {
            names.instance += static_cast<char>(std::tolower(u));
            names.className += c;
        } else if (!names.instance.empty() && names.instance.back() != '-') {
            names.instance += '-';
        }
    }
    if (!names.instance.empty() && names.instance.back() != '-') names.instance += '-';
    names.instance += "message-box";
    names.className += "MessageBox";
    return names;
}

namespace {

constexpr int kWidth = 380;
constexpr int kPadding = 16;
constexpr int kButtonWidth = 84;
constexpr int kButtonHeight = 26;
constexpr int kButtonGap = 8;
constexpr unsigned long kBackground = 0x202020;
constexpr unsigned long kForeground = 0xfafafa;
constexpr unsigned long kButtonFill = 0x383838;

// The message as 16-bit characters for the core font: UTF-8 decoded; characters the font cannot
// show become close ASCII stand-ins or '?'.
std::vector<XChar2b> toChar2b(const std::string& utf8, bool unicodeFont) {
    std::vector<XChar2b> out;
    const auto push = [&out](unsigned int c) {
        out.push_back(XChar2b{static_cast<unsigned char>(c >> 8), static_cast<unsigned char>(c & 0xff)});
    };
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        unsigned int c = '?';
        std::size_t len = 1;
        if (b < 0x80) {
            c = b;
        } else if ((b & 0xe0) == 0xc0 && i + 1 < utf8.size()) {
            c = ((b & 0x1fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3fu);
            len = 2;
        } else if ((b & 0xf0) == 0xe0 && i + 2 < utf8.size()) {
            c = ((b & 0x0fu) << 12) | ((static_cast<unsigned char>(utf8[i + 1]) & 0x3fu) << 6) |
                (static_cast<unsigned char>(utf8[i + 2]) & 0x3fu);
            len = 3;
        } else if ((b & 0xf8) == 0xf0) {
            len = 4;
        }
        i += len;
        if (c > 0xffff || (!unicodeFont && c > 0xff)) {
            if (c == 0x2212)
                c = '-';
            else if (c == 0x2026) {
                push('.');
                push('.');
                c = '.';
            } else if (c == 0x00b7)
                c = unicodeFont ? c : '.';
            else
                c = '?';
        }
        push(c);
    }
    return out;
}

struct Line {
    std::vector<XChar2b> text;
};

// Greedy word wrap to `width` pixels; explicit newlines break lines.
std::vector<Line> wrap(const std::vector<XChar2b>& text, XFontStruct* font, int width) {
    std::vector<Line> lines;
    Line current;
    std::size_t lastSpace = std::string::npos;
    for (const XChar2b& ch : text) {
        if (ch.byte1 == 0 && ch.byte2 == '\n') {
            lines.push_back(std::move(current));
            current = {};
            lastSpace = std::string::npos;
            continue;
        }
        current.text.push_back(ch);
        if (ch.byte1 == 0 && ch.byte2 == ' ') lastSpace = current.text.size() - 1;
        const int n = static_cast<int>(current.text.size());
        const int w = font ? XTextWidth16(font, current.text.data(), n) : 6 * n;
        if (w > width && current.text.size() > 1) {
            Line rest;
            if (lastSpace != std::string::npos && lastSpace > 0) {
                rest.text.assign(current.text.begin() + static_cast<long>(lastSpace) + 1, current.text.end());
                current.text.resize(lastSpace);
            } else {
                rest.text.push_back(current.text.back());
                current.text.pop_back();
            }
            lines.push_back(std::move(current));
            current = std::move(rest);
            lastSpace = std::string::npos;
        }
    }
    lines.push_back(std::move(current));
    return lines;
}

int errorIgnorer(Display*, XErrorEvent*) { return 0; }

bool keepForLater(const XEvent& ev) {
    switch (ev.type) {
        case ButtonRelease:
        case LeaveNotify:
        case Expose:
        case ConfigureNotify:
        case FocusOut:
        case KeyRelease:
            return true;
        default:
            return false;
    }
}

class Box {
public:
    Box(Display* display, unsigned long owner, const std::string& message, const std::string& title,
        const MessageBoxClass& windowClass, EMsgBoxType type)
        : mDisplay(display), mButtons(messageBoxButtons(type)) {
        mFont = XLoadQueryFont(display, "-misc-fixed-medium-r-normal--13-*-*-*-*-*-iso10646-1");
        mUnicodeFont = mFont != nullptr;
        if (!mFont) mFont = XLoadQueryFont(display, "fixed");
        mLines = wrap(toChar2b(message, mUnicodeFont), mFont, kWidth - 2 * kPadding);
        const int lineHeight = mFont ? mFont->ascent + mFont->descent : 14;
        mLineHeight = lineHeight;
        mHeight = kPadding + static_cast<int>(mLines.size()) * lineHeight + kPadding + kButtonHeight + kPadding;

        const int screen = DefaultScreen(display);
        const Window root = RootWindow(display, screen);
        int x = (DisplayWidth(display, screen) - kWidth) / 2;
        int y = (DisplayHeight(display, screen) - mHeight) / 2;
        XWindowAttributes ownerAttributes;
        Window child = 0;
        if (owner != 0 && XGetWindowAttributes(display, owner, &ownerAttributes)) {
            int ox = 0;
            int oy = 0;
            XTranslateCoordinates(display, owner, root, 0, 0, &ox, &oy, &child);
            x = ox + (ownerAttributes.width - kWidth) / 2;
            y = oy + (ownerAttributes.height - mHeight) / 2;
        }

        XSetWindowAttributes attributes{};
        attributes.background_pixel = kBackground;
        attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | KeyPressMask | StructureNotifyMask;
        mWindow = XCreateWindow(display, root, x, y, kWidth, static_cast<unsigned>(mHeight), 0, CopyFromParent,
                                InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &attributes);

        XSizeHints* hints = XAllocSizeHints();
        hints->flags = PPosition | PMinSize | PMaxSize;
        hints->x = x;
        hints->y = y;
        hints->min_width = hints->max_width = kWidth;
        hints->min_height = hints->max_height = mHeight;
        XSetWMNormalHints(display, mWindow, hints);
        XFree(hints);

        XClassHint classHint{const_cast<char*>(windowClass.instance.c_str()),
                             const_cast<char*>(windowClass.className.c_str())};
        XSetClassHint(display, mWindow, &classHint);
        XStoreName(display, mWindow, title.c_str());
        const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
        XChangeProperty(display, mWindow, XInternAtom(display, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
        Atom dialogType = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
        XChangeProperty(display, mWindow, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                        PropModeReplace, reinterpret_cast<unsigned char*>(&dialogType), 1);
        Atom modal = XInternAtom(display, "_NET_WM_STATE_MODAL", False);
        XChangeProperty(display, mWindow, XInternAtom(display, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&modal), 1);
        if (owner != 0) XSetTransientForHint(display, mWindow, owner);
        mDeleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
        XSetWMProtocols(display, mWindow, &mDeleteWindow, 1);

        mGC = XCreateGC(display, mWindow, 0, nullptr);
        if (mFont) XSetFont(display, mGC, mFont->fid);
        XMapRaised(display, mWindow);
    }

    ~Box() {
        XFreeGC(mDisplay, mGC);
        XDestroyWindow(mDisplay, mWindow);
        if (mFont) XFreeFont(mDisplay, mFont);
        XFlush(mDisplay);
    }

    EMsgBoxResult run() {
        std::vector<XEvent> kept;
        while (mAnswer == kNoResult) {
            XEvent ev;
            XNextEvent(mDisplay, &ev);
            if (ev.xany.window != mWindow) {
                if (keepForLater(ev)) kept.push_back(ev);
                continue;
            }
            handle(ev);
        }
        // Back to the queue in their order: XPutBackEvent pushes to the front.
        for (auto it = kept.rbegin(); it != kept.rend(); ++it) XPutBackEvent(mDisplay, &*it);
        return mAnswer;
    }

private:
    int buttonLeft(std::size_t i) const {
        const int n = static_cast<int>(mButtons.buttons.size());
        const int total = n * kButtonWidth + (n - 1) * kButtonGap;
        return kWidth - kPadding - total + static_cast<int>(i) * (kButtonWidth + kButtonGap);
    }
    int buttonTop() const { return mHeight - kPadding - kButtonHeight; }

    int buttonAt(int x, int y) const {
        for (std::size_t i = 0; i < mButtons.buttons.size(); ++i) {
            const int l = buttonLeft(i);
            if (x >= l && x < l + kButtonWidth && y >= buttonTop() && y < buttonTop() + kButtonHeight)
                return static_cast<int>(i);
        }
        return -1;
    }

    void handle(XEvent& ev) {
        switch (ev.type) {
            case MapNotify: {
                // Keys go to the box while it is up. Without a window manager nobody else gives it focus.
                XSync(mDisplay, False);
                const auto previous = XSetErrorHandler(errorIgnorer);
                XSetInputFocus(mDisplay, mWindow, RevertToParent, CurrentTime);
                XSync(mDisplay, False);
                XSetErrorHandler(previous);
                break;
            }
            case Expose:
                if (ev.xexpose.count == 0) draw();
                break;
            case ButtonPress:
                if (ev.xbutton.button == Button1) mPressed = buttonAt(ev.xbutton.x, ev.xbutton.y);
                break;
            case ButtonRelease:
                if (ev.xbutton.button == Button1) {
                    const int at = buttonAt(ev.xbutton.x, ev.xbutton.y);
                    if (at >= 0 && at == mPressed) mAnswer = mButtons.buttons[static_cast<std::size_t>(at)].second;
                    mPressed = -1;
                }
                break;
            case KeyPress: {
                const KeySym key = XLookupKeysym(&ev.xkey, 0);
                const int n = static_cast<int>(mButtons.buttons.size());
                if (key == XK_Return || key == XK_KP_Enter || key == XK_space)
                    mAnswer = mButtons.buttons[static_cast<std::size_t>(mFocus)].second;
                else if (key == XK_Escape)
                    mAnswer = mButtons.cancelAnswer;
                else if (key == XK_Tab || key == XK_Right)
                    mFocus = (mFocus + 1) % n;
                else if (key == XK_ISO_Left_Tab || key == XK_Left)
                    mFocus = (mFocus + n - 1) % n;
                draw();
                break;
            }
            case ClientMessage:
                if (static_cast<Atom>(ev.xclient.data.l[0]) == mDeleteWindow) mAnswer = mButtons.cancelAnswer;
                break;
            default:
                break;
        }
    }

    void draw() {
        XSetForeground(mDisplay, mGC, kBackground);
        XFillRectangle(mDisplay, mWindow, mGC, 0, 0, kWidth, static_cast<unsigned>(mHeight));
        XSetForeground(mDisplay, mGC, kForeground);
        int y = kPadding + (mFont ? mFont->ascent : 11);
        for (const Line& line : mLines) {
            if (!line.text.empty())
                XDrawString16(mDisplay, mWindow, mGC, kPadding, y, line.text.data(),
                              static_cast<int>(line.text.size()));
            y += mLineHeight;
        }
        for (std::size_t i = 0; i < mButtons.buttons.size(); ++i) {
            const int l = buttonLeft(i);
            XSetForeground(mDisplay, mGC, kButtonFill);
            XFillRectangle(mDisplay, mWindow, mGC, l, buttonTop(), kButtonWidth, kButtonHeight);
            XSetForeground(mDisplay, mGC, kForeground);
            XSetLineAttributes(mDisplay, mGC, static_cast<int>(i) == mFocus ? 2 : 1, LineSolid, CapButt, JoinMiter);
            XDrawRectangle(mDisplay, mWindow, mGC, l, buttonTop(), kButtonWidth - 1, kButtonHeight - 1);
            const char* label = mButtons.buttons[i].first;
            const int len = static_cast<int>(std::strlen(label));
            const int w = mFont ? XTextWidth(mFont, label, len) : 6 * len;
            const int baseline = buttonTop() + (kButtonHeight + (mFont ? mFont->ascent - mFont->descent : 9)) / 2;
            XDrawString(mDisplay, mWindow, mGC, l + (kButtonWidth - w) / 2, baseline, label, len);
        }
        XFlush(mDisplay);
    }

    Display* mDisplay;
    MessageBoxButtons mButtons;
    XFontStruct* mFont = nullptr;
    bool mUnicodeFont = false;
    std::vector<Line> mLines;
    int mLineHeight = 14;
    int mHeight = 0;
    Window mWindow = 0;
    GC mGC{};
    Atom mDeleteWindow = 0;
    int mFocus = 0;
    int mPressed = -1;
    EMsgBoxResult mAnswer = kNoResult;
};

}  // namespace

EMsgBoxResult runX11MessageBox(Display* display, unsigned long owner, const std::string& message,
                               const std::string& title, EMsgBoxType type, const MessageBoxClass& windowClass) {
    if (display == nullptr) return messageBoxButtons(type).cancelAnswer;
    Box box(display, owner, message, title, windowClass, type);
    return box.run();
}

}  // namespace iplug::igraphics
