#pragma once

#include <string_view>

namespace fernhollow::presets {

/// A typed preset name without the spaces and tabs at either end (no other character is
/// trimmed); empty when nothing else is left.
constexpr std::string_view trimmedName(std::string_view name) {
    const std::size_t first = name.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return name.substr(first, name.find_last_not_of(" \t") - first + 1);
}

}  // namespace fernhollow::presets
