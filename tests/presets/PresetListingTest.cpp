// The kept preset listing against a fresh walk of the folder (listPresets) after every change
// another process may make, and what it keeps while the folder itself is unchanged.

#include "presets/PresetFormat.h"
#include "presets/PresetListing.h"

#include <chrono>
#include <functional>
#include <thread>

#include "tests/support/TempFolder.h"

namespace ovtest {

namespace {

namespace fs = std::filesystem;
using namespace fernhollow::presets;
using ombrevallis::offline::kPresetFormat;

// Short, so that a test can wait until a listing is trusted; the wait allows for timestamps that
// lag the clock by a timer tick.
constexpr std::chrono::milliseconds kSettle{40};
constexpr std::chrono::milliseconds kSettled{120};

std::vector<std::string> namesAndFiles(const std::vector<SavedPreset>& presets) {
    std::vector<std::string> out;
    for (const SavedPreset& preset : presets) out.push_back(preset.name + " @ " + preset.path.filename().string());
    return out;
}

class PresetFolderListing : public TempFolderTest {
protected:
    void save(const std::string& name, std::vector<std::uint8_t> state = {1, 2, 3}) {
        std::string error;
        ASSERT_TRUE(writePreset(kPresetFormat, folder, name, state, error)) << error;
    }
    void writeInPlace(const fs::path& file, const std::string& name) {
        writeBytes(file, std::string(kPresetFormat.header) + "\nname=" + name + "\nstate=AQID\n");
    }
    // As every save does: written beside, then renamed over the file.
    void replaceByRename(const fs::path& file, const std::string& name) {
        writeInPlace(dir / "incoming", name);
        fs::rename(dir / "incoming", file);
    }

    fs::path folder = dir / "Presets";
    PresetListing listing{kPresetFormat, kSettle};
};

TEST_F(PresetFolderListing, FollowsEverySaveRenameAndDeleteOfAnyProcess) {
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"the first save makes the folder", [&] { save("b"); }},
        {"another save", [&] { save("a"); }},
        {"a save replaces its own file", [&] { save("a", {9}); }},
        {"a rename", [&] { fs::rename(folder / "a.ovpreset", folder / "z.ovpreset"); }},
        {"a file renamed over another",
         [&] {
             writeBytes(dir / "damaged", "Ombrevallis preset 1\nname=b\n");
             fs::rename(dir / "damaged", folder / "b.ovpreset");
         }},
        {"a damaged file mended", [&] { save("b"); }},
        {"a preset of another name saved over a file", [&] { replaceByRename(folder / "z.ovpreset", "y"); }},
        {"a link to a preset elsewhere",
         [&] {
             writeInPlace(dir / "target", "t");
             fs::create_symlink(dir / "target", folder / "link.ovpreset");
         }},
        {"the link's target replaced while the folder changes",
         [&] {
             replaceByRename(dir / "target", "u");
             save("d");
         }},
        {"a delete", [&] { fs::remove(folder / "z.ovpreset"); }},
        {"a file of another kind", [&] { writeBytes(folder / "x.txt", "Ombrevallis preset 1\nstate=AQID\n"); }},
        {"the folder removed", [&] { fs::remove_all(folder); }},
        {"the folder made again", [&] { save("c"); }},
    };
    EXPECT_TRUE(listing.presets(folder).empty());
    for (const auto& [what, change] : changes) {
        // The listing has settled, so only a walk it makes for the change can show the change.
        std::this_thread::sleep_for(kSettled);
        EXPECT_EQ(namesAndFiles(listing.presets(folder)), namesAndFiles(listPresets(kPresetFormat, folder)));
        change();
        EXPECT_EQ(namesAndFiles(listing.presets(folder)), namesAndFiles(listPresets(kPresetFormat, folder))) << what;
    }
    EXPECT_EQ(namesAndFiles(listing.presets(folder)), std::vector<std::string>{"c @ c.ovpreset"});
    EXPECT_TRUE(listing.presets(folder)[0].state.empty()) << "a load reads its file again";
}

TEST_F(PresetFolderListing, KeepsItsListingWhileTheFolderIsUnchangedAndRereadsAFileSavedOverWhenItChanges) {
    save("a");
    save("b");
    std::this_thread::sleep_for(kSettled);
    EXPECT_EQ(namesAndFiles(listing.presets(folder)), (std::vector<std::string>{"a @ a.ovpreset", "b @ b.ovpreset"}));
    // Written in place (no save does that), the file changes but its folder does not: the kept
    // listing stands, which is what spares a large folder a walk for every click.
    writeInPlace(folder / "a.ovpreset", "edited");
    EXPECT_EQ(namesAndFiles(listing.presets(folder)), (std::vector<std::string>{"a @ a.ovpreset", "b @ b.ovpreset"}));
    // A save over it comes with a new inode, and the walk of the changed folder reads it again.
    replaceByRename(folder / "a.ovpreset", "saved");
    EXPECT_EQ(namesAndFiles(listing.presets(folder)),
              (std::vector<std::string>{"b @ b.ovpreset", "saved @ a.ovpreset"}));
    // Another folder is listed on its own.
    EXPECT_TRUE(listing.presets(dir / "elsewhere").empty());
    EXPECT_EQ(listing.presets(folder).size(), 2u);
}

TEST_F(PresetFolderListing, AChangeRightAfterAWalkIsSeenAtTheNextCall) {
    // Made and listed within the settle time: the listing cannot trust the folder's status yet, so
    // an edit in place that leaves the folder as it was still shows.
    PresetListing slow(kPresetFormat, std::chrono::seconds(10));
    save("a");
    EXPECT_EQ(namesAndFiles(slow.presets(folder)), std::vector<std::string>{"a @ a.ovpreset"});
    writeInPlace(folder / "a.ovpreset", "edited");
    EXPECT_EQ(namesAndFiles(slow.presets(folder)), std::vector<std::string>{"edited @ a.ovpreset"});
}

}  // namespace

}  // namespace ovtest
