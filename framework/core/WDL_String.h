#pragma once

#include <string>

/// A small growable text: display texts, labels and paths. Never null: Get() returns "" when
/// empty. Main thread (it allocates).
class WDL_String {
public:
    WDL_String() = default;

    /// Replaces the text; with maxLen > 0 at most maxLen bytes of `text` are taken.
    void Set(const char* text, int maxLen = 0);
    void Append(const char* text, int maxLen = 0);
    /// printf into the text, at most maxLen bytes, in the "C" locale whatever the process locale.
    void SetFormatted(int maxLen, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

    const char* Get() const { return mText.c_str(); }
    int GetLength() const { return static_cast<int>(mText.size()); }
    void Clear() { mText.clear(); }

private:
    std::string mText;
};
