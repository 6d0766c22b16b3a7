// Settings store tests on real SQLite files: values survive closing and reopening, absent keys give
// their defaults, and a file that is not a database or is damaged is moved aside, with its bytes
// intact, one log line and a fresh store, while a good file is never moved.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/internal/director_control.h"
#include "engine/internal/program_setup.h"
#include "engine/log.h"
#include "engine/store.h"
#include "tests/game_run.h"
#include "tests/scratch_mount.h"
#include "tests/sqlite_lock_holder.h"

using eng::StoreFile;
using eng::UserDefault;
using testing_game::GameRun;
using testing_game::json;
using testing_game::readFile;
using testing_game::runGame;
using testing_game::RunSpec;
using testing_game::ScratchMount;
using testing_game::TempDir;
using testing_game::writeFile;
namespace fs = std::filesystem;

namespace {

// Runs sql on a database file with SQLite itself; rows of the first column go to rows when given.
void sql(const std::string& file, const std::string& statements, std::vector<std::string>* rows = nullptr) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* message = nullptr;
    auto  collect = [](void* out, int, char** values, char**) {
        if (out) static_cast<std::vector<std::string>*>(out)->emplace_back(values[0] ? values[0] : "NULL");
        return 0;
    };
    EXPECT_EQ(sqlite3_exec(db, statements.c_str(), collect, rows, &message), SQLITE_OK)
        << (message ? message : "") << " in " << statements;
    sqlite3_free(message);
    sqlite3_close(db);
}

std::vector<std::string> rowsOf(const std::string& file, const std::string& query) {
    std::vector<std::string> rows;
    sql(file, query, &rows);
    return rows;
}

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = dir_.file("settings.db");
        eng::setLogToStderr(false);
        eng::setLogSink([this](const std::string& line) { log_.push_back(line); });
    }
    void TearDown() override {
        StoreFile::close();
        StoreFile::setPath("");
        StoreFile::setThrowawayFolder("");
        eng::setLogSink(nullptr);
        eng::setLogToStderr(true);
    }

    // Points the store at the file again, as a new run of the game would.
    void reopen() {
        StoreFile::close();
        StoreFile::setPath(path_);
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
        StoreFile::close();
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
    StoreFile::setAfterWrite([] {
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
    StoreFile::setAfterWrite(nullptr);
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
                         [](const ::testing::TestParamInfo<Damage>& tested) { return tested.param.name; });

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
                         [](const ::testing::TestParamInfo<GoodFile>& tested) { return tested.param.name; });

// ---- values checked on read ---------------------------------------------------------------------

struct StoredValue {
    const char* name;
    const char* literal;  // SQL for the stored value
    const char* says;     // part of the one line
};

void PrintTo(const StoredValue& v, std::ostream* os) { *os << v.name; }

class BadStoredValue : public StoreTest, public ::testing::WithParamInterface<StoredValue> {};

// A high score that does not fit, or is not a number, reads as 0 with one line naming the key; the
// file keeps it until the game writes that key.
TEST_P(BadStoredValue, ReadsAsTheDefaultWithOneLineAndStaysUntilWritten) {
    const StoredValue& v = GetParam();
    sql(path_, std::string("PRAGMA journal_mode=WAL; CREATE TABLE settings(key TEXT PRIMARY KEY, value);"
                           "INSERT INTO settings VALUES('highscoreL1', ") +
                   v.literal + "), ('sound', " + v.literal + "), ('highscoreL2', 700);");
    const std::vector<std::string> before = rowsOf(path_, "SELECT quote(value) FROM settings ORDER BY key");
    reopen();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(store()->getIntegerForKey("highscoreL1", 0, 0, INT_MAX), 0);
        EXPECT_EQ(store()->getIntegerForKey("highscoreL2", 0, 0, INT_MAX), 700);
    }
    ASSERT_EQ(log_.size(), 1u) << "one line for the key, however often it is read";
    EXPECT_NE(log_[0].find("highscoreL1"), std::string::npos) << log_[0];
    EXPECT_NE(log_[0].find(v.says), std::string::npos) << log_[0];
    // "sound" holds the same value: only a whole number is a setting, any non-zero one is on.
    const bool wholeNumber = std::string(v.says) != "not a whole number";
    EXPECT_EQ(store()->getBoolForKey("sound", false), wholeNumber);
    EXPECT_EQ(log_.size(), wholeNumber ? 1u : 2u);
    StoreFile::close();
    EXPECT_EQ(rowsOf(path_, "SELECT quote(value) FROM settings ORDER BY key"), before)
        << "reading changes nothing";

    reopen();
    store()->setIntegerForKey("highscoreL1", 1250);
    reopen();
    EXPECT_EQ(store()->getIntegerForKey("highscoreL1", 0, 0, INT_MAX), 1250);
    EXPECT_EQ(rowsOf(path_, "SELECT typeof(value) FROM settings WHERE key='highscoreL1'"),
              std::vector<std::string>{"integer"});
}

const StoredValue kBadValues[] = {
    {"JustPast32Bits", "2147483648", "2147483648"},
    {"FortyBits", "1099511628076", "1099511628076"},  // 2^40 + 300, which would wrap to 300
    {"BelowIntMin", "-2147483653", "-2147483653"},    // would wrap to 2147483643
    {"Negative", "-1", "-1"},
    {"Text", "'4200'", "not a whole number"},
    {"Real", "4200.5", "not a whole number"},
    {"Blob", "x'0102'", "not a whole number"},
    {"Null", "NULL", "not a whole number"},
};

INSTANTIATE_TEST_SUITE_P(Kinds, BadStoredValue, ::testing::ValuesIn(kBadValues),
                         [](const auto& tested) { return std::string(tested.param.name); });

TEST_F(StoreTest, AnIntegerBeyondIntReadsAsTheDefaultNeverWrapped) {
    sql(path_,
        "CREATE TABLE settings(key TEXT PRIMARY KEY, value); INSERT INTO settings VALUES('n', "
        "1099511628076);");
    reopen();
    EXPECT_EQ(store()->getIntegerForKey("n", 9), 9);
    EXPECT_EQ(log_.size(), 1u);
}

// ---- databases that are not ours -----------------------------------------------------------------

struct Foreign {
    const char* name;
    const char* schema;
};

void PrintTo(const Foreign& f, std::ostream* os) { *os << f.name; }

class ForeignStore : public StoreTest, public ::testing::WithParamInterface<Foreign> {};

TEST_P(ForeignStore, IsMovedAsideWithOneLineAndTheGameStartsWithDefaults) {
    sql(path_, std::string("PRAGMA journal_mode=WAL;") + GetParam().schema);
    const std::string original = readFile(path_);
    reopen();
    EXPECT_EQ(store()->getIntegerForKey("highscoreL1", 5), 5);
    const std::vector<std::string> aside = asideFiles();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_TRUE(readFile(aside[0]) == original);
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_NE(log_[0].find(aside[0]), std::string::npos) << log_[0];
    EXPECT_TRUE(store()->isPersistent());
    store()->setIntegerForKey("highscoreL1", 321);
    reopen();
    EXPECT_EQ(store()->getIntegerForKey("highscoreL1"), 321);
    EXPECT_EQ(log_.size(), 1u);
    EXPECT_EQ(rowsOf(path_, "SELECT name FROM sqlite_schema"),
              (std::vector<std::string>{"settings", "sqlite_autoindex_settings_1"}));
}

const Foreign kForeign[] = {
    {"OtherTables", "CREATE TABLE contacts(name TEXT, phone TEXT); INSERT INTO contacts VALUES('a', '1');"},
    {"ExtraColumn",
     "CREATE TABLE settings(key TEXT PRIMARY KEY, value, owner TEXT);"
     "INSERT INTO settings VALUES('highscoreL1', 900, 'x');"},
    {"OtherKeyName",
     "CREATE TABLE settings(name TEXT PRIMARY KEY, value); INSERT INTO settings VALUES('highscoreL1', 900);"},
    {"NoPrimaryKey",
     "CREATE TABLE settings(key TEXT, value); INSERT INTO settings VALUES('highscoreL1', 900);"},
    {"IntegerKey",
     "CREATE TABLE settings(key INTEGER PRIMARY KEY, value); INSERT INTO settings VALUES(1, 900);"},
    {"AView", "CREATE TABLE t(key TEXT PRIMARY KEY, value); CREATE VIEW settings AS SELECT * FROM t;"},
};

INSTANTIATE_TEST_SUITE_P(Kinds, ForeignStore, ::testing::ValuesIn(kForeign),
                         [](const auto& tested) { return std::string(tested.param.name); });

TEST_F(StoreTest, OurTableBesideOthersIsKept) {
    sql(path_,
        "CREATE TABLE settings(key TEXT PRIMARY KEY, value); INSERT INTO settings VALUES('highscoreL1', 900);"
        "CREATE TABLE games(id INTEGER PRIMARY KEY, score INTEGER);");
    reopen();
    EXPECT_EQ(store()->getIntegerForKey("highscoreL1"), 900);
    EXPECT_TRUE(asideFiles().empty());
    EXPECT_TRUE(log_.empty()) << log_.front();
}

// A -wal from another database: SQLite would apply it to our file. It is moved aside, and the file's
// own settings are read.
TEST_F(StoreTest, AWalOfAnotherDatabaseIsMovedAsideAndOurSettingsKept) {
    realDatabase();
    const std::string ours = readFile(path_);
    const std::string other = dir_.file("other.db");
    sqlite3*          db = nullptr;
    ASSERT_EQ(sqlite3_open(other.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
                           "CREATE TABLE notes(id INTEGER PRIMARY KEY, body TEXT);"
                           "INSERT INTO notes(body) VALUES('a stranger''s row');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    const std::string strangerWal = readFile(other + "-wal");
    sqlite3_close(db);
    ASSERT_GT(strangerWal.size(), 32u);
    testing_game::writeFile(path_ + "-wal", strangerWal);
    log_.clear();

    reopen();
    EXPECT_EQ(store()->getIntegerForKey("highscoreL1"), 900);
    EXPECT_TRUE(store()->getBoolForKey("sound"));
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_NE(log_[0].find(path_ + "-wal"), std::string::npos) << log_[0];
    std::vector<std::string> walsAside;
    for (const auto& e : fs::directory_iterator(dir_.path()))
        if (e.path().filename().string().starts_with("settings.db-wal.foreign-"))
            walsAside.push_back(e.path());
    ASSERT_EQ(walsAside.size(), 1u);
    EXPECT_TRUE(readFile(walsAside[0]) == strangerWal);
    EXPECT_TRUE(asideFiles().empty());
    store()->setIntegerForKey("highscoreL3", 30);
    StoreFile::close();
    EXPECT_EQ(rowsOf(path_, "SELECT name FROM sqlite_schema WHERE name='notes'"), std::vector<std::string>{});
    EXPECT_EQ(rowsOf(path_, "SELECT value FROM settings WHERE key='highscoreL3'"),
              std::vector<std::string>{"30"});
    (void)ours;
}

// ---- files that cannot be written ----------------------------------------------------------------

class UnwritableStore : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        folder_ = dir_.file("disk");
        fs::create_directories(folder_);
        if (!disk_.mount(folder_, 256)) GTEST_SKIP() << disk_.why();
        path_ = folder_ + "/settings.db";
        reopen();
        store()->setIntegerForKey("highscoreL1", 4200);
        store()->setBoolForKey("sound", true);
        StoreFile::close();
        log_.clear();
    }
    void TearDown() override {
        StoreTest::TearDown();
        disk_.unmount();
    }

    // The stored values are read; a new one lasts for the run, with one line.
    void expectReadAndKeptForTheRun(const char* says) {
        reopen();
        EXPECT_EQ(store()->getIntegerForKey("highscoreL1"), 4200);
        EXPECT_TRUE(store()->getBoolForKey("sound"));
        EXPECT_TRUE(store()->isReadable());
        store()->setIntegerForKey("highscoreL2", 50);
        store()->setBoolForKey("sound", false);
        EXPECT_EQ(store()->getIntegerForKey("highscoreL2"), 50);
        EXPECT_FALSE(store()->getBoolForKey("sound"));
        ASSERT_EQ(log_.size(), 1u) << log_[1];
        EXPECT_NE(log_[0].find(path_), std::string::npos) << log_[0];
        EXPECT_NE(log_[0].find(says), std::string::npos) << log_[0];
        EXPECT_TRUE(asideFiles().empty());
    }

    std::string  folder_;
    ScratchMount disk_;
};

TEST_F(UnwritableStore, AFullDiskIsReadAndWrittenAgainOnceThereIsRoom) {
    ASSERT_TRUE(disk_.fill());
    expectReadAndKeptForTheRun("No space left");
    disk_.empty();
    store()->setIntegerForKey("highscoreL3", 7);  // the disk has room again: everything is saved
    EXPECT_TRUE(store()->isPersistent());
    reopen();
    EXPECT_EQ(store()->getIntegerForKey("highscoreL2"), 50);
    EXPECT_EQ(store()->getIntegerForKey("highscoreL3"), 7);
    EXPECT_FALSE(store()->getBoolForKey("sound"));
    EXPECT_EQ(store()->getIntegerForKey("highscoreL1"), 4200);
}

TEST_F(UnwritableStore, AReadOnlyDiskIsReadAndNothingIsWritten) {
    ASSERT_TRUE(disk_.makeReadOnly());
    expectReadAndKeptForTheRun("cannot write");
    EXPECT_FALSE(store()->isPersistent());
    reopen();
    EXPECT_EQ(store()->getIntegerForKey("highscoreL2", -1), -1);
    EXPECT_TRUE(store()->getBoolForKey("sound"));
}

TEST_F(StoreTest, ALockedFileIsReadAndWrittenOnceTheLockIsGone) {
    reopen();
    store()->setIntegerForKey("highscoreL1", 4200);
    StoreFile::close();
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    log_.clear();
    reopen();
    EXPECT_EQ(store()->getIntegerForKey("highscoreL1"), 4200);
    store()->setIntegerForKey("highscoreL2", 60);
    EXPECT_EQ(store()->getIntegerForKey("highscoreL2"), 60);
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_NE(log_[0].find("locked"), std::string::npos) << log_[0];
    sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    store()->setIntegerForKey("highscoreL3", 70);
    reopen();
    EXPECT_EQ(store()->getIntegerForKey("highscoreL2"), 60);
    EXPECT_EQ(store()->getIntegerForKey("highscoreL3"), 70);
}

// ---- a high score only rises ------------------------------------------------------------------------

struct Raise {
    const char* name;
    const char* stored;  // SQL for the value in the file before, nullptr for none
    int         raise;
    const char* after;  // quote(value) in the file after
};

void PrintTo(const Raise& r, std::ostream* os) { *os << r.name; }

class RaisedValue : public StoreTest, public ::testing::WithParamInterface<Raise> {};

// One statement keeps the larger whole number; anything the game would read as its default is
// replaced, as a set replaces it.
TEST_P(RaisedValue, KeepsTheLargerWholeNumber) {
    const Raise& r = GetParam();
    sql(path_, "PRAGMA journal_mode=WAL; CREATE TABLE settings(key TEXT PRIMARY KEY, value);");
    if (r.stored) sql(path_, std::string("INSERT INTO settings VALUES('highscoreL1', ") + r.stored + ")");
    reopen();
    store()->raiseIntegerForKey("highscoreL1", r.raise);
    StoreFile::close();
    EXPECT_EQ(rowsOf(path_, "SELECT quote(value) FROM settings WHERE key='highscoreL1'"),
              std::vector<std::string>{r.after});
}

const Raise kRaises[] = {
    {"NothingStored", nullptr, 300, "300"},
    {"Lower", "100", 300, "300"},
    {"Equal", "300", 300, "300"},
    {"Higher", "400", 300, "400"},
    {"IntMax", "2147483647", 300, "2147483647"},
    {"Beyond32Bits", "1099511628076", 300, "300"},  // read as 0 by the game: replaced, never kept
    {"Negative", "-5", 300, "300"},
    {"Text", "'4200'", 300, "300"},
    {"Real", "4200.5", 300, "300"},
    {"Null", "NULL", 300, "300"},
};

INSTANTIATE_TEST_SUITE_P(Kinds, RaisedValue, ::testing::ValuesIn(kRaises),
                         [](const auto& tested) { return std::string(tested.param.name); });

// A second copy of the game wrote a higher score after this one read its own: a raise to a lower
// score leaves it, and reading afterwards gives the higher one.
TEST_F(StoreTest, ACopyThatReadAnOlderValueNeverLowersIt) {
    reopen();
    EXPECT_EQ(store()->getIntegerForKey("highscoreL1"), 0);                    // this copy's level set-up
    sql(path_, "INSERT OR REPLACE INTO settings VALUES('highscoreL1', 400)");  // the other copy
    store()->raiseIntegerForKey("highscoreL1", 100);
    store()->raiseIntegerForKey("highscoreL1", 200);
    EXPECT_EQ(store()->getIntegerForKey("highscoreL1"), 400);
    store()->raiseIntegerForKey("highscoreL1", 500);
    StoreFile::close();
    EXPECT_EQ(rowsOf(path_, "SELECT value FROM settings WHERE key='highscoreL1'"),
              std::vector<std::string>{"500"});
}

// ---- no write waits for a lock ---------------------------------------------------------------------

double secondsOf(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A real sqlite3 holds the lock: each write returns at once (it used to wait two seconds in the
// frame), the value waits and reads back, it is written between frames once the lock is gone, and
// at exit finish() gives up on time and says what was not written.
TEST_F(StoreTest, ALockHeldByAnotherProgramHoldsNoFrame) {
    reopen();
    store()->setIntegerForKey("highscoreL1", 100);
    StoreFile::close();
    reopen();
    EXPECT_EQ(store()->getIntegerForKey("highscoreL1"), 100);
    LockHolder lock(path_);
    ASSERT_TRUE(LockHolder::held(path_)) << "sqlite3 did not take the lock";
    double slowest = 0;
    for (int score = 200; score <= 1000; score += 100)
        slowest = std::max(slowest, secondsOf([&] { store()->raiseIntegerForKey("highscoreL1", score); }));
    printf("slowest write while another program holds the lock: %.1f ms\n", slowest * 1000);
    EXPECT_LT(slowest, 0.5) << "a write waited for the lock";
    EXPECT_EQ(store()->getIntegerForKey("highscoreL1"), 1000);
    const double gaveUp = secondsOf([&] { EXPECT_EQ(StoreFile::finish(0.3), "highscoreL1 1000"); });
    EXPECT_LT(gaveUp, 1.5) << "finish must give up on time";
    lock.release();
    // The director's frames try again; one of them gets it in.
    for (int i = 0; i < 400 && !rowsOf(path_, "SELECT value FROM settings WHERE key='highscoreL1'").empty() &&
                    rowsOf(path_, "SELECT value FROM settings WHERE key='highscoreL1'")[0] != "1000";
         ++i) {
        StoreFile::retryPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(rowsOf(path_, "SELECT value FROM settings WHERE key='highscoreL1'"),
              std::vector<std::string>{"1000"});
    EXPECT_EQ(StoreFile::finish(0.3), "");
}

// ---- damage in the history stays there --------------------------------------------------------------

// A store as the program leaves it: the settings, and a history of 300 games with their records.
void storeWithHistory(const std::string& path) {
    sql(path,
        "PRAGMA journal_mode=WAL; CREATE TABLE settings(key TEXT PRIMARY KEY, value);"
        "INSERT INTO settings VALUES('highscoreL1', 900), ('highscoreL3', 4200), ('sound', 1);"
        "CREATE TABLE games(id INTEGER PRIMARY KEY, level INTEGER NOT NULL, score INTEGER NOT NULL,"
        " previous_best INTEGER NOT NULL, started INTEGER NOT NULL, seconds REAL NOT NULL, taps INTEGER NOT"
        " NULL, best INTEGER NOT NULL DEFAULT 0, version TEXT NOT NULL, record BLOB NOT NULL);"
        "CREATE INDEX games_by_level ON games(level, best, id);"
        "CREATE TABLE games_totals(level INTEGER PRIMARY KEY, played INTEGER NOT NULL, score_sum INTEGER NOT "
        "NULL);"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300)"
        " INSERT INTO games(level, score, previous_best, started, seconds, taps, best, version, record)"
        " SELECT i % 5 + 1, i * 100, 0, 1766000000 + i, 12.5, i, 0, '1.0.0', randomblob(400) FROM n;"
        "INSERT INTO games_totals VALUES(1, 60, 900000), (2, 60, 910000);"
        "PRAGMA wal_checkpoint(TRUNCATE);");
}

// The pages of a table or index ("games", "games_by_level"), from SQLite's own page map.
std::vector<int> pagesOf(const std::string& path, const std::string& name) {
    std::vector<int> out;
    for (const std::string& p : rowsOf(
             path, "SELECT pageno FROM dbstat WHERE name='" + name + "' AND pagetype='leaf' ORDER BY pageno"))
        out.push_back(std::stoi(p));
    return out;
}

struct HistoryDamage {
    const char* name;
    const char* object;  // whose leaf pages are overwritten
    bool        gamesLost;
};

void PrintTo(const HistoryDamage& d, std::ostream* os) { *os << d.name; }

class DamagedHistory : public StoreTest, public ::testing::WithParamInterface<HistoryDamage> {};

// Damage in the history's pages: the settings (the high scores) stay, the rows that read are kept in
// a whole new file, and the damaged file is kept aside byte for byte.
TEST_P(DamagedHistory, KeepsTheSettingsAndTheRowsThatRead) {
    const HistoryDamage& d = GetParam();
    storeWithHistory(path_);
    const std::vector<int> pages = pagesOf(path_, d.object);
    ASSERT_GE(pages.size(), 1u) << d.object;
    std::string bytes = readFile(path_);
    for (size_t i = 0; i < pages.size(); i += 3)  // every third leaf
        bytes.replace(static_cast<size_t>(pages[i] - 1) * 4096 + 8, 4000, noise(4000));
    writeFile(path_, bytes);
    log_.clear();

    reopen();
    EXPECT_EQ(store()->getIntegerForKey("highscoreL1"), 900);
    EXPECT_EQ(store()->getIntegerForKey("highscoreL3"), 4200);
    EXPECT_TRUE(store()->getBoolForKey("sound"));
    EXPECT_TRUE(store()->isPersistent());
    ASSERT_EQ(log_.size(), 1u) << log_[1];
    EXPECT_NE(log_[0].find("damaged outside its settings"), std::string::npos) << log_[0];
    EXPECT_EQ(log_[0].find('\n'), std::string::npos) << "one line: " << log_[0];
    EXPECT_LT(log_[0].size(), 400u) << log_[0];
    const std::vector<std::string> aside = asideFiles();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_TRUE(readFile(aside[0]) == bytes) << "the damaged file is kept as it was";
    EXPECT_NE(log_[0].find(aside[0]), std::string::npos) << log_[0];
    store()->raiseIntegerForKey("highscoreL1", 1000);
    StoreFile::close();

    EXPECT_EQ(rowsOf(path_, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
    const int kept = std::stoi(rowsOf(path_, "SELECT count(*) FROM games")[0]);
    printf("%d of 300 games kept: %s\n", kept, log_[0].c_str());
    if (d.gamesLost) {
        EXPECT_GT(kept, 100) << "the rows on pages that read are kept";
        EXPECT_LT(kept, 300);
    } else {
        EXPECT_EQ(kept, 300);
    }
    EXPECT_EQ(rowsOf(path_, "SELECT value FROM settings WHERE key='highscoreL1'"),
              std::vector<std::string>{"1000"});
    EXPECT_EQ(rowsOf(path_, "SELECT name FROM sqlite_schema WHERE name='games_by_level'"),
              std::vector<std::string>{"games_by_level"});
}

const HistoryDamage kHistoryDamages[] = {
    {"GamesPages", "games", true},
    {"IndexPages", "games_by_level", false},  // an index is made again from the rows
};

INSTANTIATE_TEST_SUITE_P(Kinds, DamagedHistory, ::testing::ValuesIn(kHistoryDamages),
                         [](const auto& tested) { return std::string(tested.param.name); });

// Damage in the settings themselves is what it was: the file goes aside and the game starts afresh.
TEST_F(StoreTest, DamageInTheSettingsStillSetsTheFileAside) {
    storeWithHistory(path_);
    const std::vector<int> pages = pagesOf(path_, "settings");
    ASSERT_FALSE(pages.empty());
    std::string bytes = readFile(path_);
    bytes.replace(static_cast<size_t>(pages[0] - 1) * 4096 + 8, 4000, noise(4000));
    writeFile(path_, bytes);
    reopen();
    EXPECT_EQ(store()->getIntegerForKey("highscoreL1", 5), 5);
    EXPECT_EQ(asideFiles().size(), 1u);
    EXPECT_NE(log_.back().find("not a usable database"), std::string::npos) << log_.back();
}

// ---- what is kept in memory ---------------------------------------------------------------------------

// Runs frames of the director (no scene, nothing drawn) until done() or ten seconds of wall clock.
bool framesUntil(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < until) {
        eng::director::mainLoop(1.0f / 60, false);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

// Values are read from memory; what another connection writes (another copy of the game, a reset
// from the command line) is read once the file says it changed, and so is a key it removed.
TEST_F(StoreTest, AnotherConnectionsChangesAreReadOnceTheFileChanged) {
    reopen();
    store()->setIntegerForKey("highscoreL1", 100);
    EXPECT_EQ(store()->getIntegerForKey("highscoreL2"), 0);
    sql(path_, "INSERT OR REPLACE INTO settings VALUES('highscoreL2', 700), ('sound', 1)");
    EXPECT_TRUE(framesUntil([] { return store()->getIntegerForKey("highscoreL2") == 700; }));
    EXPECT_TRUE(store()->getBoolForKey("sound"));
    sql(path_, "DELETE FROM settings WHERE key='highscoreL1'");
    EXPECT_TRUE(framesUntil([] { return store()->getIntegerForKey("highscoreL1", -1) == -1; }));
    EXPECT_EQ(store()->getIntegerForKey("highscoreL2"), 700);
    EXPECT_TRUE(log_.empty()) << log_.front();
}

// A value that waits for a lock is written by the frames that follow, with no later set to carry
// it, once the lock is gone.
TEST_F(StoreTest, AWaitingValueIsWrittenBetweenFramesOnceTheLockIsGone) {
    reopen();
    store()->setIntegerForKey("highscoreL1", 100);
    LockHolder lock(path_);
    ASSERT_TRUE(LockHolder::held(path_)) << "sqlite3 did not take the lock";
    store()->raiseIntegerForKey("highscoreL1", 900);
    lock.release();
    EXPECT_TRUE(framesUntil(
        [&] { return rowsOf(path_, "SELECT value FROM settings WHERE key='highscoreL1'")[0] == "900"; }));
    EXPECT_EQ(StoreFile::finish(0), "") << "nothing waits any more";
}

// A store that has no file for the run (a folder at its path) cannot write what waits: the end does
// not wait for it, and says what was not saved.
TEST_F(StoreTest, AStoreWithoutAFileEndsWithoutWaiting) {
    fs::create_directories(path_);
    reopen();
    store()->raiseIntegerForKey("highscoreL1", 300);
    std::string  unsaved;
    const double seconds = secondsOf([&] { unsaved = StoreFile::finish(5); });
    EXPECT_EQ(unsaved, "highscoreL1 300");
    EXPECT_LT(seconds, 2.5) << "finish waited for a file that is not there";
}

struct Keeping {
    const char* name;
    bool        throwaway;  // the store's folder is the one thrown away at the end
};

void PrintTo(const Keeping& k, std::ostream* os) { *os << k.name; }

class KeptFor : public StoreTest, public ::testing::WithParamInterface<Keeping> {};

// The folder of a run that is thrown away at its end gathers the writes and writes them between
// frames and at the end; any other folder's store has each write in the file as it returns. Both
// read what was written at once, and a raise still keeps the larger value.
TEST_P(KeptFor, WritesReachTheFileAsTheFolderNeeds) {
    const Keeping& k = GetParam();
    StoreFile::setThrowawayFolder(k.throwaway ? dir_.path() + "/" : dir_.file("elsewhere"));
    reopen();
    store()->raiseIntegerForKey("highscoreL1", 300);
    store()->raiseIntegerForKey("highscoreL1", 200);
    store()->setBoolForKey("sound", true);
    EXPECT_EQ(store()->getIntegerForKey("highscoreL1"), 300);
    EXPECT_TRUE(store()->getBoolForKey("sound"));
    const auto stored = [&] {
        return rowsOf(path_, "SELECT key || ' ' || value FROM settings ORDER BY key");
    };
    const std::vector<std::string> all = {"highscoreL1 300", "sound 1"};
    EXPECT_EQ(stored().empty(), k.throwaway) << "written at once: " << !stored().empty();
    EXPECT_TRUE(framesUntil([&] { return stored() == all; }));
    store()->raiseIntegerForKey("highscoreL2", 50);
    StoreFile::close();
    EXPECT_EQ(stored(), (std::vector<std::string>{"highscoreL1 300", "highscoreL2 50", "sound 1"}));
    EXPECT_TRUE(log_.empty()) << log_.front();
}

INSTANTIATE_TEST_SUITE_P(Folders, KeptFor,
                         ::testing::Values(Keeping{"Throwaway", true}, Keeping{"Durable", false}),
                         [](const auto& tested) { return std::string(tested.param.name); });

// ---- the program's ways out ----------------------------------------------------------------------------

// The title's back key ends the run from inside a frame: the store is closed on the way out, so
// nothing but the file stays beside it.
TEST(StoreOnTheWayOut, QuittingFromTheTitleLeavesNoWalOrShm) {
    TempDir data;
    RunSpec spec;
    spec.dataDir = data.path();
    spec.script = "at 0.5 key back\nat 3 quit\n";
    const GameRun run = runGame(spec);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_TRUE(fs::exists(data.file("settings.db")));
    EXPECT_FALSE(fs::exists(data.file("settings.db-wal")));
    EXPECT_FALSE(fs::exists(data.file("settings.db-shm")));
}

// A process that ends with exit() while the store is open (an error's way out, a program's end
// hook) closes it on the way: no -wal or -shm stays, and what was written is in the file.
TEST_F(StoreTest, AProcessThatExitsClosesTheStoreOnTheWay) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        reopen();
        store()->raiseIntegerForKey("highscoreL1", 700);
        exit(store()->getIntegerForKey("highscoreL1") == 700 ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_FALSE(fs::exists(path_ + "-wal"));
    EXPECT_FALSE(fs::exists(path_ + "-shm"));
    EXPECT_EQ(rowsOf(path_, "SELECT value FROM settings WHERE key='highscoreL1'"),
              std::vector<std::string>{"700"});
}

// A headless run without --data-dir plays in a folder thrown away at its end, whose store gathers
// its writes: the same game, the same trace as in a folder of the player's.
TEST(StoreOnTheWayOut, AThrowawayFolderPlaysTheSameTrace) {
    std::vector<std::vector<json>> traces;
    for (bool ownFolder : {false, true}) {
        TempDir     dir;
        RunSpec     spec;
        std::string trace = dir.file("trace.jsonl");
        spec.defaults = false;
        spec.args = {"--headless", "--no-java", "--autoplay", "--level", "1",
                     "--seconds",  "120",       "--trace",    trace};
        if (ownFolder) spec.args.insert(spec.args.end(), {"--data-dir", dir.file("data")});
        if (ownFolder) fs::create_directories(dir.file("data"));
        spec.env = {"TMPDIR=" + dir.path()};  // where the thrown-away folder is made
        const GameRun run = runGame(spec);
        ASSERT_EQ(run.status, 0) << run.err;
        for (const auto& e : fs::directory_iterator(dir.path()))
            EXPECT_FALSE(e.path().filename().string().starts_with("skerrow-data-"))
                << "left behind: " << e.path();
        std::vector<json> lines;
        std::string       text = readFile(trace);
        for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
            lines.push_back(json::parse(text.substr(at, end - at)));
        traces.push_back(lines);
    }
    size_t stores = 0;
    for (const json& line : traces[0]) stores += line.value("ev", "") == "store";
    EXPECT_GT(stores, 10u) << "the bot should score";
    EXPECT_EQ(traces[0], traces[1]);
}

// ---- files that are not files -------------------------------------------------------------------------

struct Special {
    const char* name;
    const char* at;  // "", "-wal" or "-shm"
    bool        device;
};

void PrintTo(const Special& s, std::ostream* os) { *os << s.name; }

class SpecialFile : public StoreTest, public ::testing::WithParamInterface<Special> {};

// A FIFO would block SQLite's open for ever; beside a device it would make a -wal. Neither is
// opened: one line, the values live for the run, nothing is made in the folder.
TEST_P(SpecialFile, IsNeverOpenedAndNothingIsMadeBesideIt) {
    const Special&    c = GetParam();
    const std::string special = path_ + c.at;
    if (*c.at)
        sql(path_,
            "CREATE TABLE settings(key TEXT PRIMARY KEY, value); INSERT INTO settings VALUES('highscoreL1', "
            "5)");
    if (c.device) {
        std::string why;
        if (!testing_game::makeDeviceNode(special, 1, 3, why)) GTEST_SKIP() << why;
    } else {
        ASSERT_EQ(mkfifo(special.c_str(), 0600), 0);
    }
    std::vector<std::string> before;
    for (const auto& e : fs::directory_iterator(dir_.path())) before.push_back(e.path().filename());
    std::sort(before.begin(), before.end());
    reopen();
    EXPECT_EQ(store()->getIntegerForKey("highscoreL1", 7), 7);
    store()->raiseIntegerForKey("highscoreL1", 300);
    EXPECT_EQ(store()->getIntegerForKey("highscoreL1"), 300);
    EXPECT_FALSE(store()->isReadable());
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_NE(log_[0].find(special + " is " + (c.device ? "a device" : "a FIFO")), std::string::npos)
        << log_[0];
    StoreFile::close();
    std::vector<std::string> after;
    for (const auto& e : fs::directory_iterator(dir_.path())) after.push_back(e.path().filename());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before);
}

INSTANTIATE_TEST_SUITE_P(Kinds, SpecialFile,
                         ::testing::Values(Special{"Fifo", "", false}, Special{"Device", "", true},
                                           Special{"FifoAsWal", "-wal", false},
                                           Special{"DeviceAsShm", "-shm", true}),
                         [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace
