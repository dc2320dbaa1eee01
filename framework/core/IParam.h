#pragma once

#include "framework/core/WDL_String.h"

#include <atomic>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace iplug {

/// One plug-in parameter. The value is the real (not normalised) value, kept as one atomic
/// double: the audio thread (host automation) and the main thread (editor, state) both write it
/// and every reader reads it without a lock. Definition (the Init calls) is main thread only.
class IParam {
public:
    enum EParamType {
        kTypeNone,
        kTypeBool,
        kTypeEnum,
        kTypeDouble,
    };

    enum EParamUnit {
        kUnitPercentage,
        kUnitMilliseconds,
        kUnitDB,
        kUnitFrequency,
        kUnitCustom,
    };

    enum EFlags {
        kFlagCannotAutomate = 0x1,
    };

    /// Mapping between the normalised position 0..1 and the real value.
    struct Shape {
        enum class Kind {
            Linear,
            Exp,
        };
        Kind kind = Kind::Linear;
    };
    /// p -> min + p * (max - min).
    struct ShapeLinear : Shape {
        ShapeLinear() { kind = Kind::Linear; }
    };
    /// p -> min * (max / min)^p; min and max must be positive.
    struct ShapeExp : Shape {
        ShapeExp() { kind = Kind::Exp; }
    };

    /// Writes the display text of a real value (at most 32 characters by convention).
    using DisplayFunc = std::function<void(double value, WDL_String& display)>;

    IParam() = default;
    IParam(const IParam&) = delete;
    IParam& operator=(const IParam&) = delete;

    /// Switch: range 0..1, step 1, texts offText (0) and onText (1).
    void InitBool(const char* name, bool defaultValue, const char* label = "", int flags = 0, const char* group = "",
                  const char* offText = "off", const char* onText = "on");
    /// List: range 0..texts-1, step 1, one text per entry.
    void InitEnum(const char* name, int defaultValue, std::initializer_list<const char*> texts, const char* label = "",
                  int flags = 0, const char* group = "");
    /// List of nEnums entries whose texts are given afterwards with SetDisplayText.
    void InitEnum(const char* name, int defaultValue, int nEnums, const char* label = "", int flags = 0,
                  const char* group = "");
    /// Continuous: never snapped to `step`; the step sets the default display precision.
    void InitDouble(const char* name, double defaultValue, double minValue, double maxValue, double step,
                    const char* label = "", int flags = 0, const char* group = "", const Shape& shape = ShapeLinear(),
                    EParamUnit unit = kUnitCustom, DisplayFunc displayFunc = nullptr);

    /// Text shown for the value `value` of a switch or list.
    void SetDisplayText(double value, const char* text);

    /// The current real value. Any thread.
    double Value() const { return mValue.load(std::memory_order_relaxed); }
    bool Bool() const { return Value() >= 0.5; }
    /// Sets the real value: stepped parameters snap to whole steps (halves away from zero), then
    /// the value is clamped to the range. A NaN passes unchanged. Any thread.
    void Set(double value) { mValue.store(Constrain(value), std::memory_order_relaxed); }
    void SetNormalized(double normalized) { Set(FromNormalized(normalized)); }
    void SetToDefault() { Set(mDefault); }

    /// Snapping (stepped only) and clamping of Set, without storing.
    double Constrain(double value) const;
    /// Real value -> 0..1: snap, clamp, shape, clamp. NaN gives 0.
    double ToNormalized(double value) const;
    /// 0..1 -> real value: shape inverse, then snap and clamp.
    double FromNormalized(double normalized) const;
    double GetNormalized() const { return ToNormalized(Value()); }

    /// Display text of `value` (real, or normalised when `normalized`): the list text when there
    /// is one and withDisplayText, else the display function, else the number at the step's
    /// precision. Locale-independent.
    void GetDisplay(double value, bool normalized, WDL_String& display, bool withDisplayText = true) const;
    /// Real value from a typed text: a list text (any case), else the leading number (for a
    /// frequency, times 1000 when a 'k' follows it). Returns false when neither matches.
    bool StringToValue(const char* text, double& value) const;

    const char* GetName() const { return mName.c_str(); }
    const char* GetLabel() const { return mLabel.c_str(); }
    const char* GetGroup() const { return mGroup.c_str(); }
    EParamType Type() const { return mType; }
    Shape::Kind GetShape() const { return mShape; }
    double GetDefault(bool normalized = false) const { return normalized ? ToNormalized(mDefault) : mDefault; }
    double GetMin() const { return mMin; }
    double GetMax() const { return mMax; }
    bool GetCanAutomate() const { return (mFlags & kFlagCannotAutomate) == 0; }
    /// The text for `value`, or null when there is none.
    const char* GetDisplayText(double value) const;
    /// Steps between min and max for a host (0 for continuous parameters).
    int GetStepCount() const;

private:
    struct DisplayText {
        double value;
        std::string text;
    };

    void init(EParamType type, const char* name, double defaultValue, double minValue, double maxValue, double step,
              bool stepped, const char* label, int flags, const char* group);

    std::atomic<double> mValue{0.0};
    EParamType mType = kTypeNone;
    std::string mName;
    std::string mLabel;
    std::string mGroup;
    int mFlags = 0;
    double mDefault = 0.0;
    double mMin = 0.0;
    double mMax = 1.0;
    double mStep = 1.0;
    bool mStepped = false;
    int mPrecision = 2;
    Shape::Kind mShape = Shape::Kind::Linear;
    EParamUnit mUnit = kUnitCustom;
    DisplayFunc mDisplayFunc;
    std::vector<DisplayText> mTexts;
};

}  // namespace iplug
