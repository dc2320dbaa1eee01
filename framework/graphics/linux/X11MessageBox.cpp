/*
 * Builds and runs a modal message box on the editor's own X display connection. The box is a
 * fixed-size dialog window whose text and buttons are painted into a software canvas and sent to
 * the window as one image. messageBoxButtons picks the buttons and the cancel answer for a box
 * type, and messageBoxClass derives the window's class hint. runX11MessageBox builds a Box, whose
 * constructor lays out the text, places the window over the owner, sets the window-manager hints
 * and maps the window. Box::run then reads the shared event queue until an answer is set, and
 * destroying the Box frees its image, GC and window.
 */
#include "framework/graphics/linux/X11MessageBox.h"

#include "framework/graphics/linux/MessageBoxText.h"
#include "framework/graphics/linux/X11ErrorTrap.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>

namespace iplug::igraphics {

// Each case lists its buttons left to right and the answer that Escape or closing gives. kMB_OK,
// and any value no case names, falls out of the switch to a lone OK button whose cancel answer is
// also OK.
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

// Runs of other characters become one hyphen, and leading ones are dropped because instance is
// still empty. For example, "--Synth 2!" gives the instance "synth-2-message-box" and the class
// "Synth2MessageBox". An empty name gives "message-box" and "MessageBox".
MessageBoxClass messageBoxClass(const std::string& pluginName) {
    MessageBoxClass names;
    for (const char c : pluginName) {
        // isalnum and tolower take an unsigned char value; a negative char, which UTF-8 bytes give
        // where char is signed, would be undefined. In the C locale such bytes are not
        // alphanumeric, so they act as separators.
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

// Sizes in pixels; colours are the editor's: its panel background, white text, the text-entry fill
// for buttons with a faint outline, a brighter one on the button that Enter answers.
constexpr int kMinWidth = 380;
constexpr int kMaxWidth = 640;
constexpr int kPadding = 16;
constexpr int kButtonWidth = 84;
constexpr int kButtonHeight = 26;
constexpr int kButtonGap = 8;
constexpr float kTextSize = 13.f;
constexpr std::uint32_t kBackground = 0x141414;
constexpr std::uint32_t kForeground = 0xfafafa;
constexpr std::uint32_t kButtonFill = 0x1e1e1e;
constexpr std::uint32_t kButtonOutline = 0x4e4e4e;
constexpr std::uint32_t kFocusOutline = 0xc2c2c2;

// One colour channel of a true-colour visual: where its bits sit.
struct Channel {
    int shift = 0;
    unsigned long max = 0;
    // Shifts the mask right past its zero low bits, counting them; what remains is the channel's
    // largest value. For example, mask 0xF800 gives shift 11 and max 0x1F.
    explicit Channel(unsigned long mask) {
        while (mask != 0 && (mask & 1u) == 0) {
            mask >>= 1;
            ++shift;
        }
        max = mask;
    }
    // Scales an 8-bit value to 0..max with rounding, then moves it into place. With max 0x1F, 200
    // gives (200*31+127)/255 = 24, which is then shifted left by shift.
    unsigned long of(std::uint32_t value8) const { return ((value8 * max + 127u) / 255u) << shift; }
};

// The window's top-level ancestor (the child of the root), which window managers expect a dialog
// to be transient for; the editor's own window is embedded in the host's.
Window topLevelOf(Display* display, Window w) {
    // Climbs one parent at a time and returns the last window below the root. If a query fails, it
    // returns the window reached so far.
    for (;;) {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int n = 0;
        if (XQueryTree(display, w, &root, &parent, &children, &n) == 0) return w;
        // XQueryTree allocates the child list on every round, so it is freed even though only the
        // parent is used.
        if (children) XFree(children);
        if (parent == 0 || parent == root) return w;
        w = parent;
    }
}

// These event types for other windows are saved by run and put back for the editor. Every other
// type, including button presses, key presses and motion, is dropped while the box is up.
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

// Owns one dialog window and everything drawn into it. runX11MessageBox keeps it on the stack,
// runs it once and destroys it on return.
class Box {
public:
    Box(Display* display, unsigned long owner, const std::string& message, const std::string& title,
        const MessageBoxClass& windowClass, EMsgBoxType type, const std::vector<std::string>& fonts)
        : mDisplay(display), mButtons(messageBoxButtons(type)), mText(fonts, kTextSize) {
        // layOut must run first, because it sets mWidth and mHeight, which the placement and the
        // window creation below use.
        layOut(message);

        const int screen = DefaultScreen(display);
        const Window root = RootWindow(display, screen);
        // The box is centred on the screen unless the owner exists; then it is centred over the
        // owner, whose origin is translated to root coordinates. For example, an owner at (100,
        // 50) that is 800 wide, with a 400-wide box, gives x = 100 + (800-400)/2 = 300.
        int x = (DisplayWidth(display, screen) - mWidth) / 2;
        int y = (DisplayHeight(display, screen) - mHeight) / 2;
        XWindowAttributes ownerAttributes;
        Window child = 0;
        if (owner != 0 && XGetWindowAttributes(display, owner, &ownerAttributes)) {
            int ox = 0;
            int oy = 0;
            XTranslateCoordinates(display, owner, root, 0, 0, &ox, &oy, &child);
            x = ox + (ownerAttributes.width - mWidth) / 2;
            y = oy + (ownerAttributes.height - mHeight) / 2;
        }

        mVisual = DefaultVisual(display, screen);
        mDepth = DefaultDepth(display, screen);
        XSetWindowAttributes attributes{};
        // pixel() uses mVisual, which is set just above. Without channel masks it passes the RGB
        // value through unchanged.
        attributes.background_pixel = pixel(kBackground);
        // setHints needs PropertyChangeMask, because it waits for a property notice to learn the
        // server's time. StructureNotifyMask brings the MapNotify on which the box takes the
        // focus, and FocusChangeMask brings the FocusOut that handle answers.
        attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | KeyPressMask |
                                StructureNotifyMask | PropertyChangeMask | FocusChangeMask;
        mWindow = XCreateWindow(display, root, x, y, static_cast<unsigned>(mWidth), static_cast<unsigned>(mHeight), 0,
                                CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &attributes);
        setHints(x, y, owner, title, windowClass);

        mGC = XCreateGC(display, mWindow, 0, nullptr);
        // Xlib gets no buffer for the image; its data is mImageBytes, sized from the row stride
        // Xlib computed for 32-bit padding. If the image cannot be created, draw only flushes and
        // the window shows its background colour.
        mImage = XCreateImage(display, mVisual, static_cast<unsigned>(mDepth), ZPixmap, 0, nullptr,
                              static_cast<unsigned>(mWidth), static_cast<unsigned>(mHeight), 32, 0);
        if (mImage != nullptr) {
            mImageBytes.resize(std::size_t(mImage->bytes_per_line) * std::size_t(mHeight));
            mImage->data = mImageBytes.data();
        }
        // The window is mapped last, after all hints and properties are set, so the window manager
        // finds them when it first manages the window.
        XMapRaised(display, mWindow);
    }

    ~Box() {
        if (mImage != nullptr) {
            mImage->data = nullptr;  // ours, not Xlib's to free
            XDestroyImage(mImage);
        }
        XFreeGC(mDisplay, mGC);
        XDestroyWindow(mDisplay, mWindow);
        // The flush makes the window disappear at once, even though the caller does not read
        // events here.
        XFlush(mDisplay);
    }

    // Blocks in XNextEvent until a handler sets mAnswer. No event for another window is dispatched
    // meanwhile, the editor's included: keepForLater's kinds are saved and the rest are discarded.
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
    // The text is first wrapped at the narrowest box's text width. If the widest line or the
    // button row needs more room, the width grows up to kMaxWidth and the text is wrapped again at
    // the new width. Three buttons need 3*84 + 2*8 = 268 px, plus 32 of padding, which is 300 and
    // below 380, so buttons alone never widen the box. The height stacks padding, lines, padding,
    // buttons and padding: two lines of height 16 would give 16+32+16+26+16 = 106.
    void layOut(const std::string& message) {
        const auto measure = [this](std::string_view line) { return mText.width(line); };
        mLines = wrapMessageText(message, float(kMinWidth - 2 * kPadding), measure);
        // A word or path piece wider than the narrow box widens it, as far as the widest box goes.
        float widest = 0.f;
        for (const std::string& line : mLines) widest = std::max(widest, mText.width(line));
        const int n = static_cast<int>(mButtons.buttons.size());
        const int buttons = n * kButtonWidth + (n - 1) * kButtonGap;
        mWidth =
            std::clamp(std::max(static_cast<int>(std::ceil(widest)), buttons) + 2 * kPadding, kMinWidth, kMaxWidth);
        if (mWidth > kMinWidth) mLines = wrapMessageText(message, float(mWidth - 2 * kPadding), measure);
        mHeight = kPadding + static_cast<int>(mLines.size()) * mText.lineHeight() + kPadding + kButtonHeight + kPadding;
    }

    void setHints(int x, int y, unsigned long owner, const std::string& title, const MessageBoxClass& windowClass) {
        Display* display = mDisplay;
        // A fixed size: minimum and maximum are the size itself.
        XSizeHints* hints = XAllocSizeHints();
        hints->flags = PPosition | PMinSize | PMaxSize;
        hints->x = x;
        hints->y = y;
        hints->min_width = hints->max_width = mWidth;
        hints->min_height = hints->max_height = mHeight;
        XSetWMNormalHints(display, mWindow, hints);
        XFree(hints);
        // It takes the keyboard (Enter, Escape, Tab) from the window manager like any dialog.
        XWMHints* wm = XAllocWMHints();
        wm->flags = InputHint | StateHint;
        wm->input = True;
        wm->initial_state = NormalState;
        XSetWMHints(display, mWindow, wm);
        XFree(wm);
        // No maximise, minimise or resize in the frame: moving and closing only.
        constexpr long kFunctions = 1L << 0, kDecorations = 1L << 1;                         // flags
        constexpr long kFunctionMove = 1L << 2, kFunctionClose = 1L << 5;                    // functions
        constexpr long kDecorBorder = 1L << 1, kDecorTitle = 1L << 3, kDecorMenu = 1L << 4;  // decorations
        // The five longs follow the Motif hints layout: flags, functions, decorations, input mode
        // and status. Only the first three are set.
        long motif[5] = {kFunctions | kDecorations, kFunctionMove | kFunctionClose,
                         kDecorBorder | kDecorTitle | kDecorMenu, 0, 0};
        const Atom motifAtom = XInternAtom(display, "_MOTIF_WM_HINTS", False);
        XChangeProperty(display, mWindow, motifAtom, motifAtom, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(motif), 5);

        // The const_cast is there only because XClassHint holds char*; the strings are written
        // into a window property during the call.
        XClassHint classHint{const_cast<char*>(windowClass.instance.c_str()),
                             const_cast<char*>(windowClass.className.c_str())};
        XSetClassHint(display, mWindow, &classHint);
        // The legacy WM_NAME and the UTF-8 _NET_WM_NAME are both set, so a window manager that
        // reads either one shows the title.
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
        // Transience is set on the owner's top-level window, because the owner itself is embedded.
        mOwnerTop = owner != 0 ? topLevelOf(display, owner) : 0;
        if (mOwnerTop != 0) XSetTransientForHint(display, mWindow, mOwnerTop);
        // The user's latest action is now: a window manager that guards against windows stealing
        // the focus gives it to the box instead of leaving it unfocused, where the first click would
        // only focus it. The server's time comes with the notice of a property change.
        const Atom userTime = XInternAtom(display, "_NET_WM_USER_TIME", False);
        // The first write of 0 only provokes a notice. XWindowEvent blocks until a property notice
        // for this window arrives, leaving other events queued, and that notice's server time
        // replaces the 0.
        long now = 0;
        XChangeProperty(display, mWindow, userTime, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&now), 1);
        XEvent changed;
        XWindowEvent(display, mWindow, PropertyChangeMask, &changed);
        now = static_cast<long>(changed.xproperty.time);
        XChangeProperty(display, mWindow, userTime, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&now), 1);
        // The close button then arrives as a ClientMessage, which handle turns into the cancel
        // answer.
        mDeleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
        XSetWMProtocols(display, mWindow, &mDeleteWindow, 1);
    }

    // Without a visual or a red mask, the 0xRRGGBB value is used as the pixel as it is. Otherwise
    // each 8-bit channel is scaled into its mask in the visual.
    unsigned long pixel(std::uint32_t rgb) const {
        if (mVisual == nullptr || mVisual->red_mask == 0) return rgb;
        return Channel(mVisual->red_mask).of((rgb >> 16) & 0xffu) |
               Channel(mVisual->green_mask).of((rgb >> 8) & 0xffu) | Channel(mVisual->blue_mask).of(rgb & 0xffu);
    }

    // Buttons are right-aligned, with the row ending kPadding from the right edge. For two buttons
    // in a 380-wide box, total = 2*84+8 = 176, so button 0 starts at 380-16-176 = 188 and button 1
    // at 188+92 = 280.
    int buttonLeft(std::size_t i) const {
        const int n = static_cast<int>(mButtons.buttons.size());
        const int total = n * kButtonWidth + (n - 1) * kButtonGap;
        return mWidth - kPadding - total + static_cast<int>(i) * (kButtonWidth + kButtonGap);
    }
    int buttonTop() const { return mHeight - kPadding - kButtonHeight; }

    // Returns -1 for a point on no button, including the gaps between buttons.
    int buttonAt(int x, int y) const {
        for (std::size_t i = 0; i < mButtons.buttons.size(); ++i) {
            const int l = buttonLeft(i);
            if (x >= l && x < l + kButtonWidth && y >= buttonTop() && y < buttonTop() + kButtonHeight)
                return static_cast<int>(i);
        }
        return -1;
    }

    // True only when the focus lies somewhere under the owner's top-level window; None and
    // PointerRoot count as elsewhere.
    bool focusIsWithOwner() const {
        if (mOwnerTop == 0) return false;
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(mDisplay, &focus, &revert);
        return focus != None && focus != PointerRoot && topLevelOf(mDisplay, focus) == mOwnerTop;
    }

    void takeFocus() {
        X11ErrorTrap trap(mDisplay);  // not yet viewable: refused, harmlessly
        XSetInputFocus(mDisplay, mWindow, RevertToParent, CurrentTime);
    }

    void handle(XEvent& ev) {
        switch (ev.type) {
            case MapNotify:
                // Keys go to the box while it is up. Without a window manager nobody else gives it focus.
                takeFocus();
                break;
            case FocusOut:
                // The press that brought the box up also makes the window manager focus the host's
                // window, often after the box took the focus: it would then sit unfocused, and its
                // first click would only focus it. The box takes the focus back from its own host's
                // window (never from another application's).
                if (ev.xfocus.mode == NotifyNormal && ev.xfocus.detail != NotifyInferior && focusIsWithOwner())
                    takeFocus();
                break;
            case Expose:
                if (ev.xexpose.count == 0) draw();
                break;
            case ButtonPress:
                // A press only remembers which button it landed on. An answer needs the release
                // over that same button, so moving off before releasing gives no answer.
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
                // The focus wraps both ways. With three buttons, Left from 0 gives (0+3-1)%3 = 2;
                // adding n first keeps the left operand non-negative. draw runs after every key,
                // so the moved focus outline shows at once.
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
                // WM_DELETE_WINDOW is the only protocol registered, so it is the only message that
                // answers.
                if (static_cast<Atom>(ev.xclient.data.l[0]) == mDeleteWindow) mAnswer = mButtons.cancelAnswer;
                break;
            default:
                break;
        }
    }

    // The whole box into the canvas, then to the window in one piece.
    void draw() {
        MessageBoxCanvas canvas(mWidth, mHeight, kBackground);
        // The first baseline sits one ascent below the top padding, and each later one is a line
        // height lower.
        int baseline = kPadding + mText.ascent();
        for (const std::string& line : mLines) {
            mText.draw(line, float(kPadding), baseline, kForeground, canvas);
            baseline += mText.lineHeight();
        }
        for (std::size_t i = 0; i < mButtons.buttons.size(); ++i) {
            const int l = buttonLeft(i);
            const int t = buttonTop();
            // The focused button gets a 2-pixel outline in the brighter colour. Each button is
            // drawn by filling the whole rectangle with the outline colour and then filling an
            // inset rectangle.
            const int edge = static_cast<int>(i) == mFocus ? 2 : 1;
            canvas.fillRect(l, t, l + kButtonWidth, t + kButtonHeight,
                            static_cast<int>(i) == mFocus ? kFocusOutline : kButtonOutline);
            canvas.fillRect(l + edge, t + edge, l + kButtonWidth - edge, t + kButtonHeight - edge, kButtonFill);
            const char* label = mButtons.buttons[i].first;
            const float w = mText.width(label);
            // The label's ascent is centred in the button. With ascent 10, the baseline is t +
            // (26+10)/2 - 1 = t + 17.
            const int labelBaseline = t + (kButtonHeight + mText.ascent()) / 2 - 1;
            mText.draw(label, float(l) + (float(kButtonWidth) - w) / 2.f, labelBaseline, kForeground, canvas);
        }
        if (mImage != nullptr) {
            // Each canvas pixel passes through pixel() and XPutPixel, so the RGB canvas takes on
            // the default visual's channel layout. That costs one call per pixel.
            for (int y = 0; y < mHeight; ++y)
                for (int x = 0; x < mWidth; ++x)
                    XPutPixel(mImage, x, y,
                              pixel(canvas.pixels[std::size_t(y) * std::size_t(mWidth) + std::size_t(x)]));
            XPutImage(mDisplay, mWindow, mGC, mImage, 0, 0, 0, 0, static_cast<unsigned>(mWidth),
                      static_cast<unsigned>(mHeight));
        }
        XFlush(mDisplay);
    }

    Display* mDisplay;
    MessageBoxButtons mButtons;
    MessageBoxText mText;
    std::vector<std::string> mLines;
    int mWidth = kMinWidth;
    int mHeight = 0;
    Visual* mVisual = nullptr;
    // Overwritten in the constructor with the screen's default depth.
    int mDepth = 24;
    Window mWindow = 0;
    Window mOwnerTop = 0;  // the top-level window the editor sits in
    GC mGC{};
    XImage* mImage = nullptr;
    std::vector<char> mImageBytes;
    Atom mDeleteWindow = 0;
    // Index of the button that Enter and Space answer; it starts at 0, the leftmost button.
    int mFocus = 0;
    // -1 when the last Button1 press did not land on a button.
    int mPressed = -1;
    // kNoResult keeps run looping.
    EMsgBoxResult mAnswer = kNoResult;
};

}  // namespace

EMsgBoxResult runX11MessageBox(Display* display, unsigned long owner, const std::string& message,
                               const std::string& title, EMsgBoxType type, const MessageBoxClass& windowClass,
                               const std::vector<std::string>& fontFiles) {
    // With no display there is no box, and the cancel answer for the type comes back at once.
    if (display == nullptr) return messageBoxButtons(type).cancelAnswer;
    Box box(display, owner, message, title, windowClass, type, fontFiles);
    return box.run();
}

}  // namespace iplug::igraphics
