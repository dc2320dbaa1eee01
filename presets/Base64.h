#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks) for preset states.
namespace fernhollow::presets {

std::string toBase64(const std::vector<std::uint8_t>& bytes);

/// Strict decoding: the length must be a multiple of four, padding only at the very end, and
/// nothing outside the alphabet. Returns false on any other text; bytes is emptied first.
bool fromBase64(std::string_view text, std::vector<std::uint8_t>& bytes);

}  // namespace fernhollow::presets
