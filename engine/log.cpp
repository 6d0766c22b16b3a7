// The debug log and the Android-style log: stderr, the trace and an optional sink.
#include "engine/log.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "engine/internal/context.h"
#include "engine/internal/program_setup.h"
#include "engine/internal/trace.h"

namespace eng {

namespace {
// Formats printf-style calls into one text and offers it in turn to stderr, the trace and the
// sink. The public functions differ in what they hand to emit: a null tag for the debug log, the
// warning flag for warnings, a tag and priority for Android-style lines. The stderr switch and the
// sink live in the shared context.
std::function<void(const std::string&)>& sink() { return context().logSink; }

std::string format(const char* fmt, va_list args) {
    // Text past 1023 bytes is dropped; vsnprintf uses the last byte for the terminating zero.
    char buffer[1024];
    vsnprintf(buffer, sizeof buffer, fmt, args);
    return buffer;
}

void emit(const std::string& text, const char* tag, int priority, bool warning = false) {
    if (warning)
        fprintf(stderr, "%s: %s\n", program_invocation_short_name, text.c_str());
    else if (context().logToStderr) {
        if (tag)
            fprintf(stderr, "%s: %s\n", tag, text.c_str());
        else
            fprintf(stderr, "%s\n", text.c_str());
    }
    std::string fields = "\"text\":" + jsonQuote(text);
    // The test is for null, not for empty: androidLog passes "" for a missing tag, so its lines
    // still carry the tag and priority members.
    if (tag) fields += ",\"tag\":" + jsonQuote(tag) + ",\"priority\":" + std::to_string(priority);
    Trace::event("log", fields);
    if (sink()) sink()(text);
}
}  // namespace

void debugLog(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string text = format(fmt, args);
    va_end(args);
    emit(text, nullptr, 0);
}

void warnLog(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string text = format(fmt, args);
    va_end(args);
    emit(text, nullptr, 0, true);
}

void androidLog(int priority, const char* tag, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string text = format(fmt, args);
    va_end(args);
    emit(text, tag ? tag : "", priority);
}

void setLogToStderr(bool enabled) { context().logToStderr = enabled; }
void setLogSink(std::function<void(const std::string&)> s) { sink() = std::move(s); }

}  // namespace eng
