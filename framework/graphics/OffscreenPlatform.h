#pragma once
// The offscreen backend: an EGL context on Mesa's surfaceless platform (no display needed), GL 3.3
// core, drawing into a framebuffer object with a depth-stencil renderbuffer. The message boxes the
// surface shows and the URLs it opens are recorded, so that tests and the snapshot tool run headless.

#include "framework/graphics/IGraphicsPlatform.h"

#include <array>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace iplug::igraphics {

class OffscreenPlatform final : public IGraphicsPlatform {
public:
    struct MessageBoxCall {
        std::string message;
        std::string title;
        EMsgBoxResult answer;  // kNoResult while the box is up
    };

    /// Creates the context; IsValid() tells whether it worked.
    OffscreenPlatform();
    ~OffscreenPlatform() override;

    bool IsValid() const;
    /// Why the context could not be made ("" when valid).
    const std::string& GetError() const { return mError; }

    bool MakeCurrent() override;
    void SetFramebufferSize(int widthPixels, int heightPixels) override;
    int FramebufferWidth() const override { return mWidth; }
    int FramebufferHeight() const override { return mHeight; }
    void BeginFrame() override;
    void EndFrame() override;
    void SetCursor(ECursor cursor) override { mCursor = cursor; }
    void MessageBoxShown(const char* message, const char* title, EMsgBoxType type) override;
    void MessageBoxAnswered(EMsgBoxResult answer) override;
    bool OpenURL(const char* url) override;
    void SetKeyboardFocus(bool wanted) override { mKeyboardFocus = wanted; }
    /// A stand-in for the window system's selections: one text each, answered at once (or, while
    /// held, when DeliverSelectionRequests is called).
    void SetSelectionText(ESelection selection, const std::string& utf8) override;
    void RequestSelectionText(ESelection selection, std::function<void(std::string)> done) override;
    void SetMenuGrab(bool wanted) override { mMenuGrabCalls.push_back(wanted); }

    // Test surface.
    /// Every box the surface showed, in order, with its answer once given.
    const std::vector<MessageBoxCall>& GetMessageBoxCalls() const { return mMessageBoxes; }
    const std::vector<std::string>& GetOpenedURLs() const { return mURLs; }
    ECursor GetCursor() const { return mCursor; }
    bool HasKeyboardFocus() const { return mKeyboardFocus; }
    const std::string& GetSelectionText(ESelection selection) const;
    /// How many times SetSelectionText was called, for either selection.
    int SelectionOffers() const { return mSelectionOffers; }
    void HoldSelectionRequests(bool hold) { mHoldRequests = hold; }
    /// Answers the held requests with the selections' texts now.
    void DeliverSelectionRequests();
    /// Every SetMenuGrab, in order; the grab is held after a last `true`.
    const std::vector<bool>& GetMenuGrabCalls() const { return mMenuGrabCalls; }
    bool HasMenuGrab() const { return !mMenuGrabCalls.empty() && mMenuGrabCalls.back(); }

private:
    struct Context;
    std::unique_ptr<Context> mContext;
    std::string mError;
    int mWidth = 0;
    int mHeight = 0;
    std::vector<MessageBoxCall> mMessageBoxes;
    std::vector<std::string> mURLs;
    ECursor mCursor = ECursor::ARROW;
    bool mKeyboardFocus = false;
    std::array<std::string, 2> mSelections;
    int mSelectionOffers = 0;
    bool mHoldRequests = false;
    std::vector<std::pair<ESelection, std::function<void(std::string)>>> mHeldRequests;
    std::vector<bool> mMenuGrabCalls;
};

}  // namespace iplug::igraphics
