// The trace's lines are JSON whatever the text they carry: a backslash, quotes and every control
// byte are escaped, so a reader parses each line back to the very text that was logged. Checked on
// the quoting itself (embedded NUL included) and through the engine's log into a real trace file.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/internal/program_setup.h"
#include "engine/internal/trace.h"
#include "engine/log.h"
#include "tests/game_run.h"

namespace {

using nlohmann::json;

// Texts a log line or a file name could hold.
std::vector<std::string> awkwardTexts() {
    std::vector<std::string> texts = {
        "C:\\Users\\player\\shot.jpg",
        "a \\\" b",
        "ends in a backslash\\",
        "\"quoted\"",
        "line\nbreak\r\n",
        "tab\there",
        "bell\x07 escape\x1b del\x7f",
        "caf\xc3\xa9 \xe2\x9c\x93",
    };
    std::string every;
    for (int c = 1; c < 0x20; ++c) every += static_cast<char>(c);
    texts.push_back(every);
    return texts;
}

TEST(TraceQuoting, EveryTextParsesBackToItself) {
    std::vector<std::string> texts = awkwardTexts();
    texts.push_back(std::string("nul\0inside", 10));
    for (const std::string& text : texts) {
        const std::string quoted = eng::jsonQuote(text);
        json              back;
        ASSERT_NO_THROW(back = json::parse(quoted)) << quoted;
        EXPECT_EQ(back.get<std::string>(), text) << quoted;
        for (unsigned char c : quoted) EXPECT_GE(c, 0x20) << "a raw control byte in " << quoted;
    }
}

TEST(TraceQuoting, LoggedLinesReachTheTraceFileIntact) {
    testing_game::TempDir dir;
    const std::string     path = dir.file("t.jsonl");
    std::string           error;
    ASSERT_TRUE(eng::Trace::open(path, error)) << error;
    eng::setLogToStderr(false);
    const std::vector<std::string> texts = awkwardTexts();
    for (const std::string& text : texts)
        eng::androidLog(eng::ANDROID_LOG_INFO, "tag\\with\"quote", "%s", text.c_str());
    eng::setLogToStderr(true);
    ASSERT_TRUE(eng::Trace::finish(error)) << error;

    std::ifstream in(path);
    size_t        n = 0;
    for (std::string line; std::getline(in, line); ++n) {
        json e;
        ASSERT_NO_THROW(e = json::parse(line)) << line;
        ASSERT_LT(n, texts.size());
        EXPECT_EQ(e["ev"], "log");
        EXPECT_EQ(e["text"], texts[n]) << line;
        EXPECT_EQ(e["tag"], "tag\\with\"quote") << line;
    }
    EXPECT_EQ(n, texts.size()) << "every line is one line: no raw line break inside one";
}

}  // namespace
