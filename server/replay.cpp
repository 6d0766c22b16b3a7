// Replaying submitted games: the replay's process (fresh or forked) and the parent that runs a fresh one.
#include "server/replay.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sodium.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "engine/application.h"
#include "engine/director.h"
#include "engine/internal/director_control.h"
#include "engine/internal/frame_runner.h"
#include "engine/internal/platform.h"
#include "engine/internal/program_setup.h"
#include "engine/internal/trace.h"
#include "engine/sdl/sdl_platform.h"
#include "engine/store.h"
#include "engine/texture.h"
#include "host/cli/outputs.h"
#include "host/cli/scratch_data.h"
#include "host/desktop/asset_check.h"
#include "host/desktop/install_layout.h"
#include "host/drivers/script_player.h"
#include "host/loader/game_library.h"
#include "proto/run_record.h"
#include "server/record_check.h"

#if defined(__SANITIZE_ADDRESS__)
#define SKERROW_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The test sits inside its own #if because a preprocessor without __has_feature could not parse
// the call, even behind a defined() check on the same line.
#define SKERROW_ASAN 1
#endif
#endif

namespace world {
namespace {

// 1 << 20 is 1,048,576 bytes: readAll takes a record of exactly that size and refuses one byte
// more.
constexpr size_t    kMostRecordBytes = 1 << 20;
constexpr long long kMostFileBytes = 16LL << 20;
constexpr rlim_t    kMostFiles = 128;

}  // namespace

void limitThisProcess(int cpuSeconds, long long memoryBytes) {
    // Two steps, so the signal tells the cause: at cpuSeconds the kernel sends SIGXCPU, and one
    // second later, if the process is still alive, SIGKILL. With 20 that is 20 and 21 seconds.
    // judgeReplay looks for both.
    const rlimit cpu{static_cast<rlim_t>(cpuSeconds), static_cast<rlim_t>(cpuSeconds) + 1};
    setrlimit(RLIMIT_CPU, &cpu);
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    const rlimit files{static_cast<rlim_t>(kMostFileBytes), static_cast<rlim_t>(kMostFileBytes)};
    setrlimit(RLIMIT_FSIZE, &files);
    const rlimit fds{kMostFiles, kMostFiles};
    setrlimit(RLIMIT_NOFILE, &fds);
#ifndef SKERROW_ASAN
    // AddressSanitizer reserves terabytes of shadow address space: a sanitizer build goes without.
    const rlimit memory{static_cast<rlim_t>(memoryBytes), static_cast<rlim_t>(memoryBytes)};
    setrlimit(RLIMIT_AS, &memory);
#else
    (void)memoryBytes;
#endif
}

namespace {

using json = nlohmann::json;

// ---- the child ----------------------------------------------------------------------------------

// The verdict goes to descriptor 3, which only the parent reads: nothing the game or a library
// prints can be taken for it.
constexpr int kVerdictFd = 3;

void answer(const json& j) {
    // The replace handler turns invalid UTF-8 into a replacement character; the default handler
    // would throw, and a reason may quote text taken from the record. The dump is compact, so the
    // answer stays one line.
    const std::string line = j.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
    size_t            sent = 0;
    // A pipe may take only part of the line, so the rest is sent again from where it stopped. Any
    // error but EINTR gives up quietly: there is nowhere else to report it.
    while (sent < line.size()) {
        const ssize_t n = write(kVerdictFd, line.data() + sent, line.size() - sent);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        sent += static_cast<size_t>(n);
    }
}

// A judgement on the record itself. Exit status 0 makes judgeReplay read the verdict, so the job
// is settled and not tried again elsewhere.
int refuse(const std::string& why) {
    answer({{"verdict", "refused"}, {"reason", why}});
    return 0;
}

// A failure of this machine, not of the record: status 3 makes judgeReplay report trouble and take
// its text from the "trouble" field.
int cannotReplay(const std::string& why) {
    answer({{"trouble", why}});
    return 3;
}

// Appends to `out` until end of file. The size is checked after each append, so `out` can pass
// `most` by up to one 64 KB buffer before this returns false.
bool readAll(int fd, std::string& out, size_t most) {
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        out.append(buffer, static_cast<size_t>(n));
        if (out.size() > most) return false;
    }
}

// The games of the replayed run, as the program's history finds them: a level's scene coming on
// stage starts one, its board ends it.
class BoardWatch {
public:
    BoardWatch(const GameLibrary& game, const eng::FrameRunner& runner, const RunRecorder& recorder)
        : game_(game), runner_(runner), recorder_(recorder) {}

    // Called once before the run and then after each step. A change of scene id starts or drops a
    // game; within one scene only the first step that shows the board is recorded, since playing_
    // is then cleared until the scene changes. A later game's board overwrites an earlier one.
    void frame() {
        eng::Scene* scene = eng::Director::getInstance()->getRunningScene();
        const long  id = scene ? scene->id() : -1;
        if (id != sceneId_) {
            sceneId_ = id;
            playing_ = false;
            // Level number 0 means the new scene is no level (a title, say), so playing_ stays
            // false and a board there is not counted.
            if (const int level = scene ? game_.levelView().number : 0) {
                playing_ = true;
                level_ = level;
                // steps() already counts the step just run, so the game began one step earlier.
                // Before the first step it is 0, and the start stays at 0 rather than going to -1.
                start_ = runner_.steps() > 0 ? runner_.steps() - 1 : 0;
            }
        }
        int score = 0;
        if (!playing_ || game_.levelStatus(score) != 1) return;
        playing_ = false;
        last_.proven = true;
        last_.level = level_;
        last_.score = score;
        // The same minus one as in start_, so the two cancel out: a scene first seen at steps()
        // 101 has start_ 100, and a board seen at 701 gives 701 - 1 - 100 = 600 steps of play.
        last_.seconds = static_cast<double>(runner_.steps() - 1 - start_) * eng::FrameRunner::kStep;
        last_.taps = countTaps(recorder_.inputs(), start_);
    }
    const Verdict& last() const { return last_; }

private:
    // Held by reference: the game, the runner and the recorder must outlive the watch. In play
    // they are declared before it.
    const GameLibrary&      game_;
    const eng::FrameRunner& runner_;
    const RunRecorder&      recorder_;
    long                    sceneId_ = -1;
    bool                    playing_ = false;
    int                     level_ = 0;
    long                    start_ = 0;
    Verdict                 last_;
};

// The trace a test asks for, in the data folder; its digest goes with the verdict. The folder's
// name (made afresh for every replay) reads as "DATA".
std::string traceDigest(const std::string& path, const std::string& data) {
    std::string error;
    // The trace must be finished before its file is read back, or the digest could miss its end.
    eng::Trace::finish(error);
    std::string text;
    const int   fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // A failed read is not an error here: this text is hashed in its place, so the verdict still
    // carries a digest, one that will not match a real trace.
    if (fd < 0 || !readAll(fd, text, size_t{256} << 20)) text = "unreadable: " + path;
    if (fd >= 0) close(fd);
    // Each search starts again from the front, so `data` must not be empty or the loop would never
    // end; playOnStage has already stopped on an empty folder name.
    for (size_t at; (at = text.find(data)) != std::string::npos;) text.replace(at, data.size(), "DATA");
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    char hex[2 * sizeof digest + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return hex;
}

[[noreturn]] void end(int status) {
    // _exit runs no destructors and no exit handlers, so the scratch data folder has to be removed
    // by hand first.
    removeScratchDataDir();
    _exit(status);  // the engine's objects live to the end of the process, as in the program
}

// The game from its start to the end of the record.
void play(ReplayStage& stage, RecordFacts& facts, const std::string& data, const ReplayLimits& limits) {
    // The paths are set before the game starts, so it finds the settings playOnStage has seeded in
    // this folder and writes nowhere else by these routes.
    eng::FileRoots::setWritablePath(data);
    eng::StoreFile::setPath(eng::FileUtils::getWritablePath() + "settings.db");
    std::string error, trace = data + "/trace.jsonl";
    if (limits.traceDigest && !eng::Trace::open(trace, error)) end(cannotReplay(error));
    GameLibrary&      game = stage.game;
    eng::Platform&    surface = *eng::director::platform();
    eng::Application* app = game.start(nullptr, error);
    if (!app) end(cannotReplay(error));
    app->initGLContextAttrs();
    app->applicationDidFinishLaunching();
    game.setNaiveCollision(facts.header.naiveCollision);
    if (facts.level) game.startLevel(facts.level);

    // Rounding undoes the division by 60 in recordProblem, where a plain cast could lose a frame
    // to floating point. A record ending at frame 600 has 10.0 seconds and gives 601, one step
    // past its end.
    const long       lastStep = std::lround(facts.seconds * 60) + 1;
    eng::FrameRunner runner(*app, surface, true, {-1, lastStep});
    RunRecorder      recorder(facts.header);
    ScriptPlayer     player(std::move(facts.commands), "record", runner, surface);
    BoardWatch       boards(game, runner, recorder);
    recorder.attach(runner);
    // The level started above may already be on stage, so the watch looks once before the first
    // step; otherwise it would date the game from a later one.
    boards.frame();
    // Commands that are due go in before the step reads its input, and the board is looked for
    // after the step. Both hooks capture locals by reference, which is sound because run() returns
    // before they go out of scope.
    runner.beforeInput = [&] { player.runDue(runner.time()); };
    runner.afterStep = [&] { boards.frame(); };
    runner.run();

    const Verdict& v = boards.last();
    // The score and the rest come from the replayed board alone; nothing the record may claim
    // about its result is used.
    json           said = v.proven
                              ? json{{"verdict", "proven"},
                           {"level", v.level},
                           {"score", v.score},
                           {"seconds", v.seconds},
                           {"taps", v.taps}}
                              : json{{"verdict", "refused"}, {"reason", "the record ends before its game's board"}};
    if (limits.traceDigest) said["trace"] = traceDigest(trace, data);
    answer(said);
}

// A record of another view than the prepared one is played by a fresh process after all (loading
// the engine again in a fork would cost as much): the record goes on in a file of the scratch folder.
[[noreturn]] void replayFresh(const std::string& packed, const ReplayLimits& limits) {
    char      path[] = "record-XXXXXX";  // in the working folder: the scratch folder
    const int fd = mkstemp(path);
    if (fd < 0) end(cannotReplay(std::string("cannot keep the record: ") + strerror(errno)));
    // The name goes at once while the descriptor stays open, so the file vanishes by itself when
    // the last descriptor to it is closed, whatever happens after.
    unlink(path);
    for (size_t sent = 0; sent < packed.size();) {
        const ssize_t n = write(fd, packed.data() + sent, packed.size() - sent);
        if (n <= 0) end(cannotReplay(std::string("cannot keep the record: ") + strerror(errno)));
        sent += static_cast<size_t>(n);
    }
    // The writes left the offset at the end of the file. Without the rewind the new program would
    // read an empty record from standard input.
    lseek(fd, 0, SEEK_SET);
    dup2(fd, STDIN_FILENO);
    close(fd);
    std::string cpu = std::to_string(limits.cpuSeconds), memory = std::to_string(limits.memoryBytes);
    std::vector<const char*> argv = {"skerrow-server", "--verify-one",         "--cpu-limit",
                                     cpu.c_str(),      "--memory-limit-bytes", memory.c_str()};
    if (limits.acceptScripted) argv.push_back("--accept-scripted");
    if (limits.traceDigest) argv.push_back("--trace-digest");
    argv.push_back(nullptr);
    // exec keeps the process id, descriptor 3 and the processor time already spent, so the waiting
    // parent notices no change and the time limit still covers both halves. It returns only on
    // failure.
    execv("/proc/self/exe", const_cast<char* const*>(argv.data()));
    end(cannotReplay(std::string("cannot start a fresh replay: ") + strerror(errno)));
}

}  // namespace

void loadStage(ReplayStage& stage, int width, int height, bool pictures) {
    // Set before anything can fail: a stage that could not load counts as loaded and keeps its
    // reason in `trouble`, so playOnStage reports that instead of loading again.
    stage.loaded = true;
    stage.width = width;
    stage.height = height;
    const ShippedFile assets = findAssetRoot(executableDir());
    if (assets.path.empty()) {
        stage.trouble = "no game assets (looked in " + describeSearched(assets) + ")";
        return;
    }
    // Must be in the environment before the platform is created, so that SDL needs no display.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    std::string error;
    // `opened` outlives a failure further down, so a second call does not map the game library
    // twice.
    if (!stage.opened && !stage.game.open(error)) {
        stage.trouble = "cannot load the game: " + error;
        return;
    }
    stage.opened = true;
    std::unique_ptr<eng::Platform> platform(eng::sdl::createPlatform());
    eng::PlatformConfig            config;
    config.headless = true;
    config.width = width;
    config.height = height;
    if (!platform->open(config, error)) {
        stage.trouble = "cannot open the off-screen surface: " + error;
        return;
    }
    eng::director::setPlatform(std::move(platform));
    eng::FileRoots::setResourceRoot(assets.path);
    if (!pictures) return;
    // Each picture in the texture cache, held by the stage: the cache lets go of pictures no node
    // holds when scenes change (a window's memory), and a replay would decode them again.
    for (const std::string& file : stage.game.assets())
        if (file.size() > 4 && file.compare(file.size() - 4, 4, ".png") == 0)
            if (eng::Texture* picture = eng::TextureCache::addImage(file)) {
                picture->retain();
                stage.pictures.push_back(picture);
            }
}

void playOnStage(ReplayStage& stage, const ReplayLimits& limits) {
    std::string packed;
    if (!readAll(STDIN_FILENO, packed, kMostRecordBytes)) end(refuse("the record is larger than 1 MB"));
    RecordFacts facts;
    // The record is judged before the engine is loaded, so a bad one costs only its decoding. The
    // refusal is final, whereas the failures further down are this machine's trouble.
    if (std::string why = recordProblem(packed, facts); !why.empty()) end(refuse(why));
    // "player" is taken in every case, "script" only with acceptScripted, and any other mark, such
    // as "bot", is refused.
    if (facts.playedBy != "player" && !(limits.acceptScripted && facts.playedBy == "script"))
        end(refuse("the game was played by " + facts.playedBy + ", not by a person"));

    // A header with width or height 0 names no size of its own and is played at 1024 by 768, each
    // side filled in separately: 0 by 600 becomes 1024 by 600.
    const int width = facts.header.width ? facts.header.width : 1024;
    const int height = facts.header.height ? facts.header.height : 768;
    // Checked before the scratch data folder is made: replayFresh leaves through exec, which never
    // reaches end() and so would not remove it.
    if (stage.loaded && (stage.width != width || stage.height != height)) replayFresh(packed, limits);
    std::string       error;
    const std::string data = makeScratchDataDir(error);
    if (data.empty()) end(cannotReplay(error));
    if (!facts.header.settings.empty() && !seedSettings(data + "/settings.db", facts.header.settings, error))
        end(cannotReplay(error));
    if (!stage.loaded) loadStage(stage, width, height, false);
    if (!stage.trouble.empty()) end(cannotReplay(stage.trouble));
    play(stage, facts, data, limits);
    end(0);
}

int verifyOne(const ReplayLimits& limits) {
    // The limits come first, so that reading, decoding and loading all count against them.
    // playOnStage ends the process, so control never comes back here.
    limitThisProcess(limits.cpuSeconds, limits.memoryBytes);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ReplayStage stage;
    playOnStage(stage, limits);
}

// ---- the parent ---------------------------------------------------------------------------------

void emptyFolder(const std::string& dir) {
    // The error code keeps a missing folder or a file that cannot be removed from throwing. The
    // folder itself stays, ready for the next replay.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
        std::filesystem::remove_all(entry, ec);
}

bool replayPipes(int toGame[2], int fromGame[2], std::string& why) {
    // Close-on-exec keeps these ends out of any other program the server starts; a stray copy of a
    // write end would hold back the end of file that exchange waits for. The copies dup2 makes for
    // the child do not carry the flag.
    if (pipe2(toGame, O_CLOEXEC) != 0) {
        why = std::string("pipe: ") + strerror(errno);
        return false;
    }
    if (pipe2(fromGame, O_CLOEXEC) != 0) {
        why = std::string("pipe: ") + strerror(errno);
        close(toGame[0]);
        close(toGame[1]);
        return false;
    }
    return true;
}

// Writing and reading take turns in one poll loop, because a child that answers before it has read
// everything could otherwise leave both sides waiting on a full pipe. `in` is closed on every way
// out; `out` stays the caller's to close.
bool exchange(int in, int out, const std::string& input, std::string& answerText, size_t most,
              std::chrono::steady_clock::time_point deadline, const std::atomic<bool>* stop) {
    size_t sent = 0;
    // Without this, writing a record larger than the pipe's free space would block past the
    // deadline whenever the child reads slowly.
    fcntl(in, F_SETFL, O_NONBLOCK);
    if (input.empty()) {
        close(in);
        in = -1;
    }
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                .count();
        if (left <= 0 || (stop && *stop)) break;
        pollfd    fds[2] = {{out, POLLIN, 0}, {in, POLLOUT, 0}};
        // Waits at most 200 ms at a time so that *stop is noticed soon: with 5000 ms left it waits
        // 200, with 50 left it waits 50.
        const int n = poll(fds, in >= 0 ? 2 : 1, static_cast<int>(std::min<long long>(left, 200)));
        if (n < 0 && errno != EINTR) break;
        if (in >= 0 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t w = write(in, input.data() + sent, input.size() - sent);
            if (w > 0) sent += static_cast<size_t>(w);
            // Counting the rest as sent closes the pipe but keeps the loop reading: a child that
            // refuses early still has an answer to collect.
            if (w < 0 && errno != EAGAIN && errno != EINTR) sent = input.size();  // the child stopped reading
            if (sent == input.size()) {
                close(in);
                in = -1;
            }
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            char          buffer[4096];
            const ssize_t r = read(out, buffer, sizeof buffer);
            // End of file comes only when every write end is closed, which normally means the
            // child has exited. This is the only way to return true.
            if (r == 0) {
                if (in >= 0) close(in);
                return true;
            }
            if (r > 0) answerText.append(buffer, static_cast<size_t>(r));
            if (answerText.size() > most) break;
        }
    }
    if (in >= 0) close(in);
    return false;
}

pid_t startLimitedChild(const std::string& exe, const std::vector<std::string>& args,
                        const std::string& scratch, const ReplayLimits& limits, int in, int fd3) {
    // Everything the child needs is made before fork: after it, only system calls.
    std::vector<std::string> env = {"TMPDIR=" + scratch, "HOME=" + scratch};
    for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "LD_LIBRARY_PATH"})
        if (const char* v = getenv(keep)) env.push_back(std::string(keep) + "=" + v);
    // The pointers are taken only once `env` is complete, since a later push_back could move the
    // strings they point into; `all` is likewise filled before argv.
    std::vector<char*> envp, argv;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> all = {exe};
    all.insert(all.end(), args.begin(), args.end());
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0) return pid;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died between fork and prctl, no death signal will ever come; the changed
    // parent id gives that away.
    if (getppid() != parent) _exit(3);
    const int quiet = open("/dev/null", O_RDWR);
    // Standard input is copied before descriptor 3 is replaced, because `in` may itself be number
    // 3.
    dup2(in >= 0 ? in : quiet, STDIN_FILENO);
    dup2(quiet, STDOUT_FILENO);
    dup2(quiet, STDERR_FILENO);
    // dup2 onto the same number does nothing and would leave close-on-exec set, so exec would
    // close the verdict pipe; here the flag is cleared instead.
    if (fd3 == kVerdictFd)
        fcntl(kVerdictFd, F_SETFD, 0);
    else
        dup2(fd3, kVerdictFd);
    // Nothing else of the server's (its sockets, its database) reaches the replay.
    close_range(kVerdictFd + 1, ~0U, 0);
    if (chdir(scratch.c_str()) != 0) _exit(3);
    limitThisProcess(limits.cpuSeconds, limits.memoryBytes);
    execve(exe.c_str(), argv.data(), envp.data());
    // Reached only when execve fails. Status 3 is the one cannotReplay uses, so the parent sees
    // trouble on this machine and not a refused game.
    _exit(3);
}

// The order of the tests matters: processor time first, then a stop or a timeout, then a crash,
// and only then the answer's text. A refusal leaves `trouble` false and gives a reason in the
// verdict; trouble sends the job back.
ReplayOutcome judgeReplay(int status, double cpuSeconds, bool finished, const std::string& text,
                          const ReplayLimits& limits, const std::atomic<bool>* stop) {
    ReplayOutcome outcome;
    outcome.cpuSeconds = cpuSeconds;
    // A little slack for how time is accounted: with a limit of 20 s, 19.95 s counts as spent. A
    // SIGKILL is put down to the limit only if the answer was also read to its end, since
    // replayInChild itself kills a replay that did not finish.
    const bool cpuSpent = cpuSeconds >= limits.cpuSeconds - 0.05;
    if (WIFSIGNALED(status) &&
        (WTERMSIG(status) == SIGXCPU || (WTERMSIG(status) == SIGKILL && cpuSpent && finished))) {
        outcome.verdict.reason =
            "its replay took more than " + std::to_string(limits.cpuSeconds) + " s of processor time";
        return outcome;
    }
    if (!finished && stop && *stop) {
        outcome.trouble = true;
        outcome.why = "this verifier is stopping";
        return outcome;
    }
    if (!finished) {
        outcome.trouble = true;
        outcome.why = "the replay did not finish within " + std::to_string(limits.wallSeconds) + " s";
        return outcome;
    }
    if (WIFSIGNALED(status)) {
        // The game itself died on these inputs: the same record would do it again.
        outcome.verdict.reason = std::string("its replay stopped: ") + strsignal(WTERMSIG(status));
        return outcome;
    }
    // Parsed without exceptions: empty or broken text gives a discarded value, which is not an
    // object. It is parsed before the status is checked because a failing child may have said why.
    const json j = json::parse(text, nullptr, false);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        outcome.trouble = true;
        outcome.why = "the replay could not run here (status " + std::to_string(WEXITSTATUS(status)) + ")";
        if (j.is_object() && j.contains("trouble") && j["trouble"].is_string()) outcome.why = j["trouble"];
        return outcome;
    }
    if (j.is_discarded() || !j.is_object() || !j.contains("verdict")) {
        outcome.trouble = true;
        outcome.why = "the replay gave no verdict";
        return outcome;
    }
    Verdict& v = outcome.verdict;
    // Missing fields take the defaults, so a refusal, which carries only a reason, leaves level,
    // score, seconds and taps at zero.
    v.proven = j.value("verdict", "") == "proven";
    v.reason = j.value("reason", "");
    v.level = j.value("level", 0);
    v.score = j.value("score", 0LL);
    v.seconds = j.value("seconds", 0.0);
    v.taps = j.value("taps", 0LL);
    outcome.traceDigest = j.value("trace", "");
    return outcome;
}

ReplayOutcome replayInChild(const std::string& exe, const std::string& record, const ReplayLimits& limits,
                            const std::string& scratch, const std::atomic<bool>* stop) {
    int         toChild[2], fromChild[2];
    std::string why;
    if (!replayPipes(toChild, fromChild, why)) return {true, why, {}, 0, {}};
    std::vector<std::string> args = {"--verify-one", "--cpu-limit", std::to_string(limits.cpuSeconds),
                                     "--memory-limit-bytes", std::to_string(limits.memoryBytes)};
    if (limits.acceptScripted) args.emplace_back("--accept-scripted");
    if (limits.traceDigest) args.emplace_back("--trace-digest");
    const pid_t pid = startLimitedChild(exe, args, scratch, limits, toChild[0], fromChild[1]);
    // The parent must drop its copies of the child's ends: while it held fromChild[1] open,
    // exchange would never see the end of the answer.
    close(toChild[0]);
    close(fromChild[1]);
    if (pid < 0) {
        close(toChild[1]);
        close(fromChild[0]);
        return {true, std::string("fork: ") + strerror(errno), {}, 0, {}};
    }
    std::string text;
    const auto  deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limits.wallSeconds);
    const bool  finished = exchange(toChild[1], fromChild[0], record, text, kMostAnswerBytes, deadline, stop);
    close(fromChild[0]);
    // Killed before the wait, which would otherwise last as long as the stalled child does.
    if (!finished) kill(pid, SIGKILL);
    int    status = 0;
    rusage usage{};
    // wait4 both reaps the child and gives the processor time of this child alone. The folder is
    // emptied only afterwards, when the child can no longer write to it.
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    emptyFolder(scratch);
    // User and system time together: 1 s and 250,000 µs of user time plus 500,000 µs of system
    // time make 1.75 s.
    const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return judgeReplay(status, cpu, finished, text, limits, stop);
}

}  // namespace world
