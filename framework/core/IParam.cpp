/*
 * Defines how a parameter's real value is snapped, clamped, mapped to and from the 0..1 range,
 * shown as text and parsed back. Every Init variant goes through init, which resets every field
 * and then stores the constrained default, so the type-specific settings (texts, shape, unit,
 * display function) are applied after it. Constrain is the one place where snapping and clamping
 * happen: Set, FromNormalized, ToNormalized and the display-text lookup all pass through it.
 * Display texts form a small list keyed by exact value, which GetDisplay reads by value and
 * StringToValue matches by text, ignoring case.
 */
#include "framework/core/IParam.h"

#include "framework/core/CLocaleText.h"

#include <algorithm>
#include <cmath>
#include <strings.h>

namespace iplug {

// The build fails on a target where this atomic would need a lock, because Value and Set run on
// the audio thread.
static_assert(std::atomic<double>::is_always_lock_free, "parameter values are read on the audio thread");

namespace {

// Decimals that show a value at the precision of `step`: 1 -> 0, 0.1 -> 1, 0.01 -> 2.
int precisionForStep(double step) {
    // A zero, negative, NaN or infinite step falls back to two decimals.
    if (!(step > 0.0) || !std::isfinite(step)) return 2;
    int decimals = 0;
    double scaled = step;
    // Multiplies by ten until the step is a whole number, capped at six decimals. For example,
    // 0.25 becomes 2.5 and then 25, which gives 2. The tolerance grows with the magnitude so that
    // values like 0.1 * 10, which are not exact in binary, still count as whole.
    while (decimals < 6 && std::fabs(scaled - std::round(scaled)) > 1e-9 * std::max(1.0, std::fabs(scaled))) {
        scaled *= 10.0;
        ++decimals;
    }
    return decimals;
}

// The clamp lets a NaN through: rejecting it is the caller's choice.
double clampKeepNaN(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

// Constrain(defaultValue) reads mMin, mMax, mStep and mStepped, so it must come after they are
// assigned. The default is therefore snapped and clamped before SetToDefault stores it.
void IParam::init(EParamType type, const char* name, double defaultValue, double minValue, double maxValue, double step,
                  bool stepped, const char* label, int flags, const char* group) {
    mType = type;
    mName = name ? name : "";
    mLabel = label ? label : "";
    mGroup = group ? group : "";
    mFlags = flags;
    mMin = minValue;
    mMax = maxValue;
    mStep = step;
    mStepped = stepped;
    mPrecision = precisionForStep(step);
    mShape = Shape::Kind::Linear;
    mUnit = kUnitCustom;
    mDisplayFunc = nullptr;
    mTexts.clear();
    mDefault = Constrain(defaultValue);
    SetToDefault();
}

void IParam::InitBool(const char* name, bool defaultValue, const char* label, int flags, const char* group,
                      const char* offText, const char* onText) {
    // A bool is a stepped 0..1 range with step 1, so any Set snaps to exactly 0 or 1.
    init(kTypeBool, name, defaultValue ? 1.0 : 0.0, 0.0, 1.0, 1.0, true, label, flags, group);
    SetDisplayText(0.0, offText);
    SetDisplayText(1.0, onText);
}

void IParam::InitEnum(const char* name, int defaultValue, std::initializer_list<const char*> texts, const char* label,
                      int flags, const char* group) {
    // Texts are keyed 0, 1, 2... in list order, which matches the stepped range that the counted
    // overload sets up.
    InitEnum(name, defaultValue, static_cast<int>(texts.size()), label, flags, group);
    int i = 0;
    for (const char* text : texts) SetDisplayText(i++, text);
}

void IParam::InitEnum(const char* name, int defaultValue, int nEnums, const char* label, int flags, const char* group) {
    // Three entries give the range 0..2. One entry or fewer gives 0..0, so every value clamps to
    // 0.
    const double top = nEnums > 1 ? static_cast<double>(nEnums - 1) : 0.0;
    init(kTypeEnum, name, defaultValue, 0.0, top, 1.0, true, label, flags, group);
}

void IParam::InitDouble(const char* name, double defaultValue, double minValue, double maxValue, double step,
                        const char* label, int flags, const char* group, const Shape& shape, EParamUnit unit,
                        DisplayFunc displayFunc) {
    // Shape, unit and display function are set after init, because init resets all three.
    init(kTypeDouble, name, defaultValue, minValue, maxValue, step, false, label, flags, group);
    mShape = shape.kind;
    mUnit = unit;
    mDisplayFunc = std::move(displayFunc);
}

// An exact match on value replaces that entry's text; otherwise a new entry is appended. A null
// text is stored as empty.
void IParam::SetDisplayText(double value, const char* text) {
    for (DisplayText& entry : mTexts) {
        if (entry.value == value) {
            entry.text = text ? text : "";
            return;
        }
    }
    mTexts.push_back({value, text ? text : ""});
}

const char* IParam::GetDisplayText(double value) const {
    for (const DisplayText& entry : mTexts) {
        if (entry.value == value) return entry.text.c_str();
    }
    return nullptr;
}

double IParam::Constrain(double value) const {
    // std::round sends halves away from zero. With step 0.5, the value 0.74 gives 1.48, which
    // rounds to 1 and yields 0.5. Clamping comes after snapping, so a step that does not divide
    // the range still cannot leave it.
    if (mStepped && mStep > 0.0) value = std::round(value / mStep) * mStep;
    return clampKeepNaN(value, mMin, mMax);
}

double IParam::ToNormalized(double value) const {
    const double v = Constrain(value);
    // An empty or inverted range (max <= min) maps every value to 0 instead of dividing by zero.
    if (std::isnan(v) || !(mMax > mMin)) return 0.0;
    double n = 0.0;
    if (mShape == Shape::Kind::Exp && mMin > 0.0)
        n = std::log(v / mMin) / std::log(mMax / mMin);
    else
        n = (v - mMin) / (mMax - mMin);
    // Exp with min 1 and max 100 maps 10 to log 10 / log 100 = 0.5. Linear with -10..10 maps 0 to
    // 0.5.
    return std::isnan(n) ? 0.0 : clampKeepNaN(n, 0.0, 1.0);
}

double IParam::FromNormalized(double normalized) const {
    // A NaN position becomes 0, so it returns the minimum.
    if (std::isnan(normalized)) normalized = 0.0;
    double v = 0.0;
    // The ends map exactly, whatever the rounding of the shape.
    if (normalized <= 0.0)
        v = mMin;
    else if (normalized >= 1.0)
        v = mMax;
    else if (mShape == Shape::Kind::Exp && mMin > 0.0)
        v = mMin * std::pow(mMax / mMin, normalized);
    else
        v = mMin + normalized * (mMax - mMin);
    // With Exp, min 1 and max 100, the position 0.5 gives 100^0.5 = 10. Stepped parameters are
    // then snapped again by Constrain.
    return Constrain(v);
}

int IParam::GetStepCount() const {
    if (!mStepped || !(mStep > 0.0)) return 0;
    // A three-entry enum gives (2 - 0) / 1 = 2, and a bool gives 1.
    return static_cast<int>(std::lround((mMax - mMin) / mStep));
}

void IParam::GetDisplay(double value, bool normalized, WDL_String& display, bool withDisplayText) const {
    // A normalised input becomes a real value first, so texts, the display function and the number
    // format all see real values.
    if (normalized) value = FromNormalized(value);
    if (withDisplayText && !mTexts.empty()) {
        // The lookup uses the constrained value, so a bool given 0.9 snaps to 1 and shows its 'on'
        // text. On a continuous parameter, Constrain only clamps, so only exact text keys match.
        if (const char* text = GetDisplayText(Constrain(value))) {
            display.Set(text);
            return;
        }
    }
    if (mDisplayFunc) {
        display.Clear();
        mDisplayFunc(value, display);
        return;
    }
    // Stepped values print as whole numbers; others use the precision derived from the step. For
    // example, step 0.01 shows 3.14159 as 3.14.
    if (mStepped)
        display.SetFormatted(32, "%.0f", value);
    else
        display.SetFormatted(32, "%.*f", mPrecision, value);
}

// The result is not constrained here. Callers pass it through ToNormalized or Set, which clamp it.
bool IParam::StringToValue(const char* text, double& value) const {
    if (!text) return false;
    while (*text == ' ' || *text == '\t') ++text;
    for (const DisplayText& entry : mTexts) {
        // List texts win over numbers, so a text such as 'on' is matched before any parsing.
        if (strcasecmp(entry.text.c_str(), text) == 0) {
            value = entry.value;
            return true;
        }
    }
    double parsed = 0.0;
    const char* end = nullptr;
    if (!text::ParseDouble(text, parsed, &end)) return false;
    // Frequencies show as "2.50 kHz" from 1000 Hz on: a 'k' after the number means thousands, so
    // the text a host shows reads back as the same value.
    if (mUnit == kUnitFrequency) {
        while (*end == ' ' || *end == '\t') ++end;
        // For example, '2.5 kHz' reads as 2.5 and then becomes 2500 on a frequency parameter. On
        // other units the 'k' is ignored.
        if (*end == 'k' || *end == 'K') parsed *= 1000.0;
    }
    value = parsed;
    return true;
}

}  // namespace iplug
