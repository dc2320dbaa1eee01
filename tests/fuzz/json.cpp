// Fuzzes the JSON reader: any input either fails or gives a tree within the depth limit whose
// strings survive quoting, and quoting the raw input always reads back to the same bytes.

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <string>

#include "updates/Json.h"

namespace ovtest {
namespace {

using fernhollow::json::Value;

void check(bool condition) {
    if (!condition) std::abort();
}

int depthOf(const Value& value) {
    int deepest = 0;
    for (const Value& item : value.items) deepest = std::max(deepest, depthOf(item) + 1);
    for (const auto& member : value.members) deepest = std::max(deepest, depthOf(member.second) + 1);
    return deepest;
}

void roundTrip(const std::string& bytes) {
    const auto back = fernhollow::json::read(fernhollow::json::quote(bytes));
    check(back && back->kind == Value::Kind::kString && back->text == bytes);
}

void walk(const Value& value) {
    if (value.kind == Value::Kind::kString) roundTrip(value.text);
    for (const Value& item : value.items) walk(item);
    for (std::size_t i = 0; i < value.members.size(); ++i) {
        const auto& [key, member] = value.members[i];
        roundTrip(key);
        walk(member);
        // The first member of a name decides its string lookup.
        std::size_t first = 0;
        while (value.members[first].first != key) ++first;
        if (first != i) continue;
        const auto text = value.string(key);
        check(text.has_value() == (member.kind == Value::Kind::kString));
        check(!text || *text == member.text);
    }
}

}  // namespace
}  // namespace ovtest

using namespace ovtest;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    if (const auto document = fernhollow::json::read(input)) {
        check(depthOf(*document) <= 9);
        walk(*document);
    }
    roundTrip(input);
    return 0;
}
