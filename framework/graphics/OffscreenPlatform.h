#pragma once
// The offscreen backend: an EGL context on Mesa's surfaceless platform (no display needed), GL 3.3
// core, drawing into a framebuffer object with a depth-stencil renderbuffer. The message boxes the
// surface shows and the URLs it opens are recorded, so that tests and the snapshot tool run headless.

#include "framework/graphics/IGraphicsPlatform.h"

#include <memory>
#include <string>
#include <vector>

namespace iplug::igraphics {

class OffscreenPlatform final : public IGraphicsPlatform {
public:
    struct MessageBoxCall {
        std::string message;
        std::string title;
        EMsgBoxType type;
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

    // Test surface.
    /// Every box the surface showed, in order, with its answer once given.
    const std::vector<MessageBoxCall>& GetMessageBoxCalls() const { return mMessageBoxes; }
    const std::vector<std::string>& GetOpenedURLs() const { return mURLs; }
    ECursor GetCursor() const { return mCursor; }
    bool HasKeyboardFocus() const { return mKeyboardFocus; }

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
};

}  // namespace iplug::igraphics
