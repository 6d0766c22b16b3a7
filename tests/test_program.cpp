// Tests of the `skerrow` program's command line: bad options and bad script lines stop with status 2,
// one line naming the problem and the usage, before anything is written; --help and --version; when
// a run stops; and settings that outlive the process.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "proto/script.h"
#include "tests/build_paths.h"
#include "tests/game_run.h"
#include "tests/test_support.h"

using namespace testing_game;
namespace fs = std::filesystem;

namespace {

// The usage text, as --help prints it.
const std::string& usage() {
    static const std::string text = [] {
        RunSpec spec;
        spec.defaults = false;
        spec.args = {"--help"};
        GameRun run = runGame(spec);
        EXPECT_EQ(run.status, 0);
        return run.out;
    }();
    return text;
}

// Names in the run's folder other than the helper's own files.
std::set<std::string> writtenFiles(const GameRun& run) {
    std::set<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(run.dir->path())) {
        std::string name = fs::relative(e.path(), run.dir->path()).string();
        if (name != "script.txt" && name != "stdout.txt" && name != "stderr.txt") out.insert(name);
    }
    return out;
}

// Checks the shape of a refused run: status 2, one line naming `says`, the usage, nothing on stdout
// and nothing written. Returns the line.
std::string expectUsageError(const GameRun& run, const std::string& says) {
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
    const std::set<std::string> written = writtenFiles(run);
    EXPECT_TRUE(written.empty()) << "wrote " << *written.begin();
    const bool withUsage = run.err.ends_with(usage());
    EXPECT_TRUE(withUsage) << "the usage should follow the line; stderr:\n" << run.err;
    const std::string line = withUsage ? run.err.substr(0, run.err.size() - usage().size()) : run.err;
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << "one line before the usage:\n" << line;
    EXPECT_TRUE(line.starts_with("skerrow: ")) << line;
    EXPECT_NE(line.find(says), std::string::npos) << "the line should name '" << says << "': " << line;
    return line;
}

struct BadRun {
    const char*              name;
    std::vector<std::string> args;
    std::string scriptLine;  // non-empty: the third line of the script (after a comment and a good line)
    std::string says;        // the error line must contain this
};

void PrintTo(const BadRun& c, std::ostream* os) { *os << c.name; }

class BadInvocation : public ::testing::TestWithParam<BadRun> {};

TEST_P(BadInvocation, StopsWithStatusTwoOneLineAndUsageAndWritesNothing) {
    const BadRun& c = GetParam();
    RunSpec       spec;
    spec.defaults = false;
    // Relative paths: the run's folder is its working directory. The data folder does not exist yet,
    // so a run that went ahead would create it.
    spec.args = {"--headless",  "--no-java", "--data-dir", "data/game",    "--trace",
                 "trace.jsonl", "--dump",    "dump.json",  "--screenshot", "shot.png"};
    spec.args.insert(spec.args.end(), c.args.begin(), c.args.end());
    if (!c.scriptLine.empty())
        spec.script = "# a comment, then a good line\nat 0.5 tap 10 10\n" + c.scriptLine + "\n";
    GameRun run = runGame(spec);

    const std::string line = expectUsageError(run, c.says);
    if (!c.scriptLine.empty()) {
        EXPECT_TRUE(line.starts_with("skerrow: script.txt:3: ")) << line;
    }
}

// clang-format off
const BadRun kBadRuns[] = {
    {"UnknownOption",        {"--bogus"}, "", "'--bogus'"},
    {"UnknownShortOption",   {"-x"}, "", "'-x'"},
    {"StrayArgument",        {"level1"}, "", "'level1'"},
    {"LevelZero",            {"--level", "0"}, "", "'0'"},
    {"LevelSix",             {"--level", "6"}, "", "'6'"},
    {"LevelWord",            {"--level", "abc"}, "", "'abc'"},
    {"LevelFraction",        {"--level", "2.5"}, "", "'2.5'"},
    {"LevelWithoutValue",    {"--level"}, "", "--level"},
    {"SecondsNegative",      {"--seconds", "-1"}, "", "'-1'"},
    {"SecondsZero",          {"--seconds", "0"}, "", "--seconds"},
    {"SecondsWord",          {"--seconds", "soon"}, "", "'soon'"},
    {"SecondsInfinite",      {"--seconds", "inf"}, "", "'inf'"},
    {"FramesWord",           {"--frames", "x"}, "", "'x'"},
    {"FramesZero",           {"--frames", "0"}, "", "--frames"},
    {"FramesFraction",       {"--frames", "1.5"}, "", "'1.5'"},
    {"SizeTooSmall",         {"--size", "10x10"}, "", "'10x10'"},
    {"SizeWithoutHeight",    {"--size", "1024"}, "", "'1024'"},
    {"SizeTrailingText",     {"--size", "1024x768px"}, "", "'1024x768px'"},
    {"SizeNegative",         {"--size", "-1024x768"}, "", "'-1024x768'"},
    {"ScriptMissing",        {"--script", "nope.txt"}, "", "nope.txt"},
    {"TraceInMissingFolder", {"--trace", "no/such/folder/t.jsonl"}, "", "no/such/folder"},
    {"ScriptUnknownCommand", {}, "at 1 jump", "'jump'"},
    {"ScriptNoCommand",      {}, "at 1", "command"},
    {"ScriptNoAt",           {}, "tap 1 2", "'tap'"},
    {"ScriptBadTime",        {}, "at soon tap 1 2", "'soon'"},
    {"ScriptNegativeTime",   {}, "at -1 tap 1 2", "'-1'"},
    {"ScriptNotANumberTime", {}, "at nan quit", "'nan'"},
    {"ScriptTapWords",       {}, "at 1 tap a b", "a b"},
    {"ScriptTapOneNumber",   {}, "at 1 tap 100", "tap"},
    {"ScriptTapThreeNumbers",{}, "at 1 tap 1 2 3", "tap"},
    {"ScriptKeyHome",        {}, "at 1 key home", "'home'"},
    {"ScriptKeyWithoutName", {}, "at 1 key", "key"},
    {"ScriptKeyFullScreen",  {}, "at 1 key f11", "'f11'"},
    {"ScriptKeyUpperCase",   {}, "at 1 key P", "'P'"},
    {"ScriptFocusWithArgs",  {}, "at 1 focus-lost now", "focus-lost"},
    {"ScriptQuitWithArgs",   {}, "at 1 quit now", "quit"},
    {"ScriptEventBeyondTypes",{}, "at 1 event 20", "event <0-9>"},
    {"ScriptPlayedByNobody", {}, "played-by ghost", "'ghost'"},
    {"ScriptDumpNoFile",     {}, "at 1 dump", "dump"},
    {"ScriptTwoScreenshots", {}, "at 1 screenshot a.png b.png", "screenshot"},
    {"ScriptDumpIntoNowhere",{}, "at 1 dump no/such/folder/d.json", "no/such/folder"},
    {"DumpIsAFolder",        {"--dump", "."}, "", "--dump: cannot write .: it is a folder"},
    {"ScreenshotIsAFolder",  {"--screenshot", "/tmp"}, "", "--screenshot: cannot write /tmp: it is a folder"},
    {"TraceIsAFolder",       {"--trace", "."}, "", "--trace: cannot write .: it is a folder"},
    {"ScriptDumpIsAFolder",  {}, "at 1 dump .", "cannot write .: it is a folder"},
    {"ScriptShotIsAFolder",  {}, "at 1 screenshot /", "cannot write /: it is a folder"},
    {"ScriptIsAFolder",      {"--script", "/tmp"}, "", "/tmp: it is a folder, not a script"},
    {"ScriptUnreadable",     {"--script", "/proc/self/mem"}, "", "cannot read the script (Input/output error)"},
    {"EmptyRecord",          {"--record", ""}, "", "--record wants a file name, got ''"},
    {"EmptyTrace",           {"--trace", ""}, "", "--trace wants a file name, got ''"},
    {"EmptyDump",            {"--dump", ""}, "", "--dump wants a file name, got ''"},
    {"EmptyScreenshot",      {"--screenshot", ""}, "", "--screenshot wants a file name, got ''"},
    {"EmptyScript",          {"--script", ""}, "", "--script wants a script file, got ''"},
    {"EmptyDataDir",         {"--data-dir", ""}, "", "--data-dir wants a folder, got ''"},
    // Endless or binary sources are read up to the bound and no further.
    {"ScriptFromZero",       {"--script", "/dev/zero"}, "", "/dev/zero: more than 64 MB: no script is that long"},
    {"ScriptFromFull",       {"--script", "/dev/full"}, "", "/dev/full: more than 64 MB: no script is that long"},
    {"ScriptFromUrandom",    {"--script", "/dev/urandom"}, "", "/dev/urandom: more than 64 MB"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Cases, BadInvocation, ::testing::ValuesIn(kBadRuns),
                         [](const ::testing::TestParamInfo<BadRun>& tested) { return tested.param.name; });

// A bad line is quoted in part, never whole, and its unprintable bytes are spelled out, so neither a
// huge line nor binary garbage reaches the terminal.
TEST(BadScriptLine, IsQuotedShortAndPrintable) {
    struct Case {
        std::string line, says;
    };
    const Case cases[] = {
        {"at 1 " + std::string(100000, 'j'), "unknown command '" + std::string(80, 'j') + "...'"},
        {"at 1 \x1b[2J\x01\xff\\", "unknown command '\\x1b[2J\\x01\\xff\\x5c'"},
        {std::string("at 1 tap 1 \0\x7f", 13), "tap needs numbers, got '1 \\x00\\x7f'"},
        {"at " + std::string(5000, '9') + "z tap 1 2", "'" + std::string(80, '9') + "...' is not a time"},
    };
    for (const Case& c : cases) {
        RunSpec spec;
        spec.defaults = false;
        spec.args = {"--headless", "--no-java", "--data-dir", "data"};
        spec.script = "at 0.5 tap 10 10\n" + c.line + "\n";
        GameRun           run = runGame(spec);
        const std::string line = expectUsageError(run, c.says);
        EXPECT_TRUE(line.starts_with("skerrow: script.txt:2: ")) << line;
        EXPECT_LT(line.size(), 200u);
        for (unsigned char ch : line.substr(0, line.size() - 1))
            EXPECT_TRUE(ch >= 0x20 && ch < 0x7f) << "byte " << static_cast<int>(ch) << " in " << line;
    }
}

// A script of as many lines as a script may have plays; one line more is refused before anything
// runs, with one line and status 2, as a kept record of too many lines is.
TEST(ScriptBounds, TheMostLinesPlayAndOneMoreIsRefused) {
    const std::string line = "# nothing\n";
    std::string       most;
    most.reserve(line.size() * (kMostScriptLines + 1));
    for (size_t i = 1; i < kMostScriptLines; ++i) most += line;
    most += "at 0.1 quit\n";
    for (const bool over : {false, true}) {
        RunSpec spec;
        spec.defaults = false;
        spec.args = {"--headless", "--no-java", "--data-dir", "data/game", "--dump", "dump.json"};
        spec.script = over ? most + line : most;
        const GameRun run = runGame(spec);
        if (over) {
            expectUsageError(run, "skerrow: script.txt: more than 1000000 lines: no script is that long");
        } else {
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_TRUE(run.exists("dump.json"));
        }
    }
}

// A record is a script too: a run whose record would be longer than a script may be ends with one
// line and status 3 (an output that could not be written), not with a record --script refuses.
TEST(ScriptBounds, ARecordTooLongToReplayIsAFailedOutput) {
    std::string keys;
    for (size_t i = 1; i < kMostScriptLines; ++i) keys += "at 0.1 key m\n";
    RunSpec spec;
    spec.defaults = false;
    spec.args = {"--headless", "--no-java", "--data-dir", "data", "--record", "run.txt"};
    spec.script = keys + "at 0.2 quit\n";  // as many lines as a script may have; the record adds its opening
    const GameRun run = runGame(spec);
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_EQ(run.err,
              "skerrow: --record: run.txt: the run cannot be replayed: more than 1000000 lines: no "
              "script is that long\n");
    EXPECT_FALSE(run.exists("run.txt"));
}

// A data folder that cannot be one: a path through a regular file, or the file itself. (Tests run
// as root, so a folder without write permission would still be writable.)
class BadDataDir : public ::testing::TestWithParam<std::string> {};

TEST_P(BadDataDir, StopsWithStatusTwoAndLeavesTheFileAlone) {
    TempDir outside;
    writeFile(outside.file("plain"), "not a folder\n");
    const std::string dataDir = outside.file(GetParam());
    RunSpec           spec;
    spec.defaults = false;
    spec.args = {"--headless", "--no-java", "--frames", "2", "--data-dir", dataDir, "--trace", "trace.jsonl"};
    GameRun run = runGame(spec);
    expectUsageError(run, "--data-dir " + dataDir);
    EXPECT_EQ(readFile(outside.file("plain")), "not a folder\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(outside.path()), fs::directory_iterator()), 1);
}

INSTANTIATE_TEST_SUITE_P(Paths, BadDataDir, ::testing::Values("plain/sub", "plain/sub/deeper", "plain"),
                         [](const ::testing::TestParamInfo<std::string>& tested) {
                             std::string n = tested.param;
                             for (char& ch : n)
                                 if (ch == '/') ch = '_';
                             return n;
                         });

TEST(Program, HelpAndVersionExitZero) {
    RunSpec spec;
    spec.defaults = false;
    spec.args = {"--help"};
    GameRun help = runGame(spec);
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with("usage: skerrow")) << help.out;
    for (const char* option :
         {"--headless", "--seconds", "--frames", "--level", "--autoplay", "--script", "--trace",
          "--screenshot", "--dump", "--size", "--data-dir", "--no-java", "--version"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    for (const char* key : {"P, Space", "M ", "Enter, R", "F11, Alt+Enter", "Escape ", "Backspace ",
                            "F10, Menu", "Tab, arrows", "1 to 5", "Enter, Space"})
        EXPECT_NE(help.out.find(key), std::string::npos) << "--help names the key " << key;
    EXPECT_TRUE(help.err.empty()) << help.err;
    EXPECT_TRUE(writtenFiles(help).empty());

    spec.args = {"--version"};
    GameRun version = runGame(spec);
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(std::regex_match(version.out, std::regex("skerrow [0-9]+\\.[0-9]+\\.[0-9]+\n")))
        << version.out;
    EXPECT_TRUE(version.err.empty()) << version.err;
    EXPECT_TRUE(writtenFiles(version).empty());
}

// The same arguments that the bad cases spoil, unspoilt: the run goes ahead and writes what it
// was asked to, so "wrote nothing" above means something.
TEST(Program, AGoodRunWritesItsFiles) {
    RunSpec spec;
    spec.defaults = false;
    spec.args = {"--headless", "--no-java",    "--data-dir", "data/game", "--trace", "trace.jsonl", "--dump",
                 "dump.json",  "--screenshot", "shot.png",   "--level",   "2",       "--frames",    "3"};
    spec.script = "# a comment, then a good line\nat 0.01 tap 10 10\nat 0.02 dump early.json\n";
    GameRun run = runGame(spec);
    EXPECT_EQ(run.status, 0) << run.err;
    std::set<std::string> written = writtenFiles(run);
    // The store's journal files may stay beside it: the process ends without closing it.
    std::erase_if(written, [](const std::string& f) { return f.starts_with("data/game/settings.db-"); });
    EXPECT_EQ(written, (std::set<std::string>{"data", "data/game", "data/game/settings.db", "trace.jsonl",
                                              "dump.json", "shot.png", "early.json"}));
    EXPECT_EQ(pngSize(run.file("shot.png")), std::make_pair(1024, 768));
    EXPECT_EQ(run.dump["scene"], "level2");
    ASSERT_FALSE(run.events("touch").empty());
}

struct StopCase {
    const char*              name;
    std::vector<std::string> args;
    std::string              script;
    double                   endsAt;  // seconds of game time
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class StopsAt : public ::testing::TestWithParam<StopCase> {};

TEST_P(StopsAt, TheRunEndsWhenAsked) {
    const StopCase&          c = GetParam();
    std::vector<std::string> args{"--level", "1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    GameRun run = runGame(args, c.script);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NEAR(run.dump["t"].get<double>(), c.endsAt, 1e-4);
    ASSERT_FALSE(run.trace.empty());
    EXPECT_LE(run.trace.back()["t"].get<double>(), c.endsAt + 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Cases, StopsAt,
                         ::testing::Values(StopCase{"HeadlessDefault", {}, "", 60},
                                           StopCase{"Frames", {"--frames", "90"}, "", 1.5},
                                           StopCase{"Seconds", {"--seconds", "2.5"}, "", 2.5},
                                           StopCase{"ScriptQuit", {}, "at 1.25 quit\n", 1.25},
                                           StopCase{
                                               "EarliestWins", {"--seconds", "3", "--frames", "300"}, "", 3}),
                         [](const ::testing::TestParamInfo<StopCase>& tested) { return tested.param.name; });

// A setting changed in one run is there in the next: the sound button, tapped in run two, shows
// "sound off" in run three, which writes nothing itself.
TEST(Program, SettingsOutliveTheProcess) {
    TempDir shared;
    RunSpec spec;
    spec.dataDir = shared.file("data");
    spec.args = {"--level", "1", "--frames", "1"};
    GameRun first = runGame(spec);
    ASSERT_EQ(first.status, 0) << first.err;
    json button = dumpNodeWithFile(first.dump, "iPad/soundonicon-ipad.png");
    ASSERT_FALSE(button.is_null());
    auto [vx, vy] = backgroundToView(first.dump, button["x"].get<double>(), button["y"].get<double>());

    spec.args = {"--level", "1", "--seconds", "1"};
    spec.script = "at 0.5 tap " + std::to_string(vx) + " " + std::to_string(vy) + "\n";
    GameRun second = runGame(spec);
    ASSERT_EQ(second.status, 0) << second.err;
    std::vector<json> stores = second.events("store");
    ASSERT_EQ(stores.size(), 1u);
    EXPECT_EQ(stores[0]["key"], "sound");
    EXPECT_EQ(stores[0]["value"], true);
    EXPECT_FALSE(dumpNodeWithFile(second.dump, "iPad/soundofficon-ipad.png").is_null());

    spec.args = {"--level", "1", "--frames", "1"};
    spec.script.clear();
    GameRun third = runGame(spec);
    ASSERT_EQ(third.status, 0) << third.err;
    EXPECT_FALSE(dumpNodeWithFile(third.dump, "iPad/soundofficon-ipad.png").is_null());
    EXPECT_TRUE(dumpNodes(third.dump, "item", "iPad/soundonicon-ipad.png").empty());
    EXPECT_TRUE(third.events("store").empty());
    for (const fs::directory_entry& e : fs::directory_iterator(shared.file("data")))
        EXPECT_FALSE(e.path().filename().string().starts_with("settings.db.corrupt-")) << e.path();
}

}  // namespace

// An output that cannot be written when it is due (here: its name is the run's data folder, made
// by the run itself) costs the run its zero status, after the rest has been written; 2 stays for
// usage errors.
struct FailedOutputCase {
    const char*              name;
    std::vector<std::string> args;
    std::string              script;
};
void PrintTo(const FailedOutputCase& c, std::ostream* os) { *os << c.name; }

class FailedOutput : public ::testing::TestWithParam<FailedOutputCase> {};

TEST_P(FailedOutput, ExitsThreeWithOneLineNamingTheFile) {
    const FailedOutputCase& c = GetParam();
    RunSpec                 spec;
    spec.defaults = false;
    spec.args = {"--headless", "--no-java", "--data-dir", "data", "--level", "1", "--frames", "3"};
    spec.args.insert(spec.args.end(), c.args.begin(), c.args.end());
    spec.script = "at 0 dump ok.json\n" + c.script;
    GameRun run = runGame(spec);
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_NE(run.err.find("data"), std::string::npos) << run.err;
    EXPECT_TRUE(run.exists("ok.json"));
}

INSTANTIATE_TEST_SUITE_P(Cases, FailedOutput,
                         ::testing::Values(FailedOutputCase{"Screenshot", {"--screenshot", "data"}, ""},
                                           FailedOutputCase{"Dump", {"--dump", "data"}, ""},
                                           FailedOutputCase{
                                               "ScriptScreenshot", {}, "at 0.01 screenshot data\n"},
                                           FailedOutputCase{"ScriptDump", {}, "at 0.01 dump data\n"}),
                         [](const auto& tested) { return std::string(tested.param.name); });

namespace {

// ---- a quiet terminal ------------------------------------------------------------------------------

// A tour through every scene with the Java side in the process: the title's More, a level, its
// board (level 1 asks for interstitials twice), the menu key, background and foreground. The log
// lines of the game, the bridge and the Java side go to the trace only; --verbose (or
// SKERROW_VERBOSE) puts them on stderr too. stdout stays empty either way.
std::string tourThroughEveryScene() {
    return tap(0.5, kMore) + at(1.0, "key menu") + tap(1.5, kPlay) + tap(3.0, kLevelButton[0]) +
           at(4.0, "background") + at(4.5, "foreground") + at(11.0, "quit");
}

struct QuietCase {
    const char*              name;
    std::vector<std::string> args;
    std::vector<std::string> env;
    bool                     verbose;
};

void PrintTo(const QuietCase& c, std::ostream* os) { *os << c.name; }

class QuietTerminal : public ::testing::TestWithParam<QuietCase> {};

TEST_P(QuietTerminal, ShowsTheLogOnlyWhenAskedFor) {
    const QuietCase& c = GetParam();
    TempDir          tools;
    RunSpec          spec;
    spec.noJava = false;
    spec.args = c.args;
    spec.env = c.env;
    // The More link goes to a stand-in opener that does nothing.
    writeFile(tools.file("opener"), "#!/bin/sh\nexit 0\n");
    chmod(tools.file("opener").c_str(), 0755);
    spec.env.push_back("JAVA_TOOL_OPTIONS=-Dskerrow.openCommand=" + tools.file("opener"));
    spec.script = tourThroughEveryScene();
    const GameRun run = runGame(spec);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "") << "stdout is the program's answers only (--help, --scores)";
    for (const char* line : {"skerrow_app_init", "helloWorld Status: 0", "You pressed menu button",
                             "more clicked...", "EnterBackground....", "[house ad] ", "[more] opening "}) {
        EXPECT_EQ(run.err.find(line) != std::string::npos, c.verbose) << line << "\nstderr:\n" << run.err;
        if (line[0] != '[') {
            EXPECT_GT(count(run.trace, {{"ev", "log"}, {"text", line}}), 0u) << line;
        }
    }
    if (!c.verbose) {
        // What the JVM says about the test's own JAVA_TOOL_OPTIONS is all there is.
        std::string rest;
        for (size_t at = 0; at < run.err.size();) {
            const size_t      end = std::min(run.err.find('\n', at), run.err.size());
            const std::string l = run.err.substr(at, end - at);
            if (!l.empty() && !l.starts_with("Picked up JAVA_TOOL_OPTIONS")) rest += l + "\n";
            at = end + 1;
        }
        EXPECT_EQ(rest, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, QuietTerminal,
                         ::testing::Values(QuietCase{"Plain", {}, {}, false},
                                           QuietCase{"VerboseOption", {"--verbose"}, {}, true},
                                           QuietCase{"VerboseEnvironment", {}, {"SKERROW_VERBOSE=1"}, true},
                                           QuietCase{"VerboseZeroIsQuiet", {}, {"SKERROW_VERBOSE=0"}, false}),
                         [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace

namespace {

// ALSA's probing, on a machine without a sound card or server: its own lines appear only with
// --verbose; without, the one line about the missing sound is all. (On a machine with sound there
// is nothing to silence, and the test only checks that nothing else is said.)
TEST(QuietTerminal, AlsaProbingIsSilentUnlessVerbose) {
    for (const bool verbose : {false, true}) {
        SCOPED_TRACE(verbose ? "--verbose" : "quiet");
        RunSpec spec;
        spec.headless = false;  // a window on SDL's dummy video driver opens the real sound device
        spec.args = {"--frames", "5"};
        if (verbose) spec.args.push_back("--verbose");
        spec.env = {"SDL_AUDIODRIVER=alsa"};
        const GameRun run = runGame(spec);
        ASSERT_EQ(run.status, 0) << run.err;
        const bool noSound = run.err.find("skerrow: no sound: ") != std::string::npos;
        if (!verbose) {
            EXPECT_EQ(run.err.find("ALSA lib"), std::string::npos) << run.err;
            if (noSound) {
                EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
            }
        } else if (noSound) {
            EXPECT_NE(run.err.find("ALSA lib "), std::string::npos) << run.err;
        }
    }
}

}  // namespace

namespace {

// The player's data never goes among the game's own files: a data folder that is the resource
// root, inside it, or above it, stops the run before anything is written there.
TEST(DataFolder, IsNeverAmongTheGamesOwnFiles) {
    const std::string assets = fs::canonical(testing_paths::assets()).string();
    for (const std::string& dir : {assets, assets + "/iPad", fs::path(assets).parent_path().string()}) {
        SCOPED_TRACE(dir);
        RunSpec spec;
        spec.defaults = false;
        spec.args = {"--headless", "--no-java", "--frames", "2", "--data-dir", dir};
        const GameRun run = runGame(spec);
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_NE(run.err.find("must be apart"), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(dir + "/settings.db")) << "the store was made among the game's files";
    }
}

}  // namespace

namespace {

// ---- no display ----------------------------------------------------------------------------------

struct DisplayCase {
    const char*              name;
    bool                     headless;
    std::vector<std::string> env;  // on top of no display, no Wayland and no driver named
    int                      status;
};

void PrintTo(const DisplayCase& c, std::ostream* os) { *os << c.name; }

// SDL's X11 driver, trying a display that is gone, starts libdbus, which SDL 2.26 never shuts down:
// its allocations outlive the run (the sanitizer build's leak check would count them as ours).
const char* const kNoLeakCheck = "ASAN_OPTIONS=detect_leaks=0";

class NoDisplay : public ::testing::TestWithParam<DisplayCase> {};

// Where there is no display, SDL would fall back on a window nobody sees; a window run refuses that
// in one line with status 1, and points at --headless, which plays there.
TEST_P(NoDisplay, AWindowRunIsRefusedInOneLineAndHeadlessPlays) {
    const DisplayCase& c = GetParam();
    TempDir            runtime;
    RunSpec            spec;
    spec.headless = c.headless;
    spec.args = {"--level", "1", "--seconds", "1"};
    spec.env = {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=", "SDL_AUDIODRIVER=dummy",
                "XDG_RUNTIME_DIR=" + runtime.path()};
    spec.env.insert(spec.env.end(), c.env.begin(), c.env.end());
    const GameRun run = runGame(spec);
    EXPECT_EQ(run.status, c.status) << run.err;
    if (c.status == 1) {
        EXPECT_EQ(run.err, "skerrow: no display here (try --headless)\n");
        EXPECT_FALSE(run.exists("dump.json"));
    } else {
        EXPECT_EQ(run.dump.value("scene", ""), "level1") << run.err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NoDisplay,
    ::testing::Values(DisplayCase{"Window", false, {}, 1},
                      DisplayCase{"WindowOnAServerThatIsGone", false, {"DISPLAY=:32767", kNoLeakCheck}, 1},
                      DisplayCase{"Headless", true, {}, 0},
                      DisplayCase{"WindowOnANamedDriver", false, {"SDL_VIDEODRIVER=dummy"}, 0}),
    [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace
