// The record decoder: a kept game's record (the packed bytes of the games table, proto/run_record.h)
// back into how its run began and the inputs it was given, and nothing else.
//
// A record is untrusted input: it may come from a damaged file, a crafted settings.db, or another
// machine (a leaderboard replays submitted records). The decoder accepts exactly what recording
// writes and refuses anything else with a one-line reason, before anything could run:
//   - the stored form: "SKRC", a known format, a length within kMostRecordText, a zlib stream that
//     inflates to exactly that length (inflated into a buffer of that size, never more) with the
//     stored CRC-32, and nothing after it;
//   - the opening, line for line as recording writes it: the comment, version, view, then level,
//     naive-collision, java, played-by and settings (at most kMostSettings, keys of letters, digits,
//     '_', '.', '-', in order) where the run had them;
//   - then inputs only, one a line, each exactly as recording writes it: taps, keys, the window's
//     touches, keys, hiding and focus events, the lifecycle calls, and last a quit. No screenshot,
//     dump or other command a hand-written script may have. Times are the canonical text of a step
//     ("at 1.250000"), in order, before the quit, and the quit within kMostRecordSeconds; key codes
//     and event types of the known set; coordinates finite and within kMostCoordinate; at most
//     kMostRecordLines lines.
// Format 1 records were kept before the opening said who played: they decode with playedBy
// Unknown (a local replay plays them as before; a leaderboard should refuse them, since nothing says
// a person played). Format 2 records must say it.
//
// Costs: one pass over the text; memory is the inflated text (at most kMostRecordText) plus
// 24 bytes per input. No file, process, environment or global state is touched, so it is safe to
// call from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "proto/run_record.h"
#include "proto/script.h"

// An hour of play records to about 100 KB of text; a few MB is ample for any real game.
constexpr size_t kMostRecordText = 4u << 20;
constexpr size_t kMostRecordLines = 250000;
constexpr double kMostRecordSeconds = 24 * 3600;  // the quit's time
constexpr long   kMostRecordFrames = 24L * 3600 * 60;
constexpr double kMostCoordinate = 100000;  // view pixels, either way
constexpr size_t kMostSettings = 64, kMostSettingKey = 64;
constexpr size_t kMostVersion = 32;
// The characters of a version (the program's own: "1.0.0") and of a setting's key in a record.
constexpr const char* kVersionCharacters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.+~-";
constexpr const char* kSettingKeyCharacters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_.-";

// A kept game's record, decoded: its inputs only.
struct KeptRecord {
    int                        format = 0;    // 1 or 2 (see above)
    ScriptHeader               header;        // version, view, level, crash scan, java, who played, settings
    std::vector<RecordedInput> inputs;        // in step order, each before endFrame
    long                       endFrame = 0;  // the step of the quit (the game's board in a kept game)
};

// Decodes the stored bytes of a record. False with a one-line reason in error (printable ASCII,
// short) when they are not a record exactly as this program writes them; out is then unspecified.
bool decodeRecord(std::string_view packed, KeptRecord& out, std::string& error);
// The same for the record's text alone (what the stored form holds inflated); format says which
// opening it must have (1: without played-by, 2: with it).
bool decodeRecordText(std::string_view text, int format, KeptRecord& out, std::string& error);

// The record as commands for the script player (host/drivers/script_player.h): each input at its step's
// time, then the quit. Only input commands, so replaying it can write no file.
std::vector<ScriptCommand> replayCommands(const KeptRecord& record);
