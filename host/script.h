// Scripts for the program: timed commands, one a line, checked whole before anything runs.
//
//   at <seconds> tap <x> <y>          a tap in view pixels, top-left origin
//   at <seconds> key back|menu|p|space|m|enter|r   a key pressed and released
//   at <seconds> background|foreground|quit
//   at <seconds> focus-lost|focus-gained   the window losing or regaining the keyboard focus
//   at <seconds> screenshot <file.png> | dump <file.json>
// Blank lines and lines starting with # are skipped.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace eng {
class FrameRunner;
class Platform;
}  // namespace eng

struct ScriptCommand {
    enum Kind { Tap, Key, Background, Foreground, FocusLost, FocusGained, Screenshot, Dump, Quit };
    double      at = 0;
    Kind        kind = Quit;
    float       x = 0, y = 0;
    int         key = 0;
    std::string file;
    int         line = 0;
};

// Parses a script file. On a bad line: false, error = "file:line: what is wrong".
bool parseScript(const std::string& path, std::vector<ScriptCommand>& out, std::string& error);
// Parses script text (path only names it in errors).
bool parseScriptText(const std::string& text, const std::string& path, std::vector<ScriptCommand>& out,
                     std::string& error);

// Text for an error message: at most limit bytes of text, with every byte that is not printable
// ASCII (and the backslash) written as \xNN, and "..." when it was cut.
std::string quoteForMessage(std::string_view text, size_t limit = 80);

// Plays a parsed script into a running game: each step, the commands that are due.
class ScriptPlayer {
public:
    // path: the script's file, which names a command's line in messages.
    ScriptPlayer(std::vector<ScriptCommand> commands, std::string path, eng::FrameRunner& runner,
                 eng::Platform& platform)
        : commands_(std::move(commands)), path_(std::move(path)), runner_(runner), platform_(platform) {}
    void runDue(double now);
    bool outputsOk() const { return outputsOk_; }  // every screenshot and dump was written

private:
    std::string where(const ScriptCommand& c) const;  // "file:line:"

    std::vector<ScriptCommand> commands_;
    std::string                path_;
    size_t                     next_ = 0;
    eng::FrameRunner&          runner_;
    eng::Platform&             platform_;
    bool                       outputsOk_ = true;
};
