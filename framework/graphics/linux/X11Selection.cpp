/*
 * Serves and reads the X CLIPBOARD and PRIMARY selections for one window, each tracked in its own
 * Slot holding the owned text, the time of ownership and any pending request. Own claims a
 * selection and keeps the text, which AnswerRequest later converts for other clients. Request
 * answers at once from owned text, or else asks the owner and leaves a callback that ReadReply
 * completes from a SelectionNotify. The window's event loop must pass events to HandleEvent, and
 * ExpireRequests drops callbacks past their deadline. The constructor interns every atom once and
 * adds PropertyChangeMask to the window, so ServerTime can read the server's clock.
 */
#include "framework/graphics/linux/X11Selection.h"

#include "framework/core/Utf8.h"
#include "framework/graphics/linux/X11ErrorTrap.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdint>

namespace iplug::igraphics {

namespace {

/// Latin-1 of a UTF-8 text; false when a character lies beyond U+00FF.
bool ToLatin1(const std::string& utf8, std::string& out) {
    // Returns at the first character above U+00FF with out only partly filled; Convert then
    // refuses the STRING target.
    out.clear();
    for (std::size_t pos = 0; pos < utf8.size();) {
        const Utf8Char c = DecodeUtf8Char(utf8, pos);
        if (c.codePoint > 0xFF) return false;
        out.push_back(static_cast<char>(c.codePoint));
        pos += c.length;
    }
    return true;
}

std::string FromLatin1(const unsigned char* data, std::size_t n) {
    std::string out;
    // Each Latin-1 byte is the code point of the same value, appended to the result as UTF-8.
    for (std::size_t i = 0; i < n; ++i) AppendUtf8(out, data[i]);
    return out;
}

/// Whether X time a is at or after X time b (the server's clock wraps after 2^32 ms).
bool NotBefore(unsigned long a, unsigned long b) {
    // Compares the signed 32-bit difference of the two times. a = 5 just after the wrap and b =
    // 0xFFFFFFF0 give a difference of 21 modulo 2^32, which is positive, so a counts as later.
    // This holds while the two times are less than 2^31 ms apart.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b)) >= 0;
}

}  // namespace

// Event types without a timestamp give CurrentTime, which Own replaces with ServerTime.
unsigned long x11EventTime(const XEvent& event) {
    switch (event.type) {
        case KeyPress:
        case KeyRelease:
            return event.xkey.time;
        case ButtonPress:
        case ButtonRelease:
            return event.xbutton.time;
        case MotionNotify:
            return event.xmotion.time;
        case EnterNotify:
        case LeaveNotify:
            return event.xcrossing.time;
        case PropertyNotify:
            return event.xproperty.time;
        default:
            return CurrentTime;
    }
}

X11Selection::X11Selection(Display* display, unsigned long window) : mDisplay(display), mWindow(window) {
    const char* names[] = {"CLIPBOARD",
                           "UTF8_STRING",
                           "TEXT",
                           "TARGETS",
                           "MULTIPLE",
                           "TIMESTAMP",
                           "ATOM_PAIR",
                           "INCR",
                           "_IGRAPHICS_CLIPBOARD",
                           "_IGRAPHICS_PRIMARY",
                           "_IGRAPHICS_TIME"};
    constexpr int kCount = sizeof names / sizeof names[0];
    Atom atoms[kCount] = {};
    // One round trip interns every name, and the indices below must follow the order of names.
    // PRIMARY and STRING are predefined atoms and need no lookup.
    XInternAtoms(mDisplay, const_cast<char**>(names), kCount, False, atoms);
    mClipboard = atoms[0];
    mPrimary = XA_PRIMARY;
    mUtf8 = atoms[1];
    mString = XA_STRING;
    mText = atoms[2];
    mTargets = atoms[3];
    mMultiple = atoms[4];
    mTimestamp = atoms[5];
    mAtomPair = atoms[6];
    mIncr = atoms[7];
    mClipboardProperty = atoms[8];
    mPrimaryProperty = atoms[9];
    mTimeProperty = atoms[10];
    // Property changes on our window give the server's time when no event of the user's gives one.
    XWindowAttributes attributes{};
    // ORs PropertyChangeMask into the mask this client has already selected, so the window's other
    // event selections are kept.
    if (XGetWindowAttributes(mDisplay, mWindow, &attributes))
        XSelectInput(mDisplay, mWindow, attributes.your_event_mask | PropertyChangeMask);
}

X11Selection::Slot* X11Selection::SlotForAtom(unsigned long atom) {
    // Slot 0 is CLIPBOARD and slot 1 is PRIMARY. AtomOf and PropertyOf map back by the slot's
    // address, so they need a reference into mSlots, not a copy.
    return atom == mClipboard ? &mSlots[0] : atom == mPrimary ? &mSlots[1] : nullptr;
}

unsigned long X11Selection::AtomOf(const Slot& slot) const { return &slot == &mSlots[0] ? mClipboard : mPrimary; }

unsigned long X11Selection::PropertyOf(const Slot& slot) const {
    return &slot == &mSlots[0] ? mClipboardProperty : mPrimaryProperty;
}

unsigned long X11Selection::ServerTime() {
    // A zero-length append changes nothing but sends a PropertyNotify with the server's time; after
    // the round trip it is in the queue.
    XChangeProperty(mDisplay, mWindow, mTimeProperty, XA_INTEGER, 8, PropModeAppend, nullptr, 0);
    XSync(mDisplay, False);
    XEvent event;
    struct Match {
        Window window;
        Atom atom;
    } match{mWindow, mTimeProperty};
    // The predicate cannot capture, so the window and the atom travel through the XPointer
    // argument.
    const auto isNotice = [](Display*, XEvent* e, XPointer arg) -> Bool {
        const Match* m = reinterpret_cast<const Match*>(arg);
        return e->type == PropertyNotify && e->xproperty.window == m->window && e->xproperty.atom == m->atom;
    };
    // XCheckIfEvent searches the queue without blocking and removes only the match. If no notice
    // is there, the result is CurrentTime.
    if (XCheckIfEvent(mDisplay, &event, isNotice, reinterpret_cast<XPointer>(&match))) return event.xproperty.time;
    return CurrentTime;
}

void X11Selection::Own(ESelection selection, const std::string& utf8, unsigned long time) {
    Slot& slot = SlotOf(selection);
    slot.text = utf8;
    if (slot.owned) return;  // already ours: the next request gets the new text
    if (time == CurrentTime) time = ServerTime();
    XSetSelectionOwner(mDisplay, AtomOf(slot), mWindow, time);
    // The server ignores XSetSelectionOwner when the time is too old, so ownership is read back.
    // If it failed, the text is dropped.
    slot.owned = XGetSelectionOwner(mDisplay, AtomOf(slot)) == mWindow;
    slot.ownedSince = time;
    if (!slot.owned) slot.text.clear();
}

void X11Selection::Request(ESelection selection, unsigned long time, std::function<void(std::string)> done) {
    Slot& slot = SlotOf(selection);
    // Any pending callback for this selection is dropped first. A late reply to the old request
    // then finds no callback or another target in ReadReply and is only tidied away.
    slot.done = nullptr;
    if (!done) return;
    if (slot.owned) {
        // The callback gets a copy, so it may change the slot (by calling Own, say) while it runs.
        const std::string text = slot.text;
        done(text);
        return;
    }
    slot.done = std::move(done);
    slot.target = mUtf8;
    slot.requestTime = time;
    slot.deadline = std::chrono::steady_clock::now() + kRequestTimeLimit;
    XConvertSelection(mDisplay, AtomOf(slot), mUtf8, PropertyOf(slot), mWindow, time);
    XFlush(mDisplay);
}

void X11Selection::ExpireRequests(std::chrono::steady_clock::time_point now) {
    // Only the callbacks are forgotten; a reply that still comes is tidied away by ReadReply.
    for (Slot& slot : mSlots)
        if (slot.done && now > slot.deadline) slot.done = nullptr;
}

// Returns false for targets this code does not offer; AnswerRequest handles MULTIPLE itself.
bool X11Selection::Convert(const Slot& slot, unsigned long target, unsigned long requestor, unsigned long property) {
    if (target == mTargets) {
        const long targets[] = {static_cast<long>(mTargets),   static_cast<long>(mMultiple),
                                static_cast<long>(mTimestamp), static_cast<long>(mUtf8),
                                static_cast<long>(mText),      static_cast<long>(mString)};
        // Format-32 data is passed as an array of long, as Xlib requires even where long is 64
        // bits.
        XChangeProperty(mDisplay, requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(targets), sizeof targets / sizeof targets[0]);
        return true;
    }
    if (target == mTimestamp) {
        const long time = static_cast<long>(slot.ownedSince);
        XChangeProperty(mDisplay, requestor, property, XA_INTEGER, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&time), 1);
        return true;
    }
    std::string bytes;
    Atom type = mUtf8;
    if (target == mUtf8 || target == mText) {
        bytes = slot.text;
    } else if (target == mString) {
        if (!ToLatin1(slot.text, bytes)) return false;
        type = XA_STRING;
    } else {
        return false;
    }
    // An entry's text is far below what one request carries; a larger one is refused, not sent in
    // parts.
    if (bytes.size() + 64 > static_cast<std::size_t>(XMaxRequestSize(mDisplay)) * 4) return false;
    XChangeProperty(mDisplay, requestor, property, type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    return true;
}

// A SelectionNotify goes back to the requestor in every case, carrying None unless the conversion
// succeeded without an X error.
void X11Selection::AnswerRequest(const XEvent& event) {
    const XSelectionRequestEvent& r = event.xselectionrequest;
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = r.display;
    reply.xselection.requestor = r.requestor;
    reply.xselection.selection = r.selection;
    reply.xselection.target = r.target;
    reply.xselection.time = r.time;
    reply.xselection.property = None;
    const Slot* slot = SlotForAtom(r.selection);
    // Obsolete clients name no property: the target's name serves.
    const Atom property = r.property == None ? r.target : r.property;
    X11ErrorTrap trap(mDisplay);  // the requestor may be gone already
    bool converted = false;
    // A request timestamped before this window took ownership is refused; CurrentTime is accepted.
    if (slot != nullptr && slot->owned && (r.time == CurrentTime || NotBefore(r.time, slot->ownedSince))) {
        if (r.target == mMultiple) {
            // Pairs of (target, property) on the requestor's window; each refused one gets None.
            Atom type = None;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            // MULTIPLE needs the requestor's property that names the pairs. At most 1024 longs,
            // which is 512 pairs, are read.
            if (r.property != None &&
                XGetWindowProperty(mDisplay, r.requestor, r.property, 0, 1024, False, AnyPropertyType, &type, &format,
                                   &count, &after, &data) == Success &&
                data != nullptr && format == 32 && count % 2 == 0) {
                long* pairs = reinterpret_cast<long*>(data);
                for (unsigned long i = 0; i < count; i += 2) {
                    const auto target = static_cast<Atom>(pairs[i]);
                    const auto into = static_cast<Atom>(pairs[i + 1]);
                    if (target == mMultiple || into == None || !Convert(*slot, target, r.requestor, into))
                        pairs[i + 1] = None;
                }
                // The pairs are written back with refused ones set to None. They keep the
                // property's own type, or ATOM_PAIR when it had none.
                XChangeProperty(mDisplay, r.requestor, r.property, type == None ? mAtomPair : type, 32, PropModeReplace,
                                data, static_cast<int>(count));
                converted = true;
            }
            if (data != nullptr) XFree(data);
        } else {
            converted = Convert(*slot, r.target, r.requestor, property);
        }
    }
    if (converted && !trap.failed()) reply.xselection.property = property;
    XSendEvent(mDisplay, r.requestor, False, NoEventMask, &reply);
    XFlush(mDisplay);
}

void X11Selection::ReadReply(Slot& slot, const XEvent& event) {
    const XSelectionEvent& e = event.xselection;
    if (!slot.done || e.target != slot.target) {
        // An answer to a request that was dropped or replaced: only tidied away.
        if (e.property == PropertyOf(slot)) XDeleteProperty(mDisplay, mWindow, e.property);
        return;
    }
    if (e.property == None) {
        // Refused: UTF8_STRING is asked first, then STRING.
        if (slot.target == mUtf8) {
            slot.target = mString;
            XConvertSelection(mDisplay, AtomOf(slot), mString, PropertyOf(slot), mWindow, slot.requestTime);
            XFlush(mDisplay);
        } else {
            slot.done = nullptr;
        }
        return;
    }
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // At most kMaxPasteBytes are read, since the length is given in 4-byte units; after holds the
    // number of bytes left unread.
    const bool read = XGetWindowProperty(mDisplay, mWindow, e.property, 0, kMaxPasteBytes / 4, False, AnyPropertyType,
                                         &type, &format, &count, &after, &data) == Success;
    // An INCR answer is left alone (the owner starts sending only once the property is deleted);
    // anything else is read once and deleted.
    if (read && type != mIncr) XDeleteProperty(mDisplay, mWindow, e.property);
    // The callback is moved out and the slot cleared before it runs, so a callback that starts a
    // new Request does not have it wiped afterwards.
    std::function<void(std::string)> done = std::move(slot.done);
    slot.done = nullptr;
    std::string text;
    bool usable = read && data != nullptr && format == 8 && type != mIncr;
    if (usable && type == XA_STRING) {
        text = FromLatin1(data, count);
    } else if (usable && (type == mUtf8 || type == mText)) {
        text.assign(reinterpret_cast<const char*>(data), count);
        // A text cut at the read limit ends at a whole character.
        if (after > 0) {
            std::size_t end = text.size();
            while (end > 0 && (static_cast<unsigned char>(text[end - 1]) & 0xC0u) == 0x80u) --end;
            if (end > 0) --end;
            text.resize(end);
        }
    } else {
        usable = false;
    }
    if (data != nullptr) XFree(data);
    // An unusable or failed reply drops the callback without calling it.
    if (usable) done(std::move(text));
}

// Returns true for the events it consumed, including every property notice on this window, such as
// ServerTime's, so the caller can skip them. A SelectionClear means another client took the
// selection, and the slot forgets its text.
bool X11Selection::HandleEvent(const XEvent& event) {
    switch (event.type) {
        case SelectionRequest:
            if (event.xselectionrequest.owner != mWindow) return false;
            AnswerRequest(event);
            return true;
        case SelectionClear:
            if (event.xselectionclear.window != mWindow) return false;
            if (Slot* slot = SlotForAtom(event.xselectionclear.selection)) {
                slot->owned = false;
                slot->text.clear();
            }
            return true;
        case SelectionNotify:
            if (event.xselection.requestor != mWindow) return false;
            if (Slot* slot = SlotForAtom(event.xselection.selection)) ReadReply(*slot, event);
            return true;
        case PropertyNotify:
            return event.xproperty.window == mWindow;
        default:
            return false;
    }
}

}  // namespace iplug::igraphics
