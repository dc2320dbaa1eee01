#pragma once
// A decimal-comma locale for the calling process while the object lives: the system's de_DE.UTF-8
// when installed, else one built with localedef into a private folder. The previous locale comes
// back and the folder goes when it is destroyed.

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

namespace ovtest {

class DecimalCommaLocale {
public:
    // category: LC_NUMERIC for number formatting only, LC_ALL for the whole locale.
    explicit DecimalCommaLocale(int category_ = LC_NUMERIC) : category(category_) {
        previous = std::setlocale(category, nullptr);
        if (std::setlocale(category, kName)) return;
        const auto dir = std::filesystem::temp_directory_path() / ("ombrevallis-locale-" + std::to_string(getpid()));
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        built = dir;
        const std::string command = "localedef -i de_DE -f UTF-8 '" + (dir / kName).string() + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0 && !std::filesystem::exists(dir / kName)) return;
        setenv("LOCPATH", dir.c_str(), 1);
        std::setlocale(category, kName);
    }
    ~DecimalCommaLocale() {
        std::setlocale(category, previous.c_str());
        if (built.empty()) return;
        unsetenv("LOCPATH");
        std::error_code ignored;
        std::filesystem::remove_all(built, ignored);
    }
    DecimalCommaLocale(const DecimalCommaLocale&) = delete;
    DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;

    // Whether numbers are now written with a comma.
    bool active() const {
        char text[16];
        std::snprintf(text, sizeof text, "%.1f", 1.5);
        return std::string(text) == "1,5";
    }

    static constexpr const char* kName = "de_DE.UTF-8";

private:
    int category;
    std::string previous;
    std::filesystem::path built;
};

}  // namespace ovtest
