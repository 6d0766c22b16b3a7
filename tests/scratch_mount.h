// Small file systems of the test's own, for faults a normal folder cannot show: a tiny tmpfs that
// fills up, remounted read-only on request. Mounting needs root; without it (or when the kernel
// says no) the test is skipped with the reason.
//
//   ScratchMount disk;
//   if (!disk.mount(dir, 64)) GTEST_SKIP() << disk.why();
//   ... disk.fill() ... disk.makeReadOnly() ...   // unmounted when it goes away
#pragma once

#include <string>

namespace testing_game {

class ScratchMount {
public:
    ScratchMount() = default;
    ~ScratchMount();
    ScratchMount(const ScratchMount&) = delete;
    ScratchMount& operator=(const ScratchMount&) = delete;

    // Mounts a tmpfs of sizeKb kibibytes on dir (an existing, empty folder). False: why() says why.
    bool               mount(const std::string& dir, int sizeKb);
    const std::string& why() const { return why_; }
    // Writes a filler file until the file system is full; false when it never filled.
    bool fill();
    // Removes the filler, giving the space back.
    void empty();
    bool makeReadOnly();
    void unmount();

private:
    std::string dir_, why_;
};

// A character device node made in dir (null: 1 3, full: 1 7), so no test aims at the machine's own.
// False with the reason (not root, a file system without devices).
bool makeDeviceNode(const std::string& path, unsigned major, unsigned minor, std::string& why);

}  // namespace testing_game
