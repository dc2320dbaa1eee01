#pragma once
// Text of a table case for test names and failure messages: printable, escaped and short, so a case
// with a 200 KB document still prints as one readable line.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace ovtest {

/// The first `limit` bytes of the text, quoted and escaped, with the full size after longer ones.
inline std::string excerpt(std::string_view text, std::size_t limit = 40) {
    std::string shown = ::testing::PrintToString(std::string(text.substr(0, limit)));
    if (text.size() > limit) shown += "... (" + std::to_string(text.size()) + " bytes)";
    return shown;
}

}  // namespace ovtest
