// The JSON Lines trace file.
#include "engine/internal/trace.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "engine/internal/context.h"
#include "engine/internal/safe_file.h"

namespace eng {

namespace {
TraceState& state() { return context().trace; }
}  // namespace

bool Trace::open(const std::string& path, std::string& error) {
    close();
    std::lock_guard<std::mutex> hold(state().lock);
    // The trace is always a path someone gave, so /dev/stdout or a link to a FIFO is written through.
    state().open = state().file.open(path, error, Links::FollowToDevices);
    return state().open;
}

void Trace::close() {
    std::string ignored;
    finish(ignored);
}

bool Trace::finish(std::string& error) {
    std::lock_guard<std::mutex> hold(state().lock);
    state().open = false;
    return state().file.close(error);
}

bool Trace::isOpen() { return state().open; }

void Trace::event(std::string_view ev, std::string_view fields) {
    if (!state().open) return;
    char stamp[48];
    snprintf(stamp, sizeof stamp, "{\"t\":%.3f,\"ev\":\"", state().time);
    std::string line;
    line.reserve(sizeof stamp + ev.size() + fields.size() + 4);
    line += stamp;
    line += ev;
    line += '"';
    if (!fields.empty()) line += ',';
    line += fields;
    line += "}\n";
    // Each line goes out whole as it is made, so a killed run keeps its trace and the file can be
    // followed while the game runs.
    std::lock_guard<std::mutex> hold(state().lock);
    state().file.write(line);
}

void   Trace::setTime(double s) { state().time = s; }
double Trace::time() { return state().time; }

std::string jsonQuote(std::string_view s) {
    std::string out = "\"";
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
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
