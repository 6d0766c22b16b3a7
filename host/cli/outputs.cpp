// The data folder, the resource root and the run's output files.
#include "host/cli/outputs.h"

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/director.h"
#include "engine/internal/director_control.h"
#include "engine/internal/dump.h"
#include "engine/internal/platform.h"
#include "engine/internal/safe_file.h"
#include "engine/internal/trace.h"
#include "host/cli/scratch_data.h"

namespace {

std::string directoryOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

void checkWritableFile(const std::string& what, const std::string& path) {
    std::string error;
    if (!path.empty() && !eng::checkOutputPath(path, error, eng::Links::FollowToDevices))
        usageError(what + " " + error);
}

// Makes the folder and the missing ones above it, each private to the player (0700), as the
// base-directory rules ask of a data folder.
bool makeDirectories(const std::string& dir) {
    std::string partial;
    for (size_t i = 0; i <= dir.size(); ++i) {
        if (i == dir.size() || dir[i] == '/') {
            if (!partial.empty() && mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
        }
        if (i < dir.size()) partial += dir[i];
    }
    return true;
}

// A folder that cannot be written is still used: the store reads what it holds and says that new
// values last for this run only.
bool usableDirectory(const std::string& dir, std::string& error) {
    struct stat st {};
    if (!makeDirectories(dir) || stat(dir.c_str(), &st) != 0) {
        error = std::string("cannot create it (") + strerror(errno) + ")";
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        error = "not a folder";
        return false;
    }
    return true;
}

// The home folder: HOME when it is an absolute path, else the password database's; "" for none.
std::string homeFolder() {
    if (const char* h = getenv("HOME"); h && h[0] == '/') return h;
    const passwd* me = getpwuid(getuid());
    return me && me->pw_dir && me->pw_dir[0] == '/' ? me->pw_dir : "";
}

// $XDG_DATA_HOME/skerrow, or ~/.local/share/skerrow: a relative XDG_DATA_HOME is ignored, as the
// base-directory rules say. "" when there is no home folder either.
std::string defaultDataDir() {
    if (const char* x = getenv("XDG_DATA_HOME"); x && x[0] == '/') return std::string(x) + "/skerrow";
    const std::string home = homeFolder();
    return home.empty() ? "" : home + "/.local/share/skerrow";
}

// The default data folder is the game's own: one that others can read (made by an older version,
// or by hand) is made private to the player again, as the base-directory rules ask.
void keepPrivate(const std::string& dir) {
    struct stat st {};
    if (stat(dir.c_str(), &st) == 0 && st.st_uid == geteuid() && (st.st_mode & 077) != 0)
        chmod(dir.c_str(), st.st_mode & 0700);
}

// A folder that cannot be written and holds no settings has nothing to read either; the store
// could only say that it cannot make its file (SQLite's last word there is "No such file").
bool unwritableAndEmpty(const std::string& dir, std::string& error) {
    if (access(dir.c_str(), W_OK | X_OK) == 0) return false;
    error = std::string("it cannot be written: ") + strerror(errno);
    struct stat st {};
    return stat((dir + "/settings.db").c_str(), &st) != 0 && errno == ENOENT;
}

// A temporary folder for a run whose data folder cannot be used, said in one line.
std::string scratchInstead(const std::string& dir, const std::string& why) {
    std::string error, scratch = makeScratchDataDir(error);
    if (scratch.empty()) {
        fprintf(stderr, "skerrow: %s\n", error.c_str());
        exit(1);
    }
    fprintf(stderr,
            "skerrow: cannot use the data folder %s (%s); settings and scores last for this run only\n",
            dir.empty() ? "~/.local/share/skerrow" : printable(dir).c_str(), why.c_str());
    return scratch;
}

}  // namespace

void checkOutputs(const Options& o, const std::vector<ScriptCommand>& script) {
    // An output may be a pipe whose reader goes away: that is a failed write to report (EPIPE), not
    // a signal that ends the program without a word.
    signal(SIGPIPE, SIG_IGN);
    checkWritableFile("--trace:", o.trace);
    checkWritableFile("--screenshot:", o.screenshot);
    checkWritableFile("--dump:", o.dump);
    checkWritableFile("--record:", o.record);
    for (const auto& c : script)
        if (c.kind == ScriptCommand::Screenshot || c.kind == ScriptCommand::Dump)
            checkWritableFile(o.script + ":" + std::to_string(c.line) + ":", c.file);
}

std::string playerDataDir(const Options& o) {
    std::string dir = o.dataDir.empty() ? defaultDataDir() : o.dataDir;
    struct stat st {};
    if (!dir.empty() && stat(dir.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
        usageError((o.dataDir.empty() ? "the data folder " : "--data-dir ") + dir + ": not a folder");
    return dir;
}

std::string prepareDataDir(const Options& o) {
    std::string dir = o.dataDir, error;
    // A demo or a test must never read or overwrite the player's settings and high scores.
    if (dir.empty() && (o.headless || o.autoplay)) {
        dir = makeScratchDataDir(error);
        if (dir.empty()) {
            fprintf(stderr, "skerrow: %s\n", error.c_str());
            exit(1);
        }
        return dir;
    }
    if (!dir.empty()) {
        if (!usableDirectory(dir, error)) usageError("--data-dir " + dir + ": " + error);
        return unwritableAndEmpty(dir, error) ? scratchInstead(dir, error) : dir;
    }
    // The default folder that cannot be made still lets the player play: in a folder of the run's own.
    dir = defaultDataDir();
    if (dir.empty()) error = "there is no home folder (HOME is not set)";
    if (!dir.empty() && usableDirectory(dir, error) && !unwritableAndEmpty(dir, error)) {
        keepPrivate(dir);
        return dir;
    }
    return scratchInstead(dir, error);
}

std::string executableDir() {
    char    buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    buf[n] = 0;
    return directoryOf(buf);
}

void outputFailed(const std::string& line) { fprintf(stderr, "skerrow: %s\n", printable(line).c_str()); }

bool saveScreenshot(eng::Platform& platform, const std::string& path, const std::string& label) {
    eng::director::beginAndDrawFrame();
    std::vector<uint8_t> rgb;
    int                  w = 0, h = 0;
    bool                 ok = platform.readPixels(rgb, w, h);
    platform.endFrame(false);
    std::string error = "cannot read the frame for " + path;
    if (ok && platform.savePng(path, rgb, w, h, error)) return true;
    outputFailed(label + " " + error);
    return false;
}

bool saveDump(const std::string& path, const std::string& label) {
    auto*       director = eng::Director::getInstance();
    eng::Scene* scene = director->getRunningScene();
    return saveText(
        path, eng::dumpScene(scene, scene ? scene->getName() : "", eng::director::totalTime()) + "\n", label);
}

bool closeTrace() {
    std::string error;
    if (eng::Trace::finish(error)) return true;
    outputFailed("--trace: " + error);
    return false;
}

bool flushStandardOutput() {
    if (fflush(stdout) == 0) return true;
    outputFailed(std::string("cannot write the standard output: ") + strerror(errno));
    return false;
}

bool saveText(const std::string& path, const std::string& text, const std::string& label) {
    std::string error;
    if (eng::writeFileSafely(path, text, error, eng::Links::FollowToDevices)) return true;
    outputFailed(label + " " + error);
    return false;
}
