// The data folder, the resource root and the run's output files.
#include "host/outputs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "engine/director.h"
#include "engine/dump.h"
#include "engine/platform.h"

namespace {

// Settles where a run reads and writes, and saves its screenshots and scene dumps. The two
// checking functions stop the program through usageError, while the two saving functions print one
// line and return false, so a late failure leaves the decision to the caller. The path checks look
// at the parent folder found here: "a/b.png" gives "a", "/b.png" gives "/", and a bare "b.png"
// gives ".".
std::string directoryOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

void checkWritableFile(const std::string& what, const std::string& path) {
    if (path.empty()) return;
    std::string dir = directoryOf(path);
    if (access(dir.c_str(), W_OK) != 0)
        usageError(what + " " + path + ": cannot write in " + dir + " (" + strerror(errno) + ")");
}

// Makes each missing parent in turn, like mkdir -p. For "/a/b" it calls mkdir on "/a" and then
// "/a/b"; the index runs one past the end so that the last part is made too.
bool makeDirectories(const std::string& dir) {
    std::string partial;
    for (size_t i = 0; i <= dir.size(); ++i) {
        if (i == dir.size() || dir[i] == '/') {
            // EEXIST also comes back when a plain file has that name, so usableDirectory still has
            // to test the type.
            if (!partial.empty() && mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) return false;
        }
        if (i < dir.size()) partial += dir[i];
    }
    return true;
}

// Trying is the only test that also holds for root, whom permission bits do not stop.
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
    // The process id keeps two programs starting on the same folder from sharing a probe file.
    std::string probe = dir + "/.skerrow-write-test-" + std::to_string(getpid());
    FILE*       f = fopen(probe.c_str(), "w");
    if (!f) {
        error = std::string("cannot write there (") + strerror(errno) + ")";
        return false;
    }
    fclose(f);
    unlink(probe.c_str());
    return true;
}

std::string defaultDataDir() {
    // A variable that is set but empty counts as unset.
    if (const char* x = getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/skerrow";
    if (const char* h = getenv("HOME"); h && *h) return std::string(h) + "/.local/share/skerrow";
    return "./skerrow-data";
}

bool writeText(const std::string& path, const std::string& text) {
    std::string tmp = path + ".tmp";
    {
        // The inner scope closes the stream, which flushes it, before the rename puts the file in
        // place. The temporary file sits beside the target because rename cannot cross file
        // systems.
        std::ofstream out(tmp, std::ios::binary);
        if (!out) return false;
        out << text << '\n';
        if (!out) return false;
    }
    return rename(tmp.c_str(), path.c_str()) == 0;
}

}  // namespace

void checkOutputs(const Options& o, const std::vector<ScriptCommand>& script) {
    checkWritableFile("--trace", o.trace);
    checkWritableFile("--screenshot", o.screenshot);
    checkWritableFile("--dump", o.dump);
    for (const auto& c : script)
        if (c.kind == ScriptCommand::Screenshot || c.kind == ScriptCommand::Dump)
            checkWritableFile(o.script + ":" + std::to_string(c.line) + ":", c.file);
}

std::string prepareDataDir(const Options& o) {
    std::string dir = o.dataDir.empty() ? defaultDataDir() : o.dataDir, error;
    if (!usableDirectory(dir, error)) usageError("--data-dir " + dir + ": " + error);
    return dir;
}

std::string executableDir() {
    char    buf[4096];
    // readlink adds no terminator, so one byte is held back for the zero written below.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    buf[n] = 0;
    return directoryOf(buf);
}

bool saveScreenshot(eng::Platform& platform, const std::string& path) {
    eng::Director::getInstance()->beginAndDrawFrame();
    std::vector<uint8_t> rgb;
    int                  w = 0, h = 0;
    bool                 ok = platform.readPixels(rgb, w, h);
    // The frame is ended before the result is looked at, so a failed read does not leave it open.
    platform.endFrame(false);
    std::string error = "cannot read the frame";
    if (ok && platform.savePng(path, rgb, w, h, error)) return true;
    fprintf(stderr, "skerrow: screenshot %s\n", error.c_str());
    return false;
}

bool saveDump(const std::string& path) {
    auto*       director = eng::Director::getInstance();
    eng::Scene* scene = director->getRunningScene();
    // With no running scene the name is empty and the dump is still written.
    std::string text = eng::dumpScene(scene, scene ? scene->getName() : "", director->totalTime());
    if (writeText(path, text)) return true;
    fprintf(stderr, "skerrow: cannot write dump %s: %s\n", path.c_str(), strerror(errno));
    return false;
}
