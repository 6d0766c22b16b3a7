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

}  // namespace

bool readWorldConfig(const std::string& dataDir, WorldConfig& out, std::string& error) {
    std::string text;
    if (!readSmall(dataDir + "/world.conf", text, error)) return error.empty();
    std::istringstream lines(text);
    std::string        line;
    while (std::getline(lines, line)) {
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
    const std::string line = toBase64(secretKey) + "\n";
    // Made once, for the player's eyes only, and never replaced: O_EXCL keeps a key that another copy
    // of the program made a moment ago.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST) return playerKey(dataDir, secretKey, error);
        error = path + ": " + strerror(errno);
        return false;
    }
    const bool ok =
        write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) && fsync(fd) == 0;
    close(fd);
    if (!ok) {
        unlink(path.c_str());
        error = path + ": cannot be written";
    }
    return ok;
}

}  // namespace world
