// A run's record: every input the game was given, with the step it came in, and how the run began
// (version, view size, start level, stored settings). Written out it is a script (proto/script.h)
// that --script replays into the same game, step for step: the steps are fixed, the random
// sequence is the unseeded one, and the record starts where the run started.
//
// Recording costs one small copy per input (a tap, a key, a window event); nothing per frame. A
// kept record is the script text compressed with zlib behind a small header (magic, format, CRC-32
// of the text, its length), so a damaged one is found before anything is replayed. Reading one back
// is proto/record_decoder.h, which accepts exactly what this file writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "proto/script.h"

struct sqlite3;

namespace eng {
class FrameRunner;
}

// One input as it reached the game.
struct RecordedInput {
    long                frame = 0;
    ScriptCommand::Kind kind = ScriptCommand::Tap;
    float               x = 0, y = 0;
    int                 key = 0;    // engine key code, or a touch's phase
    int                 touch = 0;  // a touch's id (InputEvent::touch)
};

class RunRecorder {
public:
    explicit RunRecorder(ScriptHeader header) : header_(std::move(header)) {}
    // Records what the runner delivers and what the program gives through it from now on.
    void attach(eng::FrameRunner& runner);

    const ScriptHeader&               header() const { return header_; }
    const std::vector<RecordedInput>& inputs() const { return inputs_; }

private:
    void add(const RecordedInput& in);

    ScriptHeader               header_;
    std::vector<RecordedInput> inputs_;
    eng::FrameRunner*          runner_ = nullptr;
};

// The run as script text: its opening, the inputs of the steps before `endFrame`, a quit there.
std::string recordScript(const ScriptHeader& header, const std::vector<RecordedInput>& inputs, long endFrame);
// The pieces of that text: the lines without a time, and one input's line ("at <t> <command>\n").
std::string recordOpening(const ScriptHeader& header);
std::string recordLine(const RecordedInput& in);
// The line of the quit at `frame`.
std::string recordQuit(long frame);
// How many of the inputs are taps or touches begun, from step `from` on.
long countTaps(const std::vector<RecordedInput>& inputs, long from);

// A kept record: script text to the stored form (the current record format, kRecordFormat).
std::string packRecord(const std::string& script);
// The stored form's parts, shared with the decoder: "SKRC", the format, CRC-32 and length of the
// text (little-endian), then the zlib stream. Format 1 records were kept before the opening said who
// played (no played-by line); format 2 records always say it.
constexpr char    kRecordMagic[4] = {'S', 'K', 'R', 'C'};
constexpr uint8_t kRecordFormat = 2;
constexpr size_t  kRecordHeaderBytes = 4 + 1 + 4 + 4;

// The store's file (settings.db) as the program reads it beside the engine's store.
// Opens a store file to read only, creating nothing (no -wal, -shm, table or folder; a file without
// a -wal is read as it lies). Null with error "" when there is no file; null with a one-line reason
// when it cannot be read (also a FIFO, device or folder at the path).
sqlite3* openStoreForReading(const std::string& dbPath, std::string& error);

// The stored settings a run starts from (the settings table of `dbPath`; none when it cannot be read):
// the keys a record can carry (letters, digits, '_', '.', '-', at most 64 of them) with whole values.
std::vector<std::pair<std::string, long long>> readSettings(const std::string& dbPath);
// Writes settings into the store at dbPath (made if missing) before the game opens it. False with a reason.
bool seedSettings(const std::string& dbPath, const std::vector<std::pair<std::string, long long>>& settings,
                  std::string& error);
