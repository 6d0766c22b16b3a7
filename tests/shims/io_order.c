// A syscall shim for tests: preloaded into the real program (LD_PRELOAD), it notes in what order the
// program writes, syncs, closes and renames the files of one folder, so a test can see that an
// output is made durable before it replaces the old file (write, fsync, rename, fsync of the folder).
//
//   IO_ORDER_WATCH=<folder>   the folder whose files (and itself) are noted
//   IO_ORDER_LOG=<file>       where the notes go, one "<call> <path>[ <path>]" a line
//
// Every call goes on to the C library's own. Paths are the kernel's names for the descriptors
// (/proc/self/fd), so a temporary's name shows as it is.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

static const char* watched(void) { return getenv("IO_ORDER_WATCH"); }

static int inWatched(const char* path) {
    const char* dir = watched();
    if (!dir || !*dir || !path) return 0;
    size_t n = strlen(dir);
    return strncmp(path, dir, n) == 0 && (path[n] == '\0' || path[n] == '/');
}

// The descriptor's path, or "" when it has none.
static void pathOf(int fd, char* out, size_t size) {
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, out, size - 1);
    out[n > 0 ? n : 0] = '\0';
}

static void note(const char* call, const char* a, const char* b) {
    const char* log = getenv("IO_ORDER_LOG");
    if (!log) return;
    char line[2 * PATH_MAX + 32];
    int  n = snprintf(line, sizeof line, "%s %s%s%s\n", call, a, b ? " " : "", b ? b : "");
    if (n <= 0) return;
    // Raw system calls: the shim's own writes must not come back through it.
    int fd = (int)syscall(SYS_openat, AT_FDCWD, log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    syscall(SYS_write, fd, line, (size_t)(n < (int)sizeof line ? n : (int)sizeof line - 1));
    syscall(SYS_close, fd);
}

static void noteFd(const char* call, int fd) {
    char path[PATH_MAX];
    pathOf(fd, path, sizeof path);
    if (inWatched(path)) note(call, path, NULL);
}

#define REAL(name, type) ((type)dlsym(RTLD_NEXT, name))

ssize_t write(int fd, const void* buf, size_t count) {
    noteFd("write", fd);
    return REAL("write", ssize_t (*)(int, const void*, size_t))(fd, buf, count);
}

int fsync(int fd) {
    noteFd("fsync", fd);
    return REAL("fsync", int (*)(int))(fd);
}

int fdatasync(int fd) {
    noteFd("fsync", fd);
    return REAL("fdatasync", int (*)(int))(fd);
}

int close(int fd) {
    noteFd("close", fd);
    return REAL("close", int (*)(int))(fd);
}

int rename(const char* from, const char* to) {
    char absFrom[PATH_MAX], absTo[PATH_MAX];
    // The program names both in the same folder; the folder itself exists, so resolve it.
    if (realpath(from, absFrom) && inWatched(absFrom)) {
        char* slash = strrchr(absFrom, '/');
        snprintf(absTo, sizeof absTo, "%.*s/%s", (int)(slash - absFrom), absFrom,
                 strrchr(to, '/') ? strrchr(to, '/') + 1 : to);
        note("rename", absFrom, absTo);
    }
    return REAL("rename", int (*)(const char*, const char*))(from, to);
}
