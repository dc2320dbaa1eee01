#pragma once
// The state chunk's byte layout (little-endian int32 fields and float64 values):
//   tag "OVS1", version, accent, editor width, editor height, name length N, N name bytes,
//   modified flag, value count M, M float64 values, host-bypass flag.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ombrevallis::plugin {

inline constexpr std::int32_t kStateTag = 0x4F565331;  // "OVS1", "O" in the high byte
inline constexpr std::int32_t kStateVersion = 1;

/// The fields in front of the values.
struct StateHeader {
    std::int32_t accent = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::string name;  // cut at its first zero byte
    bool modified = false;
    std::int32_t count = 0;        // M
    std::int64_t valuesStart = 0;  // position of the first value
};

/// Reads the header from `start`. Empty when the bytes are not of this layout (missing tag, a field
/// that does not fit, a negative name length or count): the caller then falls back to the plain
/// list of values. All offsets are 64-bit, so no length can wrap around.
std::optional<StateHeader> readStateHeader(const std::uint8_t* data, std::int64_t size, std::int64_t start);

/// True when all `count` values from `valuesStart` and the int32 host-bypass flag after them lie
/// inside `size` bytes.
bool stateValuesFit(const StateHeader& header, std::int64_t size);

std::int32_t readInt32(const std::uint8_t* p);
double readFloat64(const std::uint8_t* p);
void appendInt32(std::vector<std::uint8_t>& out, std::int32_t v);
void appendFloat64(std::vector<std::uint8_t>& out, double v);

}  // namespace ombrevallis::plugin
