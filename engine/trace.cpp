// The JSON Lines trace file.
#include "engine/trace.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "engine/safe_file.h"

namespace eng {

namespace {
// The bridge's Java threads trace too, so lines are written under a lock.
std::mutex        g_lock;
OutputStream      g_file;
std::atomic<bool> g_open{false};
double            g_time = 0;
}  // namespace

bool Trace::open(const std::string& path, std::string& error) {
    close();
    std::lock_guard<std::mutex> hold(g_lock);
    g_open = g_file.open(path, error);
    return g_open;
}

void Trace::close() {
    std::string ignored;
    finish(ignored);
}

bool Trace::finish(std::string& error) {
    std::lock_guard<std::mutex> hold(g_lock);
    g_open = false;
    return g_file.close(error);
}

bool Trace::isOpen() { return g_open; }

void Trace::event(std::string_view ev, std::string_view fields) {
    if (!g_open) return;
    char stamp[48];
    snprintf(stamp, sizeof stamp, "{\"t\":%.3f,\"ev\":\"", g_time);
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
    std::lock_guard<std::mutex> hold(g_lock);
    g_file.write(line);
}

void   Trace::setTime(double s) { g_time = s; }
double Trace::time() { return g_time; }

std::string jsonQuote(std::string_view s) {
    std::string out = "\"";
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
