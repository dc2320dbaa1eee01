#pragma once
// The in-editor message box: a box with a title, the message wrapped to its width and a row of
// buttons, over the whole editor dimmed, drawn with the surface's fonts at its scale. While it is
// up it takes the editor's clicks and keys (a click on a button answers, Return takes the focused
// button, Escape the cancel answer, Tab and Shift+Tab move the focus); clicks elsewhere do nothing.
// It takes no grab: the host's own windows stay usable. The surface keeps at most one up at a time.

#include "framework/graphics/IGraphicsStructs.h"

#include <string>
#include <utility>
#include <vector>

namespace iplug::igraphics {

class IGraphics;

/// The buttons of a box type, left to right, and the answer that Escape or a closing editor gives.
struct MessageBoxButtons {
    std::vector<std::pair<const char*, EMsgBoxResult>> buttons;
    EMsgBoxResult cancelAnswer;
};
MessageBoxButtons MessageBoxButtonsFor(EMsgBoxType type);

class MessageBoxOverlay {
public:
    static constexpr float kWidth = 380.f;  // less when the surface is narrower
    static constexpr float kMargin = 16.f;  // at least this much of the editor shows around the box
    static constexpr float kPadding = 16.f;
    static constexpr float kTitleSize = 14.f;
    static constexpr float kTitleHeight = 20.f;
    static constexpr float kTextSize = 13.f;
    static constexpr float kLineHeight = 18.f;
    static constexpr float kButtonWidth = 84.f;
    static constexpr float kButtonHeight = 26.f;
    static constexpr float kButtonGap = 8.f;

    MessageBoxOverlay(std::string message, std::string title, EMsgBoxType type,
                      IMsgBoxCompletionHandlerFunc completion);

    const std::string& Message() const { return mMessage; }
    const std::string& Title() const { return mTitle; }
    EMsgBoxType Type() const { return mType; }
    const MessageBoxButtons& Buttons() const { return mButtons; }
    /// The button that Return answers: the first one until Tab moves it.
    int Focus() const { return mFocus; }
    void MoveFocus(int step);
    /// Lays the box out for the surface's size: the box centred, the lines of text as they show
    /// (the last one cut with "…" when the text is taller than the surface allows).
    void Layout(IGraphics& g);
    /// In base points, after Layout.
    const IRECT& Bounds() const { return mBounds; }
    IRECT ButtonRect(int index) const;
    /// The button under the point, or -1.
    int ButtonAt(float x, float y) const;
    const std::vector<std::string>& Lines() const { return mLines; }
    /// Hands the answer to the completion (once; later calls do nothing).
    void Complete(EMsgBoxResult answer);
    void Draw(IGraphics& g);

private:
    std::string mMessage;
    std::string mTitle;
    EMsgBoxType mType;
    IMsgBoxCompletionHandlerFunc mCompletion;
    MessageBoxButtons mButtons;
    int mFocus = 0;
    IRECT mBounds;
    std::string mShownTitle;
    std::vector<std::string> mLines;
    int mLaidOutWidth = -1;  // the surface size the layout was made for
    int mLaidOutHeight = -1;
};

}  // namespace iplug::igraphics
