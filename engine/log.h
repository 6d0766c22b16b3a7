// Diagnostics: the printf-style debug log and an Android-style log with a priority and a tag.
//
// Both write one line to the trace, when one is open (a "log" event), and to stderr when the program
// asks for that (a player's terminal stays quiet unless asked); warnings always reach stderr. A
// line longer than 1000 characters is cut there.
#pragma once

#include <functional>
#include <string>

namespace eng {

// printf-style debug log line.
void debugLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A line the player must see (settings that cannot be kept, no sound): traced like a debug-log
// line, and always on stderr, after the program's name ("skerrow: no sound: ..."), whatever
// setLogToStderr says (engine/internal/program_setup.h).
void warnLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Android log priorities, with the platform's numbering.
enum AndroidLogPriority {
    ANDROID_LOG_VERBOSE = 2,
    ANDROID_LOG_DEBUG = 3,
    ANDROID_LOG_INFO = 4,
    ANDROID_LOG_WARN = 5,
    ANDROID_LOG_ERROR = 6
};

// One line to the Android-style log, under a tag.
void androidLog(int priority, const char* tag, const char* format, ...) __attribute__((format(printf, 3, 4)));

}  // namespace eng
