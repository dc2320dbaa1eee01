/*
 * Runs the drawing surface: it owns the controls, the platform backend and the NanoVG context,
 * routes pointer and key events, and decides each frame whether anything must be drawn. An event
 * goes first to an open message box, then to a text entry, then to a popup menu, and only then to
 * the control under the pointer. The surface keeps pointers to the captured, hovered and
 * last-pressed controls, and DropControlReferences and RemoveAllControls clear them before those
 * controls are destroyed. A press on a parameter-bound control can open a host gesture that its
 * release ends. Fonts are read, measured and registered with NanoVG, and every fallback font is
 * chained onto each regular font.
 */
#include "framework/graphics/IGraphics.h"

#include "framework/graphics/FontFileCheck.h"
#include "framework/graphics/IGraphicsPrivate.h"
#include "framework/graphics/MessageBoxOverlay.h"
#include "framework/graphics/PopupMenuOverlay.h"
#include "framework/graphics/ResourceLocator.h"
#include "framework/graphics/TextEntryOverlay.h"

#include <nanovg.h>
#include <stb_truetype.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>

namespace iplug::igraphics {

IGraphics::IGraphics(IEditorDelegate& delegate, int width, int height, int fps, float scale)
    : mDelegate(delegate), mWidth(width), mHeight(height), mFPS(fps), mDrawScale(scale > 0.f ? scale : 1.f) {}

IGraphics::~IGraphics() {
    // This is set first so no message box opens during teardown; overlays close before the
    // controls they reference, and the drawing context goes before the platform is released.
    mRefuseMessageBoxes = true;
    CancelMessageBoxes();
    CloseOverlaysSilently();
    RemoveAllControls();
    DestroyDrawingContext();
    mPlatform.reset();
}

IGraphics* MakeGraphics(IEditorDelegate& delegate, int width, int height, int fps, float scale) {
    return new IGraphics(delegate, width, height, fps, scale);
}

// --- Platform ---------------------------------------------------------------------------------

bool IGraphics::AttachPlatform(std::unique_ptr<IGraphicsPlatform> platform) {
    // The old context is destroyed before the platform changes; with a null platform the surface
    // has neither and reports false.
    DestroyDrawingContext();
    mPlatform = std::move(platform);
    if (!mPlatform) return false;
    UpdateFramebufferSize();
    CreateDrawingContext();
    SetAllControlsDirty();
    // True only when a NanoVG context was actually created.
    return mVG != nullptr;
}

void IGraphics::SetPlatformWindowScale(float scale) {
    // A factor that is not positive and finite (a confused host) counts as 1.
    if (!(scale > 0.f) || !std::isfinite(scale)) scale = 1.f;
    // An unchanged factor skips the framebuffer resize and the full redraw.
    if (scale == mPlatformScale) return;
    mPlatformScale = scale;
    UpdateFramebufferSize();
    SetAllControlsDirty();
}

int IGraphics::WindowWidthPixels() const {
    // The logical width times the total scale, rounded: e.g. 400 at 1.25 gives 500 pixels, and the
    // result is never below 1.
    return std::max(1, NearestInt(static_cast<float>(mWidth) * GetTotalScale()));
}
int IGraphics::WindowHeightPixels() const {
    return std::max(1, NearestInt(static_cast<float>(mHeight) * GetTotalScale()));
}

void IGraphics::UpdateFramebufferSize() {
    if (mPlatform) mPlatform->SetFramebufferSize(WindowWidthPixels(), WindowHeightPixels());
}

void IGraphics::Resize(int width, int height, float scale, bool needsPlatformResize) {
    // An invalid size or scale leaves the surface untouched.
    if (!(scale > 0.f) || !std::isfinite(scale) || width <= 0 || height <= 0) return;
    int windowW = NearestInt(static_cast<float>(width) * scale * mPlatformScale);
    int windowH = NearestInt(static_cast<float>(height) * scale * mPlatformScale);
    // The window size in pixels is logical size × draw scale × platform scale, e.g. 400 × 1.5 × 2
    // = 1200. It goes to the delegate before the surface adopts the new size.
    mDelegate.ConstrainEditorResize(windowW, windowH);
    mWidth = width;
    mHeight = height;
    mDrawScale = scale;
    UpdateFramebufferSize();
    // The host is asked to resize its window only when the surface itself started the resize.
    if (needsPlatformResize) mDelegate.EditorResizeFromUI(windowW, windowH);
    SetAllControlsDirty();
}

// --- Controls ---------------------------------------------------------------------------------

IControl* IGraphics::AttachControl(IControl* control, int tag, const char* group) {
    if (!control) return nullptr;
    // The control receives the surface and delegate before OnAttached, so that hook can use both.
    control->SetGraphics(this, &mDelegate);
    control->SetTagAndGroup(tag, group);
    // The surface takes ownership; a later control lies above earlier ones in hit testing.
    mControls.emplace_back(control);
    control->OnAttached();
    // This marks the new control for the next frame without sending its value or running its
    // action.
    control->SetDirty(false);
    return control;
}

void IGraphics::AttachPanelBackground(const IPattern& pattern) {
    mHasBackground = true;
    mBackground = pattern;
    mBackgroundDirty = true;
}

IControl* IGraphics::GetControl(int index) const {
    return index >= 0 && index < NControls() ? mControls[static_cast<std::size_t>(index)].get() : nullptr;
}

IControl* IGraphics::GetControlWithTag(int tag) const {
    // kNoTag never matches, even though every untagged control carries it.
    if (tag == kNoTag) return nullptr;
    for (const auto& c : mControls)
        if (c->GetTag() == tag) return c.get();
    return nullptr;
}

void IGraphics::ForControlWithParam(int paramIdx, const std::function<void(IControl*)>& func) {
    if (paramIdx == kNoParameter) return;
    for (std::size_t i = 0; i < mControls.size(); ++i) {
        IControl* c = mControls[i].get();
        for (int v = 0; v < c->NVals(); ++v) {
            if (c->GetParamIdx(v) == paramIdx) {
                func(c);
                // A control bound to the parameter in several slots is visited only once.
                break;
            }
        }
    }
}

void IGraphics::ForControlInGroup(const char* group, const std::function<void(IControl*)>& func) {
    // A null group matches the controls whose group is empty, the same way SetTagAndGroup stores a
    // null name.
    const std::string name = group ? group : "";
    for (std::size_t i = 0; i < mControls.size(); ++i)
        if (mControls[i]->GetGroup() == name) func(mControls[i].get());
}

void IGraphics::SetAllControlsDirty() {
    for (auto& c : mControls) c->SetDirty(false);
    mBackgroundDirty = true;
}

void IGraphics::DropControlReferences(IControl* control) {
    // Every overlay, capture and hover pointer into the control is cleared before it dies; a popup
    // it owns closes without any selection callback.
    if (mPopup && &mPopup->Owner() == control) TakePopup();
    if (mTextEntry && &mTextEntry->Owner() == control) {
        mTextEntry.reset();
        if (mPlatform) mPlatform->SetKeyboardFocus(false);
    }
    if (mCaptured == control) mCaptured = nullptr;  // the control's destructor ends its gesture
    if (mMouseOver == control) mMouseOver = nullptr;
    if (mLastDownControl == control) mLastDownControl = nullptr;
}

void IGraphics::RemoveControl(IControl* control) {
    auto it = std::find_if(mControls.begin(), mControls.end(), [control](const auto& c) { return c.get() == control; });
    if (it == mControls.end()) return;
    DropControlReferences(control);
    // The control is moved out and erased before its destructor runs, so a destructor that calls
    // into the surface no longer finds it in the list.
    std::unique_ptr<IControl> doomed = std::move(*it);
    mControls.erase(it);
    doomed.reset();
    // The removed control's area must be painted over, so everything is redrawn.
    SetAllControlsDirty();
}

void IGraphics::RemoveAllControls() {
    // Overlays close without callbacks, and the pointers are cleared because every control is
    // about to be destroyed.
    CloseOverlaysSilently();
    mCaptured = nullptr;
    mMouseOver = nullptr;
    mLastDownControl = nullptr;
    // Move the list out first: a destructor that reaches back into the surface sees no controls.
    std::vector<std::unique_ptr<IControl>> doomed = std::move(mControls);
    mControls.clear();
    doomed.clear();
    mHasBackground = false;
    mBackgroundDirty = true;
}

void IGraphics::CloseOverlaysSilently() {
    TakePopup();
    if (mTextEntry) {
        mTextEntry.reset();
        if (mPlatform) mPlatform->SetKeyboardFocus(false);
    }
}

// --- Frame loop -------------------------------------------------------------------------------

bool IGraphics::OnFrame() {
    // A dirty background forces a frame even when no control is dirty.
    bool dirty = mBackgroundDirty;
    // Every control is asked every frame: some poll outside state in IsDirty.
    mDirtyPoll.assign(mControls.size(), 0);
    for (std::size_t i = 0; i < mControls.size(); ++i) {
        if (mControls[i]->IsDirty()) {
            mDirtyPoll[i] = 1;
            dirty = true;
        }
    }
    // With nothing dirty, or a platform that cannot show a frame now, no drawing happens and this
    // function clears nothing.
    if (!dirty || (mPlatform && !mPlatform->CanShowFrame())) return false;
    // The kept image is reusable only when a context and platform exist and the framebuffer size
    // and total scale match the ones it was drawn at.
    const bool kept = mVG && mPlatform && mKeptWidth == mPlatform->FramebufferWidth() &&
                      mKeptHeight == mPlatform->FramebufferHeight() && mKeptScale == GetTotalScale();
    // A partial redraw is tried only when it is enabled, the background is clean and the kept
    // image fits; if DrawRegions returns false, a full Draw follows.
    if (!mPartialRedraw || mBackgroundDirty || !kept || !DrawRegions()) Draw();
    return true;
}

// --- Events -----------------------------------------------------------------------------------

double IGraphics::NowMs() const {
    // An injected clock replaces the steady clock; the same time base measures double clicks and
    // type-ahead.
    if (mClockMs) return mClockMs();
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

IControl* IGraphics::HitTest(float x, float y) const {
    // The search runs back to front because the last attached control is on top; hidden and
    // mouse-ignoring controls are skipped.
    for (auto it = mControls.rbegin(); it != mControls.rend(); ++it) {
        IControl* c = it->get();
        if (!c->IsHidden() && !c->GetIgnoreMouse() && c->IsHit(x, y)) return c;
    }
    return nullptr;
}

void IGraphics::ReleaseCapture(bool endGesture) {
    IControl* c = mCaptured;
    // The capture is cleared before the gesture ends, and only a capture that opened a gesture
    // ends one, always on slot 0.
    mCaptured = nullptr;
    if (c && endGesture && mCapturedGestureParam != kNoParameter) c->EndInformHostOfParamChange(0);
    mCapturedGestureParam = kNoParameter;
}

void IGraphics::SetMouseOverControl(IControl* control, float x, float y, const IMouseMod& mod) {
    if (control != mMouseOver) {
        IControl* previous = mMouseOver;
        mMouseOver = control;
        if (previous) previous->OnMouseOut();
    }
    if (control && control == mMouseOver) control->OnMouseOver(x, y, mod);
}

void IGraphics::OnMouseDown(float x, float y, const IMouseMod& mod) {
    // The position is kept in window pixels so the next move can compute its delta.
    mLastPixelX = x * GetTotalScale();
    mLastPixelY = y * GetTotalScale();
    // An open message box takes the press before anything else.
    if (MessageBoxMouseDown(x, y)) return;
    if (mTextEntry) {
        if (mTextEntry->Bounds().Contains(x, y)) {
            mTextEntry->OnPress(*this, x, mod.S, NowMs());
            // A left press starts a drag selection, which the next release ends.
            mEntryDragging = mod.L;
            OfferEntrySelection();
            mBackgroundDirty = true;
            return;
        }
        // A press elsewhere commits the entry and is used up by it.
        std::unique_ptr<TextEntryOverlay> entry = std::move(mTextEntry);
        if (mPlatform) mPlatform->SetKeyboardFocus(false);
        mBackgroundDirty = true;
        const std::string text = entry->Text();
        // The entry is moved out before the callback, so the owner can open a new entry from
        // OnTextEntryCompletion.
        entry->Owner().OnTextEntryCompletion(text.c_str(), entry->ValIdx());
        return;
    }
    if (mPopup) {
        // A nonzero arrow value is passed to Scroll as the step, and the highlight follows the
        // rows now under the pointer.
        if (const int arrow = mPopup->ScrollArrowAt(x, y)) {
            mPopup->Scroll(static_cast<float>(arrow));
            mPopup->HighlightAt(x, y);
            mBackgroundDirty = true;
            return;
        }
        // A press on the list chooses the row it highlights: the one under the pointer. One off the
        // list closes it.
        const bool onList = mPopup->Bounds().Contains(x, y);
        if (onList && mPopup->HighlightAt(x, y)) mBackgroundDirty = true;
        const int index = onList ? mPopup->Highlight() : -1;
        if (onList && index < 0) return;  // separator, disabled
        // TakePopup clears mPopup and releases the menu grab before the owner's callback runs.
        std::unique_ptr<PopupMenuOverlay> popup = TakePopup();
        IPopupMenu& menu = popup->Menu();
        // IsChoosable decides; an index it refuses, such as -1 from a press off the list, reports
        // dismissal with a null menu.
        if (popup->IsChoosable(index)) {
            menu.SetChosenItemIdx(index);
            popup->Owner().OnPopupMenuSelection(&menu, popup->ValIdx());
        } else {
            popup->Owner().OnPopupMenuSelection(nullptr, popup->ValIdx());
        }
        return;
    }

    IControl* hit = HitTest(x, y);
    const double now = NowMs();
    // A press is a double click when it hits the same control as the previous press, within
    // kDblClickMs and within kDblClickDistance on each axis.
    const bool isDouble = hit && hit == mLastDownControl && now - mLastDownMs <= kDblClickMs &&
                          std::fabs(x - mLastDownX) <= kDblClickDistance &&
                          std::fabs(y - mLastDownY) <= kDblClickDistance;
    // A third quick press starts a new pair rather than another double click.
    mLastDownControl = isDouble ? nullptr : hit;
    mLastDownMs = now;
    mLastDownX = x;
    mLastDownY = y;
    if (!hit) return;

    const int param = hit->GetParamIdx(0);
    // A right press without the left button on a bound control goes to the host instead of the
    // control.
    if (mod.R && !mod.L && param != kNoParameter) {
        // The host's menu for the parameter replaces the press; without one the click does nothing.
        mDelegate.PopupHostContextMenuForParam(param, x * GetTotalScale(), y * GetTotalScale());
        return;
    }

    // A capture left over from a press whose release never arrived ends its gesture before the new
    // press.
    ReleaseCapture(true);
    mCaptured = hit;
    // The gesture opens before OnMouseDown, so any value sent by the press falls inside it.
    if (param != kNoParameter && hit->OpensGestureOnPress(x, y, mod)) {
        hit->BeginInformHostOfParamChange(0);
        mCapturedGestureParam = param;
    }
    if (isDouble)
        hit->OnMouseDblClick(x, y, mod);
    else
        hit->OnMouseDown(x, y, mod);
}

void IGraphics::OnMouseUp(float x, float y, const IMouseMod& mod) {
    mLastPixelX = x * GetTotalScale();
    mLastPixelY = y * GetTotalScale();
    // A text-entry drag selection ends on every release, even one a message box takes.
    if (mEntryDragging) {
        mEntryDragging = false;
        if (mTextEntry) OfferEntrySelection();
    }
    if (mMessageBox) return;
    if (IControl* c = mCaptured) {
        c->OnMouseUp(x, y, mod);
        // OnMouseUp may already have released or replaced the capture, so only the same control is
        // released here.
        if (mCaptured == c) ReleaseCapture(true);
    }
    // Hover follows at the next pointer movement.
}

void IGraphics::OnMouseMove(float x, float y, const IMouseMod& mod) {
    // The movement is measured in window pixels, where the pointer stays put when a drag rescales
    // the window (the corner handle), and given in points of the current scale.
    const float scale = GetTotalScale();
    const float pixelX = x * scale;
    const float pixelY = y * scale;
    // For example, at scale 2 a move from pixel 100 to 110 gives dX of 5 points.
    const float dX = (pixelX - mLastPixelX) / scale;
    const float dY = (pixelY - mLastPixelY) / scale;
    mLastPixelX = pixelX;
    mLastPixelY = pixelY;
    if (mMessageBox) return;
    // While an entry drag is active, moves go only to the entry, and a move without the left
    // button changes nothing.
    if (mTextEntry && mEntryDragging) {
        if (mod.L) {
            mTextEntry->DragTo(*this, x);
            mBackgroundDirty = true;
        }
        return;
    }
    if (mPopup) {
        if (mPopup->HighlightAt(x, y)) mBackgroundDirty = true;
        return;
    }
    // A captured control gets every drag, even outside its rectangle, and hover does not change
    // meanwhile.
    if (mCaptured) {
        mCaptured->OnMouseDrag(x, y, dX, dY, mod);
        return;
    }
    if (mod.L || mod.R || !mMouseOverEnabled) return;  // no hover while a button is held
    SetMouseOverControl(HitTest(x, y), x, y, mod);
}

void IGraphics::OnMouseWheel(float x, float y, const IMouseMod& mod, float d) {
    if (mMessageBox) return;
    if (mPopup) {
        // Rows move under a pointer that stays put: the highlight follows it.
        mPopup->Scroll(d);
        mPopup->HighlightAt(x, y);
        mBackgroundDirty = true;
        return;
    }
    IControl* hit = HitTest(x, y);
    if (!hit) return;
    // A wheel step that sends a parameter's value is a gesture of its own, so the host sees begin and
    // end around it; a step on a control whose wheel sends nothing opens none.
    const bool gesture = hit->GetParamIdx(0) != kNoParameter && hit != mCaptured && hit->OpensGestureOnWheel();
    if (gesture) hit->BeginInformHostOfParamChange(0);
    hit->OnMouseWheel(x, y, mod, d);
    // The wheel handler may have removed the control; only a live one ends its gesture here.
    if (gesture && std::any_of(mControls.begin(), mControls.end(), [hit](const auto& c) { return c.get() == hit; }))
        hit->EndInformHostOfParamChange(0);
}

void IGraphics::OnMouseOut() {
    // Hover stays put while a control is captured or a message box is up.
    if (mMessageBox || mCaptured || !mMouseOver) return;
    IControl* previous = mMouseOver;
    mMouseOver = nullptr;
    previous->OnMouseOut();
}

void IGraphics::OnMiddleButtonDown(float x, float y) {
    if (mMessageBox || !mTextEntry || !mTextEntry->Bounds().Contains(x, y)) return;
    // The caret moves to the pointer first, so the primary selection is pasted where the click
    // landed.
    mTextEntry->PlaceCaret(*this, x);
    mBackgroundDirty = true;
    PasteIntoEntry(ESelection::Primary);
}

void IGraphics::OfferEntrySelection() {
    // Only a newly made selection is offered, so the primary selection is not rewritten on every
    // event.
    if (mTextEntry && mPlatform && mTextEntry->TakeSelectionMade())
        mPlatform->SetSelectionText(ESelection::Primary, mTextEntry->SelectedText());
}

void IGraphics::PasteIntoEntry(ESelection selection) {
    if (!mPlatform) return;
    // The serial ties the asynchronous reply to the entry that asked for it.
    const unsigned serial = mEntrySerial;
    mPlatform->RequestSelectionText(selection, [this, serial](std::string text) {
        // The text may come after the entry closed, or after another one opened: then it is dropped.
        if (!mTextEntry || mEntrySerial != serial) return;
        mTextEntry->Paste(text);
        mTextEntry->ScrollToCaret(*this);
        mBackgroundDirty = true;
    });
}

bool IGraphics::OnKeyDown(const IKeyPress& key) {
    if (mMessageBox) return MessageBoxKeyDown(key);
    if (mTextEntry) {
        switch (mTextEntry->OnKey(key)) {
            case TextEntryOverlay::KeyResult::Ignored:
                return true;  // an open entry keeps the keyboard
            case TextEntryOverlay::KeyResult::Edited:
                mTextEntry->ScrollToCaret(*this);
                OfferEntrySelection();
                mBackgroundDirty = true;
                return true;
            case TextEntryOverlay::KeyResult::Copy:
                if (mTextEntry->HasSelection() && mPlatform)
                    mPlatform->SetSelectionText(ESelection::Clipboard, mTextEntry->SelectedText());
                return true;
            case TextEntryOverlay::KeyResult::Cut:
                // A cut with no selection leaves both the clipboard and the text alone.
                if (!mTextEntry->HasSelection()) return true;
                if (mPlatform) mPlatform->SetSelectionText(ESelection::Clipboard, mTextEntry->SelectedText());
                mTextEntry->EraseSelected();
                mTextEntry->ScrollToCaret(*this);
                mBackgroundDirty = true;
                return true;
            case TextEntryOverlay::KeyResult::Paste:
                PasteIntoEntry(ESelection::Clipboard);
                return true;
            case TextEntryOverlay::KeyResult::Commit: {
                // The entry is moved out before the callback, the same as a commit by an outside
                // press.
                std::unique_ptr<TextEntryOverlay> entry = std::move(mTextEntry);
                if (mPlatform) mPlatform->SetKeyboardFocus(false);
                mBackgroundDirty = true;
                const std::string text = entry->Text();
                entry->Owner().OnTextEntryCompletion(text.c_str(), entry->ValIdx());
                return true;
            }
            case TextEntryOverlay::KeyResult::Cancel:
                mTextEntry.reset();
                if (mPlatform) mPlatform->SetKeyboardFocus(false);
                mBackgroundDirty = true;
                return true;
        }
    }
    // While a popup is open it takes every key, marks the surface for redraw and reports the key
    // as handled.
    if (mPopup) {
        mBackgroundDirty = true;
        switch (key.VK) {
            case kVK_DOWN:
            case kVK_UP:
                mPopup->StepHighlight(key.VK == kVK_DOWN ? 1 : -1);
                return true;
            case kVK_HOME:
            case kVK_END:
                mPopup->HighlightEnd(key.VK == kVK_END ? 1 : -1);
                return true;
            case kVK_PRIOR:
            case kVK_NEXT:
                mPopup->StepPage(key.VK == kVK_NEXT ? 1 : -1);
                return true;
            default:
                break;
        }
        // Plain typed text, without Ctrl or Alt, jumps to a matching item.
        if (key.VK == kVK_NONE && !key.C && !key.A && !key.utf8.empty()) {
            mPopup->TypeAhead(key.utf8, NowMs());
            return true;
        }
        // Escape and Return both close the menu; only Return on a choosable row selects it.
        if (key.VK == kVK_ESCAPE || key.VK == kVK_RETURN) {
            std::unique_ptr<PopupMenuOverlay> popup = TakePopup();
            const int index = popup->Highlight();
            if (key.VK == kVK_RETURN && popup->IsChoosable(index)) {
                popup->Menu().SetChosenItemIdx(index);
                popup->Owner().OnPopupMenuSelection(&popup->Menu(), popup->ValIdx());
            } else {
                popup->Owner().OnPopupMenuSelection(nullptr, popup->ValIdx());
            }
            return true;
        }
        return true;
    }
    return false;
}

void IGraphics::OnControlHidden(IControl& control) {
    // A hidden control loses capture (ending its gesture) and hover, so it gets no further drags
    // or a stale hover state.
    if (mCaptured == &control) ReleaseCapture(true);
    if (mMouseOver == &control) {
        mMouseOver = nullptr;
        control.OnMouseOut();
    }
}

void IGraphics::UpdatePeerControls(IControl& source, int paramIdx, double normalized) {
    ForControlWithParam(paramIdx, [&](IControl* c) {
        // The source control is skipped; peers store and redraw the value without triggering their
        // actions.
        if (c != &source) c->SetValueFromUserInput(normalized);
    });
}

// --- Menus, entries, message boxes, URLs, cursor ------------------------------------------------

void IGraphics::CreatePopupMenu(IControl& owner, IPopupMenu& menu, const IRECT& anchor, int valIdx) {
    // No menu opens while a text entry is open.
    if (mTextEntry) return;
    if (mPopup) {
        // A new menu replaces an open one, which is reported as dismissed.
        std::unique_ptr<PopupMenuOverlay> old = TakePopup();
        old->Owner().OnPopupMenuSelection(nullptr, old->ValIdx());
    }
    // The menu takes the pointer, so any capture ends along with its gesture.
    ReleaseCapture(true);
    mPopup = std::make_unique<PopupMenuOverlay>(*this, owner, menu, anchor, valIdx);
    // The list is scrolled so the menu's current item is shown.
    mPopup->ShowItem(menu.GetCurrentItemIdx());
    mBackgroundDirty = true;
    // As a toolkit's menu: the pointer and the keyboard are ours until it closes.
    if (mPlatform) mPlatform->SetMenuGrab(true);
}

bool IGraphics::IsInPopupMenu() const { return mPopup != nullptr; }

std::unique_ptr<PopupMenuOverlay> IGraphics::TakePopup() {
    std::unique_ptr<PopupMenuOverlay> popup = std::move(mPopup);
    if (popup) {
        mBackgroundDirty = true;
        // Before any callback: a choice may bring up a window that needs the pointer.
        if (mPlatform) mPlatform->SetMenuGrab(false);
    }
    return popup;
}

void IGraphics::CreateTextEntry(IControl& owner, const IText& style, const IRECT& bounds, const char* initial,
                                int valIdx) {
    // Only one entry can be open; a second request is ignored.
    if (mTextEntry) return;
    // An open menu closes without a callback.
    TakePopup();
    mTextEntry = std::make_unique<TextEntryOverlay>(owner, style, bounds, initial, valIdx, owner.GetTextEntryLength());
    // A new serial makes any clipboard text requested for an earlier entry be dropped.
    ++mEntrySerial;
    mEntryDragging = false;
    mTextEntry->ScrollToCaret(*this);
    if (mPlatform) mPlatform->SetKeyboardFocus(true);
    mBackgroundDirty = true;
}

bool IGraphics::IsInTextEntry() const { return mTextEntry != nullptr; }

bool IGraphics::OpenURL(const char* url, const char*, const char* confirmMsg, const char*) {
    // A null or empty URL, or a missing platform, fails at once.
    if (!url || !*url || !mPlatform) return false;
    if (confirmMsg && *confirmMsg) {
        // The surface answers No when it closes first, so the answer never reaches a gone backend.
        ShowMessageBox(confirmMsg, "", kMB_YESNO, [this, link = std::string(url)](EMsgBoxResult answer) {
            if (answer == kYES && mPlatform) mPlatform->OpenURL(link.c_str());
        });
        return true;
    }
    return mPlatform->OpenURL(url);
}

ECursor IGraphics::SetMouseCursor(ECursor cursor) {
    const ECursor previous = mCursor;
    mCursor = cursor;
    if (mPlatform) mPlatform->SetCursor(cursor);
    return previous;
}

// --- Resources --------------------------------------------------------------------------------

void IGraphics::AddResourceFolder(const std::string& folder) { mResourceFolders.push_back(folder); }

std::string IGraphics::LocateResource(const char* fileName) const {
    return LocateResourceFile(mResourceFolders, mSharedSubPath, fileName);
}

std::unique_ptr<IGraphics::Font> IGraphics::ReadFont(const std::string& path) const {
    std::vector<unsigned char> data;
    // A negative offset means the file failed the check.
    const int offset = ReadCheckedFontFile(path, data);
    stbtt_fontinfo info;
    if (offset < 0 || !stbtt_InitFont(&info, data.data(), offset)) return nullptr;

    auto font = std::make_unique<Font>();
    font->path = path;
    // NanoVG's font stash maps a size to the font's ascent-to-descent height; our sizes are ems.
    const float perPixelHeight = stbtt_ScaleForPixelHeight(&info, 1.f);
    const float perEm = stbtt_ScaleForMappingEmToPixels(&info, 1.f);
    // For example, an em of 2048 units with an ascent-to-descent span of 2400 units gives 2400 /
    // 2048 ≈ 1.17.
    font->sizeFactor = perPixelHeight > 0.f ? perEm / perPixelHeight : 1.f;
    font->data = std::move(data);
    return font;
}

bool IGraphics::CreateNanoVGFont(const std::string& fontID, Font& font) {
    // The font starts with no fallbacks attached, so AddFallbacksToFonts will chain all of them.
    font.fallbacksAdded = 0;
    // Without a NanoVG context nothing is registered, and the font still counts as loaded.
    if (!mVG) return true;
    // NanoVG reads from font.data, which the Font keeps; the final 0 tells NanoVG not to free that
    // memory.
    font.handle = nvgCreateFontMem(mVG, fontID.c_str(), font.data.data(), static_cast<int>(font.data.size()), 0);
    return font.handle >= 0;
}

bool IGraphics::LoadFont(const char* fontID, const char* fileName) {
    if (!fontID || !*fontID) return false;
    // An ID that is already loaded succeeds without reading the file again.
    if (mFonts.count(fontID)) return true;
    const std::string path = LocateResource(fileName);
    if (path.empty()) return false;
    std::unique_ptr<Font> font = ReadFont(path);
    if (!font || !CreateNanoVGFont(fontID, *font)) return false;
    // The first font loaded becomes the default.
    if (mDefaultFont.empty()) mDefaultFont = fontID;
    mFonts.emplace(fontID, std::move(font));
    // The new font gets every fallback loaded so far.
    AddFallbacksToFonts();
    return true;
}

int IGraphics::LoadFallbackFonts(const std::vector<std::string>& cjkCandidates) {
    // Fallbacks load once per surface; every later call returns 0.
    if (mFallbacksLoaded) return 0;
    mFallbacksLoaded = true;
    int loaded = 0;
    for (const std::string& path : FallbackFontFiles(mResourceFolders, mSharedSubPath, cjkCandidates)) {
        // Named by their path, which no text style names.
        const std::string id = "fallback:" + path;
        if (mFonts.count(id)) continue;
        std::unique_ptr<Font> font = ReadFont(path);
        if (!font || !CreateNanoVGFont(id, *font)) continue;
        font->fallback = true;
        mFonts.emplace(id, std::move(font));
        mFallbackIds.push_back(id);
        ++loaded;
    }
    AddFallbacksToFonts();
    return loaded;
}

void IGraphics::AddFallbacksToFonts() {
    if (!mVG) return;
    for (auto& [id, font] : mFonts) {
        // Fallbacks are not chained to each other, and a font without a NanoVG handle is skipped.
        if (font->fallback || font->handle < 0) continue;
        // fallbacksAdded counts how many entries of mFallbackIds this font already has, so each
        // call adds only newer ones: with 3 fallbacks and 1 added, indexes 1 and 2 are added.
        for (; font->fallbacksAdded < mFallbackIds.size(); ++font->fallbacksAdded) {
            const Font& fallback = *mFonts.at(mFallbackIds[font->fallbacksAdded]);
            if (fallback.handle >= 0) nvgAddFallbackFontId(mVG, font->handle, fallback.handle);
        }
    }
}

ISVG IGraphics::LoadSVG(const char* fileName, const char* units, float dpi) {
    (void)units;  // the rasters were made in pixels at 72 dpi
    (void)dpi;
    if (!fileName || !*fileName) return ISVG();
    // The 1x raster's location gives the folder, and the SVG is loaded from beside it by its own
    // file name.
    const std::string oneX = LocateResource(SvgRasters::RasterName(fileName, 1.f).c_str());
    // Without a 1x raster the result is an empty ISVG.
    if (oneX.empty()) return ISVG();
    const std::filesystem::path svg =
        std::filesystem::path(oneX).parent_path() / std::filesystem::path(fileName).filename();
    return ISVG(SvgRasters::Load(svg.string()));
}

}  // namespace iplug::igraphics
