// The safe output writer on real files, devices, FIFOs and links: a regular file is replaced whole
// through an unpredictable temporary, a device or FIFO is written in place and stays what it was, a
// planted link is never written through, a folder is refused, and a failed write leaves the old file
// and no temporary behind. The trace stream follows the same rules and ends at a whole line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/internal/safe_file.h"
#include "tests/build_paths.h"
#include "tests/game_run.h"
#include "tests/scratch_mount.h"

using namespace testing_game;
namespace fs = std::filesystem;

namespace {

std::set<std::string> namesIn(const std::string& dir) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
}

mode_t typeOf(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

TEST(SafeFile, ReplacesARegularFileWholeWithTheUsualMode) {
    TempDir           dir;
    const std::string path = dir.file("end.json");
    writeFile(path, "old contents that are longer than the new ones\n");
    const mode_t mask = umask(022);
    umask(mask);
    std::string error;
    ASSERT_TRUE(eng::writeFileSafely(path, "{\"new\":1}\n", error)) << error;
    EXPECT_EQ(readFile(path), "{\"new\":1}\n");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644 & ~mask);
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"end.json"}) << "no temporary left";

    ASSERT_TRUE(eng::writeFileSafely(dir.file("fresh.json"), "", error)) << error;
    EXPECT_TRUE(fs::is_regular_file(dir.file("fresh.json")));
}

// The temporaries' names, seen as they are created: all different, none made of the target's name
// with a fixed or guessable ending, all in the target's folder.
TEST(SafeFile, TemporaryNamesCannotBeGuessed) {
    TempDir   dir;
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, dir.path().c_str(), IN_CREATE), 0);
    std::string error;
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(eng::writeFileSafely(dir.file("shot.png"), "x", error)) << error;
    std::vector<std::string>    created;
    alignas(inotify_event) char buffer[1 << 16];
    for (ssize_t n; (n = read(watch, buffer, sizeof buffer)) > 0;)
        for (char* p = buffer; p < buffer + n;) {
            auto* e = reinterpret_cast<inotify_event*>(p);
            if (e->len) created.emplace_back(e->name);
            p += sizeof(inotify_event) + e->len;
        }
    close(watch);
    std::set<std::string> temporaries;
    for (const std::string& name : created)
        if (name != "shot.png") temporaries.insert(name);
    ASSERT_EQ(temporaries.size(), 20u) << "one new name per write";
    const std::string pid = std::to_string(getpid());
    for (const std::string& name : temporaries) {
        EXPECT_EQ(name.find(pid), std::string::npos) << name;
        EXPECT_NE(name, "shot.png.tmp");
        EXPECT_GE(name.size(), std::string(".shot.png.").size() + 12) << name;
    }
}

// Links planted where the old writer put its temporaries, and at the target itself, lead to a file
// outside the folder; writing never changes that file.
TEST(SafeFile, PlantedLinksAreNeverWrittenThrough) {
    TempDir           dir, outside;
    const std::string victim = outside.file("victim");
    writeFile(victim, "precious");
    const std::string path = dir.file("screenshot.jpg");
    const std::string planted[] = {path + ".tmp", path + ".tmp-" + std::to_string(getpid()),
                                   dir.file(".screenshot.jpg.tmp")};
    for (const std::string& link : planted) fs::create_symlink(victim, link);
    std::string error;
    ASSERT_TRUE(eng::writeFileSafely(path, "picture", error)) << error;
    EXPECT_EQ(readFile(victim), "precious");
    EXPECT_EQ(readFile(path), "picture");

    // A link at the target itself is replaced by the file, never followed.
    fs::remove(path);
    fs::create_symlink(victim, path);
    ASSERT_TRUE(eng::writeFileSafely(path, "picture 2", error)) << error;
    EXPECT_EQ(readFile(victim), "precious");
    EXPECT_EQ(typeOf(path), static_cast<mode_t>(S_IFREG));
    EXPECT_EQ(readFile(path), "picture 2");
    for (const std::string& link : planted) EXPECT_EQ(typeOf(link), static_cast<mode_t>(S_IFLNK)) << link;
}

TEST(SafeFile, DeviceNodesAreWrittenInPlaceAndAFullOneFails) {
    TempDir     dir;
    std::string why;
    if (!makeDeviceNode(dir.file("null"), 1, 3, why) || !makeDeviceNode(dir.file("full"), 1, 7, why))
        GTEST_SKIP() << why;
    std::string error;
    EXPECT_TRUE(eng::checkOutputPath(dir.file("null"), error)) << error;
    EXPECT_TRUE(eng::writeFileSafely(dir.file("null"), "bytes", error)) << error;
    EXPECT_TRUE(eng::checkOutputPath(dir.file("full"), error)) << error;
    EXPECT_FALSE(eng::writeFileSafely(dir.file("full"), "bytes", error));
    EXPECT_NE(error.find(dir.file("full")), std::string::npos) << error;
    EXPECT_NE(error.find("No space left"), std::string::npos) << error;
    // A link to a device is written through when the rules allow it (a path given by a user), and
    // stays a link; under the default rule it is replaced and the device never sees the bytes.
    fs::create_symlink(dir.file("full"), dir.file("out"));
    EXPECT_FALSE(eng::writeFileSafely(dir.file("out"), "bytes", error, eng::Links::FollowToDevices));
    EXPECT_NE(error.find("No space left"), std::string::npos) << error;
    EXPECT_EQ(typeOf(dir.file("out")), static_cast<mode_t>(S_IFLNK));
    EXPECT_TRUE(eng::writeFileSafely(dir.file("out"), "bytes", error)) << error;
    EXPECT_EQ(typeOf(dir.file("out")), static_cast<mode_t>(S_IFREG));
    EXPECT_EQ(typeOf(dir.file("null")), static_cast<mode_t>(S_IFCHR));
    EXPECT_EQ(typeOf(dir.file("full")), static_cast<mode_t>(S_IFCHR));
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"full", "null", "out"}));
}

// /dev/fd/N and its kin name a descriptor the program holds: written as it is, in place.
TEST(SafeFile, DescriptorNamesAreWrittenToTheDescriptor) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    std::string error;
    for (const char* name : {"/dev/fd/", "/proc/self/fd/"}) {
        const std::string path = std::string(name) + std::to_string(ends[1]);
        EXPECT_TRUE(eng::checkOutputPath(path, error)) << error;
        EXPECT_TRUE(eng::writeFileSafely(path, "one;", error)) << error;
        eng::OutputStream out;
        ASSERT_TRUE(out.open(path, error)) << error;
        out.write("two\n");
        EXPECT_TRUE(out.close(error)) << error;
    }
    close(ends[1]);
    char    got[64] = {};
    ssize_t n = read(ends[0], got, sizeof got - 1);
    close(ends[0]);
    EXPECT_EQ(std::string(got, static_cast<size_t>(std::max<ssize_t>(n, 0))), "one;two\none;two\n");
    EXPECT_FALSE(eng::checkOutputPath("/dev/fd/" + std::to_string(ends[0]), error)) << "a closed descriptor";
}

TEST(SafeFile, AFifoIsWrittenInPlaceForItsReader) {
    TempDir           dir;
    const std::string fifo = dir.file("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << strerror(errno);
    std::string error;
    EXPECT_TRUE(eng::checkOutputPath(fifo, error)) << error << " (no reader yet is fine)";
    std::string received;
    std::thread reader([&] { received = readFile(fifo); });
    EXPECT_TRUE(eng::writeFileSafely(fifo, "through the pipe\n", error)) << error;
    reader.join();
    EXPECT_EQ(received, "through the pipe\n");
    EXPECT_EQ(typeOf(fifo), static_cast<mode_t>(S_IFIFO));
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"pipe"});
}

struct Refusal {
    const char* name;
    std::string path;  // relative to the test folder
    const char* says;
};

TEST(SafeFile, FoldersAndPlacesThatCannotTakeAFileAreRefused) {
    TempDir dir;
    fs::create_directories(dir.file("taken"));
    writeFile(dir.file("plain"), "a file");
    fs::create_symlink(dir.file("taken"), dir.file("to-folder"));
    const Refusal cases[] = {
        {"a folder", "taken", "folder"},
        {"a link to a folder", "to-folder", "folder"},
        {"a folder with a slash", "taken/", "folder"},
        {"no name", "gone/", "no file name"},
        {"a missing folder", "no/such/file.json", "No such file"},
        {"a file as folder", "plain/file.json", "Not a directory"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(eng::checkOutputPath(dir.file(c.path), error));
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        error.clear();
        EXPECT_FALSE(eng::writeFileSafely(dir.file(c.path), "x", error));
        EXPECT_FALSE(error.empty());
    }
    EXPECT_TRUE(fs::is_empty(dir.file("taken")));
    EXPECT_EQ(readFile(dir.file("plain")), "a file");
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"plain", "taken", "to-folder"}));
}

// A full disk: the write fails, the old file is whole and no temporary is left.
TEST(SafeFile, AFullDiskLeavesTheOldFileAndNoHalfFile) {
    TempDir      dir;
    ScratchMount disk;
    if (!disk.mount(dir.path(), 64)) GTEST_SKIP() << disk.why();
    const std::string path = dir.file("end.json");
    writeFile(path, "old");
    ASSERT_TRUE(disk.fill());
    std::string error;
    EXPECT_FALSE(eng::writeFileSafely(path, std::string(256 * 1024, 'n'), error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_EQ(readFile(path), "old");
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"end.json", "filler"}));

    // Read-only: refused before anything is written.
    disk.empty();
    ASSERT_TRUE(disk.makeReadOnly());
    EXPECT_FALSE(eng::checkOutputPath(path, error));
    EXPECT_NE(error.find("Read-only"), std::string::npos) << error;
    EXPECT_FALSE(eng::writeFileSafely(path, "new", error));
    EXPECT_EQ(readFile(path), "old");
}

TEST(OutputStream, ATraceOnAFullDiskEndsAtItsLastWholeLineAndSaysSo) {
    TempDir      dir;
    ScratchMount disk;
    if (!disk.mount(dir.path(), 64)) GTEST_SKIP() << disk.why();
    eng::OutputStream out;
    std::string       error;
    ASSERT_TRUE(out.open(dir.file("trace.jsonl"), error)) << error;
    const std::string line = std::string(999, 'x') + "\n";
    for (int i = 0; i < 200; ++i) out.write(line);  // 200 kB into 64 kB
    EXPECT_FALSE(out.close(error));
    EXPECT_NE(error.find("No space left"), std::string::npos) << error;
    const std::string kept = readFile(dir.file("trace.jsonl"));
    EXPECT_GT(kept.size(), 0u);
    EXPECT_EQ(kept.size() % line.size(), 0u) << "only whole lines are kept";
}

TEST(OutputStream, ADeviceStreamThatFailsIsReportedAtTheEnd) {
    TempDir     dir;
    std::string why;
    if (!makeDeviceNode(dir.file("full"), 1, 7, why)) GTEST_SKIP() << why;
    eng::OutputStream out;
    std::string       error;
    ASSERT_TRUE(out.open(dir.file("full"), error)) << error;
    out.write("{\"t\":0}\n");
    EXPECT_FALSE(out.close(error));
    EXPECT_NE(error.find("No space left"), std::string::npos) << error;
    EXPECT_EQ(typeOf(dir.file("full")), static_cast<mode_t>(S_IFCHR));
}

TEST(OutputStream, ARegularFileAppearsAtOnceAndReplacesTheOldOne) {
    TempDir           dir, outside;
    const std::string path = dir.file("trace.jsonl");
    writeFile(outside.file("victim"), "precious");
    fs::create_symlink(outside.file("victim"), path);
    eng::OutputStream out;
    std::string       error;
    ASSERT_TRUE(out.open(path, error)) << error;
    out.write("{\"a\":1}\n");
    EXPECT_EQ(readFile(path), "{\"a\":1}\n") << "lines are in the file as soon as they are written";
    out.write("{\"a\":2}\n");
    EXPECT_TRUE(out.close(error)) << error;
    EXPECT_EQ(readFile(path), "{\"a\":1}\n{\"a\":2}\n");
    EXPECT_EQ(readFile(outside.file("victim")), "precious");
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"trace.jsonl"});
}

}  // namespace

// ---- the order that makes an output durable, seen in the real program ----------------------------

namespace {
struct IoCall {
    std::string call, path, to;
};

std::vector<IoCall> readIoLog(const std::string& file) {
    std::vector<IoCall> calls;
    std::ifstream       in(file);
    std::string         line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        IoCall             c;
        words >> c.call >> c.path >> c.to;
        calls.push_back(c);
    }
    return calls;
}

// Index of the first call at or after `from` that is `call` on `path`; calls.size() when none.
size_t findCall(const std::vector<IoCall>& calls, const std::string& call, const std::string& path,
                size_t from = 0) {
    for (size_t i = from; i < calls.size(); ++i)
        if (calls[i].call == call && calls[i].path == path) return i;
    return calls.size();
}

size_t lastCall(const std::vector<IoCall>& calls, const std::string& call, const std::string& path) {
    for (size_t i = calls.size(); i-- > 0;)
        if (calls[i].call == call && calls[i].path == path) return i;
    return calls.size();
}
}  // namespace

// The real program with a syscall shim (tests/shims/io_order.c) noting its calls on one folder: a
// file output is written into its temporary, flushed to disk, renamed over the path and then the
// folder is flushed, so after a crash the path holds the old file or the whole new one; the trace,
// a stream renamed into place at once, is flushed after its last line and before it is closed.
TEST(SafeFile, TheProgramSyncsEachOutputBeforeItTakesThePlaceOfTheOldOne) {
    TempDir           outputs, data;
    const std::string folder = fs::canonical(outputs.path()).string();
    const std::string dump = folder + "/d.json", trace = folder + "/t.jsonl", log = data.file("io.log");
    writeFile(dump, "the old dump\n");
    RunSpec spec;
    spec.defaults = false;
    spec.args = {"--headless", "--no-java", "--data-dir", data.file("d"), "--level", "1",
                 "--frames",   "3",         "--dump",     dump,           "--trace", trace};
    const char* asan = getenv("ASAN_OPTIONS");
    spec.env = {std::string("LD_PRELOAD=") + testing_paths::ioShim(), "IO_ORDER_WATCH=" + folder,
                "IO_ORDER_LOG=" + log,
                // The shim comes before the sanitizer's runtime; it only forwards calls.
                std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":verify_asan_link_order=0"};
    GameRun run = runGame(spec);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<IoCall> calls = readIoLog(log);
    ASSERT_FALSE(calls.empty()) << "the shim saw nothing";

    // The dump: write, fsync, close, rename over the old file, then the folder.
    size_t renamed = calls.size();
    for (size_t i = 0; i < calls.size(); ++i)
        if (calls[i].call == "rename" && calls[i].to == dump) renamed = i;
    ASSERT_LT(renamed, calls.size()) << "the dump was not renamed into place";
    const std::string temp = calls[renamed].path;
    EXPECT_NE(temp, dump);
    EXPECT_EQ(findCall(calls, "write", dump), calls.size()) << "the old dump was written over in place";
    const size_t lastWrite = lastCall(calls, "write", temp), synced = lastCall(calls, "fsync", temp);
    ASSERT_LT(lastWrite, calls.size()) << "no write into the temporary";
    EXPECT_LT(lastWrite, synced) << "the temporary is not flushed after its last write";
    EXPECT_LT(synced, renamed) << "renamed before it was flushed: a crash could leave a half file";
    EXPECT_LT(findCall(calls, "close", temp), renamed);
    EXPECT_LT(findCall(calls, "fsync", folder, renamed), calls.size())
        << "the folder is not flushed after the rename";

    // The trace: its lines, then a flush, then the close.
    const size_t traceWrite = lastCall(calls, "write", trace), traceSync = lastCall(calls, "fsync", trace);
    ASSERT_LT(traceWrite, calls.size()) << "no trace line seen";
    EXPECT_LT(traceWrite, traceSync) << "the trace is not flushed after its last line";
    EXPECT_LT(traceSync, lastCall(calls, "close", trace));
}
