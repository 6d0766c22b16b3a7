// Share and More without Java (see javaless_share.h).
#include "host/desktop/javaless_share.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <thread>
#include <vector>

#include "engine/internal/director_control.h"
#include "engine/internal/java_fallback.h"
#include "engine/internal/notice.h"
#include "engine/internal/safe_file.h"
#include "host/desktop/desktop_share.h"

namespace {

constexpr long long kMostBytes = 64LL << 20;
constexpr int       kMostNames = 1000;

std::string reason(int err) { return std::strerror(err); }

// The file's bytes, read through a descriptor that refuses a link; false with errno set otherwise.
bool readPicture(const std::string& path, std::string& bytes) {
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMostBytes) {
        close(fd);
        errno = EINVAL;
        return false;
    }
    char    buffer[1 << 16];
    ssize_t n = 0;
    while ((n = read(fd, buffer, sizeof buffer)) != 0) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || static_cast<long long>(bytes.size()) + n > kMostBytes) break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    const int err = errno;
    close(fd);
    errno = err;
    return n == 0;
}

bool isWholeJpeg(const std::string& b) {
    const size_t n = b.size();
    auto         at = [&](size_t i) { return static_cast<unsigned char>(b[i]); };
    return n >= 4 && at(0) == 0xff && at(1) == 0xd8 && at(n - 2) == 0xff && at(n - 1) == 0xd9;
}

// The picture into the file just made at path, synced and closed; a file that could not be written
// whole is removed (it is ours, and only half there) and error says why.
bool writeNewFile(int fd, const std::string& path, const std::string& bytes, std::string& error) {
    int  err = 0;
    bool ok = eng::writeAll(fd, bytes, err);
    if (ok && fsync(fd) != 0) ok = false, err = errno;
    if (close(fd) != 0 && ok) ok = false, err = errno;
    if (!ok) {
        unlink(path.c_str());
        error = reason(err);
    }
    return ok;
}

// The screenshot the game names must be a file of its data folder itself.
bool inDataFolder(const std::string& path, const std::string& dataDir) {
    namespace fs = std::filesystem;
    const fs::path p = fs::path(path).lexically_normal(), d = (fs::path(dataDir) / "").lexically_normal();
    return p.has_filename() && p.parent_path() / "" == d;
}

void share(bool desktop, const std::string& dataDir, GameLibrary::LevelViewQuery levelView,
           const std::string& path) {
    // Asked now, while the board being shared is on the stage; the copy waits for the engine to
    // write the screenshot, at the end of the next drawn frame.
    SkerrowLevelView level;
    if (levelView) levelView(&level);
    const std::string name = pictureName(gameSubject(level), static_cast<long long>(time(nullptr)));
    eng::director::afterNextDraw([desktop, dataDir, path, name] {
        if (!inDataFolder(path, dataDir)) {
            tellPlayer("The picture was not saved: " + path + " is not a file of the data folder", desktop);
            return;
        }
        const std::string folder = picturesFolder(!desktop, dataDir);
        std::string       error;
        const std::string saved = keepPicture(path, folder, name, error);
        if (saved.empty()) {
            tellPlayer("The picture could not be saved in " + folder + " (" + error + ")", desktop);
        } else if (desktop) {
            tellPlayer("Picture saved: " + saved, desktop);
        } else {
            // A headless run traces the same every time: its notice names the folder, not the
            // moment in the file's name.
            fprintf(stderr, "skerrow: Picture saved: %s\n", saved.c_str());
            eng::postNotice("Picture saved in " + folder);
        }
    });
}

void open(bool desktop, const std::string& link) {
    if (!desktop) return;  // a headless run never reaches the desktop
    if (!isWebLink(link)) {
        tellPlayer("The link was not opened: only http and https links are", desktop);
        return;
    }
    // The opener may wait for the browser: never on the game's thread.
    std::thread([link] {
        const int status = runCommandTraced({"xdg-open", link}, "[more] xdg-open");
        if (status == 0) return;
        tellPlayer("The link could not be opened (xdg-open " +
                       std::string(status < 0 ? "is not installed" : "failed") + "): " + link,
                   true);
    }).detach();
}

std::string pictureFileName(const std::string& folder, const std::string& baseName, int n) {
    std::string name = folder + "/" + baseName;
    if (n > 1) name += " -" + std::to_string(n);
    return name + ".jpg";
}

std::string takenAll(const std::string& baseName) {
    return "every name from \"" + baseName + ".jpg\" to \" -" + std::to_string(kMostNames) + "\" is taken";
}

// Where links cannot be made: each free name created exclusively and written there (a half file
// left by a failed write is removed).
std::string keepInPlace(const std::string& bytes, const std::string& folder, const std::string& baseName,
                        std::string& error) {
    for (int n = 1; n <= kMostNames; ++n) {
        std::string target = pictureFileName(folder, baseName, n);
        const int   fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) {
            error = reason(errno);
            return {};
        }
        return writeNewFile(fd, target, bytes, error) ? target : std::string();
    }
    error = takenAll(baseName);
    return {};
}

}  // namespace

void shareWithoutJava(bool desktop, const std::string& dataDir, GameLibrary::LevelViewQuery levelView) {
    eng::javaless::set(
        [desktop, dataDir, levelView](const std::string& path, const std::string&) {
            share(desktop, dataDir, levelView, path);
        },
        [desktop](const std::string& link) { open(desktop, link); });
}

std::string keepPicture(const std::string& source, const std::string& folder, const std::string& baseName,
                        std::string& error) {
    std::string bytes;
    if (!readPicture(source, bytes)) {
        error = source + ": " + reason(errno);
        return {};
    }
    if (!isWholeJpeg(bytes)) {
        error = source + " is not a whole JPEG picture";
        return {};
    }
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // The bytes go to a hidden temporary first, synced, then linked under the first free name (a link
    // never replaces a file): no name ever holds half a picture, even when the program ends mid-copy.
    // Made like the picture itself (0644 less the player's umask), under a name nobody can guess.
    std::string temp;
    const int   fd = eng::createTemporary(folder + "/skerrow-picture.part", temp);
    if (fd < 0) {
        error = reason(errno);
        return {};
    }
    if (!writeNewFile(fd, temp, bytes, error)) return {};
    std::string kept;
    bool        linksWork = true;
    for (int n = 1; n <= kMostNames && kept.empty() && linksWork; ++n) {
        const std::string target = pictureFileName(folder, baseName, n);
        if (link(temp.c_str(), target.c_str()) == 0)
            kept = target;
        else if (errno != EEXIST)
            linksWork = false;
    }
    unlink(temp.c_str());
    if (!kept.empty()) return kept;
    if (!linksWork) return keepInPlace(bytes, folder, baseName, error);  // a folder without links (vfat)
    error = takenAll(baseName);
    return {};
}

std::string pictureName(const std::string& game, long long when) {
    std::string safe;
    for (char c : game)
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' ||
            c == '-')
            safe += c;
    while (!safe.empty() && safe.back() == ' ') safe.pop_back();
    while (!safe.empty() && safe.front() == ' ') safe.erase(0, 1);
    const time_t t = static_cast<time_t>(when);
    struct tm    local {};
    localtime_r(&t, &local);
    char stamp[32];
    strftime(stamp, sizeof stamp, "%Y-%m-%d %H.%M.%S", &local);
    return "Skerrow " + (safe.empty() ? std::string() : safe + " - ") + stamp;
}

bool isWebLink(const std::string& link) {
    for (char c : link)
        if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7f) return false;
    std::string lower = link.substr(0, 8);
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    size_t rest = 0;
    if (lower.rfind("http://", 0) == 0)
        rest = 7;
    else if (lower.rfind("https://", 0) == 0)
        rest = 8;
    else
        return false;
    const size_t end = link.find_first_of("/?#", rest);
    std::string  host = link.substr(rest, end == std::string::npos ? std::string::npos : end - rest);
    if (const size_t at = host.rfind('@'); at != std::string::npos) host = host.substr(at + 1);
    return !host.empty() && host[0] != ':' && host[0] != '.';
}
