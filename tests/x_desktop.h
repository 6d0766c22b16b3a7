// A private X server with a window manager, for the tests that play the game in a real window:
// Xvfb picks its own display (so runs at once never meet), openbox places and focuses the windows,
// and xdotool clicks and types into them. Everything runs as a child with its output in a log.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace testing_game {

// True when the tool is on PATH.
bool onPath(const std::string& tool);
// Starts a program (searched on PATH) with the given environment, stdout and stderr appended to
// logPath; fd3 (when not -1) becomes the child's descriptor 3. The pid, or -1.
pid_t spawnLogged(const std::vector<std::string>& args, const std::vector<std::string>& env,
                  const std::string& logPath, int fd3 = -1);
// Asks done every 50 ms until it says yes (true) or the seconds are over (false).
bool waitFor(const std::function<bool()>& done, double seconds);
// A text file's lines.
std::vector<std::string> fileLines(const std::string& path);
// How many touches began in a trace file: a click the game has read shows here.
size_t touchesBegun(const std::string& tracePath);

// Xvfb with openbox, up once openbox says so on the root window (a window mapped before that is
// placed and focused by no one); both are stopped when this goes away. The test's own DISPLAY and
// SDL_* settings are not passed on.
class PrivateDesktop {
public:
    explicit PrivateDesktop(const std::filesystem::path& dir);
    ~PrivateDesktop();
    PrivateDesktop(const PrivateDesktop&) = delete;
    PrivateDesktop& operator=(const PrivateDesktop&) = delete;

    bool ok() const { return !display_.empty() && openbox_ > 0; }
    // The environment of a program on this desktop (DISPLAY set).
    const std::vector<std::string>& env() const { return env_; }
    // Runs a tool on this desktop to its end and gives its output.
    std::string tool(const std::vector<std::string>& args) const;
    // The newest window called Skerrow, "" when there is none (SDL may make and drop one before it).
    std::string gameWindow() const;
    // Clicks at x,y in the window.
    void click(const std::string& window, const std::string& x, const std::string& y) const;

private:
    std::filesystem::path    dir_;
    pid_t                    xvfb_ = -1, openbox_ = -1;
    std::string              display_;
    std::vector<std::string> env_;
};

}  // namespace testing_game
