// The durable file writer on real files in a temporary folder: exact bytes, failures that leave
// the target, temporaries of each writer's own that never go through a link, interleaved writers in
// one process and in two, and the clean-up of temporaries that dead writers left.

#include "files/FileReplacement.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/TempFolder.h"

namespace ovtest {

using ovtest::TempFolderTest;

namespace fs = std::filesystem;
using namespace fernhollow::files;

namespace {

class ReplaceFile : public TempFolderTest {
protected:
    // The names in a folder, sorted.
    static std::vector<std::string> namesIn(const fs::path& folder) {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Sets the entry's (not a link's target's) modification time this far into the past.
    static void backdate(const fs::path& path, std::chrono::minutes age) {
        const auto then = std::chrono::system_clock::now() - age;
        const timespec times[2] = {{std::chrono::system_clock::to_time_t(then), 0},
                                   {std::chrono::system_clock::to_time_t(then), 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
    }
};

TEST_F(ReplaceFile, CreatesMissingFoldersAndReplacesExactBytes) {
    const fs::path target = dir / "a" / "b" / "x.ovpreset";
    const std::string binary("line\r\nnul\0end", 13);
    std::string error = "untouched";

    ASSERT_TRUE(replaceFile(target, "old", error));
    ASSERT_TRUE(replaceFile(target, binary, error));
    EXPECT_EQ(readBytes(target), binary);
    EXPECT_EQ(error, "untouched");
    EXPECT_EQ(namesIn(target.parent_path()), std::vector<std::string>{"x.ovpreset"}) << "a temporary was left";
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
        {"target is a folder in use", dir / "busy" / "busy.ovpreset",
         [](const fs::path& t) { fs::create_directories(t / "inside"); }},
    };
    for (const Case& c : cases) {
        c.plant(c.target);
        const std::vector<std::string> before = namesIn(dir);
        std::string error;
        EXPECT_FALSE(replaceFile(c.target, "new contents", error)) << c.what;
        EXPECT_EQ(error, "could not write " + c.target.string()) << c.what;
        EXPECT_EQ(namesIn(dir), before) << c.what;
        if (fs::is_directory(c.target.parent_path())) {
            EXPECT_EQ(namesIn(c.target.parent_path()), std::vector<std::string>{c.target.filename().string()})
                << c.what << ": a temporary was left";
        }
    }
}

TEST_F(ReplaceFile, EachWriterCreatesATemporaryOfItsOwnAndNeverWritesThroughALink) {
    const fs::path outside = dir / "outside";
    fs::create_directory(outside);
    writeBytes(outside / "victim.txt", "precious");
    const fs::path folder = dir / "presets";
    fs::create_directory(folder);
    const fs::path target = folder / "a.ovpreset";
    // Links at the fixed temporary name of earlier builds, to a file and to a name outside.
    fs::create_symlink(outside / "victim.txt", target.native() + ".partial");
    fs::create_symlink(outside / "created.txt", folder / "b.ovpreset.partial");

    std::optional<FileReplacement> first = FileReplacement::begin(target);
    std::optional<FileReplacement> second = FileReplacement::begin(target);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->temporary(), second->temporary());
    for (const FileReplacement* writer : {&*first, &*second}) {
        const std::string name = writer->temporary().filename().string();
        EXPECT_EQ(writer->temporary().parent_path(), folder);
        EXPECT_TRUE(name.starts_with("a.ovpreset.") && name.ends_with(".partial")) << name;
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(writer->temporary()))) << name;
    }
    first.reset();
    second.reset();

    std::string error;
    ASSERT_TRUE(replaceFile(target, "new", error)) << error;
    EXPECT_EQ(readBytes(target), "new");
    EXPECT_FALSE(fs::is_symlink(target));
    EXPECT_EQ(readBytes(outside / "victim.txt"), "precious");
    EXPECT_FALSE(fs::exists(outside / "created.txt"));
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"a.ovpreset", "a.ovpreset.partial", "b.ovpreset.partial"}))
        << "only the writers' own temporaries go";
}

// Two saves of one target at fixed points of each other: each renames its own whole file.
TEST_F(ReplaceFile, InterleavedWritersEachReplaceTheTargetWhole) {
    const fs::path target = dir / "x.ovpreset";
    const std::string first(100000, '1');  // long enough that a cut would show
    std::string error;
    ASSERT_TRUE(replaceFile(target, "old", error));

    // The first has created its temporary when the second saves from start to end.
    std::optional<FileReplacement> paused = FileReplacement::begin(target);
    ASSERT_TRUE(paused);
    ASSERT_TRUE(replaceFile(target, "second", error));
    EXPECT_EQ(readBytes(target), "second");
    ASSERT_TRUE(paused->write(first));
    EXPECT_EQ(readBytes(target), "second") << "a written temporary is not the file until it is renamed";
    ASSERT_TRUE(paused->commit());
    EXPECT_EQ(readBytes(target), first);

    // A writer that stops after creating its temporary (it hangs, or its process dies) leaves
    // the target to the others, and its temporary goes with it once it is dropped.
    std::optional<FileReplacement> stuck = FileReplacement::begin(target);
    ASSERT_TRUE(stuck);
    ASSERT_TRUE(replaceFile(target, "third", error));
    EXPECT_EQ(readBytes(target), "third");
    EXPECT_TRUE(fs::exists(stuck->temporary())) << "a live writer's temporary was removed";
    stuck.reset();
    EXPECT_EQ(namesIn(dir), std::vector<std::string>{"x.ovpreset"});
}

TEST_F(ReplaceFile, AbandonedTemporariesGoAndLiveOnesStay) {
    using namespace std::chrono_literals;
    const fs::path outside = dir / "outside";
    fs::create_directory(outside);
    writeBytes(outside / "victim.txt", "precious");
    const fs::path folder = dir / "presets";
    fs::create_directory(folder);

    struct Case {
        const char* name;
        std::chrono::minutes age;
        bool removed;
    };
    const Case files[] = {
        {"dead.ovpreset.0123456789abcdef.partial", 61min, true},
        {"recent.ovpreset.0123456789abcdef.partial", 59min, false},
        {"x.ovpreset", 24h, false},
        {".partial", 24h, false},
        // Names that are not a writer's own temporary, however old: someone else's files.
        {"notes.txt.partial", 24h, false},
        {"earlier.ovpreset.partial", 24h, false},
        {"x.0123456789ABCDEF.partial", 24h, false},
        {"x.0123456789abcde.partial", 24h, false},
        {"x.0123456789abcdef0.partial", 24h, false},
        {"x-0123456789abcdef.partial", 24h, false},
        {".0123456789abcdef.partial", 24h, false},
        {"x.0123456789abcdeg.partial", 24h, false},
        {"x.0123456789abcdef.partial.txt", 24h, false},
    };
    for (const Case& c : files) {
        writeBytes(folder / c.name, "half a fi");
        backdate(folder / c.name, c.age);
    }
    fs::create_directory(folder / "folder.partial");
    backdate(folder / "folder.partial", 24h);
    fs::create_symlink(outside / "victim.txt", folder / "link.partial");
    backdate(folder / "link.partial", 24h);
    // A writer that has held its temporary for a day, still alive.
    std::optional<FileReplacement> live = FileReplacement::begin(folder / "live.ovpreset");
    ASSERT_TRUE(live);
    backdate(live->temporary(), 24h);

    removeAbandonedTemporaries(folder);

    for (const Case& c : files) EXPECT_EQ(fs::exists(folder / c.name), !c.removed) << c.name;
    EXPECT_TRUE(fs::is_directory(folder / "folder.partial"));
    EXPECT_TRUE(fs::is_symlink(folder / "link.partial"));
    EXPECT_EQ(readBytes(outside / "victim.txt"), "precious");
    ASSERT_TRUE(fs::exists(live->temporary()));
    ASSERT_TRUE(live->write("whole"));
    ASSERT_TRUE(live->commit());
    EXPECT_EQ(readBytes(folder / "live.ovpreset"), "whole");

    // A missing folder is nothing to clean.
    removeAbandonedTemporaries(dir / "missing");
}

TEST_F(ReplaceFile, ASaveRemovesOnlyItsWritersAbandonedTemporariesInPresetAndUpdateFolders) {
    using namespace std::chrono_literals;
    for (const fs::path& target : {dir / "Presets" / "Warm.ovpreset", dir / "Updates" / "updates.json"}) {
        const fs::path folder = target.parent_path();
        fs::create_directories(folder);
        const std::string abandoned = target.filename().string() + ".00112233445566ff.partial";
        const std::vector<std::string> foreign = {"notes.txt.partial", target.filename().string() + ".partial",
                                                  "backup.tar.partial"};
        for (const std::string& name : foreign) writeBytes(folder / name, "someone else's");
        writeBytes(folder / abandoned, "half a fi");
        for (const std::string& name : foreign) backdate(folder / name, 24h);
        backdate(folder / abandoned, 24h);

        std::string error;
        ASSERT_TRUE(replaceFile(target, "whole", error)) << error;

        std::vector<std::string> expected = foreign;
        expected.push_back(target.filename().string());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(namesIn(folder), expected) << target;
        for (const std::string& name : foreign) EXPECT_EQ(readBytes(folder / name), "someone else's") << name;
        // A temporary that a writer makes now has the form the clean-up looks for.
        std::optional<FileReplacement> writer = FileReplacement::begin(target);
        ASSERT_TRUE(writer);
        EXPECT_TRUE(isTemporaryName(writer->temporary().filename().string())) << writer->temporary();
    }
}

// Reads one byte from the pipe; false when the other end closed first.
bool await(int fd) {
    char byte = 0;
    return ::read(fd, &byte, 1) == 1;
}

// Two processes save one preset: the other process holds its temporary across this one's whole
// save, then finishes; a process killed before its rename leaves a temporary that a later save
// removes once it is old.
TEST_F(ReplaceFile, TwoProcessesSavingAtOnce) {
    const fs::path target = dir / "x.ovpreset";
    const std::string fromChild(50000, 'c');
    const auto temporaries = [this] {
        std::vector<std::string> names = namesIn(dir);
        std::erase_if(names, [](const std::string& n) { return !n.ends_with(".partial"); });
        return names;
    };

    for (const bool killed : {false, true}) {
        int ready[2];
        int go[2];
        ASSERT_EQ(::pipe(ready), 0);
        ASSERT_EQ(::pipe(go), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::optional<FileReplacement> own = FileReplacement::begin(target);
            const char byte = own ? '1' : '0';
            if (::write(ready[1], &byte, 1) != 1 || !await(go[0])) ::_exit(2);
            const bool ok = own && own->write(fromChild) && own->commit();
            ::_exit(ok ? 0 : 1);
        }
        ASSERT_TRUE(await(ready[0]));
        const std::vector<std::string> held = temporaries();
        ASSERT_EQ(held.size(), 1u);
        backdate(dir / held[0], std::chrono::hours(24));  // old, but its writer holds it

        std::string error;
        ASSERT_TRUE(replaceFile(target, "parent", error)) << error;
        EXPECT_EQ(readBytes(target), "parent");
        EXPECT_EQ(temporaries(), held) << "the other process's temporary was removed";

        int status = 0;
        if (killed) {
            ::kill(child, SIGKILL);
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(replaceFile(target, "after", error)) << error;
            EXPECT_EQ(readBytes(target), "after");
        } else {
            ASSERT_EQ(::write(go[1], "1", 1), 1);
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            EXPECT_EQ(readBytes(target), fromChild);
        }
        EXPECT_TRUE(temporaries().empty());
        for (const int fd : {ready[0], ready[1], go[0], go[1]}) ::close(fd);
    }
}

}  // namespace

}  // namespace ovtest
