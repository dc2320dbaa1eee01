/*
 * Parses a JSON text into a tree of Value nodes, and writes byte strings back as JSON string
 * literals. read points a Reader at the text and calls document, which runs the recursive parse.
 * parse picks a branch by the first byte; array and object call it again one level deeper, while
 * string, hex4 and appendUtf8 turn escapes into bytes. The Reader's only state is the input
 * pointer and pos, which each step advances as it consumes, and any false return abandons the
 * whole text.
 */
#include "updates/Json.h"

#include <clocale>
#include <cstdlib>
#include <locale.h>

namespace fernhollow::json {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Numbers are converted in the C locale so that a host's decimal comma never changes them.
double toDouble(const std::string& text) {
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
    // number has already checked the grammar, so strtod_l consumes the whole substring and the end
    // pointer is not needed; a value beyond the double range, such as 1e400, comes back as
    // infinity.
    return strtod_l(text.c_str(), nullptr, cLocale);
}

}  // namespace

Value::Value() noexcept = default;
Value::Value(const Value&) = default;
Value::Value(Value&&) noexcept = default;
Value& Value::operator=(const Value&) = default;
Value& Value::operator=(Value&&) noexcept = default;
Value::~Value() = default;

// Stops at the first member named key, so {"a":1,"a":"x"} gives nothing for "a" even though a
// later duplicate is a string.
std::optional<std::string> Value::string(const std::string& key) const {
    if (kind != Kind::kObject) return std::nullopt;
    for (const auto& [name, value] : members) {
        if (name != key) continue;
        if (value.kind != Kind::kString) return std::nullopt;
        return value.text;
    }
    return std::nullopt;
}

namespace detail {

void Reader::skipWhitespace() {
    while (!atEnd()) {
        const char c = peek();
        // Only these four bytes count as whitespace; a form feed, for one, is left for the caller
        // to reject.
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
        ++pos;
    }
}

std::optional<Value> Reader::document() {
    Value value;
    if (!parse(value, 0)) return std::nullopt;
    skipWhitespace();
    // Anything but whitespace after the value fails the text, so "{} x" or two values in a row
    // give no document.
    if (!atEnd()) return std::nullopt;
    return value;
}

bool Reader::literal(const char* word) {
    // pos moves with each matched byte, so "tru" at the end of the input fails when the end is
    // reached before 'e'.
    for (; *word != '\0'; ++word, ++pos) {
        if (atEnd() || peek() != *word) return false;
    }
    return true;
}

bool Reader::parse(Value& out, int depth) {
    // The top value is at depth 0 and each container passes depth + 1 to its children, so nine
    // nested '[' are accepted and any value inside the ninth is rejected at depth 9.
    if (depth > kMaxDepth) return false;
    skipWhitespace();
    if (atEnd()) return false;
    switch (peek()) {
        case '"':
            out.kind = Value::Kind::kString;
            return string(out.text);
        case '[':
            out.kind = Value::Kind::kArray;
            return array(out, depth);
        case '{':
            out.kind = Value::Kind::kObject;
            return object(out, depth);
        case 't':
            out.kind = Value::Kind::kBool;
            out.boolean = true;
            return literal("true");
        case 'f':
            out.kind = Value::Kind::kBool;
            return literal("false");
        case 'n':
            // kind stays at kNull and boolean at false because every caller passes a freshly made
            // Value.
            return literal("null");
        default:
            // Any other first byte, a stray ']' or ',' included, goes to number, which fails
            // unless it sees '-' or a digit; this is how "[1,]" is rejected.
            return number(out);
    }
}

bool Reader::array(Value& out, int depth) {
    ++pos;
    skipWhitespace();
    if (!atEnd() && peek() == ']') {
        ++pos;
        return true;
    }
    for (;;) {
        Value item;
        if (!parse(item, depth + 1)) return false;
        out.items.push_back(std::move(item));
        skipWhitespace();
        if (atEnd()) return false;
        const char c = (*input)[pos++];
        if (c == ']') return true;
        if (c != ',') return false;
    }
}

bool Reader::object(Value& out, int depth) {
    ++pos;
    skipWhitespace();
    if (!atEnd() && peek() == '}') {
        ++pos;
        return true;
    }
    for (;;) {
        skipWhitespace();
        std::string key;
        // Keys must be strings, so a trailing comma as in {"a":1,} fails here when string finds
        // '}'.
        if (!string(key)) return false;
        skipWhitespace();
        if (atEnd() || (*input)[pos++] != ':') return false;
        Value value;
        if (!parse(value, depth + 1)) return false;
        // Duplicate keys are all kept, in document order.
        out.members.emplace_back(std::move(key), std::move(value));
        skipWhitespace();
        if (atEnd()) return false;
        const char c = (*input)[pos++];
        if (c == '}') return true;
        if (c != ',') return false;
    }
}

bool Reader::number(Value& out) {
    const std::size_t start = pos;
    auto digits = [this] {
        while (!atEnd() && isDigit(peek())) ++pos;
    };
    // Only '-' may come before the first digit; a leading '+' fails at the digit test.
    if (!atEnd() && peek() == '-') ++pos;
    if (atEnd() || !isDigit(peek())) return false;
    // A leading zero stands alone; digits after it are left for the caller to reject.
    if (peek() == '0') {
        ++pos;
    } else {
        digits();
    }
    if (!atEnd() && peek() == '.') {
        ++pos;
        // At least one digit must follow the point, so "1." fails; the exponent below likewise
        // needs a digit, so "1e" fails.
        if (atEnd() || !isDigit(peek())) return false;
        digits();
    }
    if (!atEnd() && (peek() == 'e' || peek() == 'E')) {
        ++pos;
        if (!atEnd() && (peek() == '+' || peek() == '-')) ++pos;
        if (atEnd() || !isDigit(peek())) return false;
        digits();
    }
    out.kind = Value::Kind::kNumber;
    // For "-0.5e+3" every part matches, pos ends after the '3', and the value becomes -500.
    out.number = toDouble(input->substr(start, pos - start));
    return true;
}

bool Reader::string(std::string& out) {
    if (atEnd() || peek() != '"') return false;
    ++pos;
    for (;;) {
        if (atEnd()) return false;
        // Cast to unsigned so that bytes from 0x80 up compare above 0x20; they are copied as they
        // stand, with no UTF-8 check.
        const auto c = static_cast<unsigned char>((*input)[pos++]);
        if (c == '"') return true;
        // Raw control bytes, a literal newline included, are refused inside a string; they must
        // come escaped.
        if (c < 0x20) return false;
        if (c != '\\') {
            out.push_back(static_cast<char>(c));
            continue;
        }
        if (atEnd()) return false;
        switch ((*input)[pos++]) {
            case '"':
                out.push_back('"');
                break;
            case '\\':
                out.push_back('\\');
                break;
            case '/':
                out.push_back('/');
                break;
            case 'b':
                out.push_back('\b');
                break;
            case 'f':
                out.push_back('\f');
                break;
            case 'n':
                out.push_back('\n');
                break;
            case 'r':
                out.push_back('\r');
                break;
            case 't':
                out.push_back('\t');
                break;
            case 'u': {
                unsigned u = 0;
                if (!hex4(u)) return false;
                if (u >= 0xDC00 && u <= 0xDFFF) return false;  // a low surrogate on its own
                if (u >= 0xD800 && u <= 0xDBFF) {
                    // pos never exceeds the size here, so the subtraction cannot wrap.
                    if (input->size() - pos < 2 || (*input)[pos] != '\\' || (*input)[pos + 1] != 'u') return false;
                    pos += 2;
                    unsigned low = 0;
                    if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
                    u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
                }
                appendUtf8(out, u);
                break;
            }
            default:
                return false;
        }
    }
}

bool Reader::hex4(unsigned& out) {
    if (input->size() - pos < 4) return false;
    unsigned value = 0;
    for (int i = 0; i < 4; ++i) {
        const char c = (*input)[pos++];
        unsigned digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else {
            return false;
        }
        // The first digit is the highest, so "00e9" gives 0xE9.
        value = value << 4 | digit;
    }
    out = value;
    return true;
}

void Reader::appendUtf8(std::string& out, unsigned cp) {
    auto put = [&out](unsigned byte) { out.push_back(static_cast<char>(byte)); };
    // The length follows the range: 0x1F600 takes the last branch and becomes F0 9F 98 80.
    if (cp < 0x80) {
        put(cp);
    } else if (cp < 0x800) {
        put(0xC0 | cp >> 6);
        put(0x80 | (cp & 0x3F));
    } else if (cp <= 0xFFFF) {
        put(0xE0 | cp >> 12);
        put(0x80 | (cp >> 6 & 0x3F));
        put(0x80 | (cp & 0x3F));
    } else {
        put(0xF0 | cp >> 18);
        put(0x80 | (cp >> 12 & 0x3F));
        put(0x80 | (cp >> 6 & 0x3F));
        put(0x80 | (cp & 0x3F));
    }
}

}  // namespace detail

std::optional<Value> read(const std::string& text) {
    detail::Reader reader;
    // The reader keeps only a pointer to text, which lasts for this whole call.
    reader.input = &text;
    return reader.document();
}

std::string quote(const std::string& s) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    // Room for the two quotes; escapes may still grow the string past this.
    out.reserve(s.size() + 2);
    out.push_back('"');
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out.push_back(kHex[c >> 4]);
                    out.push_back(kHex[c & 0xF]);
                } else {
                    out.push_back(ch);
                }
        }
    }
    out.push_back('"');
    return out;
}

}  // namespace fernhollow::json
