#pragma once
// The X selections of one window, CLIPBOARD and PRIMARY, through the ICCCM selection protocol.
//
// As owner: the window takes a selection with the time of the user's event (or the server's time),
// holds a copy of the text and answers SelectionRequest for TARGETS, TIMESTAMP, UTF8_STRING, TEXT,
// STRING (Latin-1, refused when the text has characters beyond it) and MULTIPLE; other targets are
// refused. A SelectionClear drops the text. Nothing is handed on when the window closes: the
// selection goes with it.
//
// As requester: XConvertSelection of UTF8_STRING (then STRING) into a property of the window; the
// answer is read when its SelectionNotify comes through the event loop, so the host's thread never
// waits. A request not answered within kRequestTimeLimit is dropped; INCR transfers are refused.
// Host UI thread only.

#include "framework/graphics/IGraphicsPlatform.h"

#include <chrono>
#include <functional>
#include <string>

typedef struct _XDisplay Display;
typedef union _XEvent XEvent;

namespace iplug::igraphics {

/// The X time an event carries (key, button, motion, crossing, property); CurrentTime (0) for others.
unsigned long x11EventTime(const XEvent& event);

class X11Selection {
public:
    static constexpr std::chrono::milliseconds kRequestTimeLimit{3000};
    /// The most bytes read of a pasted text (more than any entry takes).
    static constexpr long kMaxPasteBytes = 64 * 1024;

    /// `window` is ours, on `display`; its events must reach HandleEvent. Adds the property change
    /// events to what the window selects.
    X11Selection(Display* display, unsigned long window);
    X11Selection(const X11Selection&) = delete;
    X11Selection& operator=(const X11Selection&) = delete;

    /// Takes the selection with the text. `time`: the X time of the user's event that asked for it,
    /// 0 for none (then the server's time is fetched).
    void Own(ESelection selection, const std::string& utf8, unsigned long time);
    /// Asks for the selection's text; `done` is called from HandleEvent once it came. While we own
    /// the selection our own text is given at once. A newer request for the same selection replaces
    /// an older one.
    void Request(ESelection selection, unsigned long time, std::function<void(std::string)> done);
    /// Handles the selection events of our window (SelectionRequest, SelectionClear,
    /// SelectionNotify, PropertyNotify); false for any other event.
    bool HandleEvent(const XEvent& event);
    /// Drops the requests that waited longer than kRequestTimeLimit.
    void ExpireRequests(std::chrono::steady_clock::time_point now);

private:
    struct Slot {
        bool owned = false;
        unsigned long ownedSince = 0;  // X time of our ownership
        std::string text;
        // The request in flight, if any.
        std::function<void(std::string)> done;
        unsigned long target = 0;  // the target asked for: UTF8_STRING first, then STRING
        unsigned long requestTime = 0;
        std::chrono::steady_clock::time_point deadline;
    };
    Slot& SlotOf(ESelection selection) { return mSlots[selection == ESelection::Clipboard ? 0 : 1]; }
    Slot* SlotForAtom(unsigned long atom);
    unsigned long AtomOf(const Slot& slot) const;
    unsigned long PropertyOf(const Slot& slot) const;
    unsigned long ServerTime();
    void AnswerRequest(const XEvent& event);
    /// Writes the slot's text for one target into the requestor's property; false when refused.
    bool Convert(const Slot& slot, unsigned long target, unsigned long requestor, unsigned long property);
    void ReadReply(Slot& slot, const XEvent& event);

    Display* mDisplay;
    unsigned long mWindow;
    Slot mSlots[2];
    unsigned long mClipboard, mPrimary, mUtf8, mString, mText, mTargets, mMultiple, mTimestamp, mAtomPair, mIncr;
    unsigned long mClipboardProperty, mPrimaryProperty, mTimeProperty;
};

}  // namespace iplug::igraphics
