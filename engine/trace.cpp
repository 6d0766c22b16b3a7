// The JSON Lines trace file.
#include "engine/trace.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace eng {

namespace {
FILE*  g_file = nullptr;
double g_time = 0;
}  // namespace

bool Trace::open(const std::string& path, std::string& error) {
    close();
    g_file = fopen(path.c_str(), "w");
    if (!g_file) {
        error = path + ": " + strerror(errno);
        return false;
    }
    // Whole lines reach the file as they are written, so a killed run keeps its trace and the
    // file can be followed while the game runs.
    setvbuf(g_file, nullptr, _IOLBF, 1 << 16);
    return true;
}

void Trace::close() {
    if (g_file) fclose(g_file);
    g_file = nullptr;
}

bool Trace::isOpen() { return g_file != nullptr; }

void Trace::event(std::string_view ev, std::string_view fields) {
    if (!g_file) return;
    fprintf(g_file, "{\"t\":%.3f,\"ev\":\"%.*s\"%s%.*s}\n", g_time, static_cast<int>(ev.size()), ev.data(),
            fields.empty() ? "" : ",", static_cast<int>(fields.size()), fields.data());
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
