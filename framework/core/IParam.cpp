#include "framework/core/IParam.h"

#include "framework/core/CLocaleText.h"

#include <algorithm>
#include <cmath>
#include <strings.h>

namespace iplug {

static_assert(std::atomic<double>::is_always_lock_free, "parameter values are read on the audio thread");

namespace {

// Decimals that show a value at the precision of `step`: 1 -> 0, 0.1 -> 1, 0.01 -> 2.
int precisionForStep(double step) {
    if (!(step > 0.0) || !std::isfinite(step)) return 2;
    int decimals = 0;
    double scaled = step;
    while (decimals < 6 && std::fabs(scaled - std::round(scaled)) > 1e-9 * std::max(1.0, std::fabs(scaled))) {
        scaled *= 10.0;
        ++decimals;
    }
    return decimals;
}

// The clamp lets a NaN through: rejecting it is the caller's choice.
double clampKeepNaN(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

void IParam::init(EParamType type, const char* name, double defaultValue, double minValue, double maxValue, double step,
                  bool stepped, const char* label, int flags, const char* group) {
    type_ = type;
    name_ = name ? name : "";
    label_ = label ? label : "";
    group_ = group ? group : "";
    flags_ = flags;
    min_ = minValue;
    max_ = maxValue;
    step_ = step;
    stepped_ = stepped;
    precision_ = precisionForStep(step);
    shape_ = Shape::Kind::Linear;
    unit_ = kUnitCustom;
    displayFunc_ = nullptr;
    texts_.clear();
    default_ = Constrain(defaultValue);
    SetToDefault();
}

void IParam::InitBool(const char* name, bool defaultValue, const char* label, int flags, const char* group,
                      const char* offText, const char* onText) {
    init(kTypeBool, name, defaultValue ? 1.0 : 0.0, 0.0, 1.0, 1.0, true, label, flags, group);
    SetDisplayText(0.0, offText);
    SetDisplayText(1.0, onText);
}

void IParam::InitEnum(const char* name, int defaultValue, std::initializer_list<const char*> texts, const char* label,
                      int flags, const char* group) {
    InitEnum(name, defaultValue, static_cast<int>(texts.size()), label, flags, group);
    int i = 0;
    for (const char* text : texts) SetDisplayText(i++, text);
}

void IParam::InitEnum(const char* name, int defaultValue, int nEnums, const char* label, int flags, const char* group) {
    const double top = nEnums > 1 ? static_cast<double>(nEnums - 1) : 0.0;
    init(kTypeEnum, name, defaultValue, 0.0, top, 1.0, true, label, flags, group);
}

void IParam::InitDouble(const char* name, double defaultValue, double minValue, double maxValue, double step,
                        const char* label, int flags, const char* group, const Shape& shape, EParamUnit unit,
                        DisplayFunc displayFunc) {
    init(kTypeDouble, name, defaultValue, minValue, maxValue, step, false, label, flags, group);
    shape_ = shape.kind;
    unit_ = unit;
    displayFunc_ = std::move(displayFunc);
}

void IParam::SetDisplayText(double value, const char* text) {
    for (DisplayText& entry : texts_) {
        if (entry.value == value) {
            entry.text = text ? text : "";
            return;
        }
    }
    texts_.push_back({value, text ? text : ""});
}

const char* IParam::GetDisplayText(double value) const {
    for (const DisplayText& entry : texts_) {
        if (entry.value == value) return entry.text.c_str();
    }
    return nullptr;
}

double IParam::Constrain(double value) const {
    if (stepped_ && step_ > 0.0) value = std::round(value / step_) * step_;
    return clampKeepNaN(value, min_, max_);
}

double IParam::ToNormalized(double value) const {
    const double v = Constrain(value);
    if (std::isnan(v) || !(max_ > min_)) return 0.0;
    double n = 0.0;
    if (shape_ == Shape::Kind::Exp && min_ > 0.0)
        n = std::log(v / min_) / std::log(max_ / min_);
    else
        n = (v - min_) / (max_ - min_);
    return std::isnan(n) ? 0.0 : clampKeepNaN(n, 0.0, 1.0);
}

double IParam::FromNormalized(double normalized) const {
    if (std::isnan(normalized)) normalized = 0.0;
    double v = 0.0;
    // The ends map exactly, whatever the rounding of the shape.
    if (normalized <= 0.0)
        v = min_;
    else if (normalized >= 1.0)
        v = max_;
    else if (shape_ == Shape::Kind::Exp && min_ > 0.0)
        v = min_ * std::pow(max_ / min_, normalized);
    else
        v = min_ + normalized * (max_ - min_);
    return Constrain(v);
}

int IParam::GetStepCount() const {
    if (!stepped_ || !(step_ > 0.0)) return 0;
    return static_cast<int>(std::lround((max_ - min_) / step_));
}

void IParam::GetDisplay(double value, bool normalized, WDL_String& display, bool withDisplayText) const {
    if (normalized) value = FromNormalized(value);
    if (withDisplayText && !texts_.empty()) {
        if (const char* text = GetDisplayText(Constrain(value))) {
            display.Set(text);
            return;
        }
    }
    if (displayFunc_) {
        display.Clear();
        displayFunc_(value, display);
        return;
    }
    if (stepped_)
        display.SetFormatted(32, "%.0f", value);
    else
        display.SetFormatted(32, "%.*f", precision_, value);
}

void IParam::GetDisplay(WDL_String& display, bool withDisplayText) const {
    GetDisplay(Value(), false, display, withDisplayText);
}

bool IParam::StringToValue(const char* text, double& value) const {
    if (!text) return false;
    while (*text == ' ' || *text == '\t') ++text;
    for (const DisplayText& entry : texts_) {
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
    if (unit_ == kUnitFrequency) {
        while (*end == ' ' || *end == '\t') ++end;
        if (*end == 'k' || *end == 'K') parsed *= 1000.0;
    }
    value = parsed;
    return true;
}

}  // namespace iplug
