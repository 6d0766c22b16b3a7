// Output files written the safe way: atomic replacement of regular files, devices written in place.
#include "engine/internal/safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace eng {

namespace {

enum class Kind { Replace, InPlace, InPlaceThroughLink, Descriptor, Folder, Refused };

std::string folderOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string failed(const std::string& path, const std::string& reason) {
    return "cannot write " + path + ": " + reason;
}

bool writesInPlace(mode_t mode) { return S_ISCHR(mode) || S_ISBLK(mode) || S_ISFIFO(mode); }

// The descriptor a name stands for (/dev/stdout, /dev/fd/3, /proc/self/fd/3), or -1. Writing to
// the descriptor itself keeps its place in the file: "--dump /dev/stdout >> log" appends.
int descriptorOf(const std::string& path) {
    if (path == "/dev/stdout") return 1;
    if (path == "/dev/stderr") return 2;
    for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        const std::string p = prefix;
        if (path.size() <= p.size() || path.compare(0, p.size(), p) != 0 || path.size() > p.size() + 6)
            continue;
        int fd = 0;
        for (size_t i = p.size(); i < path.size(); ++i) {
            if (path[i] < '0' || path[i] > '9') return -1;
            fd = fd * 10 + (path[i] - '0');
        }
        return fd;
    }
    return -1;
}

// What is at the path decides how it is written. A link is replaced, never written through, unless
// the rules allow following it to a device or FIFO.
Kind classify(const std::string& path, Links links, std::string& error) {
    if (descriptorOf(path) >= 0) return Kind::Descriptor;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT && !path.empty() && path.back() != '/') return Kind::Replace;
        if (errno == ENOENT) {
            error = failed(path, "no file name");
            return Kind::Refused;
        }
        error = failed(path, strerror(errno));
        return Kind::Refused;
    }
    if (S_ISLNK(st.st_mode)) {
        struct stat target {};
        if (stat(path.c_str(), &target) != 0) return Kind::Replace;  // a dangling link is replaced
        if (links == Links::FollowToDevices && writesInPlace(target.st_mode)) return Kind::InPlaceThroughLink;
        if (S_ISDIR(target.st_mode)) return Kind::Folder;
        return Kind::Replace;
    }
    if (S_ISDIR(st.st_mode)) return Kind::Folder;
    if (S_ISREG(st.st_mode)) return Kind::Replace;
    if (writesInPlace(st.st_mode)) return Kind::InPlace;
    error = failed(path, "not a file, device or FIFO");
    return Kind::Refused;
}

}  // namespace

bool writeAll(int fd, std::string_view bytes, int& err) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

int createTemporary(const std::string& path, std::string& temp, unsigned mode) {
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const std::string stem = folderOf(path) + "/." + nameOf(path) + ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[12];
        if (getentropy(random, sizeof random) != 0) return -1;  // the browser build has no getrandom
        temp = stem;
        for (unsigned char r : random) temp += kLetters[r % (sizeof kLetters - 1)];
        // 0644 before the umask by default, as any file the user makes; O_EXCL never opens what is
        // already there.
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

namespace {

// The rename is only durable once the folder itself is on disk; some file systems cannot sync a
// folder, which loses nothing that the rename has not already made visible.
void syncFolder(const std::string& path) {
    int dir = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    fsync(dir);
    ::close(dir);
}

bool replaceAtomically(const std::string& path, std::string_view bytes, std::string& error) {
    std::string temp;
    int         fd = createTemporary(path, temp);
    if (fd < 0) {
        error = failed(
            path, std::string("cannot create a file in ") + folderOf(path) + " (" + strerror(errno) + ")");
        return false;
    }
    int         err = 0;
    const char* step = nullptr;
    if (!writeAll(fd, bytes, err))
        step = "write";
    else if (fsync(fd) != 0)
        step = "flush", err = errno;
    if (::close(fd) != 0 && !step) step = "close", err = errno;
    if (!step && rename(temp.c_str(), path.c_str()) != 0) step = "rename", err = errno;
    if (step) {
        unlink(temp.c_str());
        error = failed(path, std::string(step) + " failed (" + strerror(err) + ")");
        return false;
    }
    syncFolder(path);
    return true;
}

// Opens a device or FIFO for writing as it is: never created, never truncated. Sets regular when
// the path turned out to be a regular file after all (it changed since it was looked at).
int openInPlace(const std::string& path, bool throughLink, bool& regular, std::string& error) {
    int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | (throughLink ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        error = failed(path, strerror(errno));
        return -1;
    }
    struct stat st {};
    regular = fstat(fd, &st) == 0 && !writesInPlace(st.st_mode);
    if (regular) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool writeInPlace(const std::string& path, bool throughLink, std::string_view bytes, std::string& error) {
    bool regular = false;
    int  fd = openInPlace(path, throughLink, regular, error);
    if (regular) return replaceAtomically(path, bytes, error);
    if (fd < 0) return false;
    int  err = 0;
    bool ok = writeAll(fd, bytes, err);
    if (::close(fd) != 0 && ok) ok = false, err = errno;
    if (!ok) error = failed(path, strerror(err));
    return ok;
}

// A device is opened and closed to see that it takes writes. A FIFO is not: opening it would wake a
// reader that is already waiting and hand it an end of file, and with none the write waits for one.
bool checkInPlace(const std::string& path, std::string& error) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) {
        if (access(path.c_str(), W_OK) == 0) return true;
        error = failed(path, strerror(errno));
        return false;
    }
    int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = failed(path, strerror(errno));
        return false;
    }
    ::close(fd);
    return true;
}

// A descriptor the program was given, open for writing; -1 (with the line) when it is not.
int writableDescriptor(const std::string& path, std::string& error) {
    const int fd = descriptorOf(path);
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0) {
        error = failed(path, strerror(errno));
        return -1;
    }
    if ((flags & O_ACCMODE) == O_RDONLY) {
        error = failed(path, "it is open for reading only");
        return -1;
    }
    return fd;
}

bool writeDescriptor(const std::string& path, std::string_view bytes, std::string& error) {
    const int fd = writableDescriptor(path, error);
    if (fd < 0) return false;
    int err = 0;
    if (writeAll(fd, bytes, err)) return true;
    error = failed(path, strerror(err));
    return false;
}

}  // namespace

bool writeFileSafely(const std::string& path, std::string_view bytes, std::string& error, Links links) {
    switch (classify(path, links, error)) {
        case Kind::Replace:
            return replaceAtomically(path, bytes, error);
        case Kind::InPlace:
            return writeInPlace(path, false, bytes, error);
        case Kind::InPlaceThroughLink:
            return writeInPlace(path, true, bytes, error);
        case Kind::Descriptor:
            return writeDescriptor(path, bytes, error);
        case Kind::Folder:
            error = failed(path, "it is a folder");
            return false;
        case Kind::Refused:
            return false;
    }
    return false;
}

bool checkOutputPath(const std::string& path, std::string& error, Links links) {
    switch (classify(path, links, error)) {
        case Kind::Replace: {
            std::string temp;
            int         fd = createTemporary(path, temp);
            if (fd < 0) {
                error = failed(path, std::string("cannot create a file in ") + folderOf(path) + " (" +
                                         strerror(errno) + ")");
                return false;
            }
            ::close(fd);
            unlink(temp.c_str());
            return true;
        }
        case Kind::InPlace:
        case Kind::InPlaceThroughLink:
            return checkInPlace(path, error);
        case Kind::Descriptor:
            return writableDescriptor(path, error) >= 0;
        case Kind::Folder:
            error = failed(path, "it is a folder");
            return false;
        case Kind::Refused:
            return false;
    }
    return false;
}

// ---- streams -------------------------------------------------------------------------------------

OutputStream::~OutputStream() {
    std::string ignored;
    close(ignored);
}

bool OutputStream::open(const std::string& path, std::string& error, Links links) {
    std::string ignored;
    close(ignored);
    path_ = path;
    failure_.clear();
    written_ = 0;
    Kind kind = classify(path, links, error);
    if (kind == Kind::Folder) error = failed(path, "it is a folder");
    if (kind == Kind::Folder || kind == Kind::Refused) return false;
    if (kind == Kind::Descriptor) {
        const int fd = writableDescriptor(path, error);
        regular_ = false;  // the file behind it is someone else's: never cut back
        fd_ = fd < 0 ? -1 : fcntl(fd, F_DUPFD_CLOEXEC, 3);
        if (fd >= 0 && fd_ < 0) error = failed(path, strerror(errno));
        return fd_ >= 0;
    }
    regular_ = kind == Kind::Replace;
    if (!regular_) fd_ = openInPlace(path, kind == Kind::InPlaceThroughLink, regular_, error);
    if (!regular_) return fd_ >= 0;
    std::string temp;
    fd_ = createTemporary(path, temp);
    if (fd_ < 0) {
        error = failed(
            path, std::string("cannot create a file in ") + folderOf(path) + " (" + strerror(errno) + ")");
        return false;
    }
    // In place at once, so the file can be followed while the program runs.
    if (rename(temp.c_str(), path.c_str()) != 0) {
        error = failed(path, std::string("rename failed (") + strerror(errno) + ")");
        unlink(temp.c_str());
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    syncFolder(path);
    return true;
}

void OutputStream::fail(const char* what, int err) {
    if (!failure_.empty()) return;
    failure_ = failed(path_, std::string(what) + " failed (" + strerror(err) + ")");
    if (regular_ && fd_ >= 0 && ftruncate(fd_, static_cast<off_t>(written_)) == 0)
        failure_ += "; it ends at its last whole line";
}

void OutputStream::write(std::string_view text) {
    if (fd_ < 0 || !failure_.empty()) return;
    int err = 0;
    if (!writeAll(fd_, text, err)) {
        fail("write", err);
        return;
    }
    written_ += static_cast<long long>(text.size());
}

bool OutputStream::close(std::string& error) {
    if (fd_ >= 0) {
        if (regular_ && failure_.empty() && fsync(fd_) != 0) fail("flush", errno);
        const int fd = fd_;
        fd_ = -1;  // a failed close cannot be mended by cutting the file back
        if (::close(fd) != 0) fail("close", errno);
    }
    error = failure_;
    return failure_.empty();
}

}  // namespace eng
