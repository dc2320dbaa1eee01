// The kept preset listing against a fresh listing made at the same moment, after every kind of
// change another process may make to the folder: in place (the same inode), by rename, through
// links, to the folder itself; with the folder watched, with its watch's events lost, and without
// a watch.

#include "presets/PresetFormat.h"
#include "presets/PresetListing.h"

#include <algorithm>
#include <fstream>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "tests/support/TempFolder.h"

extern char** environ;

namespace ovtest {

namespace {

namespace fs = std::filesystem;
using namespace fernhollow::presets;
using ombrevallis::offline::kPresetFormat;
using Command = std::vector<std::string>;

// Sorted, so that presets of equal names (whose order is not defined) compare alike.
std::vector<std::string> namesAndFiles(const std::vector<SavedPreset>& presets) {
    std::vector<std::string> out;
    for (const SavedPreset& preset : presets) out.push_back(preset.name + " @ " + preset.path.filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// Runs the command in a child process, as another program changing the folder does.
::testing::AssertionResult run(Command command) {
    std::vector<char*> argv;
    for (std::string& arg : command) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t child = -1;
    if (::posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return ::testing::AssertionFailure() << "cannot start " << command[0];
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return ::testing::AssertionFailure() << command[0] << " failed";
    return ::testing::AssertionSuccess();
}

ino_t inodeOf(const fs::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

class PresetFolderListing : public TempFolderTest {
protected:
    PresetFolderListing() { fs::create_directories(elsewhere); }

    // A preset file of this name made beside the folder, for another process to bring in. Names
    // of one length give files of one size.
    std::string source(const std::string& fileName, const std::string& name) {
        writeBytes(elsewhere / fileName, std::string(kPresetFormat.header) + "\nname=" + name + "\nstate=AQID\n");
        return (elsewhere / fileName).string();
    }
    std::string in(const std::string& fileName) const { return (folder / fileName).string(); }

    // Each kept listing equals a fresh one made now, and the library's one-off listing.
    void expectFresh(PresetListing& kept, const std::string& what) {
        PresetListing fresh(kPresetFormat);
        const std::vector<std::string> now = namesAndFiles(fresh.presets(folder));
        EXPECT_EQ(now, namesAndFiles(listPresets(kPresetFormat, folder))) << what;
        EXPECT_EQ(namesAndFiles(kept.presets(folder)), now) << what;
    }

    fs::path elsewhere = dir / "elsewhere";
    fs::path folder = dir / "data" / "Presets";
};

TEST_F(PresetFolderListing, ShowsEveryChangeOfAnotherProcessAsAFreshListingDoes) {
    struct Change {
        const char* what;
        std::vector<Command> commands;
        std::string sameInode{};  // a file that the change must leave under its inode, when one
    };
    const std::string data = (dir / "data").string();
    const Change changes[] = {
        {"the first save makes the folder",
         {{"mkdir", "-p", folder.string()}, {"mv", source("s1", "a"), in("a.ovpreset")}}},
        {"another save", {{"mv", source("s2", "b"), in("b.ovpreset")}, {"cp", source("s3", "c"), in("c.ovpreset")}}},
        {"a preset copied over a file in place, of the same size",
         {{"cp", source("s4", "A"), in("a.ovpreset")}},
         in("a.ovpreset")},
        {"a backup restored over it in place, with its old times",
         {{"touch", "-d", "2001-01-01", source("backup", "x")},
          {"cp", "--preserve=timestamps", (elsewhere / "backup").string(), in("a.ovpreset")}},
         in("a.ovpreset")},
        {"rewritten in place without truncating",
         {{"dd", "if=" + source("s5", "y"), "of=" + in("a.ovpreset"), "conv=notrunc", "status=none"}},
         in("a.ovpreset")},
        {"emptied", {{"truncate", "-s", "0", in("b.ovpreset")}}, in("b.ovpreset")},
        {"refilled", {{"cp", source("s6", "B"), in("b.ovpreset")}}, in("b.ovpreset")},
        {"grown past the size a preset may have", {{"truncate", "-s", "2M", in("c.ovpreset")}}, in("c.ovpreset")},
        {"made unreadable", {{"chmod", "000", in("a.ovpreset")}}, in("a.ovpreset")},
        {"made readable again", {{"chmod", "644", in("a.ovpreset")}}, in("a.ovpreset")},
        {"replaced by a pipe", {{"rm", in("c.ovpreset")}, {"mkfifo", in("c.ovpreset")}}},
        {"a pipe replaced by a preset", {{"mv", source("s7", "c"), in("c.ovpreset")}}},
        {"saved by rename over another", {{"mv", source("s8", "d"), in("b.ovpreset")}}},
        {"moved within the folder", {{"mv", in("a.ovpreset"), in("z.ovpreset")}}},
        {"moved out of the folder", {{"mv", in("z.ovpreset"), (elsewhere / "z.ovpreset").string()}}},
        {"moved into the folder", {{"mv", (elsewhere / "z.ovpreset").string(), in("z2.ovpreset")}}},
        {"deleted", {{"rm", in("z2.ovpreset")}}},
        {"a link made", {{"ln", "-s", source("t1", "linked"), in("link.ovpreset")}}},
        {"the link pointed elsewhere", {{"ln", "-sf", source("t2", "relinked"), in("link.ovpreset")}}},
        {"the link's target written in place", {{"cp", source("s9", "retold"), (elsewhere / "t2").string()}}},
        {"the link's target replaced by rename", {{"mv", source("s10", "renamed"), (elsewhere / "t2").string()}}},
        {"the link's target deleted", {{"rm", (elsewhere / "t2").string()}}},
        {"the dangling link's target made again", {{"cp", source("s11", "back"), (elsewhere / "t2").string()}}},
        {"a file with a second name elsewhere brought in", {{"ln", source("hard", "h"), in("h.ovpreset")}}},
        {"that file written through its other name",
         {{"cp", source("s12", "H"), (elsewhere / "hard").string()}},
         in("h.ovpreset")},
        {"a folder named as a preset", {{"mkdir", in("sub.ovpreset")}}},
        {"a file of another kind", {{"cp", source("s13", "txt"), in("x.txt")}}},
        {"the folder deleted and made again with other presets under the old names",
         {{"rm", "-r", folder.string()},
          {"mkdir", folder.string()},
          {"cp", source("s14", "e"), in("b.ovpreset")},
          {"cp", source("s15", "f"), in("c.ovpreset")}}},
        {"the folder moved away and another moved in",
         {{"mkdir", (elsewhere / "other").string()},
          {"cp", source("s16", "g"), (elsewhere / "other" / "b.ovpreset").string()},
          {"mv", folder.string(), (elsewhere / "old").string()},
          {"mv", (elsewhere / "other").string(), folder.string()}}},
        {"the folder above moved away and made again",
         {{"mv", data, data + ".old"}, {"mkdir", "-p", folder.string()}, {"cp", source("s17", "i"), in("b.ovpreset")}}},
        {"the folder's path made a link",
         {{"rm", "-r", folder.string()}, {"ln", "-s", (elsewhere / "old").string(), folder.string()}}},
        {"the folder's link pointed at another folder",
         {{"ln", "-sfn", (dir / "data.old" / "Presets").string(), folder.string()}}},
        {"the folder removed", {{"rm", folder.string()}}},
        {"the folder made again", {{"mkdir", folder.string()}, {"cp", source("s18", "j"), in("j.ovpreset")}}},
    };

    PresetListing watched(kPresetFormat);
    PresetListing unwatched(kPresetFormat, PresetListing::Watch::kNone);
    EXPECT_TRUE(watched.presets(folder).empty());
    EXPECT_TRUE(unwatched.presets(folder).empty());
    for (const Change& change : changes) {
        const ino_t before = change.sameInode.empty() ? 0 : inodeOf(change.sameInode);
        for (const Command& command : change.commands) ASSERT_TRUE(run(command)) << change.what;
        if (!change.sameInode.empty()) {
            ASSERT_EQ(inodeOf(change.sameInode), before) << change.what;
        }
        expectFresh(watched, change.what);
        expectFresh(unwatched, std::string(change.what) + ", without a watch");
    }
    EXPECT_EQ(namesAndFiles(watched.presets(folder)), std::vector<std::string>{"j @ j.ovpreset"});
    EXPECT_TRUE(watched.presets(folder)[0].state.empty()) << "a load reads its file again";
}

// More events than the watch's queue holds: the ones after are lost, so the listing reads the
// whole folder again.
TEST_F(PresetFolderListing, EventsLostToAFullQueueMeanTheWholeFolderIsReadAgain) {
    fs::create_directories(folder);
    ASSERT_TRUE(run({"cp", source("s1", "a"), in("a.ovpreset")}));
    writeBytes(folder / "one.txt", "");
    writeBytes(folder / "two.txt", "");
    PresetListing watched(kPresetFormat);
    expectFresh(watched, "listed");

    long queued = 16384;
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> queued;
    // Two files in turn, so that the queue cannot fold repeated events into one.
    for (long i = 0; i <= queued; ++i)
        ASSERT_EQ(::chmod((folder / (i % 2 == 0 ? "one.txt" : "two.txt")).c_str(), i % 4 < 2 ? 0644 : 0600), 0);
    ASSERT_TRUE(run({"cp", source("s2", "b"), in("a.ovpreset")}));
    expectFresh(watched, "after the queue overflowed");
    EXPECT_EQ(namesAndFiles(watched.presets(folder)), std::vector<std::string>{"b @ a.ovpreset"});
}

// Saves through the library, as every instance makes them, keep the listing as fresh as others';
// and a closed listing starts again.
TEST_F(PresetFolderListing, FollowsTheLibrarysOwnSaves) {
    PresetListing watched(kPresetFormat);
    EXPECT_TRUE(watched.presets(folder).empty());
    std::string error;
    for (const char* name : {"b", "a", "a", "a/b", "a:b"}) {
        ASSERT_TRUE(writePreset(kPresetFormat, folder, name, {1, 2, 3}, error)) << error;
        expectFresh(watched, name);
    }
    EXPECT_EQ(
        namesAndFiles(watched.presets(folder)),
        (std::vector<std::string>{"a @ a.ovpreset", "a/b @ a-b.ovpreset", "a:b @ a-b-1.ovpreset", "b @ b.ovpreset"}));
    // Closed, the listing hears nothing; the next call reads the folder again.
    watched.close();
    ASSERT_TRUE(run({"cp", source("s1", "c"), in("a.ovpreset")}));
    expectFresh(watched, "after the listing was closed");
}

}  // namespace

}  // namespace ovtest
