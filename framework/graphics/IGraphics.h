#pragma once
// The drawing surface: owns the controls, polls them every frame, draws them on NanoVG through a
// platform backend, dispatches mouse and key events, and shows in-editor popup menus and text entry.
// Everything is in base points; the surface maps them to pixels by draw scale x platform scale.
// Main thread only.

#include "framework/graphics/FallbackFonts.h"
#include "framework/graphics/IControl.h"
#include "framework/core/IEditorDelegate.h"
#include "framework/graphics/IGraphicsPlatform.h"
#include "framework/graphics/IGraphicsStructs.h"
#include "framework/graphics/IPopupMenu.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct NVGcontext;

namespace iplug::igraphics {

class MessageBoxOverlay;
class PopupMenuOverlay;
class TextEntryOverlay;

class IGraphics {
public:
    /// width, height: base size in points; fps: frames per second of the platform's redraw timer.
    IGraphics(IEditorDelegate& delegate, int width, int height, int fps = 60, float scale = 1.f);
    IGraphics(const IGraphics&) = delete;
    IGraphics& operator=(const IGraphics&) = delete;
    /// Answers an open or waiting message box with its cancel answer, closes any menu or entry
    /// without calling back, deletes the controls, then NanoVG, then the platform backend.
    ~IGraphics();

    // --- Platform -------------------------------------------------------------------------------
    /// Hands the surface its backend; creates the NanoVG context on it and loads the fonts already
    /// asked for. False when the backend has no usable GL context (the surface then draws nothing).
    bool AttachPlatform(std::unique_ptr<IGraphicsPlatform> platform);
    IGraphicsPlatform* GetPlatform() const { return mPlatform.get(); }
    bool HasDrawingContext() const { return mVG != nullptr; }

    // --- Geometry and scale ---------------------------------------------------------------------
    int Width() const { return mWidth; }
    int Height() const { return mHeight; }
    int FPS() const { return mFPS; }
    float GetDrawScale() const { return mDrawScale; }
    float GetPlatformWindowScale() const { return mPlatformScale; }
    /// Set by the view from the host's content scale; resizes the framebuffer.
    void SetPlatformWindowScale(float scale);
    /// Draw scale x platform scale: device pixels per base point.
    float GetTotalScale() const { return mDrawScale * mPlatformScale; }
    /// The window's size in device pixels at the current scales.
    int WindowWidthPixels() const;
    int WindowHeightPixels() const;
    /// Sets the draw scale. The window size (base x scale x platform scale) passes through the
    /// delegate's ConstrainEditorResize; with needsPlatformResize the host is asked to resize the
    /// window and the delegate stores the size. The controls stay; capture survives.
    void Resize(int width, int height, float scale, bool needsPlatformResize);
    void SetLayoutOnResize(bool layout) { mLayoutOnResize = layout; }
    bool GetLayoutOnResize() const { return mLayoutOnResize; }

    // --- Controls -------------------------------------------------------------------------------
    /// Takes ownership; later controls draw on top and are hit first.
    IControl* AttachControl(IControl* control, int tag = kNoTag, const char* group = "");
    /// Fills the whole surface beneath all controls; removed by RemoveAllControls.
    void AttachPanelBackground(const IPattern& pattern);
    void EnableMouseOver(bool enable) { mMouseOverEnabled = enable; }
    /// Deletes one control (closing its menu or entry silently and dropping capture and hover).
    void RemoveControl(IControl* control);
    /// Deletes every control and the background; closes an open menu or entry without calling back.
    void RemoveAllControls();
    int NControls() const { return static_cast<int>(mControls.size()); }
    IControl* GetControl(int index) const;
    IControl* GetControlWithTag(int tag) const;
    void ForControlWithParam(int paramIdx, const std::function<void(IControl*)>& func);
    void ForControlInGroup(const char* group, const std::function<void(IControl*)>& func);
    void SetAllControlsDirty();

    // --- Frame loop -----------------------------------------------------------------------------
    /// One tick of the redraw timer: polls IsDirty on every control (each one, every frame) and
    /// redraws what the dirty controls cover, where they were and where they are, into the kept
    /// frame: everything under those parts is drawn again, clipped to them, so the picture is the
    /// one a whole redraw gives. The whole surface is redrawn when the background, an overlay, the
    /// size or the scale changed, or when a dirty control drew beyond what was redrawn (then the
    /// controls drawn before are drawn again: a control takes what it shows from outside in
    /// OnFrameBegin, once a frame, before its first drawing). Nothing dirty, or a backend that
    /// cannot show the frame (IGraphicsPlatform::CanShowFrame), leaves the GL context alone.
    /// Returns whether it drew.
    bool OnFrame();
    /// Draws the whole surface now.
    void Draw();
    /// With false, every frame OnFrame draws is a whole redraw (on by default).
    void SetPartialRedraw(bool partial) { mPartialRedraw = partial; }
    /// The rectangles the last frame drew, in device pixels, top-left origin: the whole target
    /// after a whole redraw.
    const std::vector<IRECT>& GetLastFrameRegions() const { return mLastRegions; }
    /// The last frame's pixels, RGBA, top row first (w x h device pixels). Empty without a context.
    std::vector<std::uint8_t> ReadPixels(int& width, int& height);

    // --- Events (base points) ----------------------------------------------------------------
    void OnMouseDown(float x, float y, const IMouseMod& mod);
    void OnMouseUp(float x, float y, const IMouseMod& mod);
    /// Pointer movement: a drag for the pressed control, else mouse-over.
    void OnMouseMove(float x, float y, const IMouseMod& mod);
    void OnMouseWheel(float x, float y, const IMouseMod& mod, float d);
    /// The pointer left the window.
    void OnMouseOut();
    /// The middle button: in an open entry it pastes the primary selection where it was pressed;
    /// elsewhere it does nothing.
    void OnMiddleButtonDown(float x, float y);
    /// True when the key was used (by an entry or a menu).
    bool OnKeyDown(const IKeyPress& key);
    /// Milliseconds clock for double-click synthesis; tests give their own.
    void SetEventClock(std::function<double()> clockMs) { mClockMs = std::move(clockMs); }
    static constexpr double kDblClickMs = 400.0;
    static constexpr float kDblClickDistance = 4.f;

    IControl* GetCapturedControl() const { return mCaptured; }
    IControl* GetMouseOverControl() const { return mMouseOver; }

    // --- Resources ------------------------------------------------------------------------------
    /// Folders searched first for resource files (tests, tools).
    void AddResourceFolder(const std::string& folder);
    /// The sub-folder under $XDG_DATA_HOME and /usr/share searched after the bundle's resources.
    void SetSharedResourcesSubPath(const std::string& subPath) { mSharedSubPath = subPath; }
    /// Full path of a resource file, or "" when not found. Absolute paths are taken as they are.
    std::string LocateResource(const char* fileName) const;
    bool LoadFont(const char* fontID, const char* fileName);
    /// Loads FallbackFontFiles (found from this surface's resource folders, with cjkCandidates) and
    /// draws with them, in that order, every character that a font of LoadFont lacks, whether that
    /// font loads before or after. The first call decides; later ones do nothing. Returns how many
    /// files loaded.
    int LoadFallbackFonts(const std::vector<std::string>& cjkCandidates = SystemCjkFontCandidates());
    /// An SVG resource from the rasters the build made of it ("logo.svg" -> "logo@1x.png", ...,
    /// found where the 1x one is), at 72 dots per inch: units and dpi are taken as "px" and 72.
    /// Empty when the 1x raster is missing or unreadable.
    ISVG LoadSVG(const char* fileName, const char* units = "px", float dpi = 72.f);

    // --- Drawing (inside Draw) --------------------------------------------------------------------
    void DrawText(const IText& text, const char* utf8, const IRECT& bounds, const IBlend* blend = nullptr);
    /// Width of the text in base points; bounds gets the text's box placed in bounds per the style.
    float MeasureText(const IText& text, const char* utf8, IRECT& bounds);
    void FillRect(const IColor& color, const IRECT& bounds, const IBlend* blend = nullptr);
    void DrawRect(const IColor& color, const IRECT& bounds, const IBlend* blend = nullptr, float thickness = 1.f);
    void FillRoundRect(const IColor& color, const IRECT& bounds, float radius, const IBlend* blend = nullptr);
    void DrawRoundRect(const IColor& color, const IRECT& bounds, float radius, const IBlend* blend = nullptr,
                       float thickness = 1.f);
    void DrawLine(const IColor& color, float x1, float y1, float x2, float y2, const IBlend* blend = nullptr,
                  float thickness = 1.f);
    void FillCircle(const IColor& color, float cx, float cy, float r, const IBlend* blend = nullptr);
    void DrawCircle(const IColor& color, float cx, float cy, float r, const IBlend* blend = nullptr,
                    float thickness = 1.f);
    void FillEllipse(const IColor& color, const IRECT& bounds, const IBlend* blend = nullptr);
    void FillTriangle(const IColor& color, float x1, float y1, float x2, float y2, float x3, float y3,
                      const IBlend* blend = nullptr);
    /// Angles in degrees, 0 at twelve o'clock, clockwise positive; drawn from a1 to a2.
    void DrawArc(const IColor& color, float cx, float cy, float r, float a1Deg, float a2Deg,
                 const IBlend* blend = nullptr, float thickness = 1.f);
    void PathClear();
    void PathMoveTo(float x, float y);  ///< mid-path: starts a sub-path
    void PathLineTo(float x, float y);
    void PathClose();
    void PathFill(const IPattern& pattern, const IFillOptions& options = {}, const IBlend* blend = nullptr);
    void PathStroke(const IPattern& pattern, float thickness, const IStrokeOptions& options = {},
                    const IBlend* blend = nullptr);
    /// The SVG fitted into bounds (aspect kept, centred): the nearest larger raster for the current
    /// scale, filtered.
    void DrawSVG(const ISVG& svg, const IRECT& bounds, const IBlend* blend = nullptr);

    // --- Menus, text entry, message boxes, URLs, cursor ------------------------------------------
    /// Shows the menu at the anchor, opaque: below it, above it when only there it fits, else on the
    /// larger side, scrolling (PopupMenuOverlay). The choice comes back through
    /// owner.OnPopupMenuSelection(&menu, valIdx); a dismissal with a null menu. The menu must outlive
    /// the popup (a member of the owner). It opens at its current item (IPopupMenu::SetCurrentItemIdx).
    /// While it is open the platform holds the pointer and keyboard grab of a toolkit's menu.
    void CreatePopupMenu(IControl& owner, IPopupMenu& menu, const IRECT& anchor, int valIdx = 0);
    bool IsInPopupMenu() const;
    /// Opens the one text entry over bounds. Enter (or a click outside) commits through
    /// owner.OnTextEntryCompletion(text, valIdx); Escape cancels and reports nothing. Ignored while
    /// an entry is already open.
    void CreateTextEntry(IControl& owner, const IText& style, const IRECT& bounds, const char* initial,
                         int valIdx = kNoValIdx);
    bool IsInTextEntry() const;
    /// The open text entry, or null.
    const TextEntryOverlay* GetTextEntry() const { return mTextEntry.get(); }
    /// Shows a message box over the dimmed editor (MessageBoxOverlay) and returns at once; the
    /// answer comes later through the completion, on this thread: a button clicked, Return (the
    /// focused button), Escape (the cancel answer), or the cancel answer when the editor closes
    /// first. A box asked for while one is up waits and shows after it, in order. Without a backend,
    /// or while the surface closes, the completion gets the cancel answer at once.
    void ShowMessageBox(const char* message, const char* title, EMsgBoxType type,
                        IMsgBoxCompletionHandlerFunc completion = nullptr);
    bool IsInMessageBox() const { return mMessageBox != nullptr; }
    /// The box that is up, or null.
    const MessageBoxOverlay* GetMessageBox() const { return mMessageBox.get(); }
    /// Answers the box that is up as a click on the button of that answer does; false when no box is
    /// up or it has no such button.
    bool AnswerMessageBox(EMsgBoxResult answer);
    /// The box that is up and every waiting one take their cancel answer, in order, as when the
    /// surface is deleted; boxes that those answers ask for are answered at once.
    void CancelMessageBoxes();
    /// Without a confirmation text the URL opens at once; with one it opens after a Yes (and true
    /// means the question is up).
    bool OpenURL(const char* url, const char* windowTitle = nullptr, const char* confirmMsg = nullptr,
                 const char* errMsgOnFailure = nullptr);
    /// Returns the previous cursor.
    ECursor SetMouseCursor(ECursor cursor);

    // --- Called by IControl ---------------------------------------------------------------------
    /// The control was hidden: it loses capture (its press gesture ends) and hover.
    void OnControlHidden(IControl& control);
    /// A user edit of one control reaches every other control of the same parameter.
    void UpdatePeerControls(IControl& source, int paramIdx, double normalized);
    IEditorDelegate& GetDelegate() const { return mDelegate; }
    NVGcontext* GetNVGContext() const { return mVG; }

private:
    struct Font;
    struct SvgImage;

    IControl* HitTest(float x, float y) const;
    void ReleaseCapture(bool endGesture);
    void SetMouseOverControl(IControl* control, float x, float y, const IMouseMod& mod);
    void DropControlReferences(IControl* control);
    void CloseOverlaysSilently();
    /// A selection the user just made in the entry becomes the primary selection.
    void OfferEntrySelection();
    /// Pastes the selection's text into the entry open now, when it arrives while that entry is
    /// still open.
    void PasteIntoEntry(ESelection selection);
    /// Closes the menu without calling back (the caller may report it) and lets go of its grab.
    std::unique_ptr<PopupMenuOverlay> TakePopup();
    void CreateDrawingContext();
    void DestroyDrawingContext();
    void UpdateFramebufferSize();
    bool SelectFont(const IText& text, float& nvgSize);
    /// Reads and checks a font file; null when it is not a usable font.
    std::unique_ptr<Font> ReadFont(const std::string& path) const;
    /// Creates the font's NanoVG font when there is a context; false when that fails.
    bool CreateNanoVGFont(const std::string& fontID, Font& font);
    /// Gives every font of LoadFont the fallback fonts it does not have yet.
    void AddFallbacksToFonts();
    void ApplyColor(const IColor& color, const IBlend* blend, bool stroke);
    int SvgImageFor(const std::shared_ptr<const SvgRasters>& doc, std::size_t raster);
    double NowMs() const;
    void DrawOverlays();
    // The message box's part (MessageBoxOverlay.cpp): true when a box is up and takes the event.
    void OpenMessageBox(std::unique_ptr<MessageBoxOverlay> box);
    bool MessageBoxMouseDown(float x, float y);
    bool MessageBoxKeyDown(const IKeyPress& key);
    /// Clears the part of the target the scissor lets through, to the background when it is opaque.
    void ClearTarget();
    /// Draws one control, measuring what it covers.
    void DrawControl(IControl& control);
    /// The frame is over: every control's SetClean, and the next frame begins anew for each.
    void CleanControls();
    /// Redraws the regions of the dirty controls (mDirtyPoll); false when a dirty control drew beyond
    /// its region, which leaves the frame to a whole redraw.
    bool DrawRegions();
    /// What the next drawing of a dirty control may change, in base points: its rectangle, its last
    /// drawing and everything it has drawn since it was placed.
    static IRECT DirtyBox(const IControl& control);
    /// A rectangle in base points as the device pixels it touches, with a pixel to spare, clipped
    /// to the target.
    IRECT PixelBox(const IRECT& r) const;
    void FinishFrame();

    bool mPartialRedraw = true;
    std::vector<char> mDirtyPoll;     // per control, this frame's poll
    std::vector<IRECT> mRegions;      // device pixels, this frame's partial redraw
    std::vector<IRECT> mLastRegions;  // device pixels, what the last frame drew
    int mKeptWidth = 0;               // the kept frame's target size and scale, 0 when none
    int mKeptHeight = 0;
    float mKeptScale = 0.f;

    IEditorDelegate& mDelegate;
    std::unique_ptr<IGraphicsPlatform> mPlatform;
    NVGcontext* mVG = nullptr;
    int mWidth;
    int mHeight;
    int mFPS;
    float mDrawScale;
    float mPlatformScale = 1.f;
    bool mLayoutOnResize = false;
    bool mMouseOverEnabled = false;

    std::vector<std::unique_ptr<IControl>> mControls;
    bool mHasBackground = false;
    IPattern mBackground;
    bool mBackgroundDirty = true;

    IControl* mCaptured = nullptr;
    int mCapturedGestureParam = kNoParameter;  // the press gesture the surface opened, or none
    IControl* mMouseOver = nullptr;
    float mLastPixelX = 0.f;  // the pointer's last position in window pixels
    float mLastPixelY = 0.f;
    double mLastDownMs = -1e9;
    float mLastDownX = 0.f;
    float mLastDownY = 0.f;
    IControl* mLastDownControl = nullptr;
    std::function<double()> mClockMs;
    ECursor mCursor = ECursor::ARROW;

    std::unique_ptr<PopupMenuOverlay> mPopup;
    std::unique_ptr<TextEntryOverlay> mTextEntry;
    unsigned mEntrySerial = 0;    // counts the entries opened, so that a late paste finds its own
    bool mEntryDragging = false;  // a press in the entry is held: the selection follows the pointer
    std::unique_ptr<MessageBoxOverlay> mMessageBox;
    std::deque<std::unique_ptr<MessageBoxOverlay>> mWaitingBoxes;
    bool mRefuseMessageBoxes = false;  // closing: every box takes its cancel answer at once

    std::vector<std::string> mResourceFolders;
    std::string mSharedSubPath;
    std::map<std::string, std::unique_ptr<Font>> mFonts;
    std::string mDefaultFont;               // the first font loaded, for styles naming none that loaded
    std::vector<std::string> mFallbackIds;  // ids of the fallback fonts in mFonts, in order
    bool mFallbacksLoaded = false;
    std::vector<std::unique_ptr<SvgImage>> mSvgImages;

    friend class PopupMenuOverlay;
    friend class TextEntryOverlay;
};

/// Creates a surface for the delegate; the caller (the editor delegate) owns it and attaches a
/// platform backend before the layout runs.
IGraphics* MakeGraphics(IEditorDelegate& delegate, int width, int height, int fps = 60, float scale = 1.f);

}  // namespace iplug::igraphics
