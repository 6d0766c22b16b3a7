// Recording a run, writing it as a script, and the kept record's packed form.
#include "proto/run_record.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>

#include "engine/internal/frame_runner.h"
#include "engine/internal/platform.h"
#include "engine/internal/program_setup.h"
#include "proto/record_decoder.h"

namespace {

using Kind = ScriptCommand::Kind;

// Turns a run's inputs into script text, and that text into a compressed, checksummed record.
// RunRecorder hooks into a FrameRunner, stamps each input with the runner's step count and appends
// it to a list, which the record functions write out as opening lines, one timed line per input
// and a closing quit. attach must come before the first input, because the step is read through
// the runner. The settings functions read whole-number settings from one store and write them into
// another, so a replay can start from the same values.
RecordedInput fromEvent(const eng::InputEvent& e) {
    RecordedInput in;
    switch (e.type) {
        case eng::InputEvent::TouchBegan:
        case eng::InputEvent::TouchMoved:
        case eng::InputEvent::TouchEnded:
            in.kind = Kind::Touch;
            in.key = e.type == eng::InputEvent::TouchBegan   ? ScriptCommand::Began
                     : e.type == eng::InputEvent::TouchMoved ? ScriptCommand::Moved
                                                             : ScriptCommand::Ended;
            in.x = e.x;
            in.y = e.y;
            in.touch = e.touch;
            break;
        case eng::InputEvent::KeyPressed:
        case eng::InputEvent::KeyReleased:
            in.kind = e.type == eng::InputEvent::KeyPressed ? Kind::KeyDown : Kind::KeyUp;
            in.key = e.key;
            break;
        case eng::InputEvent::Hidden:
            in.kind = Kind::Hidden;
            break;
        case eng::InputEvent::Shown:
            in.kind = Kind::Shown;
            break;
        case eng::InputEvent::Quit:
            in.kind = Kind::Quit;  // the end of the run says it
            break;
        default:  // a window event without a script name of its own (a focus change)
            in.kind = Kind::Event;
            in.key = static_cast<int>(e.type);
            break;
    }
    return in;
}

std::string commandText(const RecordedInput& in) {
    char xy[64];
    // Nine significant digits tell any two floats apart, so parsing the text and casting back to
    // float gives the recorded position again.
    snprintf(xy, sizeof xy, "%.9g %.9g", static_cast<double>(in.x), static_cast<double>(in.y));
    static const char* kPhase[] = {"began", "moved", "ended"};
    switch (in.kind) {
        case Kind::Tap:
            return std::string("tap ") + xy;
        case Kind::Touch:
            // in.key indexes kPhase, so it must be 0, 1 or 2 here. A touch id of 0 is left out,
            // and the parser fills in 0 for it; id -1 gives "touch moved 10 20 -1".
            return std::string("touch ") + kPhase[in.key] + " " + xy +
                   (in.touch ? " " + std::to_string(in.touch) : "");
        case Kind::Key:
            return "key " + keyName(in.key);
        case Kind::KeyDown:
            return "keydown " + keyName(in.key);
        case Kind::KeyUp:
            return "keyup " + keyName(in.key);
        case Kind::Background:
            return "background";
        case Kind::Foreground:
            return "foreground";
        case Kind::Hidden:
            return "hidden";
        case Kind::Shown:
            return "shown";
        case Kind::FocusLost:
            return "focus-lost";
        case Kind::FocusGained:
            return "focus-gained";
        case Kind::Event:
            return "event " + std::to_string(in.key);
        // Quit, Screenshot and Dump end here with no text. The recorder's hooks make neither of
        // the last two, and recordQuit writes the quit.
        default:
            return {};
    }
}

std::string atTime(long frame) {
    char t[40];
    // Six places put every step's time within half a microsecond: the script fires on that step.
    snprintf(t, sizeof t, "at %.6f ", static_cast<double>(frame) * eng::FrameRunner::kStep);
    return t;
}

// Lowest byte first whatever the machine's own order: 0x01020304 is stored as 04 03 02 01.
void putU32(std::string& out, uint32_t v) {
    for (unsigned i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
}

uint32_t crcOf(const std::string& s) {
    return static_cast<uint32_t>(
        crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
}

}  // namespace

void RunRecorder::attach(eng::FrameRunner& runner) {
    runner_ = &runner;
    // Both callbacks capture this, so the recorder must stay alive and must not move for as long
    // as the runner can call them.
    runner.onDeliver = [this](const eng::InputEvent& e) { add(fromEvent(e)); };
    runner.onGiven = [this](eng::FrameRunner::Given g, eng::Vec2 view, int code) {
        RecordedInput in;
        using Given = eng::FrameRunner::Given;
        in.kind = g == Given::Tap          ? Kind::Tap
                  : g == Given::Key        ? Kind::Key
                  : g == Given::Background ? Kind::Background
                  : g == Given::Foreground ? Kind::Foreground
                  : g == Given::FocusLost  ? Kind::FocusLost
                                           : Kind::FocusGained;
        in.x = view.x;
        in.y = view.y;
        in.key = code;
        add(in);
    };
}

void RunRecorder::add(const RecordedInput& given) {
    // The script's one quit comes from recordQuit at the end frame, so a quit event must not add a
    // line of its own.
    if (given.kind == Kind::Quit) return;
    RecordedInput in = given;
    // The step is taken at the moment of the call, so inputs_ stays in arrival order and several
    // inputs can share one frame.
    in.frame = runner_->steps();
    inputs_.push_back(in);
}

// A touch counts once, by its begin: began, moved, moved, ended adds 1. An input on step `from`
// itself is counted.
long countTaps(const std::vector<RecordedInput>& inputs, long from) {
    long n = 0;
    for (const RecordedInput& in : inputs)
        if (in.frame >= from &&
            (in.kind == Kind::Tap || (in.kind == Kind::Touch && in.key == ScriptCommand::Began)))
            ++n;
    return n;
}

std::string recordOpening(const ScriptHeader& h) {
    std::string s = "# A recorded run of skerrow: replay it with --script\n";
    s += "version " + h.version + "\n";
    s += "view " + std::to_string(h.width) + "x" + std::to_string(h.height) + "\n";
    // Level 0, java -1 and an Unknown player mean "not said" and write no line, so parsing the
    // text leaves those fields at the same defaults.
    if (h.level) s += "level " + std::to_string(h.level) + "\n";
    if (h.naiveCollision) s += "naive-collision\n";
    if (h.java >= 0) s += std::string("java ") + (h.java ? "on" : "off") + "\n";
    if (h.playedBy != PlayedBy::Unknown) s += std::string("played-by ") + playedByName(h.playedBy) + "\n";
    for (const auto& [key, value] : h.settings) s += "setting " + key + " " + std::to_string(value) + "\n";
    return s;
}

std::string recordLine(const RecordedInput& in) { return atTime(in.frame) + commandText(in) + "\n"; }

std::string recordQuit(long frame) { return atTime(frame) + "quit\n"; }

std::string recordScript(const ScriptHeader& h, const std::vector<RecordedInput>& inputs, long endFrame) {
    std::string s = recordOpening(h);
    // With endFrame 100, an input of frame 99 is written and one of frame 100 is dropped, since
    // the quit takes that step.
    for (const RecordedInput& in : inputs)
        if (in.frame < endFrame) s += recordLine(in);
    return s + recordQuit(endFrame);
}

std::string packRecord(const std::string& script) {
    // compressBound gives the worst-case size for the buffer. compress2 then overwrites size with
    // the length it really used, and only that many bytes are appended below.
    uLongf               size = compressBound(static_cast<uLong>(script.size()));
    std::vector<uint8_t> z(size);
    compress2(z.data(), &size, reinterpret_cast<const Bytef*>(script.data()),
              static_cast<uLong>(script.size()), 9);
    // The magic has no closing NUL, so its length is passed explicitly. With the format byte and
    // two 32-bit numbers the header comes to 4 + 1 + 4 + 4 = 13 bytes, which must match
    // kRecordHeaderBytes.
    std::string out(kRecordMagic, sizeof kRecordMagic);
    out += static_cast<char>(kRecordFormat);
    // Checksum and length describe the uncompressed text, so they can be compared only after
    // unpacking.
    putU32(out, crcOf(script));
    putU32(out, static_cast<uint32_t>(script.size()));
    out.append(reinterpret_cast<const char*>(z.data()), size);
    return out;
}

std::vector<std::pair<std::string, long long>> readSettings(const std::string& dbPath) {
    std::vector<std::pair<std::string, long long>> out;
    std::string                                    error;
    sqlite3*                                       db = openStoreForReading(dbPath, error);
    sqlite3_stmt*                                  st = nullptr;
    // Sorting by key gives equal stores equal records, and decides which settings are kept when
    // there are more than kMostSettings. A store that won't open or has no settings table yields
    // an empty list.
    if (db && sqlite3_prepare_v2(db, "SELECT key, value FROM settings ORDER BY key", -1, &st, nullptr) ==
                  SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            const char* key = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            std::string k = key ? key : "";
            // Only plain keys with whole values are settings a record can carry (the store reads
            // any other value as its default, and so must the replay).
            const bool plain = !k.empty() && k.size() <= kMostSettingKey &&
                               k.find_first_not_of(kSettingKeyCharacters) == std::string::npos;
            if (plain && sqlite3_column_type(st, 1) == SQLITE_INTEGER && out.size() < kMostSettings)
                out.emplace_back(k, sqlite3_column_int64(st, 1));
        }
    }
    // Both calls accept null, so this also covers a failed open or prepare.
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

bool seedSettings(const std::string& dbPath, const std::vector<std::pair<std::string, long long>>& settings,
                  std::string& error) {
    sqlite3* db = nullptr;
    bool     ok = sqlite3_open_v2(dbPath.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) ==
              SQLITE_OK;
    // The journal mode is set before BEGIN because SQLite cannot switch to WAL inside a
    // transaction. From BEGIN on, the table and all rows are committed together or not at all.
    ok = ok && sqlite3_exec(db,
                            "PRAGMA journal_mode=WAL; BEGIN;"
                            "CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY, value)",
                            nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_stmt* st = nullptr;
    ok = ok && sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO settings(key, value) VALUES(?, ?)", -1, &st,
                                  nullptr) == SQLITE_OK;
    for (size_t i = 0; ok && i < settings.size(); ++i) {
        sqlite3_bind_text(st, 1, settings[i].first.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(st, 2, settings[i].second);
        // The statement is reused for the next setting, so it must be reset after each step. A key
        // given twice ends up with its later value.
        ok = sqlite3_step(st) == SQLITE_DONE && sqlite3_reset(st) == SQLITE_OK;
    }
    sqlite3_finalize(st);
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    // The message belongs to the connection, so it is read before the close. Closing without a
    // COMMIT rolls the transaction back, leaving earlier rows as they were.
    if (!ok) error = dbPath + ": " + (db ? sqlite3_errmsg(db) : "cannot open");
    sqlite3_close(db);
    return ok;
}

// ---- the store's file -----------------------------------------------------------------------------

sqlite3* openStoreForReading(const std::string& dbPath, std::string& error) {
    error = eng::StoreFile::problemAt(dbPath);
    struct stat st {};
    if (!error.empty() || stat(dbPath.c_str(), &st) != 0) return nullptr;
    // With a -wal, SQLite reads through it (read-only, creating nothing beside it). Without one the
    // file holds everything and is read as it lies, so no -wal or -shm is made beside it.
    const bool withWal = stat((dbPath + "-wal").c_str(), &st) == 0;
    // With a -wal, the read-only way is tried first and the immutable one only if that fails.
    // error keeps the message of the latest failed try.
    for (const char* how : {withWal ? "?mode=ro" : "?immutable=1", "?immutable=1"}) {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(eng::StoreFile::uri(dbPath, how).c_str(), &db,
                            SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK) {
            sqlite3_busy_timeout(db, 1000);
            sqlite3_stmt* probe = nullptr;
            // Opening alone doesn't read the file; SQLite does that at the first statement. The
            // count returns a row even for an empty schema, so a missing row means the file can't
            // be read as a database.
            const bool    reads = sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_schema", -1, &probe,
                                                     nullptr) == SQLITE_OK &&
                               sqlite3_step(probe) == SQLITE_ROW;
            sqlite3_finalize(probe);
            // The caller now owns the connection and must close it.
            if (reads) return db;
        }
        // SQLite usually hands out a connection even when opening fails, so it is asked for the
        // reason and still has to be closed.
        error = db ? sqlite3_errmsg(db) : "cannot open";
        sqlite3_close(db);
    }
    return nullptr;
}
