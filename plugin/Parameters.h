#pragma once
// The plug-in's 45 parameters: one table holds every name, kind, range, default, step, shape,
// unit and display function. A parameter's index is its host parameter id.

#include <array>
#include <string>

#include "dsp/Width.h"
#include "framework/core/IParam.h"

namespace ombrevallis::plugin {

inline constexpr int kParameterCount = 45;
inline constexpr int kNodeCount = 6;

// Parameter indexes.
inline constexpr int kBypass = 0;
inline constexpr int kSmootherActive = 1;
inline constexpr int kSmootherDepth = 2;
inline constexpr int kSmootherDetail = 3;
inline constexpr int kSmootherAttack = 4;
inline constexpr int kSmootherRelease = 5;
inline constexpr int kWidthActive = 36;
inline constexpr int kWidth = 37;
inline constexpr int kWidthMode = 38;
inline constexpr int kLimiterActive = 39;
inline constexpr int kLimiterThreshold = 40;
inline constexpr int kLimiterCeiling = 41;
inline constexpr int kLimiterTruePeak = 42;
inline constexpr int kLimiterLookahead = 43;
inline constexpr int kLimiterLink = 44;

// Node k = 0..5 (named "Node k+1"): four parameters node after node from 6, the depths from 30.
constexpr int nodeFreq(int k) { return 6 + 4 * k; }
constexpr int nodeThreshold(int k) { return 7 + 4 * k; }
constexpr int nodeQ(int k) { return 8 + 4 * k; }
constexpr int nodeOn(int k) { return 9 + 4 * k; }
constexpr int nodeDepth(int k) { return 30 + k; }

enum class ParamKind { Switch, List, Continuous };
enum class ParamShape { Linear, Exponential };

/// Writes the text the host and the editor show for a real value (at most 32 characters).
using DisplayFunction = void (*)(double value, WDL_String& out);

struct ParameterDefinition {
    std::string name;
    ParamKind kind = ParamKind::Continuous;
    double defaultValue = 0.0;
    double minValue = 0.0;
    double maxValue = 1.0;
    double step = 0.0;  // continuous only: the display precision, never a snap
    ParamShape shape = ParamShape::Linear;
    iplug::IParam::EParamUnit unit = iplug::IParam::kUnitCustom;
    DisplayFunction display = nullptr;  // null: the framework's own text
};

/// The whole table, in index order; built once, any thread.
const std::array<ParameterDefinition, kParameterCount>& parameterTable();

/// The list texts of Width Mode, indexed by the value of Width::Mode (AUTO, STEREO, MONO).
inline constexpr std::array<const char*, 3> kWidthModeTexts{"AUTO", "STEREO", "MONO"};
/// The Width Mode parameter's text for a mode.
inline const char* widthModeText(fernhollow::dsp::Width::Mode mode) {
    return kWidthModeTexts[static_cast<std::size_t>(mode)];
}

// Display functions; WDL_String formats in the C locale, whatever LC_NUMERIC says.
void percentDisplay(double value, WDL_String& out);
void millisecondsDisplay(double value, WDL_String& out);
void frequencyDisplay(double value, WDL_String& out);
void signedDecibelDisplay(double value, WDL_String& out);
void widthDisplay(double value, WDL_String& out);
void decibelDisplay(double value, WDL_String& out);

}  // namespace ombrevallis::plugin
