#include "plugin/StateChunk.h"

#include <bit>
#include <cstring>

namespace ombrevallis::plugin {

namespace {

std::uint64_t readLittleEndian(const std::uint8_t* p, int bytes) {
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

void appendLittleEndian(std::vector<std::uint8_t>& out, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace

std::int32_t readInt32(const std::uint8_t* p) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(readLittleEndian(p, 4)));
}

double readFloat64(const std::uint8_t* p) { return std::bit_cast<double>(readLittleEndian(p, 8)); }

void appendInt32(std::vector<std::uint8_t>& out, std::int32_t v) {
    appendLittleEndian(out, static_cast<std::uint32_t>(v), 4);
}

void appendFloat64(std::vector<std::uint8_t>& out, double v) {
    appendLittleEndian(out, std::bit_cast<std::uint64_t>(v), 8);
}

std::optional<StateHeader> readStateHeader(const std::uint8_t* data, std::int64_t size, std::int64_t start) {
    if (data == nullptr || start < 0 || start + 24 > size) return std::nullopt;
    const std::uint8_t* h = data + start;
    if (readInt32(h) != kStateTag) return std::nullopt;
    StateHeader header;
    header.accent = readInt32(h + 8);
    header.width = readInt32(h + 12);
    header.height = readInt32(h + 16);
    const std::int64_t nameLength = readInt32(h + 20);
    // A negative length cannot be a name: not this layout.
    if (nameLength < 0) return std::nullopt;
    const std::int64_t nameEnd = start + 24 + nameLength;
    if (nameEnd + 8 > size) return std::nullopt;
    const auto* name = reinterpret_cast<const char*>(h + 24);
    header.name.assign(name, strnlen(name, static_cast<std::size_t>(nameLength)));
    header.modified = readInt32(data + nameEnd) != 0;
    header.count = readInt32(data + nameEnd + 4);
    if (header.count < 0) return std::nullopt;
    header.valuesStart = nameEnd + 8;
    return header;
}

bool stateValuesFit(const StateHeader& header, std::int64_t size) {
    // The host-bypass flag that ends every chunk must be there too: the host reads it after
    // the values, and a chunk without it would be applied and then reported as failed.
    return header.valuesStart + 8 * std::int64_t{header.count} + 4 <= size;
}

}  // namespace ombrevallis::plugin
