// Scripts for the program: timed commands, one a line, checked whole before anything runs.
//
//   at <seconds> tap <x> <y>          a tap in view pixels, top-left origin
//   at <seconds> key back|menu        a key pressed and released
//   at <seconds> background|foreground|quit
//   at <seconds> screenshot <file.png> | dump <file.json>
// Blank lines and lines starting with # are skipped.
#pragma once

#include <string>
#include <vector>

namespace eng {
class FrameRunner;
class Platform;
}  // namespace eng

struct ScriptCommand {
    enum Kind { Tap, Key, Background, Foreground, Screenshot, Dump, Quit };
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

// Plays a parsed script into a running game: each step, the commands that are due.
class ScriptPlayer {
public:
    ScriptPlayer(std::vector<ScriptCommand> commands, eng::FrameRunner& runner, eng::Platform& platform)
        : commands_(std::move(commands)), runner_(runner), platform_(platform) {}
    void runDue(double now);
    bool outputsOk() const { return outputsOk_; }  // every screenshot and dump was written

private:
    std::vector<ScriptCommand> commands_;
    size_t                     next_ = 0;
    eng::FrameRunner&          runner_;
    eng::Platform&             platform_;
    bool                       outputsOk_ = true;
};
