#include "framework/graphics/MessageBoxOverlay.h"

#include "framework/graphics/FitText.h"
#include "framework/graphics/IGraphics.h"
#include "framework/graphics/WrapText.h"

#include <algorithm>
#include <cmath>

namespace iplug::igraphics {

namespace {

// The editor's panel background, white text, the text-entry fill for buttons with a faint
// outline, a brighter one around the button that Return answers; the editor under a dark veil.
const IColor kDim{150, 0, 0, 0};
const IColor kBoxFill{255, 20, 20, 20};
const IColor kBoxFrame{255, 78, 78, 78};
const IColor kText{255, 250, 250, 250};
const IColor kButtonFill{255, 30, 30, 30};
const IColor kButtonOutline{255, 78, 78, 78};
const IColor kFocusOutline{255, 194, 194, 194};
constexpr float kRadius = 4.f;
constexpr float kTextGap = 8.f;      // between the title and the text
constexpr float kButtonsGap = 16.f;  // between the text and the buttons
constexpr const char* kEllipsis = "\xE2\x80\xA6";

IText TitleStyle() { return IText(MessageBoxOverlay::kTitleSize, kText, DEFAULT_FONT, EAlign::Near); }
IText LineStyle() { return IText(MessageBoxOverlay::kTextSize, kText, DEFAULT_FONT, EAlign::Near); }

float Measure(IGraphics& g, const IText& style, std::string_view text) {
    IRECT box;
    return g.MeasureText(style, std::string(text).c_str(), box);
}

}  // namespace

MessageBoxButtons MessageBoxButtonsFor(EMsgBoxType type) {
    switch (type) {
        case kMB_YESNO:
            return {{{"Yes", kYES}, {"No", kNO}}, kNO};
        case kMB_OK:
            break;
    }
    return {{{"OK", kOK}}, kOK};
}

MessageBoxOverlay::MessageBoxOverlay(std::string message, std::string title, EMsgBoxType type,
                                     IMsgBoxCompletionHandlerFunc completion)
    : mMessage(std::move(message)),
      mTitle(std::move(title)),
      mType(type),
      mCompletion(std::move(completion)),
      mButtons(MessageBoxButtonsFor(type)) {}

void MessageBoxOverlay::MoveFocus(int step) {
    const int n = static_cast<int>(mButtons.buttons.size());
    mFocus = ((mFocus + step) % n + n) % n;
}

void MessageBoxOverlay::Layout(IGraphics& g) {
    if (g.Width() == mLaidOutWidth && g.Height() == mLaidOutHeight) return;
    mLaidOutWidth = g.Width();
    mLaidOutHeight = g.Height();
    const float surfaceW = static_cast<float>(g.Width());
    const float surfaceH = static_cast<float>(g.Height());
    const float width = std::max(2.f * kPadding + kButtonWidth, std::min(kWidth, surfaceW - 2.f * kMargin));
    const float textWidth = width - 2.f * kPadding;

    const IText line = LineStyle();
    mShownTitle = FitTextToWidth(g, TitleStyle(), mTitle, textWidth);
    mLines = WrapText(mMessage, textWidth, [&](std::string_view s) { return Measure(g, line, s); });
    // As many lines as the surface leaves room for; what does not fit ends in an ellipsis.
    const float fixed = 2.f * kPadding + kTitleHeight + kTextGap + kButtonsGap + kButtonHeight;
    const auto room =
        static_cast<std::size_t>(std::max(1.f, std::floor((surfaceH - 2.f * kMargin - fixed) / kLineHeight)));
    if (mLines.size() > room) {
        mLines.resize(room);
        mLines.back() = FitTextToWidth(g, line, mLines.back() + kEllipsis, textWidth);
    }
    const float height = fixed + kLineHeight * static_cast<float>(mLines.size());
    const float x = std::round(0.5f * (surfaceW - width));
    const float y = std::round(std::max(0.f, 0.5f * (surfaceH - height)));
    mBounds = IRECT(x, y, x + width, y + height);
}

IRECT MessageBoxOverlay::ButtonRect(int index) const {
    // Right-aligned, in order, the last one at the right edge.
    const int n = static_cast<int>(mButtons.buttons.size());
    const float right = mBounds.R - kPadding - static_cast<float>(n - 1 - index) * (kButtonWidth + kButtonGap);
    const float bottom = mBounds.B - kPadding;
    return IRECT(right - kButtonWidth, bottom - kButtonHeight, right, bottom);
}

int MessageBoxOverlay::ButtonAt(float x, float y) const {
    for (int i = 0; i < static_cast<int>(mButtons.buttons.size()); ++i)
        if (ButtonRect(i).Contains(x, y)) return i;
    return -1;
}

void MessageBoxOverlay::Complete(EMsgBoxResult answer) {
    IMsgBoxCompletionHandlerFunc completion = std::move(mCompletion);
    mCompletion = nullptr;
    if (completion) completion(answer);
}

void MessageBoxOverlay::Draw(IGraphics& g) {
    Layout(g);
    // The veil covers the whole target, also what a stretched window shows beyond the surface.
    float w = static_cast<float>(g.Width());
    float h = static_cast<float>(g.Height());
    if (const IGraphicsPlatform* platform = g.GetPlatform()) {
        w = std::max(w, static_cast<float>(platform->FramebufferWidth()) / g.GetTotalScale());
        h = std::max(h, static_cast<float>(platform->FramebufferHeight()) / g.GetTotalScale());
    }
    g.FillRect(kDim, IRECT(0.f, 0.f, w, h));
    g.FillRoundRect(kBoxFill, mBounds, kRadius);
    g.DrawRoundRect(kBoxFrame, mBounds, kRadius);

    const float left = mBounds.L + kPadding;
    const float right = mBounds.R - kPadding;
    float top = mBounds.T + kPadding;
    g.DrawText(TitleStyle(), mShownTitle.c_str(), IRECT(left, top, right, top + kTitleHeight));
    top += kTitleHeight + kTextGap;
    const IText line = LineStyle();
    for (const std::string& text : mLines) {
        g.DrawText(line, text.c_str(), IRECT(left, top, right, top + kLineHeight));
        top += kLineHeight;
    }

    const IText label(kTextSize, kText, DEFAULT_FONT, EAlign::Center);
    for (int i = 0; i < static_cast<int>(mButtons.buttons.size()); ++i) {
        const IRECT r = ButtonRect(i);
        g.FillRoundRect(kButtonFill, r, kRadius);
        g.DrawRoundRect(i == mFocus ? kFocusOutline : kButtonOutline, r, kRadius, nullptr, i == mFocus ? 2.f : 1.f);
        g.DrawText(label, mButtons.buttons[static_cast<std::size_t>(i)].first, r);
    }
}

// --- The surface's part: showing, answering and the events while a box is up ------------------

void IGraphics::ShowMessageBox(const char* message, const char* title, EMsgBoxType type,
                               IMsgBoxCompletionHandlerFunc completion) {
    auto box =
        std::make_unique<MessageBoxOverlay>(message ? message : "", title ? title : "", type, std::move(completion));
    // Without a backend, or while the editor closes, nobody can answer: the cancel answer at once.
    if (!mPlatform || mRefuseMessageBoxes) {
        box->Complete(box->Buttons().cancelAnswer);
        return;
    }
    if (mMessageBox) {
        mWaitingBoxes.push_back(std::move(box));  // shown in turn, never two at once
        return;
    }
    OpenMessageBox(std::move(box));
}

void IGraphics::OpenMessageBox(std::unique_ptr<MessageBoxOverlay> box) {
    // A drag under way ends: the box takes the pointer from here on.
    ReleaseCapture(true);
    mMessageBox = std::move(box);
    mMessageBox->Layout(*this);
    mPlatform->MessageBoxShown(mMessageBox->Message().c_str(), mMessageBox->Title().c_str(), mMessageBox->Type());
    mPlatform->SetKeyboardFocus(true);
    mBackgroundDirty = true;
    mPlatform->RequestFrame();
}

bool IGraphics::AnswerMessageBox(EMsgBoxResult answer) {
    if (!mMessageBox) return false;
    const auto& buttons = mMessageBox->Buttons().buttons;
    if (std::none_of(buttons.begin(), buttons.end(), [answer](const auto& b) { return b.second == answer; }))
        return false;
    // The surface is settled (the next box up, or none) before the answer goes on, so that what
    // the answer does may show a box of its own, which then waits its turn.
    std::unique_ptr<MessageBoxOverlay> box = std::move(mMessageBox);
    mBackgroundDirty = true;
    if (mPlatform) mPlatform->MessageBoxAnswered(answer);
    if (!mWaitingBoxes.empty() && !mRefuseMessageBoxes) {
        std::unique_ptr<MessageBoxOverlay> next = std::move(mWaitingBoxes.front());
        mWaitingBoxes.pop_front();
        OpenMessageBox(std::move(next));
    } else if (mPlatform) {
        mPlatform->SetKeyboardFocus(mTextEntry != nullptr);
        mPlatform->RequestFrame();
    }
    box->Complete(answer);
    return true;
}

void IGraphics::CancelMessageBoxes() {
    // Waiting boxes are answered without showing; boxes that the answers ask for are answered at
    // once as well.
    const bool refusing = mRefuseMessageBoxes;
    mRefuseMessageBoxes = true;
    if (mMessageBox) AnswerMessageBox(mMessageBox->Buttons().cancelAnswer);
    while (!mWaitingBoxes.empty()) {
        std::unique_ptr<MessageBoxOverlay> box = std::move(mWaitingBoxes.front());
        mWaitingBoxes.pop_front();
        box->Complete(box->Buttons().cancelAnswer);
    }
    mRefuseMessageBoxes = refusing;
}

bool IGraphics::MessageBoxMouseDown(float x, float y) {
    if (!mMessageBox) return false;
    const int button = mMessageBox->ButtonAt(x, y);
    if (button >= 0) AnswerMessageBox(mMessageBox->Buttons().buttons[static_cast<std::size_t>(button)].second);
    return true;
}

bool IGraphics::MessageBoxKeyDown(const IKeyPress& key) {
    MessageBoxOverlay& box = *mMessageBox;
    switch (key.VK) {
        case kVK_TAB:
            box.MoveFocus(key.S ? -1 : 1);
            mBackgroundDirty = true;
            if (mPlatform) mPlatform->RequestFrame();
            return true;
        case kVK_RETURN:
            AnswerMessageBox(box.Buttons().buttons[static_cast<std::size_t>(box.Focus())].second);
            return true;
        case kVK_ESCAPE:
            AnswerMessageBox(box.Buttons().cancelAnswer);
            return true;
        default:
            // Nothing under the box gets the key; the host may use it for its own shortcuts.
            return false;
    }
}

}  // namespace iplug::igraphics
