// Settings store tests on real SQLite files: values survive closing and reopening, absent keys give
// their defaults, and a file that is not a database or is damaged is moved aside, with its bytes
// intact, one log line and a fresh store, while a good file is never moved.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/log.h"
#include "engine/store.h"
#include "tests/game_run.h"

using eng::UserDefault;
using testing_game::readFile;
using testing_game::TempDir;
using testing_game::writeFile;
namespace fs = std::filesystem;

namespace {

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = dir_.file("settings.db");
        eng::setLogToStderr(false);
        eng::setLogSink([this](const std::string& line) { log_.push_back(line); });
    }
    void TearDown() override {
        UserDefault::close();
        UserDefault::setPath("");
        eng::setLogSink(nullptr);
        eng::setLogToStderr(true);
    }

    // Points the store at the file again, as a new run of the game would.
    void reopen() {
        UserDefault::close();
        UserDefault::setPath(path_);
    }
    static UserDefault* store() { return UserDefault::getInstance(); }

    // Files in the folder whose names start with "settings.db.corrupt-".
    std::vector<std::string> asideFiles() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir_.path()))
            if (e.path().filename().string().starts_with("settings.db.corrupt-"))
                out.push_back(e.path().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    // A real settings file spread over several pages, written and closed by the store itself.
    std::string realDatabase() {
        reopen();
        for (int i = 0; i < 300; ++i) {
            std::string key = "filler-key-" + std::to_string(i) + "-with-some-length-to-fill-pages";
            store()->setIntegerForKey(key.c_str(), i * 7);
        }
        store()->setIntegerForKey("highscoreL1", 900);
        store()->setBoolForKey("sound", true);
        UserDefault::close();
        std::string bytes = readFile(path_);
        EXPECT_GE(bytes.size(), 4u * 4096) << "the test database should span several pages";
        EXPECT_EQ(bytes.substr(0, 16), std::string("SQLite format 3\0", 16));
        EXPECT_FALSE(fs::exists(path_ + "-wal")) << "closing the store leaves everything in the main file";
        return bytes;
    }

    TempDir                  dir_;
    std::string              path_;
    std::vector<std::string> log_;
};

// ---- values ------------------------------------------------------------------------------------------

TEST_F(StoreTest, ValuesSurviveClosingAndReopening) {
    struct Int {
        const char* key;
        int         value;
    };
    const Int ints[] = {{"highscoreL1", 1200},    {"highscoreL2", 0},       {"highscoreL3", -1},
                        {"highscoreL4", INT_MAX}, {"highscoreL5", INT_MIN}, {"", 42}};
    reopen();
    EXPECT_TRUE(store()->isPersistent());
    for (const Int& i : ints) store()->setIntegerForKey(i.key, i.value);
    store()->setBoolForKey("sound", false);
    store()->setBoolForKey("sound", true);  // the last write wins
    store()->setBoolForKey("music", false);
    store()->setIntegerForKey("highscoreL2", 300);

    for (int round = 0; round < 2; ++round) {
        reopen();
        for (const Int& i : ints) {
            const int expected = std::string(i.key) == "highscoreL2" ? 300 : i.value;
            EXPECT_EQ(store()->getIntegerForKey(i.key, 5), expected) << "key '" << i.key << "'";
        }
        EXPECT_TRUE(store()->getBoolForKey("sound", false));
        EXPECT_FALSE(store()->getBoolForKey("music", true));
    }
    EXPECT_EQ(readFile(path_).substr(0, 16), std::string("SQLite format 3\0", 16));
    EXPECT_TRUE(asideFiles().empty());
    EXPECT_TRUE(log_.empty()) << log_.front();
}

TEST_F(StoreTest, AbsentKeysGiveTheirDefaults) {
    reopen();
    store()->setIntegerForKey("highscoreL1", 100);  // a store with something in it
    for (int round = 0; round < 2; ++round) {
        EXPECT_FALSE(store()->getBoolForKey("sound"));
        EXPECT_TRUE(store()->getBoolForKey("sound", true));
        EXPECT_EQ(store()->getIntegerForKey("highscoreL5"), 0);
        EXPECT_EQ(store()->getIntegerForKey("highscoreL5", 77), 77);
        EXPECT_EQ(store()->getIntegerForKey("highscoreL1", 77), 100);
        reopen();
    }
}

TEST_F(StoreTest, AnUnusableFolderKeepsValuesForTheRunOnly) {
    writeFile(dir_.file("plain"), "a file, not a folder\n");
    path_ = dir_.file("plain/settings.db");
    reopen();
    EXPECT_FALSE(store()->isPersistent());
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_NE(log_[0].find(path_), std::string::npos) << log_[0];
    store()->setIntegerForKey("highscoreL1", 400);
    EXPECT_EQ(store()->getIntegerForKey("highscoreL1"), 400);
    reopen();
    EXPECT_EQ(store()->getIntegerForKey("highscoreL1"), 0);
    EXPECT_EQ(readFile(dir_.file("plain")), "a file, not a folder\n");
}

// ---- the after-write hook (the browser copies the folder to IndexedDB on it) ------------------------

int g_afterWrites = 0;
// What the store answers when the hook runs: the write is already in.
int g_valueSeenByHook = -1;

TEST_F(StoreTest, TheAfterWriteHookRunsOncePerCommittedWrite) {
    reopen();
    g_afterWrites = 0;
    UserDefault::setAfterWrite([] {
        ++g_afterWrites;
        g_valueSeenByHook = UserDefault::getInstance()->getIntegerForKey("highscoreL1", -1);
    });
    store()->setIntegerForKey("highscoreL1", 700);
    EXPECT_EQ(g_afterWrites, 1);
    EXPECT_EQ(g_valueSeenByHook, 700);
    store()->setBoolForKey("sound", true);
    store()->getIntegerForKey("highscoreL1");  // reads never call it
    EXPECT_EQ(g_afterWrites, 2);

    // A store that lives in memory only has nothing to copy.
    writeFile(dir_.file("plain"), "a file, not a folder\n");
    path_ = dir_.file("plain/settings.db");
    reopen();
    store()->setIntegerForKey("highscoreL1", 800);
    EXPECT_EQ(g_afterWrites, 2);
    UserDefault::setAfterWrite(nullptr);
}

// ---- damaged files -------------------------------------------------------------------------------------

struct Damage {
    const char* name;
    // Makes the bytes of the bad settings file (given a real database to spoil when it wants one).
    std::function<std::string(const std::string& real)> make;
};

std::string noise(size_t n) {
    std::string s(n, '\0');
    unsigned    x = 12345;
    for (char& c : s) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 16);
    }
    return s;
}

const Damage kDamages[] = {
    {"TextFile", [](const std::string&) { return std::string("highscoreL1=900\nsound=true\n"); }},
    {"RandomBytes", [](const std::string&) { return noise(8192); }},
    {"HeaderOverwritten", [](const std::string& real) { return noise(100) + real.substr(100); }},
    {"TruncatedMidPage", [](const std::string& real) { return real.substr(0, 4096 + 1000); }},
    {"TruncatedToOnePage", [](const std::string& real) { return real.substr(0, 4096); }},
    {"PagesOverwritten",
     [](const std::string& real) { return real.substr(0, 4096) + noise(real.size() - 4096); }},
    {"FirstPageBodyOverwritten",
     [](const std::string& real) { return real.substr(0, 100) + noise(4096 - 100) + real.substr(4096); }},
};

void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

class DamagedStore : public StoreTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedStore, IsMovedAsideIntactAndTheGameStartsWithDefaults) {
    const std::string original = GetParam().make(realDatabase());
    writeFile(path_, original);
    log_.clear();

    const long before = static_cast<long>(time(nullptr));
    reopen();
    EXPECT_EQ(store()->getIntegerForKey("highscoreL1", 5), 5);
    EXPECT_FALSE(store()->getBoolForKey("sound"));
    const long after = static_cast<long>(time(nullptr));

    const std::vector<std::string> aside = asideFiles();
    ASSERT_EQ(aside.size(), 1u);
    const std::string stamp = aside[0].substr(path_.size() + strlen(".corrupt-"));
    ASSERT_FALSE(stamp.empty());
    ASSERT_EQ(stamp.find_first_not_of("0123456789"), std::string::npos) << aside[0];
    EXPECT_GE(std::stol(stamp), before);
    EXPECT_LE(std::stol(stamp), after);
    EXPECT_TRUE(readFile(aside[0]) == original) << "the moved-aside file must keep the original bytes";

    ASSERT_EQ(log_.size(), 1u) << "one line says what happened";
    EXPECT_NE(log_[0].find(path_), std::string::npos) << log_[0];
    EXPECT_NE(log_[0].find(aside[0]), std::string::npos) << log_[0];

    // The fresh store works and keeps what is written to it; the moved file is left alone.
    EXPECT_TRUE(store()->isPersistent());
    store()->setIntegerForKey("highscoreL1", 1300);
    reopen();
    EXPECT_EQ(store()->getIntegerForKey("highscoreL1"), 1300);
    EXPECT_EQ(asideFiles(), aside);
    EXPECT_TRUE(readFile(aside[0]) == original);
    EXPECT_EQ(log_.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DamagedStore, ::testing::ValuesIn(kDamages),
                         [](const ::testing::TestParamInfo<Damage>& info) { return info.param.name; });

// A bad file found in the same second as an earlier one must not replace the earlier one's copy.
TEST_F(StoreTest, EarlierMovedAsideFilesAreNeverOverwritten) {
    const long               now = static_cast<long>(time(nullptr));
    std::vector<std::string> earlier;
    for (long t = now - 1; t <= now + 5; ++t) {
        earlier.push_back(path_ + ".corrupt-" + std::to_string(t));
        writeFile(earlier.back(), "an earlier bad file " + std::to_string(t));
    }
    const std::string bad = noise(3000);
    writeFile(path_, bad);
    reopen();
    EXPECT_EQ(store()->getIntegerForKey("highscoreL1", 5), 5);

    for (size_t i = 0; i < earlier.size(); ++i)
        EXPECT_TRUE(readFile(earlier[i]) ==
                    "an earlier bad file " + std::to_string(now - 1 + static_cast<long>(i)))
            << earlier[i] << " was overwritten";
    std::vector<std::string> holdingBad;
    for (const std::string& f : asideFiles())
        if (readFile(f) == bad) holdingBad.push_back(f);
    ASSERT_EQ(holdingBad.size(), 1u) << "the new bad file must be kept under a name of its own";
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_NE(log_[0].find(holdingBad[0]), std::string::npos) << log_[0];
    EXPECT_TRUE(store()->isPersistent());
}

// ---- good files --------------------------------------------------------------------------------------

struct GoodFile {
    const char* name;
    bool        empty;  // a zero-length file, which SQLite takes for an empty database
};

void PrintTo(const GoodFile& g, std::ostream* os) { *os << g.name; }

class GoodStore : public StoreTest, public ::testing::WithParamInterface<GoodFile> {};

TEST_P(GoodStore, IsNeverMoved) {
    if (GetParam().empty) {
        writeFile(path_, "");
    } else {
        realDatabase();
    }
    log_.clear();
    for (int round = 0; round < 3; ++round) {
        reopen();
        EXPECT_EQ(store()->getIntegerForKey("highscoreL1", 5), GetParam().empty ? 5 : 900);
        EXPECT_TRUE(store()->isPersistent());
        store()->setIntegerForKey("highscoreL2", round);
    }
    reopen();
    EXPECT_EQ(store()->getIntegerForKey("highscoreL2"), 2);
    EXPECT_TRUE(asideFiles().empty());
    EXPECT_TRUE(log_.empty()) << log_.front();
}

INSTANTIATE_TEST_SUITE_P(Kinds, GoodStore,
                         ::testing::Values(GoodFile{"Written", false}, GoodFile{"ZeroLength", true}),
                         [](const ::testing::TestParamInfo<GoodFile>& info) { return info.param.name; });

}  // namespace
