#include "presets/Files.h"

#include <algorithm>

#include "TempFolder.h"

namespace fs = std::filesystem;
using namespace fernhollow::files;

namespace {

struct NameCase {
    std::string name;
    std::string fileName;
};

TEST(PathForName, CleansTrimsCutsAndGuardsNames) {
    const std::string a79(79, 'a');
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
        {std::string(78, 'a') + "€", std::string(78, 'a')}, // three-byte sequence across the cut
        {std::string("a") + std::string(79, ' ') + "b", "a"},           // cut, then trimmed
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

using ReplaceFile = TempFolderTest;

TEST_F(ReplaceFile, CreatesMissingFoldersAndReplacesExactBytes) {
    const fs::path target = dir / "a" / "b" / "x.ovpreset";
    const std::string binary("line\r\nnul\0end", 13);
    std::string error = "untouched";

    ASSERT_TRUE(replaceFile(target, "old", error));
    ASSERT_TRUE(replaceFile(target, binary, error));
    EXPECT_EQ(readBytes(target), binary);
    EXPECT_EQ(error, "untouched");
    EXPECT_FALSE(fs::exists(target.native() + ".partial"));
}

TEST_F(ReplaceFile, FailureLeavesTargetAndReportsPath) {
    struct Case {
        const char* what;
        fs::path target;
        void (*plant)(const fs::path& target);
    };
    const Case cases[] = {
        {"folder cannot be created", dir / "file" / "x.ovpreset",
         [](const fs::path& t) { writeBytes(t.parent_path(), "a file, not a folder"); }},
        {"target is a folder in use", dir / "busy.ovpreset",
         [](const fs::path& t) {
             fs::create_directories(t / "inside");
         }},
        {"temporary cannot be cleared", dir / "kept.ovpreset",
         [](const fs::path& t) {
             writeBytes(t, "old contents");
             fs::create_directories(t.native() + ".partial/inside");
         }},
    };
    for (const Case& c : cases) {
        c.plant(c.target);
        const bool hadFile = fs::is_regular_file(c.target);
        std::string error;
        EXPECT_FALSE(replaceFile(c.target, "new contents", error)) << c.what;
        EXPECT_EQ(error, "could not write " + c.target.string()) << c.what;
        if (hadFile) {
            EXPECT_EQ(readBytes(c.target), "old contents") << c.what;
        } else {
            EXPECT_FALSE(fs::is_regular_file(c.target.native() + ".partial")) << c.what;
        }
    }
}

TEST_F(ReplaceFile, NeverWritesThroughWhatStandsAtTheTemporaryName) {
    const fs::path outside = dir / "outside";
    fs::create_directory(outside);
    const fs::path victim = outside / "victim.txt";
    writeBytes(victim, "precious");
    const fs::path folder = dir / "presets";
    fs::create_directory(folder);

    struct Case {
        const char* what;
        std::string name;
        void (*plant)(const fs::path& temp, const fs::path& outside);
    };
    const Case cases[] = {
        {"link to an outside file", "a.ovpreset",
         [](const fs::path& temp, const fs::path& out) { fs::create_symlink(out / "victim.txt", temp); }},
        {"dangling link to an outside name", "b.ovpreset",
         [](const fs::path& temp, const fs::path& out) { fs::create_symlink(out / "created.txt", temp); }},
        {"stale temporary", "c.ovpreset",
         [](const fs::path& temp, const fs::path&) { writeBytes(temp, "left over from a crash, longer than new"); }},
    };
    for (const Case& c : cases) {
        const fs::path target = folder / c.name;
        const fs::path temp = target.native() + ".partial";
        c.plant(temp, outside);
        std::string error;
        ASSERT_TRUE(replaceFile(target, "new", error)) << c.what << ": " << error;
        EXPECT_EQ(readBytes(target), "new") << c.what;
        EXPECT_FALSE(fs::is_symlink(target)) << c.what;
        EXPECT_FALSE(fs::exists(fs::symlink_status(temp))) << c.what;
    }
    EXPECT_EQ(readBytes(victim), "precious");
    EXPECT_FALSE(fs::exists(outside / "created.txt"));
}

using DeleteNamedFile = TempFolderTest;

TEST_F(DeleteNamedFile, RemovesFileAndNamesOnlyTheFileOnFailure) {
    const fs::path file = dir / "x.ovpreset";
    writeBytes(file, "x");
    std::string error = "untouched";
    EXPECT_TRUE(deleteNamedFile(file, error));
    EXPECT_EQ(error, "untouched");
    EXPECT_FALSE(fs::exists(file));

    EXPECT_FALSE(deleteNamedFile(file, error));
    EXPECT_EQ(error, "could not delete x.ovpreset");
}

using FilesWithExtension = TempFolderTest;

TEST_F(FilesWithExtension, KeepsRegularFilesWithExactExtension) {
    for (const char* name : {"x.ovpreset", "a.b.ovpreset", ".ovpreset", "x.ovpreset.partial", "x.OVPRESET", "x.txt"})
        writeBytes(dir / name, "x");
    fs::create_directory(dir / "y.ovpreset");
    fs::create_symlink(dir / "x.txt", dir / "link.ovpreset");
    fs::create_symlink(dir / "missing", dir / "dangling.ovpreset");
    fs::create_directory_symlink(dir / "y.ovpreset", dir / "dirlink.ovpreset");

    std::vector<fs::path> found = filesWithExtension(dir, ".ovpreset");
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<fs::path>{dir / "a.b.ovpreset", dir / "link.ovpreset", dir / "x.ovpreset"}));
}

TEST_F(FilesWithExtension, NoFolderGivesEmptyList) {
    writeBytes(dir / "file.ovpreset", "x");
    EXPECT_TRUE(filesWithExtension(dir / "missing", ".ovpreset").empty());
    EXPECT_TRUE(filesWithExtension(dir / "file.ovpreset", ".ovpreset").empty());
}

} // namespace
