#pragma once
// Wrapping a text into lines no wider than a width, for message boxes: at newlines, after spaces
// and after path separators, and inside a word only when the word alone is wider than the line.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace iplug::igraphics {

/// Lines of `utf8`, each no wider than `maxWidth` by `measure` (a line's width): breaks at newlines,
/// after spaces (dropped at a line's end) and after '/' and '\'; a word or path piece wider than a
/// line is broken inside itself at whole characters, as many on each line as fit (at least one).
/// Characters are walked with the framework's UTF-8 decoder, so a malformed sequence is never split.
std::vector<std::string> WrapText(std::string_view utf8, float maxWidth,
                                  const std::function<float(std::string_view)>& measure);

}  // namespace iplug::igraphics
