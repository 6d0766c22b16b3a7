// The prepared parent of a verifier's replays, and the verifier's handle on it.
#include "server/fork_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace world {
namespace {

constexpr int kControlFd = 3;           // the parent's end of the socket pair
constexpr int kGamesPerParent = 1000;   // then a new parent: its own processor time stays small
constexpr int kParentCpuSeconds = 120;  // the parent's own: loading, and a fork per game

// What the parent says of each game it forked.
struct GameEnd {
    // A wait status, not a plain exit code: an exit with code 3 is 3 << 8 = 768, and a death by
    // SIGKILL is 9. The struct crosses the socket as raw bytes, so both ends must be built with
    // the same layout.
    int       status = 0;
    long long cpuMicroseconds = 0;
};

bool sendDescriptors(int socket, int a, int b) {
    // Descriptors travel as ancillary data, which needs at least one byte of ordinary data beside
    // it. The receiver checks the count of bytes, not the value.
    char      byte = 'g';
    iovec     io{&byte, 1};
    char      space[CMSG_SPACE(2 * sizeof(int))] = {};
    msghdr    m{};
    const int fds[2] = {a, b};
    m.msg_iov = &io;
    m.msg_iovlen = 1;
    m.msg_control = space;
    m.msg_controllen = sizeof space;
    cmsghdr* c = CMSG_FIRSTHDR(&m);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof fds);
    // The kernel gives the receiver duplicates, so the caller still owns a and b and has to close
    // its own copies.
    memcpy(CMSG_DATA(c), fds, sizeof fds);
    ssize_t n;
    // With MSG_NOSIGNAL a parent that has died gives an error here instead of a SIGPIPE that could
    // end the verifier's process.
    while ((n = sendmsg(socket, &m, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
    }
    return n == 1;
}

// Two descriptors from the verifier; false once it has closed its end (or sent anything else).
bool receiveDescriptors(int socket, int& a, int& b) {
    char    byte = 0;
    iovec   io{&byte, 1};
    char    space[CMSG_SPACE(2 * sizeof(int))] = {};
    msghdr  m{};
    ssize_t n;
    m.msg_iov = &io;
    m.msg_iovlen = 1;
    m.msg_control = space;
    m.msg_controllen = sizeof space;
    // A closed peer gives 0 and an error gives -1; both end in false below. The flag marks the new
    // descriptors close-on-exec as they arrive.
    while ((n = recvmsg(socket, &m, MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR) {
    }
    const cmsghdr* c = n == 1 ? CMSG_FIRSTHDR(&m) : nullptr;
    if (!c || c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS ||
        c->cmsg_len != CMSG_LEN(2 * sizeof(int)))
        return false;
    int fds[2];
    memcpy(fds, CMSG_DATA(c), sizeof fds);
    a = fds[0];
    b = fds[1];
    return true;
}

// In the fork: the game's descriptors in place, nothing else of the parent's, the game's limits.
[[noreturn]] void becomeReplay(ReplayStage& stage, const ReplayLimits& limits, pid_t parent, int record,
                               int verdict) {
    // A fork does not inherit this setting, so each copy asks for it anew. If the parent died
    // before the call no signal would come, hence the comparison with the pid that the parent
    // noted before forking.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(3);
    signal(SIGPIPE, SIG_DFL);  // as a fresh process has it
    dup2(record, STDIN_FILENO);
    dup2(verdict, kControlFd);  // over the parent's socket: the game never reaches the verifier
    // Closes the originals of record and verdict with the rest from 4 upwards. It must follow both
    // dup2 calls; descriptors 1 and 2 stay as the parent had them.
    close_range(kControlFd + 1, ~0U, 0);
    limitThisProcess(limits.cpuSeconds, limits.memoryBytes);
    // The function is declared noreturn, so playOnStage has to end the process itself. Coming back
    // would run the copy on into the parent's loop.
    playOnStage(stage, limits);
}

// 2 seconds and 500000 microseconds make 2.5.
double seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

}  // namespace

int serveReplays(const ReplayLimits& limits) {
    // A game limit of 30 seconds gives the parent 120, and one of 300 gives it 300.
    limitThisProcess(std::max(limits.cpuSeconds, kParentCpuSeconds), limits.memoryBytes);
    setenv("SDL_AUDIODRIVER", "none", 1);  // no sound device: see the header
    signal(SIGPIPE, SIG_IGN);
    ReplayStage stage;
    loadStage(stage, 1024, 768, true);
    const pid_t self = getpid();
    int         record = -1, verdict = -1;
    while (receiveDescriptors(kControlFd, record, verdict)) {
        const pid_t pid = fork();
        // Only the copy enters becomeReplay, and it does not return, so what follows runs in the
        // parent alone.
        if (pid == 0) becomeReplay(stage, limits, self, record, verdict);
        // The parent closes its copies before it waits. While it held the verdict's writing end,
        // the verifier could not see the end of that pipe.
        close(record);
        close(verdict);
        GameEnd end;
        if (pid < 0) {
            // 127 << 8 is the wait status of an exit with code 127, so the verifier reads a failed
            // fork like an ended child.
            end.status = 127 << 8;  // could not play: trouble, and the job goes back
        } else {
            rusage usage{};
            // wait4 reports the usage of this one child, where getrusage would add up all the
            // games so far.
            while (wait4(pid, &end.status, 0, &usage) < 0 && errno == EINTR) {
            }
            // 1.2 seconds of user time and 0.05 of system time are sent as 1250000.
            end.cpuMicroseconds = std::llround((seconds(usage.ru_utime) + seconds(usage.ru_stime)) * 1e6);
        }
        if (send(kControlFd, &end, sizeof end, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof end)) break;
    }
    return 0;
}

ForkServer::ForkServer(std::string exe, std::string scratch, ReplayLimits limits)
    : exe_(std::move(exe)), scratch_(std::move(scratch)), limits_(limits) {}

bool ForkServer::startParent(std::string& why) {
    int pair[2];
    // SOCK_SEQPACKET keeps message boundaries, so one recv takes exactly one GameEnd.
    // Close-on-exec keeps both ends out of other programs the server starts.
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
        why = std::string("socketpair: ") + strerror(errno);
        return false;
    }
    std::vector<std::string> args = {"--replay-parent", "--cpu-limit", std::to_string(limits_.cpuSeconds),
                                     "--memory-limit-bytes", std::to_string(limits_.memoryBytes)};
    if (limits_.acceptScripted) args.emplace_back("--accept-scripted");
    if (limits_.traceDigest) args.emplace_back("--trace-digest");
    ReplayLimits parentLimits = limits_;
    parentLimits.cpuSeconds = std::max(limits_.cpuSeconds, kParentCpuSeconds);
    pid_ = startLimitedChild(exe_, args, scratch_, parentLimits, -1, pair[1]);
    // The verifier must not keep the parent's end, or it would not see the socket close when the
    // parent dies.
    close(pair[1]);
    if (pid_ < 0) {
        why = std::string("fork: ") + strerror(errno);
        close(pair[0]);
        return false;
    }
    socket_ = pair[0];
    // The count belongs to one parent, so it starts again with each new one.
    games_ = 0;
    return true;
}

// May be called again when nothing runs: both members are then -1. The game in progress dies
// through the death signal set in becomeReplay.
void ForkServer::stopParent() {
    if (socket_ >= 0) close(socket_);
    socket_ = -1;
    if (pid_ < 0) return;
    kill(pid_, SIGKILL);
    // Reaping leaves no zombie, and pid_ is reset only afterwards; play takes the -1 as the sign
    // to start a new parent.
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

ReplayOutcome ForkServer::replay(const std::string& record, const std::atomic<bool>* stop) {
    ReplayOutcome outcome = play(record, stop);
    emptyFolder(scratch_);
    // The thousandth game is still answered and then its parent is stopped. If play has stopped it
    // already, the second call does nothing.
    if (outcome.trouble || ++games_ >= kGamesPerParent) stopParent();
    return outcome;
}

ReplayOutcome ForkServer::play(const std::string& record, const std::atomic<bool>* stop) {
    std::string why;
    if (pid_ < 0 && !startParent(why)) return {true, why, {}, 0, {}};
    int toGame[2], fromGame[2];
    if (!replayPipes(toGame, fromGame, why)) return {true, why, {}, 0, {}};
    const bool sent = sendDescriptors(socket_, toGame[0], fromGame[1]);
    // The game's ends are closed here once sent. Holding fromGame[1] open would keep the answer
    // pipe from ending when the game exits.
    close(toGame[0]);
    close(fromGame[1]);
    if (!sent) {
        close(toGame[1]);
        close(fromGame[0]);
        return {true, "the prepared parent of the replays is gone", {}, 0, {}};
    }
    std::string text;
    const auto  deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limits_.wallSeconds);
    bool        finished = exchange(toGame[1], fromGame[0], record, text, kMostAnswerBytes, deadline, stop);
    close(fromGame[0]);
    GameEnd end;
    end.status = SIGKILL;  // as a wait status: killed, when the parent never says
    // Entered only when the exchange finished. The same deadline covers the exchange and this
    // wait, so the wait gets just the time that is left.
    while (finished) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                .count();
        pollfd said{socket_, POLLIN, 0};
        if (left <= 0 || (stop && *stop)) finished = false;
        // Waits at most 200 ms at a time so that stop is noticed: with 1500 ms left it waits 200,
        // with 50 left it waits 50. A timeout or an interrupted poll goes round again, and a
        // cleared finished ends the loop.
        if (!finished || poll(&said, 1, static_cast<int>(std::min<long long>(left, 200))) <= 0) continue;
        // A dead parent closes the socket, so recv returns 0 instead of a whole GameEnd.
        if (recv(socket_, &end, sizeof end, 0) != static_cast<ssize_t>(sizeof end)) {
            stopParent();
            return {true, "the prepared parent of the replays died", {}, 0, {}};
        }
        break;
    }
    if (!finished) stopParent();  // and with it the game
    return judgeReplay(end.status, static_cast<double>(end.cpuMicroseconds) / 1e6, finished, text, limits_,
                       stop);
}

}  // namespace world
