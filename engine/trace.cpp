// The JSON Lines trace file.
#include "engine/trace.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/context.h"

namespace eng {

// Closes a trace already open first, so after a failed open no file is set and event() does
// nothing. Mode "w" empties an existing file.
bool Trace::open(const std::string& path, std::string& error) {
    close();
    context().traceFile = fopen(path.c_str(), "w");
    if (!context().traceFile) {
        error = path + ": " + strerror(errno);
        return false;
    }
    // Whole lines reach the file as they are written, so a killed run keeps its trace and the
    // file can be followed while the game runs.
    setvbuf(context().traceFile, nullptr, _IOLBF, 1 << 16);
    return true;
}

// Clearing the pointer makes a second close harmless and turns event() into a no-op.
void Trace::close() {
    if (context().traceFile) fclose(context().traceFile);
    context().traceFile = nullptr;
}

bool Trace::isOpen() { return context().traceFile != nullptr; }

// Both arguments go in unescaped: fields must be finished JSON members without braces or a leading
// comma, with strings passed through jsonQuote. At time 1.5, "store" with "n":2 gives
// {"t":1.500,"ev":"store","n":2}.
void Trace::event(std::string_view ev, std::string_view fields) {
    if (!context().traceFile) return;
    // The explicit lengths are needed because a string_view need not end in a null.
    fprintf(context().traceFile, "{\"t\":%.3f,\"ev\":\"%.*s\"%s%.*s}\n", context().traceTime,
            static_cast<int>(ev.size()), ev.data(), fields.empty() ? "" : ",",
            static_cast<int>(fields.size()), fields.data());
}

void   Trace::setTime(double s) { context().traceTime = s; }
double Trace::time() { return context().traceTime; }

std::string jsonQuote(std::string_view s) {
    std::string out = "\"";
    // Unsigned, so UTF-8 bytes from 0x80 up don't turn negative and get escaped as control
    // characters.
    for (unsigned char c : s) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
    return out;
}

}  // namespace eng
