/*
 * Describes every parameter once, on the first call of parameterTable: its name, kind, default,
 * range, step, shape, unit and display function. The table is indexed by parameter number, and the
 * plug-in's defineParameter reads one entry per index. The Smoother, Node and Limiter defaults are
 * taken from default-constructed engine settings, so the engines and the parameters start from the
 * same values. The display functions turn a real value into the text the host and the editor show.
 */
#include "plugin/Parameters.h"

#include <cmath>

#include "dsp/Limiter.h"
#include "framework/core/WDL_String.h"
#include "plugin/Engines.h"

namespace ombrevallis::plugin {

// No decimals, so 42.6 shows as "43 %".
void percentDisplay(double value, WDL_String& out) { out.SetFormatted(32, "%.0f %%", value); }

// Under 10 ms there is one decimal and from 10 ms on none, so 7.3 shows as "7.3 ms" and 120.4 as
// "120 ms".
void millisecondsDisplay(double value, WDL_String& out) {
    if (value < 10.0)
        out.SetFormatted(32, "%.1f ms", value);
    else
        out.SetFormatted(32, "%.0f ms", value);
}

// 440 shows as "440 Hz", 2500 as "2.50 kHz" and 12345 as "12.3 kHz". Each step up in range drops
// one decimal, keeping the text short.
void frequencyDisplay(double value, WDL_String& out) {
    // A value that is not a number shows in Hz.
    if (!(value >= 1000.0))
        out.SetFormatted(32, "%.0f Hz", value);
    else if (value < 10000.0)
        out.SetFormatted(32, "%.2f kHz", value / 1000.0);
    else
        out.SetFormatted(32, "%.1f kHz", value / 1000.0);
}

// The sign is always printed, so 3 shows as "+3.0 dB" and 0 as "+0.0 dB".
void signedDecibelDisplay(double value, WDL_String& out) { out.SetFormatted(32, "%+.1f dB", value); }

void widthDisplay(double value, WDL_String& out) {
    // The nearest whole number, halves away from zero; a value that is not a number shows as such.
    if (!std::isfinite(value)) {
        out.SetFormatted(32, "%.0f", value);
        return;
    }
    // std::lround rounds halves away from zero, so 12.5 gives "+13" and -12.5 gives "-13". Zero
    // has no sign and shows as "0".
    const long r = std::lround(value);
    out.SetFormatted(32, r > 0 ? "+%ld" : "%ld", r);
}

// Unlike signedDecibelDisplay, only negative values carry a sign, so -0.3 shows as "-0.3 dB".
void decibelDisplay(double value, WDL_String& out) { out.SetFormatted(32, "%.1f dB", value); }

namespace {

// The default is stored as 1.0 or 0.0 with a step of 1. defineParameter then turns any default of
// 0.5 or more into "on".
ParameterDefinition switchParameter(std::string name, bool on) {
    ParameterDefinition s;
    s.name = std::move(name);
    s.kind = ParamKind::Switch;
    s.defaultValue = on ? 1.0 : 0.0;
    s.step = 1.0;
    return s;
}

ParameterDefinition continuousParameter(std::string name, double defaultValue, double minValue, double maxValue,
                                        double step, ParamShape shape, iplug::IParam::EParamUnit unit,
                                        DisplayFunction display) {
    ParameterDefinition s;
    s.name = std::move(name);
    s.defaultValue = defaultValue;
    s.minValue = minValue;
    s.maxValue = maxValue;
    s.step = step;
    s.shape = shape;
    s.unit = unit;
    s.display = display;
    return s;
}

// Builds the whole table in one pass. The Node parameters sit at the indexes nodeFreq(k) through
// nodeDepth(k), one group for each of the kNodeCount nodes.
std::array<ParameterDefinition, kParameterCount> buildTable() {
    using enum ParamShape;
    using P = iplug::IParam;
    // Defaults of the smoother and limiter controls are the engines' single-precision defaults,
    // widened: the exact doubles a fresh instance stores.
    const Smoother::Settings smoother{};
    const fernhollow::dsp::Limiter::Settings limiter{};

    std::array<ParameterDefinition, kParameterCount> t;
    t[kBypass] = switchParameter("Bypass", false);
    t[kSmootherActive] = switchParameter("Smoother Active", true);
    // The engines hold depth and detail as fractions and the parameters hold them as percent, so
    // an engine default of 0.5 becomes 50.
    t[kSmootherDepth] = continuousParameter("Smoother Depth", double(smoother.depth) * 100.0, 0, 100, 0.1, Linear,
                                            P::kUnitPercentage, percentDisplay);
    t[kSmootherDetail] = continuousParameter("Smoother Detail", double(smoother.detail) * 100.0, 0, 100, 0.1, Linear,
                                             P::kUnitPercentage, percentDisplay);
    t[kSmootherAttack] = continuousParameter("Smoother Attack", double(smoother.attackMs), 0.5, 50, 0.01, Exponential,
                                             P::kUnitMilliseconds, millisecondsDisplay);
    t[kSmootherRelease] = continuousParameter("Smoother Release", double(smoother.releaseMs), 10, 500, 0.1, Exponential,
                                              P::kUnitMilliseconds, millisecondsDisplay);
    for (int k = 0; k < kNodeCount; ++k) {
        const auto& node = smoother.nodes[static_cast<std::size_t>(k)];
        // The names count from 1, so node index 0 becomes "Node 1 Freq", "Node 1 Q" and so on.
        const std::string prefix = "Node " + std::to_string(k + 1);
        t[nodeFreq(k)] = continuousParameter(prefix + " Freq", double(node.freq), 20, 20000, 0.1, Exponential,
                                             P::kUnitFrequency, frequencyDisplay);
        t[nodeThreshold(k)] = continuousParameter(prefix + " Threshold", double(node.threshold), 0, 12, 0.1, Linear,
                                                  P::kUnitDB, signedDecibelDisplay);
        t[nodeQ(k)] =
            continuousParameter(prefix + " Q", double(node.q), 0.3, 8, 0.01, Exponential, P::kUnitCustom, nullptr);
        t[nodeOn(k)] = switchParameter(prefix + " On", node.on);
        t[nodeDepth(k)] = continuousParameter(prefix + " Depth", double(node.depth) * 100.0, 0, 100, 0.1, Linear,
                                              P::kUnitPercentage, percentDisplay);
    }
    t[kWidthActive] = switchParameter("Width Active", true);
    // Width starts centred at 0 in a range of -100 to 100, moving in whole steps to match
    // widthDisplay's rounding.
    t[kWidth] = continuousParameter("Width", 0, -100, 100, 1, Linear, P::kUnitCustom, widthDisplay);
    // The mode is filled in field by field and its default is left as it stands. A maximum of 2
    // with a step of 1 gives exactly the three choices defineParameter labels, Auto, Stereo and
    // Mono.
    t[kWidthMode].name = "Width Mode";
    t[kWidthMode].kind = ParamKind::List;
    t[kWidthMode].maxValue = 2.0;
    t[kWidthMode].step = 1.0;
    t[kLimiterActive] = switchParameter("Limiter Active", true);
    t[kLimiterThreshold] = continuousParameter("Limiter Threshold", double(limiter.threshold), -30, 0, 0.1, Linear,
                                               P::kUnitDB, decibelDisplay);
    t[kLimiterCeiling] = continuousParameter("Limiter Ceiling", double(limiter.ceiling), -30, 0, 0.1, Linear,
                                             P::kUnitDB, decibelDisplay);
    t[kLimiterTruePeak] = switchParameter("Limiter True Peak", limiter.truePeak);
    t[kLimiterLookahead] = switchParameter("Limiter Lookahead", limiter.lookahead);
    t[kLimiterLink] = switchParameter("Limiter Link", false);
    return t;
}

}  // namespace

// The function-local static is built once, on the first call, and C++ makes that initialisation
// thread-safe. Every later call returns the same table.
const std::array<ParameterDefinition, kParameterCount>& parameterTable() {
    static const std::array<ParameterDefinition, kParameterCount> table = buildTable();
    return table;
}

}  // namespace ombrevallis::plugin
