/*
 * Exercises the preset format through the library. It covers the product's preset folder, writing
 * a preset as three lines with its state in Base64, and reading one back despite other line
 * endings or extra lines. It also covers refusing entries that are not small regular files,
 * listing a folder, and mapping a typed name to a file. Each test works in its own temporary
 * folder dir, where listPresets, readPreset and presetPathForName see what writePreset or the
 * planting helpers left.
 */
#include "presets/PresetFormat.h"

#include <algorithm>
#include <fstream>
#include <sys/stat.h>

#include "tests/support/TempFolder.h"

namespace ovtest {

using ovtest::TempFolderTest;

namespace fs = std::filesystem;
using namespace fernhollow::presets;
using ombrevallis::offline::kPresetFormat;

namespace {

// A small state that begins like the plug-in's state chunk.
const std::vector<std::uint8_t> kState{'O', 'V', 'S', '1', 1, 0, 0, 0, 0xff, 0x80, 0x00, 0x7f};

// Adds helpers that plant preset files by hand and that collect the names a listing returns, in
// the listing's order.
class PresetLibrary : public TempFolderTest {
protected:
    // Writes a preset file whose name line holds name.
    void plantPreset(const fs::path& file, std::string_view name) {
        // The state AQID reads as the bytes 1, 2, 3, as the read tests assert. The name line holds
        // name exactly as given, so a planted name may differ from its file's name.
        writeBytes(file, std::string("Ombrevallis preset 1\nname=") + std::string(name) + "\nstate=AQID\n");
    }
    std::vector<std::string> listedNames() {
        std::vector<std::string> names;
        for (const SavedPreset& preset : listPresets(kPresetFormat, dir)) names.push_back(preset.name);
        return names;
    }
};

TEST_F(PresetLibrary, FolderIsPresetsInsideTheProductFolder) {
    EXPECT_EQ(userPresetDirectory(kPresetFormat, "/base"), fs::path("/base/Ombrevallis/Presets"));
    EXPECT_STREQ(kPresetFormat.extension, ".ovpreset");
    EXPECT_STREQ(kPresetFormat.header, "Ombrevallis preset 1");
}

TEST_F(PresetLibrary, WritesThreeExactLinesAndReadsThemBack) {
    const fs::path folder = userPresetDirectory(kPresetFormat, dir);
    std::string error;
    // Line breaks in the name become '-' in the file name but spaces in the name line, as the two
    // checks below show.
    ASSERT_TRUE(writePreset(kPresetFormat, folder, "Bass\nLine\r2 é", kState, error)) << error;

    const fs::path file = folder / "Bass-Line-2 é.ovpreset";
    EXPECT_EQ(readBytes(file), "Ombrevallis preset 1\nname=Bass Line 2 é\nstate=T1ZTMQEAAAD/gAB/\n");

    SavedPreset preset;
    ASSERT_TRUE(readPreset(kPresetFormat, file, preset, error)) << error;
    EXPECT_EQ(preset.name, "Bass Line 2 é");
    EXPECT_EQ(preset.state, kState);
    EXPECT_EQ(preset.path, file);
}

struct ReadCase {
    const char* what;
    std::string contents;
    std::string nameOrError;  // the preset's name when it reads, else the error text
    bool reads;
};

// A file with the exact header reads despite CRLF endings, unordered or foreign lines, or a
// missing name, which falls back to the file stem My.Pad. The last name and state lines win. A
// wrong header, or a missing, empty or invalid last state, fails with its own message.
TEST_F(PresetLibrary, ReaderAcceptsVariantsAndNamesEveryFault) {
    const std::string notOurs = "not an Ombrevallis preset: My.Pad.ovpreset";
    const std::string noState = "the preset has no readable state: My.Pad.ovpreset";
    const std::string h = "Ombrevallis preset 1\n";
    const ReadCase cases[] = {
        {"carriage returns", "Ombrevallis preset 1\r\nname=N\r\nstate=AQID\r\n", "N", true},
        {"no final line feed", h + "name=N\nstate=AQID", "N", true},
        {"any order, foreign lines", h + "state=AQID\nno equals\nother=1\nname=N\n\n", "N", true},
        {"no name line", h + "state=AQID\n", "My.Pad", true},
        {"empty name", h + "name=\nstate=AQID\n", "My.Pad", true},
        {"name holds =", h + "name=a=b\nstate=AQID\n", "a=b", true},
        {"keys match exactly", h + " name=x\nName=y\nstate=AQID\n", "My.Pad", true},
        {"last name wins", h + "name=first\nname=last\nstate=AQID\n", "last", true},
        {"one carriage return dropped", h + "name=x\r\r\nstate=AQID\n", "x\r", true},
        {"last state valid", h + "state=AQI\nstate=AQID\nname=N\n", "N", true},
        {"empty file", "", notOurs, false},
        {"trailing space", "Ombrevallis preset 1 \nstate=AQID\n", notOurs, false},
        {"byte-order mark", "\xEF\xBB\xBFOmbrevallis preset 1\nstate=AQID\n", notOurs, false},
        {"other version", "Ombrevallis preset 2\nstate=AQID\n", notOurs, false},
        {"short header", "Ombrevallis preset\nstate=AQID\n", notOurs, false},
        {"blank first line", "\nOmbrevallis preset 1\nstate=AQID\n", notOurs, false},
        {"header only", "Ombrevallis preset 1", noState, false},
        {"no state line", h + "name=N\n", noState, false},
        {"empty state", h + "state=\n", noState, false},
        {"state not Base64", h + "state=AQI\n", noState, false},
        {"last state invalid", h + "state=AQID\nstate=A Q=\n", noState, false},
    };
    const fs::path file = dir / "My.Pad.ovpreset";
    for (const ReadCase& c : cases) {
        writeBytes(file, c.contents);
        SavedPreset preset;
        std::string error;
        const bool reads = readPreset(kPresetFormat, file, preset, error);
        EXPECT_EQ(reads, c.reads) << c.what;
        EXPECT_EQ(reads ? preset.name : error, c.nameOrError) << c.what;
        // Every readable case decodes to the same state, so the cases differ only in the name or
        // the error text.
        if (reads) {
            EXPECT_EQ(preset.state, (std::vector<std::uint8_t>{1, 2, 3})) << c.what;
        }
    }
}

// What a stray entry under a preset's name can be. Each holds, or leads to, something that is
// not a small regular preset file, and reading must neither block nor read without bound.
struct HostileEntry {
    const char* name;
    // Creates the entry at the given path; the missing entry creates nothing.
    void (*plant)(const fs::path& file);
    bool overTheLimit = false;  // reported as too large, not as something else
};

// A whole preset named after its file, padded with an ignored line to the given size.
std::string presetOfSize(std::string_view name, std::size_t size) {
    std::string text = std::string("Ombrevallis preset 1\nname=") + std::string(name) + "\nstate=AQID\n";
    // The header, "name=" line and state line take 21 + 6 + name size + 11 bytes, which is 43 for
    // limit. The x line with its newline tops the text up to exactly size bytes, so size must
    // exceed that sum or the subtraction wraps.
    text += std::string(size - text.size() - 1, 'x') + "\n";
    return text;
}

void plantSparse(const fs::path& file, std::string_view start, std::uintmax_t size) {
    {
        // The inner scope closes the stream, so the start is written before the file is resized.
        std::ofstream out(file, std::ios::binary);
        out << start;
    }
    // Growing the file appends bytes that read back as zero.
    fs::resize_file(file, size);
}

// Opening the fifo for reading would wait for a writer, and the /dev/zero link never ends. The two
// 512 MiB files are far over the limit, and over is one byte past kMaxPresetBytes; only these last
// three must be reported as too large.
const HostileEntry kHostileEntries[] = {
    {"missing", [](const fs::path&) {}},
    {"folder", [](const fs::path& f) { fs::create_directory(f); }},
    {"fifo", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }},
    {"zero", [](const fs::path& f) { fs::create_symlink("/dev/zero", f); }},
    {"huge",  // a whole preset, then a hole of 512 MiB that reads as zero bytes
     [](const fs::path& f) { plantSparse(f, "Ombrevallis preset 1\nname=huge\nstate=AQID\n", 512u << 20); }, true},
    {"huge-stray", [](const fs::path& f) { plantSparse(f, "", 512u << 20); }, true},
    {"over", [](const fs::path& f) { plantSparse(f, presetOfSize("over", kMaxPresetBytes + 1), kMaxPresetBytes + 1); },
     true},
};

TEST_F(PresetLibrary, ReaderAndSaveRefuseWhatIsNotASmallRegularFile) {
    for (const HostileEntry& entry : kHostileEntries) {
        const std::string fileName = std::string(entry.name) + ".ovpreset";
        entry.plant(dir / fileName);
        SavedPreset preset;
        std::string error;
        EXPECT_FALSE(readPreset(kPresetFormat, dir / fileName, preset, error)) << entry.name;
        // The error text names only the file name.
        EXPECT_EQ(error,
                  (entry.overTheLimit ? "the preset file is too large: " : "not an Ombrevallis preset: ") + fileName)
            << entry.name;
        // A save under the entry's name (the huge file even holds it) never takes the entry for its file.
        const bool missing = !fs::exists(fs::symlink_status(dir / fileName));
        // symlink_status also counts a dangling link as present. Only the missing entry leaves the
        // plain name free. Any other entry moves the save to -1, including huge, whose preset
        // named huge is never read.
        EXPECT_EQ(presetPathForName(kPresetFormat, dir, entry.name),
                  dir / (std::string(entry.name) + (missing ? "" : "-1") + ".ovpreset"))
            << entry.name;
    }

    // The largest file that is read at all still reads, also through a link; none of the others is listed.
    writeBytes(dir / "limit.ovpreset", presetOfSize("limit", kMaxPresetBytes));
    // The relative link target resolves inside dir, so the link reads the same preset of exactly
    // kMaxPresetBytes.
    fs::create_symlink("limit.ovpreset", dir / "link.ovpreset");
    std::vector<std::string> files;
    // Every listed preset must be limit, so none of the hostile entries is listed.
    for (const SavedPreset& preset : listPresets(kPresetFormat, dir)) {
        EXPECT_EQ(preset.name, "limit");
        EXPECT_EQ(preset.state, (std::vector<std::uint8_t>{1, 2, 3}));
        files.push_back(preset.path.filename().string());
    }
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"limit.ovpreset", "link.ovpreset"}));
}

// Sorting by unsigned bytes puts B before a, and puts é last because its first byte is above 0x7f.
// The damaged file without a state and the .txt file are not listed.
TEST_F(PresetLibrary, ListsReadablePresetsByUnsignedBytes) {
    for (const char* name : {"b", "é", "B", "ab", "a"}) {
        std::string error;
        ASSERT_TRUE(writePreset(kPresetFormat, dir, name, kState, error)) << error;
    }
    writeBytes(dir / "damaged.ovpreset", "Ombrevallis preset 1\nname=damaged\n");
    writeBytes(dir / "other.txt", "Ombrevallis preset 1\nname=other\nstate=AQID\n");

    EXPECT_EQ(listedNames(), (std::vector<std::string>{"B", "a", "ab", "b", "é"}));
    EXPECT_TRUE(listPresets(kPresetFormat, dir / "missing").empty());
}

// a/b and a:b both clean to a-b. The second save finds a-b.ovpreset holding another name and takes
// a-b-1, and later lookups find each file again by its name line.
TEST_F(PresetLibrary, NamesThatCleanAlikeGetNumberedFilesAndFindThemAgain) {
    std::string error;
    ASSERT_TRUE(writePreset(kPresetFormat, dir, "a/b", {1}, error));
    ASSERT_TRUE(writePreset(kPresetFormat, dir, "a:b", {2}, error));
    EXPECT_EQ(presetPathForName(kPresetFormat, dir, "a/b"), dir / "a-b.ovpreset");
    EXPECT_EQ(presetPathForName(kPresetFormat, dir, "a:b"), dir / "a-b-1.ovpreset");

    // Saving either again replaces its own file.
    ASSERT_TRUE(writePreset(kPresetFormat, dir, "a:b", {3}, error));
    ASSERT_TRUE(writePreset(kPresetFormat, dir, "a/b", {4}, error));
    const std::vector<SavedPreset> presets = listPresets(kPresetFormat, dir);
    ASSERT_EQ(presets.size(), 2u);
    // The listing is in name order, and '/' sorts before ':'.
    EXPECT_EQ(presets[0].name, "a/b");
    EXPECT_EQ(presets[0].state, std::vector<std::uint8_t>{4});
    EXPECT_EQ(presets[1].name, "a:b");
    EXPECT_EQ(presets[1].state, std::vector<std::uint8_t>{3});
}

TEST_F(PresetLibrary, MappingSkipsWhateverHoldsAnotherPreset) {
    EXPECT_EQ(presetPathForName(kPresetFormat, dir, "c"), dir / "c.ovpreset");
    plantPreset(dir / "c.ovpreset", " c ");  // the name as typed, not as cleaned, is the identity
    fs::create_directory(dir / "c-1.ovpreset");
    writeBytes(dir / "c-2.ovpreset", "damaged");
    // c.ovpreset holds another name, c-1 is a folder and c-2 is no preset, so c maps to the first
    // candidate that holds nothing: c-3.
    EXPECT_EQ(presetPathForName(kPresetFormat, dir, "c"), dir / "c-3.ovpreset");
    EXPECT_EQ(presetPathForName(kPresetFormat, dir, " c "), dir / "c.ovpreset");
}

TEST_F(PresetLibrary, SaveFailsWhenEveryCandidateHoldsAnotherPreset) {
    plantPreset(dir / "x.ovpreset", "other");
    for (int n = 1; n <= 999; ++n)
        plantPreset(dir / ("x-" + std::to_string(n) + ".ovpreset"), "other " + std::to_string(n));

    // With x-1 to x-999 all taken, presetPathForName still returns the plain path, and writePreset
    // then refuses to replace the preset held there.
    EXPECT_EQ(presetPathForName(kPresetFormat, dir, "x"), dir / "x.ovpreset");
    std::string error;
    EXPECT_FALSE(writePreset(kPresetFormat, dir, "x", kState, error));
    EXPECT_EQ(error, "could not write " + (dir / "x.ovpreset").string());
    const std::vector<std::string> names = listedNames();
    // There are still 1000 presets and none named x, so the failed save overwrote nothing.
    EXPECT_EQ(names.size(), 1000u);
    EXPECT_EQ(std::count(names.begin(), names.end(), "x"), 0);

    // One free candidate is enough again.
    fs::remove(dir / "x-999.ovpreset");
    // With x-999 removed, the only free candidate, the save lands there.
    ASSERT_TRUE(writePreset(kPresetFormat, dir, "x", kState, error)) << error;
    SavedPreset preset;
    ASSERT_TRUE(readPreset(kPresetFormat, dir / "x-999.ovpreset", preset, error));
    EXPECT_EQ(preset.name, "x");
}

}  // namespace

}  // namespace ovtest
