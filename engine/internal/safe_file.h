// Output files that cannot hurt what they do not own.
//
// Every file the program writes goes through here. A regular file (or a path with nothing there yet)
// is replaced atomically: the bytes go into a temporary with an unpredictable name in the same folder
// (created O_EXCL|O_NOFOLLOW, so nothing planted there is ever followed), are flushed to disk, and
// the temporary is renamed over the path, so a reader sees the old file or the whole new one. A
// device or a FIFO at the path is opened as it is and written in place, never replaced; so is the
// descriptor behind /dev/stdout, /dev/stderr, /dev/fd/N and /proc/self/fd/N. A folder is refused.
// A symbolic link is replaced by the new file, never written through, unless the caller names the
// path itself (a command line) and allows following it to a device or FIFO. Cost: one fsync of the
// file and one of its folder per write.
#pragma once

#include <string>
#include <string_view>

namespace eng {

// What a symbolic link at the path may lead to. Replace for files the program names itself (a link
// planted there is never followed); FollowToDevices for paths a user gave, whose links to a device
// or FIFO are written through.
enum class Links { Replace, FollowToDevices };

// Writes bytes to path as above. False with one line naming the file and the reason; then no
// temporary is left behind and a regular file at the path is unchanged.
bool writeFileSafely(const std::string& path, std::string_view bytes, std::string& error,
                     Links links = Links::Replace);

// The writer's own pieces, for a file that takes its place another way (a link, never a
// replacement). writeAll: every byte, through short writes and interruptions; false with err.
// createTemporary: a new file "<folder>/.<name>.<12 random letters>" that did not exist before
// (O_EXCL|O_NOFOLLOW, mode less the umask), its descriptor and name; -1 with errno.
bool writeAll(int fd, std::string_view bytes, int& err);
int  createTemporary(const std::string& path, std::string& temp, unsigned mode = 0644);

// Whether path can take an output, checked before a run starts: not a folder, and either a device
// or FIFO that can be opened for writing or a place in a folder where a file can be created.
bool checkOutputPath(const std::string& path, std::string& error, Links links = Links::Replace);

// An output written as a stream (the trace): opened with the same rules at the start, lines appended
// as they come so a killed run keeps what it wrote. A regular file is made as a temporary and renamed
// into place at once. A failed write is remembered; a regular file is cut back to its last whole
// line so it never ends in half a line.
class OutputStream {
public:
    OutputStream() = default;
    ~OutputStream();
    OutputStream(const OutputStream&) = delete;
    OutputStream& operator=(const OutputStream&) = delete;

    bool open(const std::string& path, std::string& error, Links links = Links::Replace);
    bool isOpen() const { return fd_ >= 0; }
    // Appends whole lines (text ends with '\n'); ignored after a failure.
    void write(std::string_view text);
    // Closes the file. False (with the first failure's line) when any write, flush or close failed.
    bool close(std::string& error);

private:
    void fail(const char* what, int err);

    int         fd_ = -1;
    bool        regular_ = false;
    long long   written_ = 0;  // bytes of whole lines in the file
    std::string path_, failure_;
};

}  // namespace eng
