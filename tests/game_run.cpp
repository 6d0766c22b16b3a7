// Running the `skerrow` program from tests: temporary and scratch folders, fork + exec (and spawning
// runs that go on in parallel), and reading back the trace and the dumps it wrote.
#include "tests/game_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/build_paths.h"

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace testing_game {

namespace fs = std::filesystem;

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "skerrow-test-XXXXXX").string();
    // Throwing here means that a TempDir which exists has its folder; the destructor does not run
    // for one whose constructor threw.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp: " + std::string(strerror(errno)));
    path_ = pattern;
}

TempDir::~TempDir() {
    // The error_code forms keep the destructor from throwing. Only folders need their rights back,
    // since deleting a file depends on the folder that holds it, and each gets them before the
    // iterator steps into it.
    std::error_code ec;
    // A test may have made parts read-only; give them back before removing.
    for (auto it = fs::recursive_directory_iterator(path_, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->is_directory(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

std::string readFile(const std::string& path) {
    std::ifstream     in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

bool GameRun::exists(const std::string& name) const { return fs::exists(file(name)); }

// A missing or empty file gives null, while bad JSON gives a discarded value instead of an
// exception, so callers can tell the two apart with is_discarded().
json GameRun::readJson(const std::string& name) const {
    std::string text = readFile(file(name));
    if (text.empty()) return nullptr;
    return json::parse(text, nullptr, false);
}

std::vector<json> GameRun::events(const std::string& ev) const {
    std::vector<json> found;
    for (const json& line : trace)
        if (line.value("ev", "") == ev) found.push_back(line);
    return found;
}

ScratchRoot& addScratchRoot(const std::string& prefix, const std::string& what) {
    // GoogleTest deletes the registered environment itself, so it must come from new and nobody
    // else may delete it.
    auto* root = new ScratchRoot(prefix, what);
    ::testing::AddGlobalTestEnvironment(root);
    return *root;
}

const fs::path& ScratchRoot::path() {
    std::lock_guard<std::mutex> hold(lock_);
    // Only one attempt is made. After a failure root_ stays empty for good, and since it does not
    // change after the first call, the returned reference can be read without the lock.
    if (!tried_) {
        tried_ = true;
        std::string pattern = (fs::temp_directory_path() / (prefix_ + "-XXXXXX")).string();
        if (mkdtemp(pattern.data())) {
            made_ = true;
            root_ = pattern;
        }
    }
    return root_;
}

fs::path ScratchRoot::fresh(const std::string& stem) {
    // path() takes lock_ itself and the mutex is not recursive, so this call has to come before
    // the lock below.
    const fs::path& root = path();
    int             n = 0;
    {
        std::lock_guard<std::mutex> hold(lock_);
        // One counter serves all stems: fresh("a") and then fresh("b") give a-1 and b-2.
        n = ++counter_;
    }
    fs::path p = root / (stem + "-" + std::to_string(n));
    fs::create_directories(p);
    return p;
}

void ScratchRoot::TearDown() {
    if (!made_) return;
    // Passed() speaks for the whole test program, so a failure in another test file keeps this
    // folder as well.
    if (::testing::UnitTest::GetInstance()->Passed()) {
        std::error_code ec;
        fs::remove_all(root_, ec);
    } else {
        fprintf(stderr, "%s kept in %s\n", what_.c_str(), root_.c_str());
    }
}

std::vector<std::string> childEnvironment(bool java) {
    std::vector<std::string> env;
    // Inherited sanitizer options are kept and the new one goes after them, where it wins:
    // "verbosity=1" becomes "verbosity=1:detect_leaks=0" for a run with Java.
    std::string              asan = "ASAN_OPTIONS=";
    for (char** e = environ; *e; ++e) {
        std::string_view v(*e);
        if (v.starts_with("ASAN_OPTIONS="))
            asan = std::string(v) + ":";
        else if (!v.starts_with("SDL_VIDEODRIVER=") && !v.starts_with("SDL_AUDIODRIVER="))
            env.emplace_back(v);
    }
    // The inherited SDL entries were dropped in the loop, so the child sees one value for each
    // name and not two.
    env.push_back("SDL_VIDEODRIVER=dummy");
    env.push_back("SDL_AUDIODRIVER=dummy");
    // The leak checker cannot walk the Java VM's threads (it crashes); leaks are checked in the
    // runs without Java.
    if (java) asan += "detect_leaks=0";
    if (asan != "ASAN_OPTIONS=") env.push_back(asan);
    return env;
}

pid_t startGame(const std::vector<std::string>& args, const std::string& outPath, const std::string& errPath,
                bool appendErr) {
    const bool               java = std::find(args.begin(), args.end(), "--no-java") == args.end();
    std::vector<std::string> env = childEnvironment(java);
    std::vector<std::string> all = {testing_paths::program()};
    all.insert(all.end(), args.begin(), args.end());
    // These arrays point into the strings of env and all, so neither vector may change between
    // here and the spawn.
    std::vector<char*> envp, argv;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // With O_APPEND each write lands at the current end of the file, so runs sharing a log do not
    // overwrite one another.
    posix_spawn_file_actions_addopen(&files, 2, errPath.c_str(),
                                     O_WRONLY | O_CREAT | (appendErr ? O_APPEND : O_TRUNC), 0644);
    pid_t pid = -1;
    // posix_spawn returns its error, and the pid is unspecified after a failure, hence the reset
    // to -1.
    if (posix_spawn(&pid, testing_paths::program(), &files, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&files);
    return pid;
}

int waitForExit(pid_t pid, double timeoutSeconds) {
    if (pid <= 0) return -1;  // waitpid would take any child
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    int        status = 0;
    for (;;) {
        // Polling leaves room for the timeout. The child is checked before the clock, so one that
        // has already ended reports its own status even past the deadline.
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0 && errno != EINTR) return -1;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // This blocking wait collects the killed child so that no zombie stays behind. The
            // result is -1, not the 137 that the SIGKILL would otherwise give.
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // A child ended by SIGSEGV, signal 11, gives 139.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

GameRun runGame(const RunSpec& spec) {
    GameRun run;
    run.dir = std::make_shared<TempDir>();
    run.dataDir = spec.dataDir.empty() ? run.file("data") : spec.dataDir;

    // The first entry serves both as argv[0] and as the file that execve runs.
    std::vector<std::string> args{spec.program.empty() ? std::string(testing_paths::program())
                                                       : spec.program};
    if (spec.defaults) {
        if (spec.headless) args.push_back("--headless");
        if (spec.noJava) args.push_back("--no-java");
        args.insert(args.end(), {"--data-dir", run.dataDir, "--trace", run.file("trace.jsonl"), "--dump",
                                 run.file("dump.json")});
    }
    if (!spec.script.empty()) {
        writeFile(run.file("script.txt"), spec.script);
        // The bare name works because the child changes to the run's folder before it executes the
        // program.
        args.insert(args.end(), {"--script", "script.txt"});
    }
    args.insert(args.end(), spec.args.begin(), spec.args.end());

    // Everything the child needs is built before fork: after it only async-signal-safe calls run.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envText =
        childEnvironment(std::find(args.begin(), args.end(), "--no-java") == args.end());
    for (const std::string& entry : spec.env) {
        // The name keeps its "=", so an entry for PATH replaces "PATH=..." and leaves
        // "PATH_EXTRA=..." alone.
        const std::string name = entry.substr(0, entry.find('=') + 1);
        std::erase_if(envText, [&](const std::string& e) { return e.rfind(name, 0) == 0; });
        envText.push_back(entry);
    }
    // The pointers are taken only now that envText is final; adding or erasing entries would move
    // the strings they point to.
    std::vector<char*> envp;
    for (std::string& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string  outPath = run.file("stdout.txt"), errPath = run.file("stderr.txt");
    const std::string& cwd = run.dir->path();

    pid_t pid = fork();
    if (pid < 0) {
        ADD_FAILURE() << "fork: " << strerror(errno);
        return run;
    }
    if (pid == 0) {
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int in = open("/dev/null", O_RDONLY);
        // A failed setup step ends in 127, the shell's code for a command it could not run. _exit
        // skips the exit handlers and stdio buffers copied from the test process, which would
        // otherwise run or be written twice.
        if (out < 0 || err < 0 || in < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
            chdir(cwd.c_str()) != 0)
            _exit(127);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    // The callback runs in this thread before the deadline is set, so the time it takes does not
    // count against timeoutSeconds.
    if (spec.meanwhile) spec.meanwhile(pid, cwd);
    run.status = waitForExit(pid, spec.timeoutSeconds);
    run.out = readFile(outPath);
    run.err = readFile(errPath);

    std::ifstream trace(run.file("trace.jsonl"));
    for (std::string line; std::getline(trace, line);) {
        if (line.empty()) continue;
        json j = json::parse(line, nullptr, false);
        // A bad line fails the test but does not end the reading, so the later events are still
        // there to look at.
        if (j.is_discarded()) ADD_FAILURE() << "trace line is not JSON: " << line;
        run.trace.push_back(std::move(j));
    }
    // Without the file dump keeps its null, which dumpNodes() takes as having no nodes.
    if (run.exists("dump.json")) {
        run.dump = run.readJson("dump.json");
        if (run.dump.is_discarded()) ADD_FAILURE() << "the dump is not JSON";
    }
    return run;
}

GameRun runGame(std::vector<std::string> args, std::string script) {
    RunSpec spec;
    spec.args = std::move(args);
    spec.script = std::move(script);
    return runGame(spec);
}

std::vector<json> dumpNodes(const json& dump, const std::string& type, const std::string& filePrefix) {
    std::vector<json> out;
    if (!dump.is_object() || !dump.contains("nodes")) return out;
    for (const json& n : dump["nodes"]) {
        // A node that lacks the field counts as having an empty one, so it passes only when that
        // filter is empty.
        if (!type.empty() && n.value("type", "") != type) continue;
        if (!filePrefix.empty() && !n.value("file", "").starts_with(filePrefix)) continue;
        out.push_back(n);
    }
    return out;
}

json dumpNodeWithFile(const json& dump, const std::string& file) {
    // All matches are gathered, not just the first, so that the failure message can give their
    // number.
    std::vector<json> found;
    if (dump.is_object() && dump.contains("nodes"))
        for (const json& n : dump["nodes"])
            if (n.value("file", "") == file) found.push_back(n);
    if (found.size() != 1) {
        ADD_FAILURE() << "expected one node showing " << file << ", found " << found.size();
        return nullptr;
    }
    return found[0];
}

std::pair<double, double> backgroundToView(const json& dump, double x, double y) {
    std::vector<json> bg = dumpNodes(dump, "sprite", "iPad/levelbg-");
    std::vector<json> scene = dumpNodes(dump, "scene");
    if (bg.size() != 1 || scene.empty()) {
        ADD_FAILURE() << "no level background in the dump";
        return {0, 0};
    }
    // The sprite's position is its centre, so the point is measured from the picture's middle,
    // scaled and added. For a 512 x 384 picture at (512, 384) with scale 2, the point (100, 50)
    // lands at (200, 100).
    const json&  b = bg[0];
    const double worldX =
        b["x"].get<double>() + (x - b["width"].get<double>() / 2) * b["scaleX"].get<double>();
    const double worldY =
        b["y"].get<double>() + (y - b["height"].get<double>() / 2) * b["scaleY"].get<double>();
    // The scene counts y upwards and taps count it downwards, so with a height of 768 a y of 100
    // becomes 668.
    return {worldX, scene[0]["height"].get<double>() - worldY};
}

std::vector<long> unseededLrand48(size_t n) {
    std::vector<long> values(n);
    int               fds[2];
    if (pipe(fds) != 0) {
        ADD_FAILURE() << "pipe: " << strerror(errno);
        return values;
    }
    pid_t pid = fork();
    if (pid == 0) {
        // The copy of the generator may have been used by an in-process test; a zero seed puts it
        // back where an unseeded process starts (state 0, the standard multiplier and addend).
        close(fds[0]);
        unsigned short zero[3] = {0, 0, 0};
        seed48(zero);
        for (size_t i = 0; i < n; ++i) {
            long v = lrand48();
            if (write(fds[1], &v, sizeof v) != sizeof v) _exit(1);
        }
        // _exit keeps the child from running the test program's exit handlers or flushing its
        // copied output.
        _exit(0);
    }
    // The parent must close its own write end, or read() would not see the end of the data if the
    // child stopped early.
    close(fds[1]);
    size_t got = 0;
    char*  bytes = reinterpret_cast<char*>(values.data());
    // A pipe may hand over fewer bytes than asked for, even part of a long, so reading goes on by
    // byte count. Values that did not arrive stay 0.
    while (got < n * sizeof(long)) {
        ssize_t r = read(fds[0], bytes + got, n * sizeof(long) - got);
        if (r <= 0) break;
        got += static_cast<size_t>(r);
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (got != n * sizeof(long)) ADD_FAILURE() << "lrand48 child gave " << got << " bytes";
    return values;
}

std::pair<int, int> pngSize(const std::string& path) {
    // A PNG has an 8-byte signature, then the IHDR chunk's length and type of 4 bytes each, which
    // puts the width at byte 16 and the height at 20. The first 24 bytes therefore suffice.
    std::string head = readFile(path).substr(0, 24);
    if (head.size() < 24 || head.compare(1, 3, "PNG") != 0) return {0, 0};
    // The bytes are big-endian: 00 00 04 00 gives 1024. Without the unsigned cast, a byte of 0x80
    // or more could turn negative and spoil the higher bits.
    auto be32 = [&](size_t at) {
        return (static_cast<unsigned char>(head[at]) << 24) |
               (static_cast<unsigned char>(head[at + 1]) << 16) |
               (static_cast<unsigned char>(head[at + 2]) << 8) | static_cast<unsigned char>(head[at + 3]);
    };
    return {static_cast<int>(be32(16)), static_cast<int>(be32(20))};
}

}  // namespace testing_game
