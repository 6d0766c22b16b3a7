// Diagnostics: the printf-style debug log and an Android-style log with a priority and a tag.
//
// Both write one line to stderr and, when a trace is open, one "log" event to it. A line longer
// than 1000 characters is cut there.
#pragma once

#include <functional>
#include <string>

namespace eng {

// printf-style debug log line.
void debugLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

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

// Silences the stderr copy (tests and benches that only want the trace).
void setLogToStderr(bool enabled);

// Receives the text of every debug-log and Android-log line (tests capture lines with it).
void setLogSink(std::function<void(const std::string&)> sink);

}  // namespace eng
