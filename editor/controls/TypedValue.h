#pragma once
// Typed text to a parameter value: the number parser shared by the captions and the node readout,
// and the one-gesture send that moves every control of the parameter with it. Main thread.

#include <optional>
#include <string_view>

namespace iplug::igraphics {
class IControl;
}

namespace fernhollow::controls {

/// The number at the start of a typed text (after white space and an optional sign: '-', '+' or
/// U+2212), with '.' or ',' as the decimal separator, clamped to min..max. With allowKilo a 'k' or
/// 'K' after the number multiplies by 1000. Anything else after the number is ignored. Never reads
/// the process locale.
std::optional<double> parseTypedValue(std::string_view text, double min, double max, bool allowKilo);

namespace typed_value {

/// Parses text against the parameter's range and, when it holds a number, sets the parameter as one
/// host gesture (begin, send, end) and gives every control bound to it the new value. False when
/// nothing was set.
bool sendTypedValue(iplug::igraphics::IControl& control, int paramIdx, const char* text, bool allowKilo);

}  // namespace typed_value
}  // namespace fernhollow::controls
