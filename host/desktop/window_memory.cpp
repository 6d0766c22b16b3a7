// The remembered window (see window_memory.h).
#include "host/desktop/window_memory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "engine/internal/safe_file.h"
#include "proto/script.h"

namespace {

constexpr size_t kMostBytes = 4096;
constexpr long   kFarthest = 1000000;  // desktop coordinates beyond this are no screen's
constexpr long   kLargest = 65536;     // and no window is larger

// A whole number in [low, high], the whole word.
bool whole(const std::string& w, long low, long high, int& out) {
    // Twelve characters leave room for a sign and the largest number in use, so longer words are
    // refused before strtol sees them. On any failure out keeps its old value.
    if (w.empty() || w.size() > 12) return false;
    char* end = nullptr;
    errno = 0;
    const long v = strtol(w.c_str(), &end, 10);
    // strtol stops at the first character that is no digit, so "12px" leaves end at "p" and is
    // refused, while a number too big for a long sets errno.
    if (errno != 0 || *end != '\0' || v < low || v > high) return false;
    out = static_cast<int>(v);
    return true;
}

}  // namespace

// Fills p line by line and gives it back only when the whole text holds up; each failure returns a
// fresh default place, so a half-filled one never gets out.
eng::WindowPlace parseWindowPlace(const std::string& text) {
    eng::WindowPlace p;
    // A NUL has to be refused here: whole() works on c_str(), where a word such as "12", NUL, "9"
    // would end early and pass as 12.
    if (text.size() > kMostBytes || text.find('\0') != std::string::npos) return {};
    std::istringstream lines(text);
    std::string        line;
    unsigned           seen = 0;  // a bit for each key, so none comes twice
    const char*        keys[] = {"x", "y", "width", "height", "frame", "full-screen", "maximized"};
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        std::istringstream       words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        if (w.empty()) continue;
        // The key's index serves three times: as its bit in seen, as the case in the switch and in
        // the 0xf test at the end. "height" is index 3, so bit 8. A new key goes after the first
        // four, and the cases must follow the order of the array.
        unsigned key = 0;
        while (key < std::size(keys) && w[0] != keys[key]) ++key;
        if (key == std::size(keys) || (seen & (1u << key))) return {};
        seen |= 1u << key;
        int  a = 0, b = 0, c = 0, d = 0;
        bool ok = false;
        switch (key) {
            case 0:
                ok = w.size() == 2 && whole(w[1], -kFarthest, kFarthest, p.x);
                break;
            case 1:
                ok = w.size() == 2 && whole(w[1], -kFarthest, kFarthest, p.y);
                break;
            case 2:
                ok = w.size() == 2 && whole(w[1], 1, kLargest, p.width);
                break;
            case 3:
                ok = w.size() == 2 && whole(w[1], 1, kLargest, p.height);
                break;
            case 4:
                // The four edges go through a to d, and reach p even when one is out of range; the
                // !ok return below then drops p as a whole.
                ok = w.size() == 5 && whole(w[1], 0, 1000, a) && whole(w[2], 0, 1000, b) &&
                     whole(w[3], 0, 1000, c) && whole(w[4], 0, 1000, d);
                p.frameLeft = a, p.frameTop = b, p.frameRight = c, p.frameBottom = d;
                break;
            default:
                ok = w.size() == 2 && whole(w[1], 0, 1, a);
                (key == 5 ? p.fullScreen : p.maximized) = a == 1;
                break;
        }
        if (!ok) return {};
    }
    // Place and size are all needed; the rest may be missing.
    if ((seen & 0xf) != 0xf) return {};
    // Set last, so a place is known only after x, y, width and height were all read (bits 1 + 2 +
    // 4 + 8 = 0xf).
    p.known = true;
    return p;
}

// The keys and their order of numbers must stay what parseWindowPlace accepts, or the next run
// ignores the file. The first line passes there as a comment because of its "#".
std::string windowPlaceText(const eng::WindowPlace& p) {
    if (!p.known) return {};
    std::ostringstream out;
    out << "# Skerrow's window as it was last closed\n"
        << "x " << p.x << "\ny " << p.y << "\nwidth " << p.width << "\nheight " << p.height << "\nframe "
        << p.frameLeft << ' ' << p.frameTop << ' ' << p.frameRight << ' ' << p.frameBottom << "\nfull-screen "
        << (p.fullScreen ? 1 : 0) << "\nmaximized " << (p.maximized ? 1 : 0) << "\n";
    return out.str();
}

eng::WindowPlace readWindowPlace(const std::string& folder) {
    const std::string path = folder + "/" + kWindowFile;
    // O_NONBLOCK keeps the open from waiting for a writer when the name is a FIFO, and O_NOFOLLOW
    // makes it fail on a symbolic link, which then counts as no place.
    const int         fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return {};
    struct stat st {};
    std::string text;
    // Checked on the open descriptor, so the answer is about the very file that is read, even if
    // the name is replaced meanwhile.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= static_cast<off_t>(kMostBytes)) {
        // One byte more than the limit: a file that grows after the size check can bring text to
        // 4097 bytes, which ends the loop and makes parseWindowPlace refuse it.
        char    buffer[kMostBytes + 1];
        ssize_t n = 0;
        while (text.size() <= kMostBytes && (n = read(fd, buffer, sizeof buffer)) != 0) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) break;
            text.append(buffer, static_cast<size_t>(n));
        }
    }
    close(fd);
    // A file refused above leaves text empty, which parses to an unknown place because no key was
    // seen.
    return parseWindowPlace(text);
}

namespace {
// Not owned: the platform must stay alive until keepWindow has asked it for its place.
const eng::Platform* watched = nullptr;  // the run's window, until it is kept
std::string          watchedFolder;
bool                 watchVerbose = false;

// What stands at <folder>/window when it is neither a file nor a link to replace ("a FIFO", "a
// folder" ...), else "". Writing opens a FIFO or a device in place, which would wait for a reader.
std::string notAWindowFile(const std::string& folder) {
    struct stat       st {};
    const std::string path = folder + "/" + kWindowFile;
    // lstat looks at the link itself, not at its target. A missing file also gives "", as on a
    // first run.
    if (lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) return "";
    const char* what = S_ISFIFO(st.st_mode)                         ? "a FIFO"
                       : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "a device"
                       : S_ISDIR(st.st_mode)                        ? "a folder"
                       : S_ISSOCK(st.st_mode)                       ? "a socket"
                                                                    : "not a regular file";
    return path + " is " + what + ", not a window file";
}

}  // namespace

void watchWindow(const eng::Platform* platform, const std::string& folder, bool verbose) {
    if (const std::string wrong = notAWindowFile(folder); !wrong.empty()) {
        fprintf(stderr, "skerrow: %s; the window's place is not kept\n",
                quoteForMessage(wrong, 4096).c_str());
        return;
    }
    watched = platform;
    watchedFolder = folder;
    watchVerbose = verbose;
}

void keepWindow() {
    if (!watched) return;
    std::string error;
    if (!writeWindowPlace(watchedFolder, watched->windowPlace(), error) && watchVerbose)
        fprintf(stderr, "skerrow: the window's place is not kept: %s\n", error.c_str());
    // Cleared whether or not the write worked, so a second call on another way out does nothing.
    watched = nullptr;
}

bool writeWindowPlace(const std::string& folder, const eng::WindowPlace& place, std::string& error) {
    const std::string text = windowPlaceText(place);
    // An unknown place counts as success and leaves the file of an earlier run as it is.
    if (text.empty()) return true;
    // Looked at again because the name may have been taken since watchWindow checked it at the
    // start.
    if (error = notAWindowFile(folder); !error.empty()) return false;
    return eng::writeFileSafely(folder + "/" + kWindowFile, text, error);
}
