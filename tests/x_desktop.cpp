/*
 * Starts child programs with their output in log files, polls until what they do can be seen, and
 * builds on both a throwaway X desktop that tests drive with xdotool. The desktop's constructor
 * starts the X server first, reads the display number it picked from a pipe, and makes from it the
 * environment the window manager and the tools run in. Finding the window and clicking in it both
 * go through tool(), which reuses one output file, so calls on one desktop must not overlap.
 */
#include "tests/x_desktop.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

#include "tests/game_run.h"

extern char** environ;

namespace testing_game {

bool onPath(const std::string& tool) {
    const char*       path = getenv("PATH");
    const std::string dirs = path ? path : "/usr/bin:/bin";
    std::stringstream parts(dirs);
    // Empty PATH entries are skipped, so the current directory is not searched by way of them.
    for (std::string dir; std::getline(parts, dir, ':');)
        if (!dir.empty() && access((dir + "/" + tool).c_str(), X_OK) == 0) return true;
    return false;
}

pid_t spawnLogged(const std::vector<std::string>& args, const std::vector<std::string>& env,
                  const std::string& logPath, int fd3) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    // Descriptor 1 must already be the log here: 2 becomes a copy of it, so both streams share one
    // file position.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (fd3 >= 0) posix_spawn_file_actions_adddup2(&actions, fd3, 3);
    // argv and envp need writable char pointers, so they point into these copies, which must stay
    // unchanged until the spawn returns.
    std::vector<std::string> a = args, e = env;
    std::vector<char*>       argv, envp;
    for (auto& s : a) argv.push_back(s.data());
    argv.push_back(nullptr);
    for (auto& s : e) envp.push_back(s.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    // The error comes back as the return value, and pid is unspecified then, hence the reset to
    // -1.
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// done is asked before the clock is read, so it runs at least once even with 0 seconds, and a slow
// done can overrun the limit.
bool waitFor(const std::function<bool()>& done, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

std::vector<std::string> fileLines(const std::string& path) {
    std::vector<std::string> out;
    std::istringstream       in(readFile(path));
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

size_t touchesBegun(const std::string& tracePath) {
    size_t n = 0;
    for (const std::string& l : fileLines(tracePath)) n += l.find("\"phase\":\"began\"") != std::string::npos;
    return n;
}

PrivateDesktop::PrivateDesktop(const std::filesystem::path& dir) : dir_(dir) {
    std::vector<std::string> base;
    for (char** p = environ; *p; ++p)
        if (strncmp(*p, "DISPLAY=", 8) != 0 && strncmp(*p, "SDL_", 4) != 0) base.emplace_back(*p);
    int fds[2];
    if (pipe(fds) != 0) return;
    xvfb_ = spawnLogged({"Xvfb", "-displayfd", "3", "-screen", "0", "1280x900x24", "-nolisten", "tcp"}, base,
                        (dir / "xvfb.log").string(), fds[1]);
    // The parent must drop its write end: with it open, the read below would never see end of file
    // if Xvfb died without writing a number.
    close(fds[1]);
    char        buf[32];
    std::string number;
    // The number may arrive in pieces, so reading goes on to the newline: "99\n" gives display
    // ":99".
    for (ssize_t n; number.find('\n') == std::string::npos && (n = read(fds[0], buf, sizeof buf)) > 0;)
        number.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    if (number.empty()) return;
    display_ = ":" + number.substr(0, number.find('\n'));
    env_ = base;
    env_.push_back("DISPLAY=" + display_);
    openbox_ = spawnLogged({"openbox"}, env_, (dir / "openbox.log").string());
    if (onPath("wmctrl"))
        waitFor([&] { return tool({"wmctrl", "-m"}).find("Openbox") != std::string::npos; }, 30);
}

PrivateDesktop::~PrivateDesktop() {
    // openbox goes first, as a client of the server. The p > 0 test matters because kill with -1
    // would signal every process the user may signal.
    for (pid_t p : {openbox_, xvfb_})
        if (p > 0) {
            kill(p, SIGTERM);
            waitForExit(p, 10);
        }
}

std::string PrivateDesktop::tool(const std::vector<std::string>& args) const {
    const std::string log = (dir_ / "tool.out").string();
    // spawnLogged appends, so without this the previous tool's output would be read again.
    unlink(log.c_str());
    const pid_t pid = spawnLogged(args, env_, log);
    if (pid > 0) waitForExit(pid, 20);
    return readFile(log);
}

std::string PrivateDesktop::gameWindow() const {
    std::istringstream lines(tool({"xdotool", "search", "--name", "^Skerrow$"}));
    std::string        last;
    // The log holds stderr too, so lines that are not purely digits, such as warnings, are passed
    // over.
    for (std::string l; std::getline(lines, l);)
        if (!l.empty() && l.find_first_not_of("0123456789") == std::string::npos) last = l;
    return last;
}

void PrivateDesktop::click(const std::string& window, const std::string& x, const std::string& y) const {
    tool({"xdotool", "mousemove", "--window", window, x, y, "click", "1"});
}

}  // namespace testing_game
