#pragma once
// Expected files in tests/data/ (CMake passes the folder in): the parameter table as
// tab-separated text and state chunks as commented hex. Tests compare with them; with
// OMBREVALLIS_REGENERATE_GOLDEN=1 in the environment the test that owns a file rewrites it
// instead, and the diff is reviewed like code.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace ovtest {

inline std::string testDataPath(const std::string& name) { return std::string(OMBREVALLIS_TEST_DATA_DIR) + "/" + name; }

inline bool regeneratingExpectedFiles() {
    const char* regen = std::getenv("OMBREVALLIS_REGENERATE_GOLDEN");
    return regen != nullptr && std::string(regen) == "1";
}

inline std::optional<std::string> readTextFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline bool writeTextFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return out.good();
}

/// The shortest text that reads back as exactly `v`.
inline std::string exactText(double v) {
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
    return std::string(buffer, end);
}

inline std::vector<std::string> splitTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t from = 0;
    for (std::size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1)
        fields.push_back(line.substr(from, tab - from));
    fields.push_back(line.substr(from));
    return fields;
}

// ---- parameters.tsv: one row per parameter, in id order.

/// One parameter as a host sees it; `kind` is "switch", "list" or "continuous", `shape` is
/// "linear" or "exponential", `steps` the host's step count (0 for continuous).
struct ExpectedParameter {
    int id = 0;
    std::string name;
    std::string kind;
    double minValue = 0.0;
    double maxValue = 0.0;
    double defaultValue = 0.0;
    int steps = 0;
    std::string shape;
    std::array<std::string, 3> texts;  // display texts at the minimum, the default and the maximum

    std::array<double, 3> textPositions() const { return {minValue, defaultValue, maxValue}; }

    /// The default as the host's normalised value.
    double defaultNormalized() const {
        if (shape == "exponential") return std::log(defaultValue / minValue) / std::log(maxValue / minValue);
        return (defaultValue - minValue) / (maxValue - minValue);
    }
};

inline const char* kParameterTableHeading =
    "# The parameter table as hosts and the editor see it; values are exact doubles.\n"
    "# id\tname\tkind\tmin\tmax\tdefault\tsteps\tshape\ttext at min\ttext at default\ttext at max\n";

inline std::string parameterRow(const ExpectedParameter& p) {
    return std::to_string(p.id) + '\t' + p.name + '\t' + p.kind + '\t' + exactText(p.minValue) + '\t' +
           exactText(p.maxValue) + '\t' + exactText(p.defaultValue) + '\t' + std::to_string(p.steps) + '\t' + p.shape +
           '\t' + p.texts[0] + '\t' + p.texts[1] + '\t' + p.texts[2];
}

/// The rows of a table text; empty with `error` set when a row does not read.
inline std::vector<ExpectedParameter> parseParameterTable(const std::string& text, std::string& error) {
    std::vector<ExpectedParameter> rows;
    std::istringstream lines(text);
    int lineNumber = 0;
    const auto number = [](const std::string& s, auto& out) {
        const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
        return ec == std::errc() && end == s.data() + s.size();
    };
    for (std::string line; std::getline(lines, line);) {
        ++lineNumber;
        if (line.empty() || line[0] == '#') continue;
        const auto f = splitTabs(line);
        ExpectedParameter p;
        if (f.size() != 11 || !number(f[0], p.id) || !number(f[3], p.minValue) || !number(f[4], p.maxValue) ||
            !number(f[5], p.defaultValue) || !number(f[6], p.steps)) {
            error = "line " + std::to_string(lineNumber) + " does not read: " + line;
            return {};
        }
        p.name = f[1];
        p.kind = f[2];
        p.shape = f[7];
        p.texts = {f[8], f[9], f[10]};
        rows.push_back(std::move(p));
    }
    return rows;
}

/// The stored table, read once; a missing or unreadable file fails the calling test.
inline const std::vector<ExpectedParameter>& expectedParameters() {
    static const std::pair<std::vector<ExpectedParameter>, std::string> table = [] {
        const std::string path = testDataPath("parameters.tsv");
        const auto text = readTextFile(path);
        if (!text) return std::pair{std::vector<ExpectedParameter>{}, "missing " + path};
        std::string error;
        auto rows = parseParameterTable(*text, error);
        return std::pair{std::move(rows), error.empty() ? error : path + ": " + error};
    }();
    if (!table.second.empty()) ADD_FAILURE() << table.second;
    return table.first;
}

inline std::vector<double> expectedDefaults() {
    std::vector<double> values;
    for (const auto& p : expectedParameters()) values.push_back(p.defaultValue);
    return values;
}

// ---- State chunks: hex bytes in file order, a field per line; "#" starts a comment.

using Bytes = std::vector<std::uint8_t>;

/// The bytes of a hex text; empty with `error` set on anything but hex pairs and comments.
inline Bytes parseHex(const std::string& text, std::string& error) {
    Bytes bytes;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream tokens(line.substr(0, line.find('#')));
        for (std::string token; tokens >> token;) {
            unsigned value = 0;
            const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value, 16);
            if (token.size() != 2 || ec != std::errc() || end != token.data() + 2) {
                error = "not a hex byte: " + token;
                return {};
            }
            bytes.push_back(static_cast<std::uint8_t>(value));
        }
    }
    return bytes;
}

/// The stored bytes of `name` in tests/data; a missing or unreadable file fails the calling test.
inline Bytes expectedBytes(const std::string& name) {
    const std::string path = testDataPath(name);
    const auto text = readTextFile(path);
    if (!text) {
        ADD_FAILURE() << "missing " << path << " (run with OMBREVALLIS_REGENERATE_GOLDEN=1)";
        return {};
    }
    std::string error;
    Bytes bytes = parseHex(*text, error);
    if (!error.empty()) ADD_FAILURE() << path << ": " << error;
    return bytes;
}

/// A run of bytes and what it holds.
struct HexField {
    std::size_t length;
    std::string comment;
};

/// Hex text of `bytes`, one field per line (16 bytes per line within a long field); bytes after
/// the last field follow without comments.
inline std::string hexText(const std::string& heading, const Bytes& bytes, std::vector<HexField> fields) {
    std::string out = heading;
    std::size_t covered = 0;
    for (const auto& f : fields) covered += f.length;
    if (covered < bytes.size()) fields.push_back({bytes.size() - covered, ""});
    std::size_t at = 0;
    for (const auto& f : fields) {
        for (std::size_t row = 0; row < f.length && at < bytes.size(); row += 16) {
            std::string line;
            for (std::size_t i = row; i < std::min(f.length, row + 16) && at < bytes.size(); ++i, ++at) {
                char hex[4];
                std::snprintf(hex, sizeof hex, "%02x", bytes[at]);
                if (!line.empty()) line += ' ';
                line += hex;
            }
            if (row == 0 && !f.comment.empty()) {
                line += "  # ";
                line += f.comment;
            }
            out += line + '\n';
        }
    }
    return out;
}

inline std::int64_t littleEndianAt(const Bytes& b, std::size_t at, int size) {
    std::uint64_t v = 0;
    for (int i = size - 1; i >= 0; --i) v = (v << 8) | b.at(at + static_cast<std::size_t>(i));
    return size == 4 ? static_cast<std::int32_t>(static_cast<std::uint32_t>(v)) : static_cast<std::int64_t>(v);
}

/// Fields of `count` float64 values from `at`, each named from `names` and decoded, then the
/// int32 host-bypass flag.
inline std::vector<HexField> valueFields(const Bytes& b, std::size_t at, std::size_t count,
                                         const std::vector<std::string>& names) {
    std::vector<HexField> fields;
    for (std::size_t i = 0; i < count && at + 8 * i + 8 <= b.size(); ++i) {
        double v = 0.0;
        const auto bits = static_cast<std::uint64_t>(littleEndianAt(b, at + 8 * i, 8));
        std::memcpy(&v, &bits, sizeof v);
        fields.push_back({8, std::to_string(i) + (i < names.size() ? " " + names[i] : "") + " = " + exactText(v)});
    }
    if (at <= b.size() && count <= (b.size() - at) / 8 && b.size() - at - 8 * count >= 4)
        fields.push_back({4, "host bypass " + std::to_string(littleEndianAt(b, at + 8 * count, 4))});
    return fields;
}

/// Fields of a chunk of the plug-in's own layout: tag, header, name, mark, values, host bypass.
inline std::vector<HexField> taggedStateFields(const Bytes& b, const std::vector<std::string>& names) {
    if (b.size() < 24) return {};
    const auto i32 = [&](std::size_t at) { return std::to_string(littleEndianAt(b, at, 4)); };
    const auto nameLength = static_cast<std::size_t>(littleEndianAt(b, 20, 4));
    std::vector<HexField> fields = {{4, "tag \"OVS1\""},
                                    {4, "version " + i32(4)},
                                    {4, "accent " + i32(8)},
                                    {4, "editor width " + i32(12)},
                                    {4, "editor height " + i32(16)},
                                    {4, "name length " + i32(20)}};
    if (nameLength > b.size() - 24 || b.size() - 24 - nameLength < 8) return fields;
    const std::size_t after = 24 + nameLength;
    if (nameLength > 0)
        fields.push_back(
            {nameLength,
             "name \"" + std::string(b.begin() + 24, b.begin() + static_cast<std::ptrdiff_t>(after)) + "\""});
    fields.push_back({4, "modified " + i32(after)});
    fields.push_back({4, "value count " + i32(after + 4)});
    const auto values = valueFields(b, after + 8, static_cast<std::size_t>(littleEndianAt(b, after + 4, 4)), names);
    fields.insert(fields.end(), values.begin(), values.end());
    return fields;
}

/// Compares `actual` with the stored bytes of `name`, naming the first byte that differs; with
/// the switch set it rewrites the file as `heading` and `fields` describe it.
inline void expectStoredBytes(const std::string& name, const Bytes& actual, const std::string& heading,
                              const std::vector<HexField>& fields) {
    const std::string path = testDataPath(name);
    if (regeneratingExpectedFiles()) {
        ASSERT_TRUE(writeTextFile(path, hexText(heading, actual, fields))) << path;
        return;
    }
    const Bytes expected = expectedBytes(name);
    std::size_t first = 0;
    while (first < actual.size() && first < expected.size() && actual[first] == expected[first]) ++first;
    EXPECT_EQ(actual.size(), expected.size()) << name;
    EXPECT_EQ(first, std::min(actual.size(), expected.size())) << name << ": first difference at byte " << first;
}

}  // namespace ovtest
