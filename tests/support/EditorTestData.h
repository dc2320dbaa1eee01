#pragma once
// A data folder of the test's own, with the editor's fonts in the shared resource folder
// "Ombrevallis" (where the editor looks after the bundle), and the update check on loopback.

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace ovtest {

inline std::filesystem::path makeEditorTestData(const char* name) {
    namespace fs = std::filesystem;
    const fs::path data = fs::temp_directory_path() / (std::string(name) + "-" + std::to_string(getpid()));
    fs::create_directories(data / "Ombrevallis");
    const fs::path roboto = OMBREVALLIS_ROBOTO_DIR;
    std::error_code ec;
    fs::create_symlink(roboto / "RobotoTTF" / "Roboto-Regular.ttf", data / "Ombrevallis" / "Roboto-Regular.ttf", ec);
    fs::create_symlink(roboto / "RobotoCondensed-Bold.ttf", data / "Ombrevallis" / "RobotoCondensed-Bold.ttf", ec);
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    setenv("FERNHOLLOW_UPDATES_URL", "http://127.0.0.1:9/updates.json", 1);
    return data;
}

/// makeEditorTestData once for the whole test program (the first name given names the folder),
/// the folder removed when the program ends.
inline void useEditorTestDataForTheProgram(const char* name) {
    struct Data {
        std::filesystem::path folder;
        ~Data() {
            std::error_code ec;
            std::filesystem::remove_all(folder, ec);
        }
    };
    static const Data data{makeEditorTestData(name)};
}

}  // namespace ovtest
