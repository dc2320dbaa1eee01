#pragma once
// Value types of the drawing layer: rectangles, colours, text styles, blends, mouse modifiers and the
// small enumerations the controls pass around. All coordinates are base points (y downwards).

#include <cmath>
#include <functional>
#include <memory>
#include <string>

namespace iplug::igraphics {

class IControl;

inline constexpr int kNoParameter = -1;
inline constexpr int kNoTag = -1;
inline constexpr int kNoValIdx = -1;

/// Called by a control after a user edit (`SetDirty(true)`).
using IActionFunction = std::function<void(IControl*)>;

/// A colour, alpha first; each channel 0..255. Default: opaque black.
struct IColor {
    int A = 255;
    int R = 0;
    int G = 0;
    int B = 0;

    constexpr IColor() = default;
    constexpr IColor(int a, int r, int g, int b) : A(a), R(r), G(g), B(b) {}

    constexpr bool operator==(const IColor&) const = default;

    /// The same colour with alpha replaced (0..255).
    constexpr IColor WithAlpha(int a) const { return {a, R, G, B}; }
};

inline constexpr IColor COLOR_TRANSPARENT{0, 0, 0, 0};
inline constexpr IColor COLOR_BLACK{255, 0, 0, 0};
inline constexpr IColor COLOR_WHITE{255, 255, 255, 255};
inline constexpr IColor COLOR_LIGHT_GRAY{255, 200, 200, 200};

/// An axis-aligned rectangle: left, top, right, bottom.
struct IRECT {
    float L = 0.f;
    float T = 0.f;
    float R = 0.f;
    float B = 0.f;

    constexpr IRECT() = default;
    constexpr IRECT(float l, float t, float r, float b) : L(l), T(t), R(r), B(b) {}

    constexpr float W() const { return R - L; }
    constexpr float H() const { return B - T; }
    constexpr float MW() const { return 0.5f * (L + R); }
    constexpr float MH() const { return 0.5f * (T + B); }
    constexpr bool Empty() const { return !(W() > 0.f && H() > 0.f); }

    /// Per-coordinate equality; a NaN coordinate never compares equal.
    constexpr bool operator==(const IRECT& o) const { return L == o.L && T == o.T && R == o.R && B == o.B; }

    /// Half-open containment: L <= x < R and T <= y < B.
    constexpr bool Contains(float x, float y) const { return x >= L && x < R && y >= T && y < B; }

    /// Grown by d on every side (negative d shrinks).
    constexpr IRECT GetPadded(float d) const { return {L - d, T - d, R + d, B + d}; }
    constexpr IRECT GetPadded(float l, float t, float r, float b) const { return {L + l, T + t, R + r, B + b}; }

    /// The largest centred square inside.
    constexpr IRECT GetCentredSquare() const {
        const float side = W() < H() ? W() : H();
        return {MW() - 0.5f * side, MH() - 0.5f * side, MW() + 0.5f * side, MH() + 0.5f * side};
    }

    /// The centred rectangle of the given fraction of the width and height.
    constexpr IRECT GetFracCentred(float frac) const {
        const float hw = 0.5f * W() * frac;
        const float hh = 0.5f * H() * frac;
        return {MW() - hw, MH() - hh, MW() + hw, MH() + hh};
    }
};

enum class EAlign { Near, Center, Far };
enum class EVAlign { Top, Middle, Bottom };

inline constexpr IColor DEFAULT_TEXT_FGCOLOR = COLOR_BLACK;
inline constexpr IColor DEFAULT_TEXTENTRY_BGCOLOR = COLOR_WHITE;
inline constexpr IColor DEFAULT_TEXTENTRY_FGCOLOR = COLOR_BLACK;
inline constexpr float DEFAULT_TEXT_SIZE = 14.f;
inline constexpr const char* DEFAULT_FONT = "Roboto-Regular";

/// A text style. The size is the font's em in points.
struct IText {
    float mSize = DEFAULT_TEXT_SIZE;
    IColor mFGColor = DEFAULT_TEXT_FGCOLOR;
    std::string mFont = DEFAULT_FONT;
    EAlign mAlign = EAlign::Center;
    EVAlign mVAlign = EVAlign::Middle;
    float mAngle = 0.f;
    IColor mTextEntryBGColor = DEFAULT_TEXTENTRY_BGCOLOR;
    IColor mTextEntryFGColor = DEFAULT_TEXTENTRY_FGCOLOR;

    IText() = default;
    explicit IText(float size, const IColor& color = DEFAULT_TEXT_FGCOLOR, const char* fontID = nullptr,
                   EAlign align = EAlign::Center, EVAlign valign = EVAlign::Middle, float angle = 0.f,
                   const IColor& entryBG = DEFAULT_TEXTENTRY_BGCOLOR, const IColor& entryFG = DEFAULT_TEXTENTRY_FGCOLOR)
        : mSize(size),
          mFGColor(color),
          mFont(fontID ? fontID : DEFAULT_FONT),
          mAlign(align),
          mVAlign(valign),
          mAngle(angle),
          mTextEntryBGColor(entryBG),
          mTextEntryFGColor(entryFG) {}

    IText WithFGColor(const IColor& c) const {
        IText t = *this;
        t.mFGColor = c;
        return t;
    }
    IText WithSize(float s) const {
        IText t = *this;
        t.mSize = s;
        return t;
    }
    IText WithAlign(EAlign a) const {
        IText t = *this;
        t.mAlign = a;
        return t;
    }
    IText WithVAlign(EVAlign a) const {
        IText t = *this;
        t.mVAlign = a;
        return t;
    }
    IText WithTextEntryColors(const IColor& bg, const IColor& fg) const {
        IText t = *this;
        t.mTextEntryBGColor = bg;
        t.mTextEntryFGColor = fg;
        return t;
    }
};

/// A fill or stroke source. Only solid colours are drawn.
struct IPattern {
    IColor mColor;

    IPattern() = default;
    IPattern(const IColor& color) : mColor(color) {}  // NOLINT: a colour is a solid pattern
};

enum class EBlend { Default };

/// A blend: normal mode with a weight 0..1 that multiplies every drawn alpha.
struct IBlend {
    EBlend mMethod = EBlend::Default;
    float mWeight = 1.f;

    constexpr IBlend() = default;
    constexpr IBlend(EBlend method, float weight) : mMethod(method), mWeight(weight) {}
};

enum class ELineCap { Butt, Round, Square };
enum class ELineJoin { Miter, Round, Bevel };

struct IFillOptions {
    bool mPreserve = false;  // keep the path for a following stroke
};

struct IStrokeOptions {
    ELineJoin mJoinOption = ELineJoin::Miter;
    ELineCap mCapOption = ELineCap::Butt;
    float mMiterLimit = 10.f;
    bool mPreserve = false;
};

/// Buttons and modifier keys of a mouse event: Left, Right, Shift, Ctrl, Alt.
struct IMouseMod {
    bool L = false;
    bool R = false;
    bool S = false;
    bool C = false;
    bool A = false;

    constexpr IMouseMod() = default;
    constexpr IMouseMod(bool l, bool r = false, bool s = false, bool c = false, bool a = false)
        : L(l), R(r), S(s), C(c), A(a) {}
};

/// Key codes of IKeyPress (the usual virtual-key numbering).
enum EVirtualKey : int {
    kVK_NONE = 0,
    kVK_BACK = 0x08,
    kVK_TAB = 0x09,
    kVK_RETURN = 0x0D,
    kVK_ESCAPE = 0x1B,
    kVK_PRIOR = 0x21,  ///< Page Up
    kVK_NEXT = 0x22,   ///< Page Down
    kVK_END = 0x23,
    kVK_HOME = 0x24,
    kVK_LEFT = 0x25,
    kVK_UP = 0x26,
    kVK_RIGHT = 0x27,
    kVK_DOWN = 0x28,
    kVK_DELETE = 0x2E,
};

/// One key press: a virtual key and/or the UTF-8 text it types.
struct IKeyPress {
    std::string utf8;
    int VK = kVK_NONE;
    bool S = false;
    bool C = false;
    bool A = false;
};

enum class ECursor {
    ARROW = 0,
    IBEAM = 1,
    SIZENWSE = 5,
    HAND = 11,
};

enum EMsgBoxType : int {
    kMB_OK = 0,
    kMB_YESNO = 4,
};

enum EMsgBoxResult : int {
    kNoResult = 0,
    kOK = 1,
    kYES = 6,
    kNO = 7,
};

using IMsgBoxCompletionHandlerFunc = std::function<void(EMsgBoxResult)>;

enum class EDirection { Vertical, Horizontal };

class SvgRasters;

/// A loaded SVG document (the rasters the build made of it), or an empty one when loading failed.
/// Cheap to copy (shared).
class ISVG {
public:
    ISVG() = default;
    explicit ISVG(std::shared_ptr<const SvgRasters> doc);

    bool IsValid() const { return mDoc != nullptr; }
    /// The document's own size in pixels at 72 dots per inch (0 when empty).
    float W() const;
    float H() const;

    const std::shared_ptr<const SvgRasters>& GetDocument() const { return mDoc; }

private:
    std::shared_ptr<const SvgRasters> mDoc;
};

}  // namespace iplug::igraphics
