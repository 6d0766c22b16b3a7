// The script parser.
#include "proto/script.h"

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
#include "engine/internal/platform.h"

namespace {
// Parses script text into commands ordered by time, plus a header saying how a recorded run began.
// parseScript reads the file up to a size bound and passes the text to parseScriptText, which
// splits each line into words and sends "at" lines to parseCommand and the rest to
// parseHeaderLine. Those helpers return an empty string for a good line and otherwise the
// complaint, to which the path and line number are added. Parsing stops at the first bad line, and
// commands read before it are already in the output, so callers must go by the returned bool.
constexpr const char* kKeyNames =
    "back|menu|escape|enter|space|tab|backtab|left|right|up|down|digit0..digit9|p|m|r";

// What a line that names an unknown key is told (the line itself is quoted beside it).
constexpr const char* kSomeKeyNames = "back, menu, escape, enter, tab, up, digit1 ... as in --help";

// The keys a script names, with their engine codes (the digits follow below).
constexpr std::pair<const char*, eng::KeyCode> kKeys[] = {
    {"back", eng::KeyCode::KEY_BACK},
    {"menu", eng::KeyCode::KEY_MENU},
    {"escape", eng::KeyCode::KEY_ESCAPE},
    {"enter", eng::KeyCode::KEY_ENTER},
    {"space", eng::KeyCode::KEY_SPACE},
    {"tab", eng::KeyCode::KEY_TAB},
    {"backtab", eng::KeyCode::KEY_BACK_TAB},
    {"left", eng::KeyCode::KEY_LEFT},
    {"right", eng::KeyCode::KEY_RIGHT},
    {"up", eng::KeyCode::KEY_UP},
    {"down", eng::KeyCode::KEY_DOWN},
    {"p", eng::KeyCode::KEY_P},
    {"m", eng::KeyCode::KEY_M},
    {"r", eng::KeyCode::KEY_R},
};

// The engine's code for a key name of a script, -1 for an unknown name. A digit is "digitN", never
// "N": a recording writes a key without a name as its number.
int keyByName(const std::string& name) {
    for (const auto& [n, code] : kKeys)
        if (name == n) return static_cast<int>(code);
    // Exactly one digit may follow: "digit7" gives KEY_0 + 7, while "digit" and "digit10" have the
    // wrong length and are unknown.
    if (name.size() == 6 && name.starts_with("digit") && name[5] >= '0' && name[5] <= '9')
        return static_cast<int>(eng::KeyCode::KEY_0) + (name[5] - '0');
    return -1;
}

}  // namespace

int keyCodeByName(std::string_view name) { return keyByName(std::string(name)); }

std::string keyName(int code) {
    for (const auto& [n, c] : kKeys)
        if (static_cast<int>(c) == code) return n;
    // The code itself is used as the character, so this relies on KEY_0 to KEY_9 having the values
    // of the characters '0' to '9'.
    if (code >= static_cast<int>(eng::KeyCode::KEY_0) && code <= static_cast<int>(eng::KeyCode::KEY_9))
        return "digit" + std::string(1, static_cast<char>(code));
    // keydown and keyup lines accept this number again through keyArgument.
    return std::to_string(code);
}

namespace {

bool number(const std::string& s, double& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    // strtod stops at the first character it can't use, so "12abc" leaves end short of the word's
    // end and is refused below. "inf", "nan" and an overflowing "1e999" fail the finite test. out
    // is written even when the result is false.
    out = std::strtod(s.c_str(), &end);
    // The whole word, also past a NUL byte, must be the number.
    return end == s.c_str() + s.size() && std::isfinite(out);
}

using Words = std::vector<std::string>;

// A message quotes one piece of a line, cut short and with unprintable bytes spelled out.
std::string quoted(std::string_view piece) { return quoteForMessage(piece); }

// A key by name or by its engine code (a recording writes a key without a name as its number);
// -1 when it is neither.
int keyArgument(const std::string& w) {
    if (int named = keyByName(w); named >= 0) return named;
    double code = 0;
    // The range is tested before the cast so the value fits an int, and negative codes are refused
    // because -1 means failure. "2.5" fails the floor test.
    if (number(w, code) && code >= 0 && code <= 1e6 && code == std::floor(code))
        return static_cast<int>(code);
    return -1;
}

// Reads two numbers of w from i into c's point.
bool point(const Words& w, size_t i, ScriptCommand& c) {
    // The caller must have checked that w[i] and w[i + 1] exist. c is changed only when both words
    // are numbers.
    double x, y;
    if (!number(w[i], x) || !number(w[i + 1], y)) return false;
    c.x = static_cast<float>(x);
    c.y = static_cast<float>(y);
    return true;
}

// The window's own events, as a recording writes them; an empty string when good, else what is
// wrong; "?" when cmd is none of them.
std::string parseWindowEvent(const Words& w, ScriptCommand& c) {
    const std::string& cmd = w[2];
    // Counts the words after "at <seconds> <command>": "at 1 keydown back" has four words, so
    // args(1) holds.
    auto               args = [&](size_t n) { return w.size() == 3 + n; };
    if (cmd == "touch") {
        if (!args(3) && !args(4))
            return "touch takes a phase and two numbers: touch began|moved|ended <x> <y> [<touch>]";
        if (w[3] != "began" && w[3] != "moved" && w[3] != "ended")
            return "unknown touch phase '" + quoted(w[3]) + "'";
        c.kind = ScriptCommand::Touch;
        c.key = w[3] == "began"   ? ScriptCommand::Began
                : w[3] == "moved" ? ScriptCommand::Moved
                                  : ScriptCommand::Ended;
        if (!point(w, 4, c)) return "touch needs numbers, got '" + quoted(w[4] + " " + w[5]) + "'";
        // Which touch, when several are down at once: 0 (left out) the first, negative the others.
        double which = 0;
        // Without a seventh word, args(4) is false, w[6] is never read and the touch stays 0. With
        // one, -2 passes while 1 and -1.5 are refused.
        if (args(4) && (!number(w[6], which) || which != std::floor(which) || which > 0 || which < -1000))
            return "touch wants a whole number from -1000 to 0 for which touch, got '" + quoted(w[6]) + "'";
        c.touch = static_cast<int>(which);
    } else if (cmd == "keydown" || cmd == "keyup") {
        if (!args(1)) return cmd + " takes one key: " + cmd + " " + kKeyNames + "|<code>";
        // Takes names and numeric codes alike, unlike the "key" command, which goes by names only.
        c.key = keyArgument(w[3]);
        if (c.key < 0) return "unknown key '" + quoted(w[3]) + "' (" + kSomeKeyNames + " or a code)";
        c.kind = cmd == "keydown" ? ScriptCommand::KeyDown : ScriptCommand::KeyUp;
    } else if (cmd == "hidden" || cmd == "shown") {
        if (!args(0)) return cmd + " takes no arguments";
        c.kind = cmd == "hidden" ? ScriptCommand::Hidden : ScriptCommand::Shown;
    } else if (cmd == "event") {
        double        type = 0;
        // The upper bound follows InputEvent::Quit, so the check and its message change with that
        // enum.
        constexpr int kLast = eng::InputEvent::Quit;
        if (!args(1) || !number(w[3], type) || type < 0 || type > kLast || type != std::floor(type))
            return "event takes a window event's type number: event <0-" + std::to_string(kLast) + ">";
        c.kind = ScriptCommand::Event;
        c.key = static_cast<int>(type);
    } else {
        // Not an error by itself: parseCommand sees the "?" and words the unknown-command message.
        return "?";
    }
    return {};
}

// One line of a recording's opening; an empty string when it is good, else what is wrong.
std::string parseHeaderLine(const Words& w, int line, ScriptHeader& h) {
    double n = 0;
    // The word count is part of each condition, so a known word with the wrong number of
    // arguments, such as "level" alone, falls through to the general message at the end.
    if (w[0] == "version" && w.size() == 2) {
        h.version = w[1];
        h.versionLine = line;
    } else if (w[0] == "view" && w.size() == 2) {
        char extra = 0;
        // The %c catches trailing text: "960x640" makes two conversions and passes, "960x640p"
        // makes three and "960" only one.
        if (sscanf(w[1].c_str(), "%dx%d%c", &h.width, &h.height, &extra) != 2 || h.width < 64 ||
            h.height < 64 || h.width > 8192 || h.height > 8192)
            return "view wants WxH between 64x64 and 8192x8192, got '" + quoted(w[1]) + "'";
    } else if (w[0] == "level" && w.size() == 2) {
        if (!number(w[1], n) || n < 1 || n > 5 || n != std::floor(n))
            return "level wants 1 to 5, got '" + quoted(w[1]) + "'";
        h.level = static_cast<int>(n);
    } else if (w[0] == "naive-collision" && w.size() == 1) {
        h.naiveCollision = true;
    } else if (w[0] == "java" && w.size() == 2 && (w[1] == "on" || w[1] == "off")) {
        h.java = w[1] == "on" ? 1 : 0;
    } else if (w[0] == "played-by" && w.size() == 2) {
        PlayedBy who = PlayedBy::Unknown;
        // Unknown is not in the list, so who still being Unknown after the loop means that no word
        // matched.
        for (PlayedBy p : {PlayedBy::Player, PlayedBy::Bot, PlayedBy::Script})
            if (w[1] == playedByName(p)) who = p;
        if (who == PlayedBy::Unknown)
            return "played-by wants player, bot or script, got '" + quoted(w[1]) + "'";
        h.playedBy = who;
    } else if (w[0] == "setting" && w.size() == 3 &&
               w[1].find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_.-") ==
                   std::string::npos) {
        // Every whole number up to 9e15 is exact in a double, since the limit of 2^53 is about
        // 9.007e15. The cast to long long therefore loses nothing.
        if (!number(w[2], n) || n != std::floor(n) || std::fabs(n) > 9e15)
            return "setting wants a key and a whole number, got '" + quoted(w[2]) + "'";
        // A repeated key is kept as a second entry in line order; seedSettings writes them in
        // turn, so the last one wins.
        h.settings.emplace_back(w[1], static_cast<long long>(n));
    } else {
        return "expected 'at <seconds> <command>', got '" + quoted(w[0]) + "'";
    }
    return {};
}

// One "at" line's command into c; an empty string when it is good, else what is wrong.
std::string parseCommand(const Words& w, ScriptCommand& c) {
    const std::string& cmd = w[2];
    auto               args = [&](size_t n) { return w.size() == 3 + n; };
    if (cmd == "tap") {
        if (!args(2)) return "tap takes two numbers: tap <x> <y>";
        if (!point(w, 3, c)) return "tap needs numbers, got '" + quoted(w[3] + " " + w[4]) + "'";
        c.kind = ScriptCommand::Tap;
    } else if (cmd == "key") {
        if (!args(1)) return std::string("key takes one name: key ") + kKeyNames;
        c.key = keyByName(w[3]);
        if (c.key < 0) return "unknown key '" + quoted(w[3]) + "' (" + kSomeKeyNames + ")";
        c.kind = ScriptCommand::Key;
    } else if (cmd == "focus-lost" || cmd == "focus-gained") {
        if (!args(0)) return quoted(cmd) + " takes no arguments";
        c.kind = cmd == "focus-lost" ? ScriptCommand::FocusLost : ScriptCommand::FocusGained;
    } else if (cmd == "background" || cmd == "foreground" || cmd == "quit") {
        if (!args(0)) return quoted(cmd) + " takes no arguments";
        c.kind = cmd == "background"   ? ScriptCommand::Background
                 : cmd == "foreground" ? ScriptCommand::Foreground
                                       : ScriptCommand::Quit;
    } else if (cmd == "screenshot" || cmd == "dump") {
        // Words are split at whitespace, so a file name containing a space counts as two arguments
        // and is refused.
        if (!args(1)) return quoted(cmd) + " takes one file name";
        c.kind = cmd == "screenshot" ? ScriptCommand::Screenshot : ScriptCommand::Dump;
        c.file = w[3];
    } else if (std::string wrong = parseWindowEvent(w, c); wrong != "?") {
        return wrong;
    } else {
        return "unknown command '" + quoted(cmd) + "'";
    }
    return {};
}
}  // namespace

const char* playedByName(PlayedBy p) {
    switch (p) {
        case PlayedBy::Player:
            return "player";
        case PlayedBy::Bot:
            return "bot";
        case PlayedBy::Script:
            return "script";
        case PlayedBy::Unknown:
            break;
    }
    return "";
}

std::string quoteForMessage(std::string_view text, size_t limit) {
    std::string out;
    // The limit counts bytes of the input, not of the result: each escaped byte becomes four
    // characters, so 80 of them give 320 and then "..." if text was cut.
    for (size_t i = 0; i < text.size() && i < limit; ++i) {
        // Through unsigned char a byte such as 0xE9 prints as \xe9; as a negative char it would be
        // widened to more hex digits.
        const auto c = static_cast<unsigned char>(text[i]);
        // The backslash is escaped too, so a literal "\x41" in the input can't be confused with an
        // escaped byte.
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

bool parseScript(const std::string& path, std::vector<ScriptCommand>& out, std::string& error,
                 ScriptHeader* header) {
    auto cannotRead = [&](int err) {
        error = path + ": cannot read the script (" + strerror(err) + ")";
        return false;
    };
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return cannotRead(errno);
    // A folder opens like a file and would run as an empty script.
    struct stat st {};
    // The check uses the open descriptor, so it concerns the very file that is read next, even if
    // the path changes meanwhile.
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        close(fd);
        error = path + ": it is a folder, not a script";
        return false;
    }
    std::string text;
    char        buffer[1 << 16];
    ssize_t     n = 0;
    // One byte past the bound is enough to know the script is too long.
    while (text.size() <= kMostScriptBytes &&
           ((n = read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)))
        if (n > 0) text.append(buffer, static_cast<size_t>(n));
    // close may change errno, so the read's reason is saved first.
    const int err = errno;
    close(fd);
    if (n < 0) return cannotRead(err);
    return parseScriptText(text, path, out, error, header);
}

std::string scriptBoundsProblem(std::string_view text) {
    // Shifting right by 20 turns bytes into MB: 64u << 20 is reported as 64.
    if (text.size() > kMostScriptBytes)
        return "more than " + std::to_string(kMostScriptBytes >> 20) + " MB: no script is that long";
    // Newlines are counted, so a last line without one is not included.
    if (static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) > kMostScriptLines)
        return "more than " + std::to_string(kMostScriptLines) + " lines: no script is that long";
    return {};
}

bool parseScriptText(const std::string& text, const std::string& path, std::vector<ScriptCommand>& out,
                     std::string& error, ScriptHeader* header) {
    if (std::string wrong = scriptBoundsProblem(text); !wrong.empty()) {
        error = path + ": " + wrong;
        return false;
    }
    std::istringstream lines(text);
    std::string        line;
    int                number_ = 0;
    // Header lines are checked just as strictly when the caller passes no header; their values
    // then land here and are dropped.
    ScriptHeader       ignored;
    while (std::getline(lines, line)) {
        ++number_;
        std::istringstream words(line);
        Words              w;
        // Splitting at whitespace also removes indentation and the carriage return of a CRLF line,
        // and yields no empty words, so w[0][0] exists.
        for (std::string s; words >> s;) w.push_back(s);
        if (w.empty() || w[0][0] == '#') continue;
        auto fail = [&](const std::string& what) {
            error = path;
            error += ":" + std::to_string(number_) + ": " + what;
            return false;
        };
        ScriptCommand c;
        c.line = number_;
        if (w[0] != "at") {
            const std::string wrong = parseHeaderLine(w, number_, header ? *header : ignored);
            if (!wrong.empty()) return fail(wrong);
            continue;
        }
        // parseCommand reads w[2] without checking, so three words are required here.
        if (w.size() < 3) return fail("missing command after 'at <seconds>'");
        if (!number(w[1], c.at) || c.at < 0) return fail("'" + quoted(w[1]) + "' is not a time in seconds");
        const std::string wrong = parseCommand(w, c);
        if (!wrong.empty()) return fail(wrong);
        out.push_back(c);
    }
    // Lines may come in any order, and commands with equal times keep their line order, so a touch
    // that begins and ends in one step still begins first. Commands already in out before the call
    // are sorted in as well.
    std::stable_sort(out.begin(), out.end(),
                     [](const ScriptCommand& a, const ScriptCommand& b) { return a.at < b.at; });
    return true;
}
