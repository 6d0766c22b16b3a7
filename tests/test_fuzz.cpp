// Bounded fuzzing with a fixed seed, so a failure is the same failure on every machine: thousands of
// mangled scripts through the parser in the test process, and a few hundred runs of the program with
// mangled options and scripts. In the sanitizer build any AddressSanitizer or UndefinedBehavior
// report fails the test. Every run must end as documented: 0, 2 (one line, then the usage) or 3 (an
// output could not be written), never by a signal, and never print control bytes or huge lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "proto/script.h"
#include "tests/game_run.h"

using namespace testing_game;

namespace {

ScratchRoot& scratch = addScratchRoot("skerrow-fuzz", "fuzzed runs");

class Mangler {
public:
    // bad: how often (in percent) a piece that could be good is mangled instead.
    Mangler(unsigned seed, int bad) : random_(seed), bad_(bad) {}

    int  below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
    bool chance(int percent) { return below(100) < percent; }
    template <typename T>
    const T& pick(const std::vector<T>& from) {
        return from[static_cast<size_t>(below(static_cast<int>(from.size())))];
    }

    std::string number() {
        static const std::vector<std::string> odd = {"0",   "-0",     "1e308", "-1e308",     "inf",
                                                     "nan", "1e-300", "0x10",  "2.5e",       "",
                                                     "+3",  ".5",     "5.",    "99999999999"};
        if (chance(bad_ * 3)) return pick(odd);
        return std::to_string(below(1200)) + (chance(30) ? "." + std::to_string(below(1000)) : "");
    }

    // A word with bytes a terminal or a parser might choke on.
    std::string garbage() {
        std::string s;
        const int   n = chance(5) ? 3000 + below(3000) : 1 + below(12);
        for (int i = 0; i < n; ++i) s += static_cast<char>(chance(50) ? 'a' + below(26) : below(256));
        return s;
    }

    std::string word(const std::string& good) { return chance(100 - bad_) ? good : garbage(); }

    std::string outputName() {
        static const std::vector<std::string> names = {
            "d.json", "s.png", ".", "", "no/such/dir/x.json", "data", std::string(300, 'n') + ".json"};
        return chance(100 - bad_ * 2) ? names[static_cast<size_t>(below(2))] : pick(names);
    }

    // One script line, usually a good one.
    std::string scriptLine(double maxTime) {
        const std::string at =
            chance(90) ? std::to_string(below(static_cast<int>(maxTime * 1000)) / 1000.0) : number();
        std::string line = word("at") + " " + at + " ";
        switch (below(9)) {
            case 0:
                line += word("tap") + " " + number() + " " + number();
                break;
            case 1:
                line += word("key") + " " + word(chance(50) ? "back" : "menu");
                break;
            case 2:
                line += word("background");
                break;
            case 3:
                line += word("foreground");
                break;
            case 4:
                line += word("dump") + " " + outputName();
                break;
            case 5:
                line += word("screenshot") + " " + outputName();
                break;
            case 6:
                line += word("quit");
                break;
            case 7:
                line = "# " + garbage();
                break;
            default:
                line += garbage();
                break;
        }
        if (chance(bad_ / 5))
            line.insert(static_cast<size_t>(below(static_cast<int>(line.size()) + 1)), 1, '\0');
        return line;
    }

    std::string script(double maxTime) {
        std::string s;
        const int   lines = below(12);
        for (int i = 0; i < lines; ++i) s += scriptLine(maxTime) + (chance(95) ? "\n" : "\r\n");
        if (chance(bad_)) s += garbage();
        return s;
    }

    // Options after the fixed ones; they keep runs short (a few frames or a fraction of a second).
    std::vector<std::string> options() {
        std::vector<std::string> out;
        const int                n = below(5);
        for (int i = 0; i < n; ++i) {
            switch (below(10)) {
                case 0:
                    out.insert(out.end(),
                               {"--level", chance(100 - bad_ * 2) ? std::to_string(1 + below(5)) : number()});
                    break;
                case 1:
                    out.insert(out.end(), {"--frames", chance(100 - bad_ * 2) ? std::to_string(1 + below(40))
                                                                              : garbage()});
                    break;
                case 2:
                    out.insert(out.end(),
                               {"--seconds",
                                chance(100 - bad_ * 2) ? "0." + std::to_string(1 + below(9)) : number()});
                    break;
                case 3:
                    out.insert(out.end(),
                               {"--size", chance(100 - bad_ * 2) ? std::to_string(64 + below(300)) + "x" +
                                                                       std::to_string(64 + below(300))
                                                                 : garbage()});
                    break;
                case 4:
                    out.push_back("--autoplay");
                    break;
                case 5:
                    out.insert(out.end(), {"--dump", outputName()});
                    break;
                case 6:
                    out.insert(out.end(), {"--screenshot", outputName()});
                    break;
                case 7:
                    out.insert(out.end(), {"--trace", outputName()});
                    break;
                case 8:
                    if (chance(bad_ * 4)) out.push_back(garbage());
                    break;
                default:  // an option without its value
                    if (chance(bad_ * 4)) out.push_back(chance(50) ? "--frames" : "--script");
                    break;
            }
        }
        return out;
    }

private:
    std::mt19937 random_;
    int          bad_;
};

TEST(Fuzz, MangledScriptsAreParsedOrRefusedWithAShortPrintableLine) {
    Mangler m(20261223, 15);
    for (int i = 0; i < 5000; ++i) {
        std::vector<ScriptCommand> commands;
        std::string                error;
        const std::string          text = m.script(30);
        if (parseScriptText(text, "fuzz.txt", commands, error)) {
            EXPECT_TRUE(std::is_sorted(commands.begin(), commands.end(),
                                       [](const auto& a, const auto& b) { return a.at < b.at; }));
            continue;
        }
        ASSERT_TRUE(error.starts_with("fuzz.txt:")) << error;
        ASSERT_LT(error.size(), 250u) << error.substr(0, 300);
        for (unsigned char c : error) ASSERT_TRUE(c >= 0x20 && c < 0x7f) << "case " << i << ": " << error;
    }
}

// What is wrong with a run ("" when nothing is).
std::string judge(const GameRun& run) {
    for (const char* report : {"Sanitizer", "runtime error:", "LeakSanitizer"})
        if (run.err.find(report) != std::string::npos) return "sanitizer report:\n" + run.err.substr(0, 4000);
    if (run.status != 0 && run.status != 2 && run.status != 3) return "status " + std::to_string(run.status);
    size_t start = 0;
    for (size_t end; (end = run.err.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = run.err.substr(start, end - start);
        if (!line.starts_with("skerrow: ")) continue;
        if (line.size() > 400) return "a line of " + std::to_string(line.size()) + " bytes";
        for (unsigned char c : line)
            if (c < 0x20 || c == 0x7f) return "a control byte in: " + quoteForMessage(line, 200);
    }
    if (run.status == 2 && run.err.find("usage: skerrow") == std::string::npos)
        return "status 2 without the usage";
    return "";
}

TEST(Fuzz, MangledRunsEndAsDocumented) {
    constexpr int            kRuns = 240, kWorkers = 4;
    std::mutex               lock;
    std::vector<std::string> failures;
    std::vector<std::thread> workers;
    int                      ran = 0;  // runs that got past the checks and played
    for (int w = 0; w < kWorkers; ++w)
        workers.emplace_back([&, w] {
            for (int n = w; n < kRuns; n += kWorkers) {
                // Mostly good pieces, so that most runs get past the checks and play.
                Mangler m(7000u + static_cast<unsigned>(n), 1);
                RunSpec spec;
                spec.defaults = false;
                spec.args = {"--headless", "--no-java", "--frames", "20", "--data-dir", "data"};
                const auto more = m.options();
                spec.args.insert(spec.args.end(), more.begin(), more.end());
                if (m.chance(70)) spec.script = m.script(0.4);
                spec.timeoutSeconds = 60;
                const GameRun               run = runGame(spec);
                const std::string           problem = judge(run);
                std::lock_guard<std::mutex> hold(lock);
                ran += run.status == 0 || run.status == 3;
                if (problem.empty()) continue;
                std::string shown;
                for (const std::string& a : spec.args) shown += " '" + quoteForMessage(a, 40) + "'";
                failures.push_back("run " + std::to_string(n) + " (" + shown + "): " + problem);
            }
        });
    for (auto& t : workers) t.join();
    EXPECT_TRUE(failures.empty()) << failures.size() << " of " << kRuns << " runs went wrong, first:\n"
                                  << failures[0];
    // Half the runs should get past the checks, or the game itself is not being fuzzed.
    EXPECT_GE(ran, kRuns / 2);
    printf("%d of %d fuzzed runs played\n", ran, kRuns);
}

}  // namespace
