// The script parser.
#include "host/script.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "engine/event_dispatcher.h"

namespace {
// Turns script text into a list of timed commands, or into one error message naming the file and
// line. parseScript reads the whole file into memory and hands it to parseScriptText, which splits
// each line into words, checks the word count and values for its command, and stops at the first
// bad line. Only a fully accepted script is sorted by time, and the player depends on that order.
constexpr const char* kKeyNames = "back|menu|p|space|m|enter|r";

// The engine's code for a key name of a script, -1 for an unknown name.
int keyByName(const std::string& name) {
    using eng::KeyCode;
    // A new key needs an entry here and in kKeyNames, which is the list that error messages show.
    static const std::pair<const char*, KeyCode> kKeys[] = {
        {"back", KeyCode::KEY_BACK},   {"menu", KeyCode::KEY_MENU}, {"p", KeyCode::KEY_P},
        {"space", KeyCode::KEY_SPACE}, {"m", KeyCode::KEY_M},       {"enter", KeyCode::KEY_ENTER},
        {"r", KeyCode::KEY_R},
    };
    for (const auto& [n, code] : kKeys)
        if (name == n) return static_cast<int>(code);
    return -1;
}

// Accepts a word only if strtod uses all of it: "1.5" passes and "1.5x" does not. Infinity, NaN
// and overflowing values such as "1e999" fail the finite test. The output may be changed even when
// the result is false.
bool number(const std::string& s, double& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    // The whole word, also past a NUL byte, must be the number.
    return end == s.c_str() + s.size() && std::isfinite(out);
}
}  // namespace

// The limit counts bytes read, not written: a tab becomes the four characters \x09, so 80 input
// bytes can grow to 320 plus the dots.
std::string quoteForMessage(std::string_view text, size_t limit) {
    std::string out;
    for (size_t i = 0; i < text.size() && i < limit; ++i) {
        // Without the unsigned type, a byte above 0x7f could be negative and print as more than
        // two hex digits.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    if (text.size() > limit) out += "...";
    return out;
}

bool parseScript(const std::string& path, std::vector<ScriptCommand>& out, std::string& error) {
    auto cannotRead = [&](int err) {
        error = path + ": cannot read the script (" + strerror(err) + ")";
        return false;
    };
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return cannotRead(errno);
    // A folder opens like a file and would run as an empty script.
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        close(fd);
        error = path + ": it is a folder, not a script";
        return false;
    }
    std::string text;
    char        buffer[1 << 16];
    ssize_t     n = 0;
    // A read interrupted by a signal is tried again; zero ends the file, and another error leaves
    // n negative for the test below.
    while ((n = read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) text.append(buffer, static_cast<size_t>(n));
    // Saved first because close may change errno.
    const int err = errno;
    close(fd);
    if (n < 0) return cannotRead(err);
    return parseScriptText(text, path, out, error);
}

// Commands are appended to the list as lines pass, so after a failure it still holds those from
// before the bad line. Use it only when the result is true.
bool parseScriptText(const std::string& text, const std::string& path, std::vector<ScriptCommand>& out,
                     std::string& error) {
    std::istringstream lines(text);
    std::string        line;
    int                number_ = 0;
    while (std::getline(lines, line)) {
        // Counts blank and comment lines too, so the number matches what an editor shows.
        ++number_;
        std::istringstream       words(line);
        std::vector<std::string> w;
        for (std::string s; words >> s;) w.push_back(s);
        if (w.empty() || w[0][0] == '#') continue;
        // A message quotes one piece of the line, cut short and with unprintable bytes spelled out.
        auto quoted = [](std::string_view piece) { return quoteForMessage(piece); };
        auto fail = [&](const std::string& what) {
            error = path;
            error += ":" + std::to_string(number_) + ": " + what;
            return false;
        };
        ScriptCommand c;
        c.line = number_;
        if (w[0] != "at") return fail("expected 'at <seconds> <command>', got '" + quoted(w[0]) + "'");
        // This has to come before w[1] and w[2] are read.
        if (w.size() < 3) return fail("missing command after 'at <seconds>'");
        if (!number(w[1], c.at) || c.at < 0) return fail("'" + quoted(w[1]) + "' is not a time in seconds");
        const std::string& cmd = w[2];
        // The count must match exactly: "at 2 tap 10 20" has five words, 3 + 2. A comment after a
        // command, or a file name with a space, is therefore refused.
        auto               args = [&](size_t n) { return w.size() == 3 + n; };
        if (cmd == "tap") {
            double x, y;
            if (!args(2)) return fail("tap takes two numbers: tap <x> <y>");
            if (!number(w[3], x) || !number(w[4], y))
                return fail("tap needs numbers, got '" + quoted(w[3] + " " + w[4]) + "'");
            c.kind = ScriptCommand::Tap;
            c.x = static_cast<float>(x);
            c.y = static_cast<float>(y);
        } else if (cmd == "key") {
            if (!args(1)) return fail(std::string("key takes one name: key ") + kKeyNames);
            c.key = keyByName(w[3]);
            if (c.key < 0) return fail("unknown key '" + quoted(w[3]) + "' (" + kKeyNames + ")");
            c.kind = ScriptCommand::Key;
        } else if (cmd == "focus-lost" || cmd == "focus-gained") {
            if (!args(0)) return fail(quoted(cmd) + " takes no arguments");
            c.kind = cmd == "focus-lost" ? ScriptCommand::FocusLost : ScriptCommand::FocusGained;
        } else if (cmd == "background" || cmd == "foreground" || cmd == "quit") {
            if (!args(0)) return fail(quoted(cmd) + " takes no arguments");
            c.kind = cmd == "background"   ? ScriptCommand::Background
                     : cmd == "foreground" ? ScriptCommand::Foreground
                                           : ScriptCommand::Quit;
        } else if (cmd == "screenshot" || cmd == "dump") {
            if (!args(1)) return fail(quoted(cmd) + " takes one file name");
            c.kind = cmd == "screenshot" ? ScriptCommand::Screenshot : ScriptCommand::Dump;
            c.file = w[3];
        } else {
            return fail("unknown command '" + quoted(cmd) + "'");
        }
        out.push_back(c);
    }
    // The sort is stable so that commands with equal times keep their order in the file: a tap and
    // then a dump, both at 2, still run in that order.
    std::stable_sort(out.begin(), out.end(),
                     [](const ScriptCommand& a, const ScriptCommand& b) { return a.at < b.at; });
    return true;
}
