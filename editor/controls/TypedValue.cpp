#include "editor/controls/TypedValue.h"

#include "framework/core/IParam.h"
#include "framework/graphics/IControl.h"
#include "framework/graphics/IGraphics.h"
#include "framework/core/IEditorDelegate.h"

namespace fernhollow::controls {

namespace {

// The standard isspace classification in the "C" locale, so that the host's locale plays no part.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

constexpr std::string_view kMinusSign = "\xE2\x88\x92";  // U+2212 in UTF-8

}  // namespace

std::optional<double> parseTypedValue(std::string_view text, double min, double max, bool allowKilo) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    const auto skipSpace = [&] {
        while (i < n && isSpace(text[i])) ++i;
    };

    skipSpace();
    bool negative = false;
    if (i < n && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    } else if (text.substr(i, kMinusSign.size()) == kMinusSign) {
        negative = true;
        i += kMinusSign.size();
    }
    skipSpace();

    bool anyDigit = false;
    double value = 0.0;
    while (i < n && isDigit(text[i])) {
        value = value * 10.0 + (text[i] - '0');
        anyDigit = true;
        ++i;
    }
    if (i + 1 < n && (text[i] == '.' || text[i] == ',') && isDigit(text[i + 1])) {
        ++i;
        // The k-th fraction digit weighs 0.1^k, the factor built by repeated multiplication.
        double factor = 0.1;
        while (i < n && isDigit(text[i])) {
            value += (text[i] - '0') * factor;
            factor *= 0.1;
            anyDigit = true;
            ++i;
        }
    }
    if (!anyDigit) return std::nullopt;

    skipSpace();
    if (allowKilo && i < n && (text[i] == 'k' || text[i] == 'K')) value *= 1000.0;

    if (negative) value = -value;
    if (value < min) value = min;
    if (value > max) value = max;
    return value;
}

namespace typed_value {

bool sendTypedValue(iplug::igraphics::IControl& control, int paramIdx, const char* text, bool allowKilo) {
    if (paramIdx < 0 || text == nullptr) return false;
    iplug::IEditorDelegate* delegate = control.GetDelegate();
    if (delegate == nullptr) return false;
    iplug::IParam* param = delegate->GetParam(paramIdx);
    if (param == nullptr) return false;

    const std::optional<double> value = parseTypedValue(text, param->GetMin(), param->GetMax(), allowKilo);
    if (!value) return false;

    // ToNormalized snaps a stepped value to whole steps (halves away from zero), clamps to the
    // range, maps through the shape and clamps to 0..1.
    delegate->BeginInformHostOfParamChangeFromUI(paramIdx);
    delegate->SendParameterValueFromUI(paramIdx, param->ToNormalized(*value));
    delegate->EndInformHostOfParamChangeFromUI(paramIdx);

    // What the parameter now holds goes to every control bound to it, this one included.
    const double normalized = param->ToNormalized(param->Value());
    if (iplug::igraphics::IGraphics* ui = control.GetUI()) {
        ui->ForControlWithParam(paramIdx, [normalized](iplug::igraphics::IControl* peer) {
            peer->SetValue(normalized);
            peer->SetDirty(false);
        });
    } else {
        control.SetValue(normalized);
        control.SetDirty(false);
    }
    return true;
}

}  // namespace typed_value
}  // namespace fernhollow::controls
