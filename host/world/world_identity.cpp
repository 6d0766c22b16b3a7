// The player's key and remembered choices.
#include "host/world/world_identity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "engine/internal/safe_file.h"
#include "proto/world_proto.h"

namespace world {
namespace {

constexpr size_t kMostFileBytes = 4096;

// A small regular file's bytes (and what fstat says of it); false (error empty) when it is not there.
bool readSmall(const std::string& path, std::string& out, std::string& error, struct stat* seen = nullptr) {
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno != ENOENT) error = path + ": " + strerror(errno);
        return false;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > static_cast<off_t>(kMostFileBytes)) {
        close(fd);
        error = path + ": not a small regular file";
        return false;
    }
    char    buffer[kMostFileBytes];
    ssize_t n = 0;
    while ((n = read(fd, buffer, sizeof buffer)) < 0 && errno == EINTR) {
    }
    close(fd);
    if (n < 0) {
        error = path + ": " + strerror(errno);
        return false;
    }
    out.assign(buffer, static_cast<size_t>(n));
    if (seen) *seen = st;
    return true;
}

// A secret key others can read is refused, as ssh refuses such a private key: whoever read it can
// sign as the player.
std::string exposedKey(const std::string& path, const struct stat& st) {
    char mode[8];
    snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    if (st.st_uid != geteuid())
        return path + " belongs to another user: it is not used (a key signs your name on the world board)";
    if ((st.st_mode & 077) != 0)
        return path + " can be read by others (mode " + mode +
               "), so it is not used: whoever read it can sign as you; make it yours only with chmod 600 " +
               path + " (or move it away to make a new key; names stay with the old one)";
    return {};
}

// Made once, for the player's eyes only, and never replaced. The key is written whole into a
// temporary (0600 from its first moment) that then takes its name without replacing a file (a link,
// or a rename that may not replace where the folder has no links): a copy of the program starting
// at the same moment finds no key or the whole key, never an empty file still being written, which
// it would call damaged.
enum class Kept { Made, AlreadyThere, Failed };

bool writeSynced(int fd, const std::string& bytes, int& err) {
    if (!eng::writeAll(fd, bytes, err)) return false;
    if (fsync(fd) == 0) return true;
    err = errno;
    return false;
}

Kept keepNewKey(const std::string& dataDir, const std::string& path, const std::string& line,
                std::string& error) {
    std::string temp;
    const int   fd = eng::createTemporary(path, temp, 0600);
    if (fd < 0) {
        error = path + ": " + strerror(errno);
        return Kept::Failed;
    }
    int  err = 0;
    bool ok = writeSynced(fd, line, err);
    if (close(fd) != 0 && ok) err = errno, ok = false;
    if (ok && link(temp.c_str(), path.c_str()) != 0 &&
        (errno == EEXIST || renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0))
        err = errno, ok = false;
    unlink(temp.c_str());
    if (!ok && err == EEXIST) return Kept::AlreadyThere;
    if (!ok) {
        error = path + ": cannot be written: " + strerror(err);
        return Kept::Failed;
    }
    // The new name on disk too: a name the key has signed must not lose its key to a power cut.
    if (const int dir = open(dataDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return Kept::Made;
}

}  // namespace

bool readWorldConfig(const std::string& dataDir, WorldConfig& out, std::string& error) {
    std::string text;
    if (!readSmall(dataDir + "/world.conf", text, error)) return error.empty();
    std::istringstream lines(text);
    std::string        line;
    while (std::getline(lines, line)) {
        // Only the first space splits, so "name Ann Lee" gives the value "Ann Lee"; the "#" line
        // matches no key and is skipped.
        const size_t      space = line.find(' ');
        const std::string key = line.substr(0, space),
                          value = space == std::string::npos ? "" : line.substr(space + 1);
        if (key == "server")
            out.server = value;
        else if (key == "name" && nameProblem(value).empty())
            out.name = value;
        else if (key == "submit-every-game")
            out.submitEveryGame = value == "on";
    }
    return true;
}

bool writeWorldConfig(const std::string& dataDir, const WorldConfig& c, std::string& error) {
    std::string text =
        "# The world leaderboard: skerrow --server URL --name NAME --submit-every-game on|off\n";
    if (!c.server.empty()) text += "server " + c.server + "\n";
    if (!c.name.empty()) text += "name " + c.name + "\n";
    text += std::string("submit-every-game ") + (c.submitEveryGame ? "on" : "off") + "\n";
    return eng::writeFileSafely(dataDir + "/world.conf", text, error);
}

bool playerKey(const std::string& dataDir, std::string& secretKey, std::string& error) {
    const std::string path = dataDir + "/world-key";
    std::string       text;
    struct stat       st {};
    if (readSmall(path, text, error, &st)) {
        if (error = exposedKey(path, st); !error.empty()) return false;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        if (fromBase64(text, secretKey, kSecretKeyBytes) && secretKey.size() == kSecretKeyBytes) return true;
        error = path + " is damaged (move it away to make a new key; names stay with the old one)";
        return false;
    }
    if (!error.empty()) return false;
    std::string publicKey;
    makeKeyPair(publicKey, secretKey);
    switch (keepNewKey(dataDir, path, toBase64(secretKey) + "\n", error)) {
        case Kept::Made:
            return true;
        case Kept::Failed:
            return false;
        case Kept::AlreadyThere:
            break;
    }
    return playerKey(dataDir, secretKey, error);  // another copy of the program made it a moment ago
}

}  // namespace world
