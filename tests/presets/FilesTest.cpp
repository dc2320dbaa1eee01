/*
 * Tests the file helpers that the preset library builds on. They turn a typed preset name into a
 * file path, delete a file while reporting a short error text, and list a folder's regular files
 * by extension. The last two run in the temporary folder dir that TempFolderTest supplies.
 */
#include "presets/Files.h"

#include <algorithm>

#include "tests/support/TempFolder.h"

namespace ovtest {

using ovtest::TempFolderTest;

namespace fs = std::filesystem;
using namespace fernhollow::files;

namespace {

// One typed name and the file stem that pathForName must give for it.
struct NameCase {
    std::string name;
    std::string fileName;
};

TEST(PathForName, CleansTrimsCutsAndGuardsNames) {
    const std::string a79(79, 'a');
    // Separators, quotes and control characters other than DEL become '-'. Leading and trailing
    // spaces and dots are trimmed, and an empty result falls back to Preset. Names are cut to 80
    // bytes without splitting a UTF-8 sequence. The device words shown, in any case and with any
    // extension, get a trailing '-', while near misses such as COM0, COM10 or CONSOLE stay as they
    // are.
    const NameCase cases[] = {
        {"Bass", "Bass"},
        {"a/b:c?", "a-b-c-"},
        {"\"*/:<>?\\|", "---------"},
        {"tab\there", "tab-here"},
        {"line\nbreak\r", "line-break-"},
        {std::string("nul\0byte", 8), "nul-byte"},
        {"del\x7f", "del\x7f"},
        {"Grüße", "Grüße"},
        {"  .hidden. ", "hidden"},
        {"", "Preset"},
        {"...", "Preset"},
        {" . ", "Preset"},
        {std::string(81, 'x'), std::string(80, 'x')},
        {a79 + "é", a79},                                      // two-byte sequence across the cut
        {std::string(78, 'a') + "€", std::string(78, 'a')},    // three-byte sequence across the cut
        {std::string("a") + std::string(79, ' ') + "b", "a"},  // cut, then trimmed
        {"nul", "nul-"},
        {"Con.txt", "Con.txt-"},
        {" com3 ", "com3-"},
        {"Lpt1.old", "Lpt1.old-"},
        {"aux.", "aux-"},
        {"lpt9", "lpt9-"},
        {"COM0", "COM0"},
        {"COM10", "COM10"},
        {"LPT", "LPT"},
        {"CONSOLE", "CONSOLE"},
        {"PRN2", "PRN2"},
    };
    const fs::path folder = "/some/folder";
    for (const NameCase& c : cases) {
        const fs::path path = pathForName(folder, c.name, ".ovpreset", "Preset");
        EXPECT_EQ(path, folder / (c.fileName + ".ovpreset")) << "name '" << c.name << "'";
    }
}

using DeleteNamedFile = TempFolderTest;

TEST_F(DeleteNamedFile, RemovesFileAndNamesOnlyTheFileOnFailure) {
    const fs::path file = dir / "x.ovpreset";
    writeBytes(file, "x");
    // Starts with a value so the success case can show that the error text is left alone.
    std::string error = "untouched";
    EXPECT_TRUE(deleteNamedFile(file, error));
    EXPECT_EQ(error, "untouched");
    EXPECT_FALSE(fs::exists(file));

    // The second delete finds no file, and the error text names only the file, not its folder.
    EXPECT_FALSE(deleteNamedFile(file, error));
    EXPECT_EQ(error, "could not delete x.ovpreset");
}

using FilesWithExtension = TempFolderTest;

TEST_F(FilesWithExtension, KeepsRegularFilesWithExactExtension) {
    for (const char* name : {"x.ovpreset", "a.b.ovpreset", ".ovpreset", "x.ovpreset.partial",
                             "x.ovpreset.0123456789abcdef.partial", "x.OVPRESET", "x.txt"})
        writeBytes(dir / name, "x");
    fs::create_directory(dir / "y.ovpreset");
    fs::create_symlink(dir / "x.txt", dir / "link.ovpreset");
    fs::create_symlink(dir / "missing", dir / "dangling.ovpreset");
    fs::create_directory_symlink(dir / "y.ovpreset", dir / "dirlink.ovpreset");

    // Only names with the exact, case-sensitive extension count, and only when they are regular
    // files or links to them. A name that is only the extension, partial files, the directory, a
    // dangling link and a link to a directory are all left out.
    std::vector<fs::path> found = filesWithExtension(dir, ".ovpreset");
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<fs::path>{dir / "a.b.ovpreset", dir / "link.ovpreset", dir / "x.ovpreset"}));
}

TEST_F(FilesWithExtension, NoFolderGivesEmptyList) {
    writeBytes(dir / "file.ovpreset", "x");
    // A missing folder, and a path that is a file, both give an empty list rather than an error.
    EXPECT_TRUE(filesWithExtension(dir / "missing", ".ovpreset").empty());
    EXPECT_TRUE(filesWithExtension(dir / "file.ovpreset", ".ovpreset").empty());
}

}  // namespace

}  // namespace ovtest
