// The program's side of sharing and the "more" link on a desktop.
#include "host/desktop/desktop_share.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

#include "engine/internal/notice.h"
#include "engine/log.h"
#include "host/loader/jvm.h"

// Carries messages and desktop facts between the Java side, helper programs and the engine's
// notices. Work on other threads is queued by beginWork with the current step; noteNotice attaches
// text to it, endWork marks it done, and deliverJavaNotices hands the text to the engine in the
// order the work began. workMutex guards the queue and nextWork, while atomics hold what is read
// without it. registerDesktopHost has to run before Java can call the natives here, and
// finishJavaWork only waits, delivering nothing.
extern char** environ;

namespace {

std::atomic<bool>                        desktopSession{false};
std::atomic<GameLibrary::LevelViewQuery> levelViewQuery{nullptr};

// Work under way off the game's thread and what it has told (deliverJavaNotices).
struct Work {
    long                     id = 0, step = 0;
    bool                     ended = false;
    std::vector<std::string> notices;
    std::vector<std::string> said;  // what another program printed meanwhile: traced at the step
};
std::mutex              workMutex;
std::condition_variable workChanged;
std::deque<Work>        works;  // in the order they began
// Starts at 1 because 0 stands for no work in noteNotice and tellPlayer.
long                    nextWork = 1;
std::atomic<long>       currentStep{0};
// Counts queued entries, ended ones included, until they are delivered; it lets a step with
// nothing queued return without taking the lock.
std::atomic<int>        worksUnderWay{0};

long beginWork() {
    std::lock_guard<std::mutex> lock(workMutex);
    works.push_back({nextWork, currentStep.load(), false, {}, {}});
    ++worksUnderWay;
    return nextWork++;
}

void endWork(long id) {
    std::lock_guard<std::mutex> lock(workMutex);
    for (Work& w : works)
        if (w.id == id) w.ended = true;
    // Wakes both kinds of waiter: deliverJavaNotices, held up by one work, and finishJavaWork,
    // held up by all.
    workChanged.notify_all();
}

// A notice of `work` waits for its step; without work (the game's thread) it is shown at once.
void noteNotice(long work, const std::string& text) {
    if (!work) {
        eng::postNotice(text);
        return;
    }
    // A work that was let go is no longer in the queue; its id then matches nothing and the text
    // is dropped here.
    std::lock_guard<std::mutex> lock(workMutex);
    for (Work& w : works)
        if (w.id == work) w.notices.push_back(text);
}

int notifyDesktop(const std::string& text) {
    return runCommand({"notify-send", "--app-name=Skerrow", "--icon=skerrow", "--", "Skerrow", text});
}

std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    return s;
}

jstring JNICALL nativeGameSubject(JNIEnv* env, jclass) {
    SkerrowLevelView level;
    if (GameLibrary::LevelViewQuery query = levelViewQuery.load()) query(&level);
    const std::string subject = gameSubject(level);
    return subject.empty() ? nullptr : env->NewStringUTF(subject.c_str());
}

void JNICALL nativeNotice(JNIEnv* env, jclass, jlong work, jstring text, jstring briefly) {
    tellPlayer(text ? javaStringToUtf8(env, text) : std::string(), desktopSession.load(),
               static_cast<long>(work), briefly ? javaStringToUtf8(env, briefly) : std::string());
}

// A line for the trace (a log line; stderr only with --verbose), held by its work when the work is
// still to be delivered.
void noteSaid(long work, const std::string& line) {
    {
        std::lock_guard<std::mutex> lock(workMutex);
        for (Work& w : works)
            if (w.id == work) {
                w.said.push_back(line);
                return;
            }
    }
    eng::debugLog("%s", line.c_str());
}

void JNICALL nativeSaid(JNIEnv* env, jclass, jlong work, jstring line) {
    if (line) noteSaid(static_cast<long>(work), javaStringToUtf8(env, line));
}

jlong JNICALL nativeBeginWork(JNIEnv*, jclass) { return beginWork(); }

void JNICALL nativeEndWork(JNIEnv*, jclass, jlong work) { endWork(static_cast<long>(work)); }

// posix_spawn's argument list: the strings' own bytes, then a null.
std::vector<char*> argvOf(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    return args;
}

}  // namespace

int runCommand(const std::vector<std::string>& argv, std::string* out) {
    if (argv.empty()) return -1;
    int pipeFds[2] = {-1, -1};
    if (out && pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (out)
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args = argvOf(argv);
    pid_t              pid = -1;
    const int          spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (out) {
        close(pipeFds[1]);
        char    buf[4096];
        ssize_t n = 0;
        while (spawned == 0 && (n = read(pipeFds[0], buf, sizeof buf)) != 0) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) break;
            out->append(buf, static_cast<size_t>(n));
        }
        close(pipeFds[0]);
    }
    if (spawned != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

namespace {

// Each line read from fd to the trace, "<tag>: <line>", the first kMostSaidLines of them, each cut
// at kMostSaidChars; the rest is read and dropped, so the writer never blocks on a full pipe.
constexpr int    kMostSaidLines = 200;
constexpr size_t kMostSaidChars = 1000;
void             traceLines(int fd, const std::string& tag) {
                std::string line;
                int         lines = 0;
                auto        flush = [&] {
        if (++lines <= kMostSaidLines) eng::debugLog("%s: %s", tag.c_str(), line.c_str());
        line.clear();
    };
                char    buf[4096];
                ssize_t n = 0;
                while ((n = read(fd, buf, sizeof buf)) != 0) {
                    if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        for (ssize_t i = 0; i < n; ++i) {
                        if (buf[i] == '\n')
                flush();
            else if (line.size() < kMostSaidChars)
                line += buf[i];
        }
    }
                if (!line.empty()) flush();
    close(fd);
}

}  // namespace

int runCommandTraced(const std::vector<std::string>& argv, const std::string& tag) {
    int pipeFds[2] = {-1, -1};
    if (argv.empty() || pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    std::vector<char*> args = argvOf(argv);
    pid_t              pid = -1;
    const int          spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    // A browser the opener starts may hold the pipe for hours: the lines are read on a thread of
    // their own, and the opener's status does not wait for them.
    std::thread(traceLines, pipeFds[0], tag).detach();
    if (spawned != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string picturesFolder(bool headless, const std::string& dataDir) {
    if (headless) return dataDir + "/pictures";
    const char*       home = getenv("HOME");
    const std::string homeDir = home && *home ? trimmed(home) : "";
    std::string       answer;
    if (runCommand({"xdg-user-dir", "PICTURES"}, &answer) == 0) {
        answer = trimmed(answer);
        // xdg-user-dir answers the home folder itself when no pictures folder is configured.
        if (!answer.empty() && answer[0] == '/' && answer != homeDir && answer != homeDir + "/")
            return answer;
    }
    // With HOME=/home/u and the answer /home/u/, the test above fails and this gives
    // /home/u/Pictures; without HOME the folder lies under dataDir.
    return (homeDir.empty() ? dataDir : homeDir) + "/Pictures";
}

std::string gameSubject(const SkerrowLevelView& level) {
    if (!level.level) return {};
    return "level " + std::to_string(level.number) + " - " + std::to_string(level.score);
}

void tellPlayer(const std::string& text, bool desktop, long work, const std::string& briefly) {
    if (text.empty()) return;
    fprintf(stderr, "skerrow: %s\n", text.c_str());
    if (!desktop) {
        noteNotice(work, briefly.empty() ? text : briefly);
        return;
    }
    if (work) {  // on the work's own thread: the notification is part of the work
        if (notifyDesktop(text) != 0) noteNotice(work, text);
        return;
    }
    // notify-send may wait on the session bus: never on the game's thread, and its outcome comes
    // at a step decided like any other work's.
    const long own = beginWork();
    std::thread([text, own] {
        if (notifyDesktop(text) != 0) noteNotice(own, text);
        endWork(own);
    }).detach();
}

void deliverJavaNotices(long step, bool wait) {
    currentStep = step;
    if (worksUnderWay.load() == 0) return;
    std::unique_lock<std::mutex> lock(workMutex);
    while (!works.empty() && works.front().step < step) {
        Work& w = works.front();
        if (!w.ended && !wait) return;  // a player's window shows it at a later step
        if (!w.ended) {
            const auto until =
                std::chrono::steady_clock::now() + std::chrono::duration<double>(kJavaWaitSeconds);
            const long id = w.id;
            workChanged.wait_until(lock, until,
                                   [&] { return works.front().id != id || works.front().ended; });
            if (works.empty() || works.front().id != id) continue;
            // Still running: let go; what it says later reaches stderr only, never the game.
        }
        for (const std::string& line : works.front().said) eng::debugLog("%s", line.c_str());
        for (const std::string& notice : works.front().notices) eng::postNotice(notice);
        works.pop_front();
        --worksUnderWay;
    }
}

bool finishJavaWork(double seconds) {
    std::unique_lock<std::mutex> lock(workMutex);
    const auto                   until =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(std::max(0.0, seconds));
    // With nothing queued, or everything ended, this returns true at once; a negative time counts
    // as zero, so the state is checked without a wait.
    return workChanged.wait_until(lock, until, [] {
        for (const Work& w : works)
            if (!w.ended) return false;
        return true;
    });
}

void registerDesktopHost(JavaVM* vm, bool desktop, GameLibrary::LevelViewQuery levelView) {
    desktopSession = desktop;
    levelViewQuery = levelView;
    JNIEnv* env = nullptr;
    if (!vm || vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) != JNI_OK || !env) return;
    jclass cls = env->FindClass("com/velmoor/skerrow/DesktopHost");
    if (!cls) {
        env->ExceptionClear();
        fprintf(stderr,
                "skerrow: the Java side has no com/velmoor/skerrow/DesktopHost; shares are not named\n");
        return;
    }
    JNINativeMethod methods[] = {
        {const_cast<char*>("gameSubject"), const_cast<char*>("()Ljava/lang/String;"),
         reinterpret_cast<void*>(&nativeGameSubject)},
        {const_cast<char*>("notice"), const_cast<char*>("(JLjava/lang/String;Ljava/lang/String;)V"),
         reinterpret_cast<void*>(&nativeNotice)},
        {const_cast<char*>("beginWork"), const_cast<char*>("()J"), reinterpret_cast<void*>(&nativeBeginWork)},
        {const_cast<char*>("endWork"), const_cast<char*>("(J)V"), reinterpret_cast<void*>(&nativeEndWork)},
        {const_cast<char*>("said"), const_cast<char*>("(JLjava/lang/String;)V"),
         reinterpret_cast<void*>(&nativeSaid)},
    };
    if (env->RegisterNatives(cls, methods, static_cast<jint>(std::size(methods))) != JNI_OK) {
        env->ExceptionClear();
        fprintf(stderr, "skerrow: cannot register the DesktopHost natives\n");
    }
    env->DeleteLocalRef(cls);
}
