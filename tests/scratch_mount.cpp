// Test file systems and device nodes.
#include "tests/scratch_mount.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace testing_game {

ScratchMount::~ScratchMount() { unmount(); }

bool ScratchMount::mount(const std::string& dir, int sizeKb) {
    if (geteuid() != 0) {
        why_ = "mounting a tmpfs needs root";
        return false;
    }
    const std::string options = "size=" + std::to_string(sizeKb) + "k,mode=0755";
    if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) != 0) {
        why_ = "cannot mount a tmpfs on " + dir + ": " + strerror(errno);
        return false;
    }
    dir_ = dir;
    return true;
}

bool ScratchMount::fill() {
    int fd = open((dir_ + "/filler").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    std::vector<char> block(4096, 'x');
    bool              full = false;
    for (int i = 0; i < 1 << 16 && !full; ++i)
        full = write(fd, block.data(), block.size()) < 0 && errno == ENOSPC;
    // The last few bytes of a page: a file system full to the byte.
    while (full && write(fd, block.data(), 1) == 1) {
    }
    close(fd);
    return full;
}

void ScratchMount::empty() { unlink((dir_ + "/filler").c_str()); }

bool ScratchMount::makeReadOnly() {
    return ::mount("tmpfs", dir_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

void ScratchMount::unmount() {
    if (dir_.empty()) return;
    // A lazy unmount still frees the folder when something the test started holds a file open.
    if (umount2(dir_.c_str(), 0) != 0) umount2(dir_.c_str(), MNT_DETACH);
    dir_.clear();
}

bool makeDeviceNode(const std::string& path, unsigned major, unsigned minor, std::string& why) {
    if (mknod(path.c_str(), S_IFCHR | 0666, makedev(major, minor)) == 0) return true;
    why = "cannot make a device node at " + path + " (" + strerror(errno) + "; it needs root)";
    return false;
}

}  // namespace testing_game
