// Tests of the desktop program around the game: the start-up check of the assets, the temporary
// data folder of headless runs, and what sharing and the "more" link do on a desktop (the picture
// kept in the pictures folder under its own name, the player told where, a link that cannot open).
// The share and more tests run the real program with the real Java VM and the real jar.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "app/assets.h"
#include "engine/internal/notice.h"
#include "host/desktop/asset_check.h"
#include "host/desktop/desktop_share.h"
#include "host/desktop/javaless_share.h"
#include "tests/build_paths.h"
#include "tests/engine_session.h"
#include "tests/game_run.h"
#include "tests/test_support.h"
#include "tests/test_util.h"

using namespace testing_game;
namespace fs = std::filesystem;

namespace {

using testing_util::ScopedEnv;

void writeScript(const std::string& path, const std::string& text) {
    writeFile(path, text);
    chmod(path.c_str(), 0755);
}

std::set<std::string> namesIn(const fs::path& dir) {
    std::set<std::string> out;
    std::error_code       ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) out.insert(e.path().filename().string());
    return out;
}

// ---- the asset list --------------------------------------------------------------------------------

// Every picture and sound name written in the game's sources, with "boat%i" for the 16 boats.
std::set<std::string> namesInGameSources() {
    std::set<std::string> out;
    const std::regex      literal(R"re("((?:iPad/|fonts/)?[A-Za-z0-9%_-]+\.(?:png|mp3|ttf))")re");
    for (const char* dir : {"app", "scenes", "levels", "controls", "bridge"})
        for (const auto& e : fs::recursive_directory_iterator(fs::path(testing_paths::source()) / dir)) {
            const std::string text = readFile(e.path().string());
            for (std::sregex_iterator m(text.begin(), text.end(), literal), end; m != end; ++m) {
                std::string name = (*m)[1];
                if (auto at = name.find("%i"); at != std::string::npos) {
                    for (int n = 1; n <= 16; ++n)
                        out.insert(name.substr(0, at) + std::to_string(n) + name.substr(at + 2));
                } else {
                    out.insert(name);
                }
            }
        }
    return out;
}

TEST(AssetList, NamesEveryFileTheGameNamesAndEachIsInTheSources) {
    const auto&                 list = gameAssets();
    const std::set<std::string> listed(list.begin(), list.end());
    EXPECT_EQ(listed.size(), list.size()) << "a name is listed twice";
    for (const std::string& name : namesInGameSources())
        EXPECT_TRUE(listed.count(name)) << name << " is named by the game but not checked at start-up";
    for (const std::string& name : listed) {
        if (name == "fonts/arial.ttf") continue;  // copied in from Debian's font at build time
        EXPECT_TRUE(fs::exists(fs::path(testing_paths::source()) / "assets" / name))
            << name << " is not committed";
    }
    EXPECT_EQ(checkAssets(testing_paths::assets(), gameAssets()), "") << "the build's own assets should pass";
}

// ---- damaged files, judged in-process ----------------------------------------------------------------

struct Damage {
    const char*                       name;
    const char*                       file;  // an asset the game names
    std::function<void(std::string&)> harm;
    const char*                       says;  // the problem must contain this
};

void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

const std::vector<Damage>& damages() {
    static const std::vector<Damage> cases = {
        {"PngMissing", "iPad/boat3.png", nullptr, "missing"},
        {"PngEmpty", "iPad/boat3.png", [](std::string& b) { b.clear(); }, "empty"},
        {"PngCutShort", "iPad/levelbg-2-ipad.png", [](std::string& b) { b.resize(b.size() / 2); },
         "cut short"},
        {"PngByteFlippedInTheImageData", "iPad/levelbg-2-ipad.png",
         [](std::string& b) { b[b.size() / 2] = static_cast<char>(b[b.size() / 2] ^ 0x40); }, "damaged"},
        {"PngIsText", "iPad/Play-ipad.png", [](std::string& b) { b = "<html>not found</html>"; },
         "not a PNG"},
        {"Mp3CutMidFrame", "iPad/carsh.mp3", [](std::string& b) { b.resize(b.size() - 100); }, "cut short"},
        {"Mp3Garbage", "iPad/screen.mp3", [](std::string& b) { b.replace(b.size() / 2, 64, 64, 'x'); },
         "damaged"},
        {"FontTruncated", "fonts/arial.ttf", [](std::string& b) { b.resize(2000); }, "cut short"},
        {"FontIsAPicture", "fonts/arial.ttf",
         [](std::string& b) { b = readFile(std::string(testing_paths::assets()) + "/iPad/boat1.png"); },
         "not a TrueType"},
    };
    return cases;
}

// A resource root beside a copy of the program: every asset a link to the build's, except the one
// the case harms, which is a real file (or absent).
struct BrokenInstall {
    TempDir     dir;
    std::string program, root;
    explicit BrokenInstall(const Damage& d) {
        program = dir.file("skerrow");
        root = dir.file("assets");
        fs::copy_file(testing_paths::program(), program);  // a copy: /proc/self/exe would see through a link
        const fs::path build = fs::path(testing_paths::program()).parent_path();
        for (const auto& e : fs::directory_iterator(build))
            if (e.path().extension() == ".so" || e.path().extension() == ".jar")
                fs::create_symlink(e.path(), dir.file(e.path().filename().string()));
        for (const auto& e : fs::recursive_directory_iterator(testing_paths::assets())) {
            const fs::path to = fs::path(root) / fs::relative(e.path(), testing_paths::assets());
            if (e.is_directory())
                fs::create_directories(to);
            else
                fs::create_symlink(e.path(), to);
        }
        const fs::path target = fs::path(root) / d.file;
        std::string    bytes = readFile(target.string());
        fs::remove(target);
        if (d.harm) {
            d.harm(bytes);
            writeFile(target.string(), bytes);
        }
    }
};

class DamagedAsset : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedAsset, IsNamedWithWhatIsWrong) {
    const Damage&       d = GetParam();
    const BrokenInstall install(d);
    const std::string   problem = assetProblem(install.root, d.file);
    EXPECT_NE(problem.find(d.says), std::string::npos) << problem;
    const std::string line = checkAssets(install.root, gameAssets());
    EXPECT_EQ(line.rfind(d.file, 0), 0u) << line;
    EXPECT_NE(line.find(install.root), std::string::npos) << "the folder is named: " << line;
}

// The program stops before it opens anything: the video driver named here does not exist, so a
// program that tried to open its window first would fail with status 1 and another message. A
// headless run without --data-dir also leaves no temporary folder behind on this error path.
TEST_P(DamagedAsset, StopsTheProgramBeforeAWindowWithOneLineAndStatusFour) {
    const Damage&       d = GetParam();
    const BrokenInstall install(d);
    TempDir             tmp;
    for (bool headless : {false, true}) {
        RunSpec spec;
        spec.env = {"TMPDIR=" + tmp.path()};
        if (!headless) spec.env.push_back("SDL_VIDEODRIVER=no-such-driver");
        spec.program = install.program;
        spec.defaults = false;
        spec.args = {"--no-java", "--frames", "5"};
        if (headless) spec.args.push_back("--headless");
        const GameRun run = runGame(spec);
        EXPECT_EQ(run.status, 4) << run.err;
        EXPECT_EQ(run.err, "skerrow: asset " + checkAssets(install.root, gameAssets()) + "\n");
        EXPECT_NE(run.err.find(std::string(d.file) + " is "), std::string::npos) << run.err;
        EXPECT_TRUE(namesIn(tmp.path()).empty()) << "left behind in the temporary folder";
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, DamagedAsset, ::testing::ValuesIn(damages()),
                         [](const auto& tested) { return std::string(tested.param.name); });

TEST(AssetCheck, NoResourceRootAtAllNamesBothPlacesSearched) {
    TempDir           dir;
    const std::string program = dir.file("bin/skerrow");
    fs::create_directories(dir.file("bin"));
    fs::copy_file(testing_paths::program(), program);
    for (const auto& e : fs::directory_iterator(fs::path(testing_paths::program()).parent_path()))
        if (e.path().extension() == ".so")
            fs::create_symlink(e.path(), dir.file("bin/" + e.path().filename().string()));
    RunSpec spec;
    spec.program = program;
    spec.defaults = false;
    spec.args = {"--headless", "--no-java", "--frames", "5", "--data-dir", dir.file("data")};
    const GameRun run = runGame(spec);
    EXPECT_EQ(run.status, 4);
    EXPECT_EQ(run.err, "skerrow: no game assets found (looked in " + dir.file("bin/assets") + " or " +
                           dir.file("bin/../share/games/skerrow") + ")\n");
}

// ---- the temporary data folder -----------------------------------------------------------------------

// Without --data-dir, a headless run and a bot game play in a folder of their own: the player's
// settings (under HOME and XDG_DATA_HOME) are neither read nor written, and the folder is gone at
// the end. Each run switches the sound off, so a run that used the player's store would write it.
TEST(ScratchData, HeadlessAndBotRunsNeverTouchThePlayersSettingsAndLeaveNothing) {
    TempDir                                     tmp, home;
    const std::vector<std::vector<std::string>> runs = {
        {"--headless", "--level", "1", "--seconds", "3"},
        {"--headless", "--autoplay", "--level", "2", "--seconds", "3"},
    };
    for (const auto& args : runs) {
        RunSpec spec;
        spec.defaults = false;
        spec.env = {"TMPDIR=" + tmp.path(), "HOME=" + home.path(), "XDG_DATA_HOME=" + home.file("xdg")};
        spec.args = args;
        spec.args.insert(spec.args.end(), {"--no-java", "--trace", "trace.jsonl"});
        spec.script = tap(0.5, kStripSound) + "\n" + at(1, "screenshot shot.png") + "\n";
        const GameRun run = runGame(spec);
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string trace = readFile(run.file("trace.jsonl"));
        EXPECT_NE(trace.find("\"ev\":\"store\""), std::string::npos) << "the sound switch should be stored";
        EXPECT_TRUE(run.exists("shot.png"));
        EXPECT_TRUE(namesIn(tmp.path()).empty())
            << "the temporary data folder is left: " << *namesIn(tmp.path()).begin();
        EXPECT_TRUE(namesIn(home.path()).empty())
            << "the player's folder was written: " << *namesIn(home.path()).begin();
    }
}

TEST(ScratchData, AGivenDataDirIsKept) {
    TempDir tmp, data;
    RunSpec spec;
    spec.env = {"TMPDIR=" + tmp.path()};
    spec.dataDir = data.path();
    spec.args = {"--level", "1", "--seconds", "2"};
    spec.script = tap(0.5, kStripSound) + "\n";
    const GameRun run = runGame(spec);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::exists(data.file("settings.db")));
    EXPECT_TRUE(namesIn(tmp.path()).empty());
}

// The default data folder is the game's: one that others could read is made the player's alone
// again. A folder named with --data-dir is the player's choice and keeps its mode.
TEST(DataFolderMode, TheGamesOwnFolderIsMadePrivateAGivenOneIsLeftAlone) {
    for (const bool given : {false, true}) {
        SCOPED_TRACE(given ? "--data-dir" : "the default folder");
        TempDir           home;
        const std::string folder = home.file("xdg/skerrow");
        fs::create_directories(folder);
        ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
        RunSpec spec;
        spec.defaults = false;
        spec.args = {"--no-java", "--frames", "3"};  // a window, on SDL's dummy driver
        if (given) spec.args.insert(spec.args.end(), {"--data-dir", folder});
        spec.env = {"HOME=" + home.path(), "XDG_DATA_HOME=" + home.file("xdg"), "SDL_AUDIODRIVER=dummy"};
        const GameRun run = runGame(spec);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(fs::exists(folder + "/settings.db")) << "the run did not use the folder";
        struct stat st {};
        ASSERT_EQ(stat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, given ? 0755u : 0700u);
    }
}

// ---- where shared pictures go --------------------------------------------------------------------------

struct FolderCase {
    const char* name;
    const char* xdgAnswer;  // nullptr: no xdg-user-dir on PATH; "HOME": it answers the home folder
    bool        headless;
    const char* expected;  // relative to the home folder ("DATA/…": to the data folder)
};

void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }

class PicturesFolder : public ::testing::TestWithParam<FolderCase> {};

TEST_P(PicturesFolder, FollowsTheDesktopsAnswer) {
    const FolderCase& c = GetParam();
    TempDir           bin, home;
    if (c.xdgAnswer) {
        const std::string answer = std::string(c.xdgAnswer) == "HOME" ? home.path() : c.xdgAnswer;
        // The real tool's interface: the folder's name as its one argument, the path on stdout.
        writeScript(bin.file("xdg-user-dir"),
                    "#!/bin/sh\n[ \"$#\" = 1 ] && [ \"$1\" = PICTURES ] || exit 9\necho '" + answer + "'\n");
    }
    ScopedEnv         path("PATH", bin.path()), homeEnv("HOME", home.path());
    const std::string got = picturesFolder(c.headless, "/data");
    std::string       expected = c.expected;
    if (expected.rfind("DATA/", 0) == 0)
        expected = "/data/" + expected.substr(5);
    else if (expected[0] != '/')
        expected = home.path() + "/" + expected;
    EXPECT_EQ(got, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PicturesFolder,
    ::testing::Values(FolderCase{"XdgNamesAFolder", "/srv/photos/Bilder", false, "/srv/photos/Bilder"},
                      FolderCase{"XdgAnswersHome", "HOME", false, "Pictures"},
                      FolderCase{"NoXdgTool", nullptr, false, "Pictures"},
                      FolderCase{"XdgAnswersNonsense", "relative/dir", false, "Pictures"},
                      FolderCase{"HeadlessStaysInTheDataFolder", "/srv/photos/Bilder", true,
                                 "DATA/pictures"}),
    [](const auto& tested) { return std::string(tested.param.name); });

// ---- telling the player ----------------------------------------------------------------------------------

std::string waitForFile(const std::string& path) {
    std::string got;
    for (int i = 0; i < 250 && got.empty(); ++i) {
        got = readFile(path);
        if (got.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return got;
}

// On a desktop the notification goes through notify-send with the text as one argument (no shell:
// quotes and semicolons arrive as written); when notify-send fails, the notice is drawn instead.
TEST(TellPlayer, NotifySendGetsTheTextAsOneArgumentElseTheNoticeIsDrawn) {
    testing_engine::EngineSession session({testing_paths::assets(), "", 1024, 768, false});
    ASSERT_TRUE(session.ok()) << session.error();
    TempDir           bin;
    const std::string log = bin.file("args.txt");
    writeScript(bin.file("notify-send"), "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + log + ".tmp && mv " + log +
                                             ".tmp " + log + "\nexit \"${NOTIFY_STATUS:-0}\"\n");
    ScopedEnv         path("PATH", bin.path() + ":/usr/bin:/bin");
    const std::string text = "Picture saved: /home/p/Pictures/a \"b\"; rm -rf x.jpg";

    tellPlayer(text, true);
    EXPECT_EQ(waitForFile(log), "--app-name=Skerrow\n--icon=skerrow\n--\nSkerrow\n" + text + "\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    eng::noticeFrame(1.0);
    EXPECT_EQ(eng::shownNotice(), "") << "a delivered notification is not drawn as well";

    fs::remove(log);
    ScopedEnv failing("NOTIFY_STATUS", "1");
    tellPlayer(text, true);
    ASSERT_FALSE(waitForFile(log).empty());
    std::string shown;
    // The notice comes at a step after the one that asked, once notify-send has answered.
    for (long step = 1; step < 100 && shown.empty(); ++step) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        deliverJavaNotices(step, false);
        eng::noticeFrame(2.0);
        shown = eng::shownNotice();
    }
    EXPECT_EQ(shown, text);
    eng::noticeFrame(2.0 + 4.1);
    EXPECT_EQ(eng::shownNotice(), "") << "the notice goes after a few seconds";
}

// ---- share and more with the real Java side --------------------------------------------------------------

constexpr double kShareTapX = 890, kShareTapY = 675;  // the board's share button at 1024x768
constexpr double kBoardUp = 4.45;                     // level 1 left alone: the board comes up

bool isWholeJpeg(const std::string& b) {
    return b.size() > 4 && uint8_t(b[0]) == 0xFF && uint8_t(b[1]) == 0xD8 &&
           uint8_t(b[b.size() - 2]) == 0xFF && uint8_t(b.back()) == 0xD9;
}

// Level 1 left alone to its board, two shares a tenth of a second apart, and a picture of the
// frame every second after (the Java side tells the player when its copy is done, a moment later
// in real time, which a headless run turns into a varying stretch of game time).
GameRun shareTwice(const std::string& dataDir, bool java, bool shares = true) {
    RunSpec spec;
    spec.noJava = !java;
    spec.dataDir = dataDir;
    spec.args = {"--level", "1", "--seconds", "16"};
    const std::string share = "tap " + std::to_string(kShareTapX) + " " + std::to_string(kShareTapY);
    if (shares) spec.script = at(kBoardUp + 0.5, share) + "\n" + at(kBoardUp + 0.6, share) + "\n";
    for (int s = 6; s <= 15; ++s)
        spec.script += at(s, "screenshot shot-" + std::to_string(s) + ".png") + "\n";
    return runGame(spec);
}

class ShareOnDesktop : public ::testing::TestWithParam<bool> {};  // with Java, or without

// Two shares within a second, into a folder that already holds a picture under the name the first
// would take: each share gets a new file with the level, the score and the time in its name, the
// earlier file is left as it was, and the player is told each path. With Java the Java side copies
// the picture; without, the program does the same itself.
TEST_P(ShareOnDesktop, KeepsEachPictureUnderANewNameAndSaysWhere) {
    const bool        java = GetParam();
    TempDir           data;
    const std::string pictures = data.file("pictures");
    fs::create_directories(pictures);
    // Names for the next few seconds are taken, so the first share must step past one.
    const auto now = std::chrono::system_clock::now();
    for (int s = 0; s < 6; ++s) {
        const std::time_t t = std::chrono::system_clock::to_time_t(now + std::chrono::seconds(s));
        char              when[32];
        std::strftime(when, sizeof when, "%Y-%m-%d %H.%M.%S", std::localtime(&t));
        writeFile(pictures + "/Skerrow level 1 - 0 - " + when + ".jpg", "earlier");
    }
    const std::set<std::string> before = namesIn(pictures);

    // A picture is the player's like any other file they save: 0666 less the umask, here 0644.
    const mode_t  umaskWas = umask(022);
    const GameRun run = shareTwice(data.path(), java);
    umask(umaskWas);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.err.find("no Java VM"), std::string::npos) << run.err;
    EXPECT_EQ(run.events("java").empty(), !java);
    for (const std::string& name : before) EXPECT_EQ(readFile(pictures + "/" + name), "earlier") << name;

    std::vector<std::string> added;
    for (const std::string& name : namesIn(pictures))
        if (!before.count(name)) added.push_back(name);
    ASSERT_EQ(added.size(), 2u) << run.err;
    const std::regex named(R"(Skerrow level 1 - 0 - \d{4}-\d\d-\d\d \d\d\.\d\d\.\d\d -[2-9]\.jpg)");
    for (const std::string& name : added) {
        EXPECT_TRUE(std::regex_match(name, named)) << name;
        EXPECT_TRUE(isWholeJpeg(readFile(pictures + "/" + name))) << name;
        struct stat st {};
        ASSERT_EQ(stat((pictures + "/" + name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0644u) << name;
        EXPECT_NE(run.err.find("skerrow: Picture saved: " + pictures + "/" + name + "\n"), std::string::npos)
            << "the player is told where; stderr:\n"
            << run.err;
    }
    if (java) {
        EXPECT_EQ(readFile(data.file("shared/screenshot.jpg")).empty(), false) << "the shared/ copy stays";
    }
}

// Headless, the notice is drawn over the game and is no node of the scene: the dump matches a run
// that shares nothing node for node, and only the notice's band at the top differs in the picture.
TEST_P(ShareOnDesktop, TheNoticeIsDrawnOverTheGameAndAddsNoNode) {
    TempDir       withJava, without;
    const GameRun told = shareTwice(withJava.path(), GetParam());
    ASSERT_EQ(told.status, 0) << told.err;
    const GameRun silent = shareTwice(without.path(), GetParam(), false);
    ASSERT_EQ(silent.status, 0) << silent.err;

    const std::vector<json> notices = told.events("notice");
    // One a share, each at the step after its own (the Java side's at a step the run decides).
    ASSERT_EQ(notices.size(), 2u);
    // A headless notice names the folder, with Java and without, so that the run traces the same
    // every time (the player's line on stderr names the file).
    for (const json& n : notices)
        EXPECT_EQ(n.value("text", ""), "Picture saved in " + withJava.file("pictures")) << n;
    EXPECT_EQ(told.dump["nodes"], silent.dump["nodes"]) << "the notice must not be a node of the scene";

    // While the notice shows, the frame differs from the silent run's only in a band at the top.
    const double shownFrom = notices[0]["t"].get<double>() + 0.5,
                 shownTo = notices.back()["t"].get<double>() + 3.5;
    int compared = 0;
    for (int s = 6; s <= 15; ++s) {
        if (s < shownFrom || s > shownTo) continue;
        const std::string name = "shot-" + std::to_string(s) + ".png";
        const PngRows     a = readPngRows(told.file(name)), b = readPngRows(silent.file(name));
        ASSERT_EQ(a.rows.size(), 768u);
        ASSERT_EQ(b.rows.size(), 768u);
        int firstDiff = -1, lastDiff = -1;
        for (int y = 0; y < 768; ++y)
            if (a.rows[y] != b.rows[y]) {
                if (firstDiff < 0) firstDiff = y;
                lastDiff = y;
            }
        EXPECT_GE(firstDiff, 0) << name << ": the notice should show";
        EXPECT_LT(lastDiff, 768 / 10) << name << ": only the band at the top may differ";
        ++compared;
    }
    EXPECT_GT(compared, 0) << "no picture was taken while the notice showed";
}

INSTANTIATE_TEST_SUITE_P(Java, ShareOnDesktop, ::testing::Values(true, false), [](const auto& tested) {
    return std::string(tested.param ? "WithJava" : "WithoutJava");
});

// A trace's lines with the run's own folder written as <data> (the only thing that differs).
std::vector<std::string> traceLines(const GameRun& run) {
    std::vector<std::string> out;
    std::istringstream       in(readFile(run.file("trace.jsonl")));
    for (std::string line; std::getline(in, line);) {
        for (size_t at; (at = line.find(run.dataDir)) != std::string::npos;)
            line.replace(at, run.dataDir.size(), "<data>");
        out.push_back(line);
    }
    return out;
}

// The same script with the real Java side, three times: the notices the Java side's threads send
// (a picture saved, twice, and a link that could not be opened) come at the same steps each time,
// so the traces are the same line for line.
TEST(JavaNotices, TheSameScriptGivesTheSameTrace) {
    TempDir           tools;
    const std::string opener = tools.file("opener");
    writeScript(opener, "#!/bin/sh\nsleep 0.05\nexit 4\n");
    ScopedEnv         javaOptions("JAVA_TOOL_OPTIONS", "-Dskerrow.openCommand=" + opener);
    const std::string share = "tap " + std::to_string(kShareTapX) + " " + std::to_string(kShareTapY);
    std::vector<std::vector<std::string>> traces;
    for (int run = 0; run < 3; ++run) {
        RunSpec spec;
        spec.noJava = false;
        spec.args = {};
        // The title's More, then Play, level 1 left to its board, two shares, the board's home.
        spec.script = tap(0.5, kMore) + tap(1.5, kPlay) + tap(3.0, kLevelButton[0]) +
                      at(3.0 + 1.7 + kBoardUp, share) + at(3.0 + 1.8 + kBoardUp, share) + at(12, "quit");
        const GameRun r = runGame(spec);
        ASSERT_EQ(r.status, 0) << r.err;
        traces.push_back(traceLines(r));
        ASSERT_EQ(r.events("notice").size(), 3u) << r.err;
    }
    for (int run = 1; run < 3; ++run) {
        ASSERT_EQ(traces[run].size(), traces[0].size()) << "run " << run;
        for (size_t i = 0; i < traces[0].size(); ++i)
            ASSERT_EQ(traces[run][i], traces[0][i]) << "run " << run << " line " << i + 1;
    }
}

// The player shares, goes home and leaves at once (the title's back key ends the process): the
// copy the Java side was making is finished first, whole, and nothing half-written is left.
TEST(JavaNotices, AShareIsCopiedBeforeTheProgramEnds) {
    for (int trial = 0; trial < 3; ++trial) {
        TempDir           data;
        const std::string share = "tap " + std::to_string(kShareTapX) + " " + std::to_string(kShareTapY);
        RunSpec           spec;
        spec.noJava = false;
        spec.dataDir = data.path();
        spec.args = {"--level", "1"};
        spec.script = at(kBoardUp + 0.5, share) + tap(kBoardUp + 0.6, kBoardHome) +
                      at(kBoardUp + 2.5, "key back") + at(30, "quit");
        const GameRun run = runGame(spec);
        ASSERT_EQ(run.status, 0) << run.err;
        ASSERT_EQ(scenes(run).back(), "skerrow") << "the back key on the title should have ended the run";
        std::vector<std::string> pictures;
        for (const std::string& name : namesIn(data.file("pictures"))) pictures.push_back(name);
        ASSERT_EQ(pictures.size(), 1u) << "trial " << trial << ": " << run.err;
        EXPECT_TRUE(isWholeJpeg(readFile(data.file("pictures/" + pictures[0])))) << pictures[0];
        EXPECT_TRUE(isWholeJpeg(readFile(data.file("shared/screenshot.jpg"))));
        for (const std::string& name : namesIn(data.file("shared")))
            EXPECT_EQ(name.find(".part"), std::string::npos) << name;
    }
}

// ---- share and More without Java, in-process --------------------------------------------------------

constexpr char kJpeg[] = "\xff\xd8\xff\xe0 a picture \xff\xd9";

TEST(KeepPicture, NewNamesOnlyAndNeverThroughALink) {
    TempDir           dir;
    const std::string shot = dir.file("screenshot.jpg"), folder = dir.file("Pictures");
    writeFile(shot, std::string(kJpeg, sizeof kJpeg - 1));
    fs::create_directories(folder);
    writeFile(folder + "/Skerrow x.jpg", "earlier");
    // A link where the second name would go, aimed at a file it must not write.
    writeFile(dir.file("victim"), "victim");
    fs::create_symlink(dir.file("victim"), folder + "/Skerrow x -2.jpg");
    std::string       error;
    const std::string first = keepPicture(shot, folder, "Skerrow x", error);
    EXPECT_EQ(first, folder + "/Skerrow x -3.jpg") << error;
    EXPECT_EQ(readFile(first), std::string(kJpeg, sizeof kJpeg - 1));
    EXPECT_EQ(keepPicture(shot, folder, "Skerrow x", error), folder + "/Skerrow x -4.jpg") << error;
    EXPECT_EQ(readFile(folder + "/Skerrow x.jpg"), "earlier");
    EXPECT_EQ(readFile(dir.file("victim")), "victim");
    // The copy went through a temporary that is gone again; the picture is made as any new file
    // (0644 less the umask).
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
    struct stat st {};
    ASSERT_EQ(stat(first.c_str(), &st), 0);
    const mode_t mask = umask(022);
    umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0644u & ~mask);
    // A folder that does not exist yet is made.
    EXPECT_EQ(keepPicture(shot, dir.file("new/folder"), "Skerrow y", error),
              dir.file("new/folder/Skerrow y.jpg"));
}

TEST(KeepPicture, RefusesWhatIsNoWholeJpeg) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string bytes;  // empty: the source is a link to a JPEG
    };
    const std::string jpeg(kJpeg, sizeof kJpeg - 1);
    writeFile(dir.file("real.jpg"), jpeg);
    const Case cases[] = {
        {"cut short", jpeg.substr(0, jpeg.size() - 1)},
        {"a PNG", "\x89PNG\r\n\x1a\n...."},
        {"empty", std::string(1, '\0').substr(1)},
        {"a link", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = dir.file(std::string("source-") + c.name);
        if (std::string(c.name) == "a link")
            fs::create_symlink(dir.file("real.jpg"), source);
        else
            writeFile(source, c.bytes);
        std::string error;
        EXPECT_EQ(keepPicture(source, dir.file("out"), "Skerrow", error), "");
        EXPECT_FALSE(error.empty());
        EXPECT_FALSE(fs::exists(dir.file("out/Skerrow.jpg")));
    }
    // Larger than 64 MB (sparse, so the test writes next to nothing).
    const std::string big = dir.file("big.jpg");
    writeFile(big, jpeg);
    ASSERT_EQ(truncate(big.c_str(), (64LL << 20) + 1), 0);
    std::string error;
    EXPECT_EQ(keepPicture(big, dir.file("out"), "Skerrow", error), "");
}

TEST(KeepPicture, NamedAfterTheGameAndTheTime) {
    const time_t when = 1798000000;  // a moment of 2026, in the machine's own time zone
    struct tm    local {};
    localtime_r(&when, &local);
    char stamp[32];
    strftime(stamp, sizeof stamp, "%Y-%m-%d %H.%M.%S", &local);
    EXPECT_EQ(pictureName("level 3 - 4200", when), std::string("Skerrow level 3 - 4200 - ") + stamp);
    EXPECT_EQ(pictureName("", when), std::string("Skerrow ") + stamp);
    EXPECT_EQ(pictureName("../level/\n3\x01 ", when), std::string("Skerrow level3 - ") + stamp);
}

TEST(OpenLink, OnlyWebLinksReachTheOpener) {
    struct Case {
        const char* link;
        bool        web;
    };
    const Case cases[] = {
        {"https://play.google.com/store/apps/developer?id=Velmoor", true},
        {"http://example.org", true},
        {"HTTPS://Example.org/a#b", true},
        {"https://user@example.org/", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"--help", false},
        {"https://", false},
        {"https:///path", false},
        {"https://@/", false},
        {"https://exa mple.org", false},
        {"https://example.org/\n--new-window", false},
        {"https://example.org/\x7f", false},
        {"ftp://example.org", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isWebLink(c.link), c.web) << c.link;
}

// ---- More without Java, in a window --------------------------------------------------------------

// What an opener (and a browser it starts) prints: a line on each of its outputs.
#define SAYS "echo 'the opener on stdout'\necho '/usr/bin/browser: 9: [: unexpected operator' >&2\n"

// The opener's lines are in the trace, after `tag`, and not on the player's terminal.
void expectOpenerTraced(const GameRun& run, const std::string& tag) {
    for (const char* said : {"the opener on stdout", "/usr/bin/browser: 9: [: unexpected operator"}) {
        EXPECT_EQ(run.err.find(said), std::string::npos) << run.err;
        bool traced = false;
        for (const json& e : run.events("log")) traced |= e.value("text", "") == tag + said;
        EXPECT_TRUE(traced) << "not in the trace: " << tag << said;
    }
}

struct OpenerCase {
    const char* name;
    const char* opener;  // the stand-in xdg-open's script; null: there is none
    const char* says;    // what the player is told; "" when the link opened
};

void PrintTo(const OpenerCase& c, std::ostream* os) { *os << c.name; }

class MoreWithoutJava : public ::testing::TestWithParam<OpenerCase> {};

// The desktop's opener gets the link as its one argument, without a shell; when it is missing or
// fails, the player is told.
TEST_P(MoreWithoutJava, OpensTheLinkWithTheDesktopsOpener) {
    const OpenerCase& c = GetParam();
    TempDir           tools, data;
    const std::string opened = tools.file("opened.txt");
    if (c.opener) writeScript(tools.file("xdg-open"), std::string("#!/bin/sh\n") + c.opener + "\n");
    const std::string link =
        "https://example.org/skerrow/more?from=test&x=$(touch${IFS}" + tools.file("pwned") + ")";
    RunSpec spec;
    spec.headless = false;  // a window on SDL's dummy video driver: More reaches the desktop
    spec.dataDir = data.path();
    spec.args = {"--seconds", "2.5"};
    spec.script = tap(0.5, kMore) + "\n";
    // Only the stand-in: the real opener of this machine, if any, is not on this PATH.
    spec.env = {"SKERROW_MORE_LINK=" + link, "PATH=" + tools.path() + ":/nonexistent", "OPENED=" + opened};
    const GameRun run = runGame(spec);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.events("java").empty());
    if (*c.says) {
        EXPECT_NE(run.err.find(std::string("skerrow: The link could not be opened (xdg-open ") + c.says +
                               "): " + link),
                  std::string::npos)
            << run.err;
    } else {
        EXPECT_EQ(readFile(opened), link + "\n") << "the opener gets the link as its one argument";
        EXPECT_EQ(run.err, "") << "nothing to tell when the link opened";
    }
    EXPECT_FALSE(fs::exists(tools.file("pwned"))) << "the link went through a shell";
    if (c.opener) expectOpenerTraced(run, "[more] xdg-open: ");
}

INSTANTIATE_TEST_SUITE_P(Cases, MoreWithoutJava,
                         ::testing::Values(OpenerCase{"Opens", "printf '%s\\n' \"$@\" > \"$OPENED\"\n" SAYS,
                                                      ""},
                                           OpenerCase{"OpenerFails", SAYS "exit 3", "failed"},
                                           OpenerCase{"NoOpener", nullptr, "is not installed"}),
                         [](const auto& tested) { return std::string(tested.param.name); });

struct MoreFailure {
    const char* name;
    bool        openerExists;
    const char* says;
};

void PrintTo(const MoreFailure& c, std::ostream* os) { *os << c.name; }

class MoreOnDesktop : public ::testing::TestWithParam<MoreFailure> {};

// A More that cannot open the link says so to the player, not only on stderr.
TEST_P(MoreOnDesktop, ALinkThatCannotOpenIsToldToThePlayer) {
    const MoreFailure& c = GetParam();
    TempDir            tools, data;
    const std::string  opener = tools.file("opener");
    if (c.openerExists) writeScript(opener, "#!/bin/sh\n" SAYS "exit 4\n");
    ScopedEnv javaOptions("JAVA_TOOL_OPTIONS", "-Dskerrow.openCommand=" + opener);
    // A window (on SDL's dummy video driver) keeps real time, so the opener has ended and been
    // judged before the run is over; a headless run would be over first.
    RunSpec spec;
    spec.headless = false;
    spec.noJava = false;
    spec.dataDir = data.path();
    spec.args = {"--seconds", "2"};
    spec.script = tap(0.5, kMore) + "\n";
    const GameRun run = runGame(spec);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string line = "skerrow: The link could not be opened (" + opener + " " + c.says + "): ";
    EXPECT_NE(run.err.find(line), std::string::npos) << run.err;
    if (c.openerExists) expectOpenerTraced(run, "[more] " + opener + ": ");
}

INSTANTIATE_TEST_SUITE_P(Cases, MoreOnDesktop,
                         ::testing::Values(MoreFailure{"NoOpener", false, "is not installed"},
                                           MoreFailure{"OpenerFails", true, "failed"}),
                         [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace
