// A run's record: every input the game was given, with the step it came in, and how the run began
// (version, view size, start level, stored settings). Written out it is a script (host/drivers/script.h)
// that --script replays into the same game, step for step: the steps are fixed, the random
// sequence is the unseeded one, and the record starts where the run started.
//
// Recording costs one small copy per input (a tap, a key, a window event); nothing per frame. A
// kept record is the script text compressed with zlib behind a small header (magic, format, CRC-32
// of the text, its length), so a damaged one is found before anything is replayed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/drivers/script.h"

namespace eng {
class FrameRunner;
}

// One input as it reached the game.
struct RecordedInput {
    long                frame = 0;
    ScriptCommand::Kind kind = ScriptCommand::Tap;
    float               x = 0, y = 0;
    int                 key = 0;  // engine key code, or a touch's phase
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
// How many of the inputs are taps or touches begun, from step `from` on.
long countTaps(const std::vector<RecordedInput>& inputs, long from);

// Kept records: script text to the stored form and back.
std::string packRecord(const std::string& script);
// False with a reason ("damaged: ...") when the bytes are not a whole record.
bool unpackRecord(const std::string& packed, std::string& script, std::string& error);

// The stored settings a run starts from (the settings table of `dbPath`; none when it cannot be read).
std::vector<std::pair<std::string, long long>> readSettings(const std::string& dbPath);
// Writes settings into the store at dbPath (made if missing) before the game opens it. False with a reason.
bool seedSettings(const std::string& dbPath, const std::vector<std::pair<std::string, long long>>& settings,
                  std::string& error);
