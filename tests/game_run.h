// Runs the real `skerrow` program for end-to-end tests and reads back what it left behind.
//
// Every run gets a fresh temporary folder, which is also the program's working directory, so files
// named in a script ("at 2 dump d.json") land there and run.readJson("d.json") reads them. Unless told
// otherwise a run is headless, without Java, with its own data directory (<folder>/data) and with
// --trace and --dump written into the folder; the trace and the final dump come back parsed.
// The program is started with fork + exec (no shell), so arguments reach it exactly as given.
//
//   GameRun run = runGame({"--level", "1", "--frames", "1"}, "at 0 dump start.json\n");
//   EXPECT_EQ(run.status, 0);  run.dump["nodes"] ...  run.events("spawn") ...  run.readJson("start.json")
//
// The folder is removed when the last copy of the GameRun goes away.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace testing_game {

using nlohmann::json;

// A temporary folder, removed with everything in it when destroyed.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir&           operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string        file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

struct RunSpec {
    std::vector<std::string> args;             // given after the defaults below
    std::string              script;           // non-empty: written to script.txt and passed as --script
    std::string              dataDir;          // empty: <folder>/data; else this folder (shared between runs)
    bool                     headless = true;  // --headless
    bool                     noJava = true;    // --no-java
    bool                     defaults = true;  // false: pass only `args` (and --script), nothing else
    double                   timeoutSeconds = 120;  // the run is killed (status -1) after this long
    std::string              program;               // empty: the build's skerrow; else this copy of it
    std::vector<std::string> env;                   // "NAME=value" entries that replace the child's defaults
    // Called while the run goes on, with its pid and folder (to signal it, or to watch its files);
    // the run is then waited for as usual.
    std::function<void(pid_t pid, const std::string& folder)> meanwhile;
};

struct GameRun {
    int                      status = -1;  // exit status; 128 + signal when killed by one; -1 timed out
    std::string              out, err;     // what it wrote to stdout and stderr
    std::vector<json>        trace;        // one object per trace line (empty without a trace)
    json                     dump;         // the final --dump (null when there is none)
    std::string              dataDir;      // the data directory the run used
    std::shared_ptr<TempDir> dir;          // the run's folder (working directory)

    std::string       file(const std::string& name) const { return dir->file(name); }
    bool              exists(const std::string& name) const;
    json              readJson(const std::string& name) const;  // a JSON file of the run's folder
    std::vector<json> events(const std::string& ev) const;      // trace lines with that "ev"
};

GameRun runGame(const RunSpec& spec);
GameRun runGame(std::vector<std::string> args, std::string script = {});

// The dump's nodes whose "type" is `type` (any type when empty) and whose "file" starts with
// `filePrefix` (any file when empty), in dump order.
std::vector<json> dumpNodes(const json& dump, const std::string& type, const std::string& filePrefix = {});
// The one node with this exact file; fails the test (and returns null) when there is not exactly one.
json dumpNodeWithFile(const json& dump, const std::string& file);

// A point in a level's background space to view pixels (top-left origin), for script taps: the
// background is the sprite showing "iPad/levelbg-N-ipad.png", centred and scaled to the view.
std::pair<double, double> backgroundToView(const json& dump, double x, double y);

// The first n values of the C library's unseeded lrand48 sequence, drawn in a child process so the
// test process's own generator is left alone.
std::vector<long> unseededLrand48(size_t n);

// Pixel size of a PNG file (from its header); {0, 0} when it is not a readable PNG.
std::pair<int, int> pngSize(const std::string& path);

// A folder for all the runs of one test file, made on first use. Removed at the end when every test
// passed; kept, and named on stderr, when one failed, so its files can be read.
class ScratchRoot : public ::testing::Environment {
public:
    // prefix: the folder's name before the random part; what: how the message names the files.
    ScratchRoot(std::string prefix, std::string what) : prefix_(std::move(prefix)), what_(std::move(what)) {}
    const std::filesystem::path& path();                          // empty when it could not be made
    std::filesystem::path        fresh(const std::string& stem);  // a new folder inside, stem-N
    void                         TearDown() override;

private:
    std::mutex            lock_;  // tests make folders from several threads at once (the kill trials)
    std::string           prefix_, what_;
    std::filesystem::path root_;
    bool                  tried_ = false, made_ = false;
    int                   counter_ = 0;
};
// A ScratchRoot registered with GoogleTest (which owns it), for a file-level `static` reference.
ScratchRoot& addScratchRoot(const std::string& prefix, const std::string& what);

// The test's environment for a child run: everything passed on, with the SDL drivers set to dummy
// and, for a run with Java, leak checking off.
std::vector<std::string> childEnvironment(bool java);
// Starts the program with args (no shell) and returns its pid, or -1. stdout goes to outPath and
// stderr to errPath, truncated, or appended to when appendErr (several runs sharing one log).
pid_t startGame(const std::vector<std::string>& args, const std::string& outPath, const std::string& errPath,
                bool appendErr = false);
// Waits for a child, killing it after the timeout; the exit status as GameRun::status describes it.
int waitForExit(pid_t pid, double timeoutSeconds);

// Whole file as bytes ("" when missing).
std::string readFile(const std::string& path);
void        writeFile(const std::string& path, const std::string& bytes);

}  // namespace testing_game
