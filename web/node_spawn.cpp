// The desktop program under node starts no other programs (a desktop notification, a file
// manager): WebAssembly has no processes, so every spawn fails as a missing program would, and the
// program takes its way for a desktop without those tools.
#include <spawn.h>

#include <cerrno>

extern "C" int posix_spawnp(pid_t*, const char*, const posix_spawn_file_actions_t*, const posix_spawnattr_t*,
                            char* const[], char* const[]) {
    return ENOENT;
}
