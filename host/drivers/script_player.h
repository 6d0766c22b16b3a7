// The script player: a parsed script (proto/script.h) played into the running game.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "proto/script.h"

namespace eng {
class FrameRunner;
class Platform;
struct InputEvent;
}  // namespace eng

// Plays a parsed script into a running game: each step, the commands that are due.
class ScriptPlayer {
public:
    // path: the script's file, which names a command's line in messages.
    ScriptPlayer(std::vector<ScriptCommand> commands, std::string path, eng::FrameRunner& runner,
                 eng::Platform& platform)
        : commands_(std::move(commands)), path_(std::move(path)), runner_(runner), platform_(platform) {}
    void runDue(double now);
    bool outputsOk() const { return outputsOk_; }  // every screenshot and dump was written
    // The window's keys (keydown, keyup) go here first, as the window's own keys do
    // (FrameRunner::interceptInput): true, and the program took the key (the keyboard's player);
    // else it reaches the game. A recorded key always reaches the game: the program took none of
    // those when it was recorded, and the same game is in the same state when it is replayed.
    std::function<bool(const eng::InputEvent&)> windowKeys;

private:
    std::string where(const ScriptCommand& c) const;  // "file:line:"

    std::vector<ScriptCommand> commands_;
    std::string                path_;
    size_t                     next_ = 0;
    eng::FrameRunner&          runner_;
    eng::Platform&             platform_;
    bool                       outputsOk_ = true;
};
