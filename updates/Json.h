#pragma once
// A strict JSON reader for small documents (the update feed and its record) and string quoting.
// The reader accepts exactly the JSON grammar with a nesting limit and never says where or why it
// failed: a malformed text is simply no document.

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fernhollow::json {

/// One node of a document. Every field exists; only those of its kind carry meaning.
struct Value {
    enum class Kind : int { kNull = 0, kBool = 1, kNumber = 2, kString = 3, kArray = 4, kObject = 5 };

    Kind kind = Kind::kNull;
    bool boolean = false;
    double number = 0.0;
    std::string text;                                    // decoded bytes of a string value
    std::vector<Value> items;                            // array elements in document order
    std::vector<std::pair<std::string, Value>> members;  // object members in order, duplicates kept

    // Defined where Value is complete: a pair holding a Value cannot be instantiated inside it.
    Value() noexcept;
    Value(const Value&);
    Value(Value&&) noexcept;
    Value& operator=(const Value&);
    Value& operator=(Value&&) noexcept;
    ~Value();

    /// The text of the first member named key, when this is an object and that member is a string.
    std::optional<std::string> string(const std::string& key) const;
};

namespace detail {

/// Reading state for one document; construct over a text that outlives it and call document() once.
struct Reader {
    // Containers may nest this deep; a container at the limit can only be empty.
    static constexpr int kMaxDepth = 8;

    const std::string* input = nullptr;
    std::size_t pos = 0;

    /// The whole input as one JSON text (surrounding whitespace allowed), or nothing.
    std::optional<Value> document();
    bool parse(Value& out, int depth);
    bool string(std::string& out);
    bool hex4(unsigned& out);
    static void appendUtf8(std::string& out, unsigned codePoint);

private:
    bool atEnd() const { return pos >= input->size(); }
    char peek() const { return (*input)[pos]; }
    void skipWhitespace();
    bool literal(const char* word);
    bool number(Value& out);
    bool array(Value& out, int depth);
    bool object(Value& out, int depth);
};

}  // namespace detail

/// Reads text as one JSON document; nothing when it is not exactly one valid value.
std::optional<Value> read(const std::string& text);

/// s as a JSON string literal; reading it back gives exactly the bytes of s.
std::string quote(const std::string& s);

}  // namespace fernhollow::json
