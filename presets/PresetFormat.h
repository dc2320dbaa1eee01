#pragma once

#include <array>
#include <cstddef>

#include "ombrevallis/Identity.h"
#include "presets/Presets.h"

namespace ombrevallis::offline {

namespace detail {

/// Two texts as one, at compile time (for a preset header made of the product's name).
template <std::size_t N, std::size_t M>
constexpr std::array<char, N + M - 1> joined(const char (&a)[N], const char (&b)[M]) {
    std::array<char, N + M - 1> out{};
    for (std::size_t i = 0; i + 1 < N; ++i) out[i] = a[i];
    for (std::size_t i = 0; i < M; ++i) out[N - 1 + i] = b[i];
    return out;
}

inline constexpr auto kPresetHeader = joined(kProductName, " preset 1");

}  // namespace detail

/// The program's one kind of preset file: its header, folder and name in texts from the product's.
inline constexpr fernhollow::presets::Format kPresetFormat{".ovpreset", detail::kPresetHeader.data(), kProductName,
                                                           kProductName};

}  // namespace ombrevallis::offline
