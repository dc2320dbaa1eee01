// The per-user data folder from XDG_DATA_HOME, HOME or the password database.
#include "framework/core/AppSupportPath.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <pwd.h>
#include <string>
#include <unistd.h>

namespace ovtest {

namespace {

// Sets or unsets one variable for a scope.
class ScopedEnv {
public:
    // Remembers the variable's current value before changing it, so the destructor can put it
    // back. An empty optional unsets the variable, which is how a case says the variable is absent
    // rather than empty. The name pointer is kept, not copied, so it must outlive the object;
    // string literals do.
    ScopedEnv(const char* name_, std::optional<std::string> value) : name(name_) {
        if (const char* old = getenv(name)) previous = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    // Restores the value seen at construction, or unsets the variable if it had none, so each case
    // leaves the environment as it found it.
    ~ScopedEnv() {
        if (previous)
            setenv(name, previous->c_str(), 1);
        else
            unsetenv(name);
    }

private:
    const char* name;
    std::optional<std::string> previous;
};

// Gives an empty string when the user has no password entry or the entry has no home directory.
std::string passwordHome() {
    const passwd* entry = getpwuid(getuid());
    return entry && entry->pw_dir ? entry->pw_dir : "";
}

}  // namespace

TEST(AppSupportPath, UserFolderRules) {
    struct Case {
        const char* what;
        std::optional<std::string> xdg;
        std::optional<std::string> home;
        std::string expected;
    };
    const std::string pw = passwordHome();
    // A home of "/" would otherwise give "//.local/share". For example, a password home of
    // "/home/u" gives "/home/u/.local/share".
    const std::string pwShare = (pw == "/" ? "" : pw) + "/.local/share";
    const Case cases[] = {
        {"XDG_DATA_HOME wins", "/tmp/ov-data", "/tmp/ov-home", "/tmp/ov-data"},
        {"trailing slashes go", "/tmp/ov-data//", "/tmp/ov-home", "/tmp/ov-data"},
        {"relative XDG_DATA_HOME is ignored", "rel/data", "/tmp/ov-home", "/tmp/ov-home/.local/share"},
        {"empty XDG_DATA_HOME is ignored", "", "/tmp/ov-home/", "/tmp/ov-home/.local/share"},
        {"no XDG_DATA_HOME", std::nullopt, "/tmp/ov-home", "/tmp/ov-home/.local/share"},
        {"no HOME: the password database", std::nullopt, std::nullopt, pwShare},
        {"relative HOME: the password database", std::nullopt, "home", pwShare},
    };
    // Both variables are set again for every case, so nothing carries over from the case before.
    // At the end of each pass, home is destroyed before xdg, in reverse order of declaration.
    for (const Case& c : cases) {
        ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        ScopedEnv home("HOME", c.home);
        WDL_String path;
        iplug::AppSupportPath(path);
        EXPECT_EQ(std::string(path.Get()), c.expected) << c.what;
    }
}

}  // namespace ovtest
