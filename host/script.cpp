// The script parser.
#include "host/script.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "engine/director.h"
#include "engine/event_dispatcher.h"
#include "engine/frame_runner.h"
#include "engine/platform.h"
#include "host/outputs.h"

namespace {
eng::InputEvent windowEvent(const ScriptCommand& c) {
    eng::InputEvent                        e;
    static constexpr eng::InputEvent::Type kTouch[] = {
        eng::InputEvent::TouchBegan, eng::InputEvent::TouchMoved, eng::InputEvent::TouchEnded};
    switch (c.kind) {
        case ScriptCommand::Touch:
            e.type = kTouch[c.key];
            e.x = c.x;
            e.y = c.y;
            break;
        case ScriptCommand::KeyDown:
        case ScriptCommand::KeyUp:
            e.type =
                c.kind == ScriptCommand::KeyDown ? eng::InputEvent::KeyPressed : eng::InputEvent::KeyReleased;
            e.key = c.key;
            break;
        case ScriptCommand::Event:
            e.type = static_cast<eng::InputEvent::Type>(c.key);
            break;
        default:
            e.type = c.kind == ScriptCommand::Hidden ? eng::InputEvent::Hidden : eng::InputEvent::Shown;
            break;
    }
    return e;
}

bool number(const std::string& s, double& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return end && *end == '\0' && std::isfinite(out);
}
}  // namespace

bool parseScript(const std::string& path, std::vector<ScriptCommand>& out, std::string& error,
                 ScriptHeader* header) {
    std::ifstream in(path);
    if (!in) {
        error = path + ": cannot read the script";
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    return parseScriptText(text.str(), path, out, error, header);
}

namespace {

using Words = std::vector<std::string>;

constexpr const char* kKeyNames = "back|menu|p|space|m|enter|r";

// The engine's code for a key name of a script, -1 for an unknown name.
int keyByName(const std::string& name) {
    using eng::KeyCode;
    static const std::pair<const char*, KeyCode> kKeys[] = {
        {"back", KeyCode::KEY_BACK},   {"menu", KeyCode::KEY_MENU}, {"p", KeyCode::KEY_P},
        {"space", KeyCode::KEY_SPACE}, {"m", KeyCode::KEY_M},       {"enter", KeyCode::KEY_ENTER},
        {"r", KeyCode::KEY_R},
    };
    for (const auto& [n, code] : kKeys)
        if (name == n) return static_cast<int>(code);
    return -1;
}

// A key by name or by its engine code (as a recording writes a key without a name); -1 when it is
// neither.
int keyArgument(const std::string& w) {
    if (int named = keyByName(w); named >= 0) return named;
    double code = 0;
    if (number(w, code) && code >= 0 && code <= 1e6 && code == std::floor(code))
        return static_cast<int>(code);
    return -1;
}

// One "at" line's command into c; an empty string when it is good, else what is wrong.
std::string parseCommand(const Words& w, ScriptCommand& c) {
    const std::string& cmd = w[2];
    auto               args = [&](size_t n) { return w.size() == 3 + n; };
    auto               point = [&](size_t i) {
        double x, y;
        if (!number(w[i], x) || !number(w[i + 1], y)) return false;
        c.x = static_cast<float>(x);
        c.y = static_cast<float>(y);
        return true;
    };
    if (cmd == "tap") {
        if (!args(2)) return "tap takes two numbers: tap <x> <y>";
        if (!point(3)) return "tap needs numbers, got '" + w[3] + " " + w[4] + "'";
        c.kind = ScriptCommand::Tap;
    } else if (cmd == "touch") {
        if (!args(3)) return "touch takes a phase and two numbers: touch began|moved|ended <x> <y>";
        c.kind = ScriptCommand::Touch;
        c.key = w[3] == "began"   ? ScriptCommand::Began
                : w[3] == "moved" ? ScriptCommand::Moved
                                  : ScriptCommand::Ended;
        if (w[3] != "began" && w[3] != "moved" && w[3] != "ended")
            return "unknown touch phase '" + w[3] + "'";
        if (!point(4)) return "touch needs numbers, got '" + w[4] + " " + w[5] + "'";
    } else if (cmd == "key" || cmd == "keydown" || cmd == "keyup") {
        if (!args(1)) return cmd + " takes one name: " + cmd + " " + kKeyNames;
        c.key = keyArgument(w[3]);
        if (c.key < 0) return "unknown key '" + w[3] + "' (" + kKeyNames + ")";
        c.kind = cmd == "key"       ? ScriptCommand::Key
                 : cmd == "keydown" ? ScriptCommand::KeyDown
                                    : ScriptCommand::KeyUp;
    } else if (cmd == "focus-lost" || cmd == "focus-gained") {
        if (!args(0)) return cmd + " takes no arguments";
        c.kind = cmd == "focus-lost" ? ScriptCommand::FocusLost : ScriptCommand::FocusGained;
    } else if (cmd == "background" || cmd == "foreground" || cmd == "quit" || cmd == "hidden" ||
               cmd == "shown") {
        if (!args(0)) return cmd + " takes no arguments";
        c.kind = cmd == "background"   ? ScriptCommand::Background
                 : cmd == "foreground" ? ScriptCommand::Foreground
                 : cmd == "hidden"     ? ScriptCommand::Hidden
                 : cmd == "shown"      ? ScriptCommand::Shown
                                       : ScriptCommand::Quit;
    } else if (cmd == "event") {
        double type = 0;
        if (!args(1) || !number(w[3], type) || type < 0 || type > 63 || type != std::floor(type))
            return "event takes a window event's type number: event <0-63>";
        c.kind = ScriptCommand::Event;
        c.key = static_cast<int>(type);
    } else if (cmd == "screenshot" || cmd == "dump") {
        if (!args(1)) return cmd + " takes one file name";
        c.kind = cmd == "screenshot" ? ScriptCommand::Screenshot : ScriptCommand::Dump;
        c.file = w[3];
    } else {
        return "unknown command '" + cmd + "'";
    }
    return {};
}

// One line of a recording's opening; an empty string when it is good, else what is wrong.
std::string parseHeaderLine(const Words& w, int line, ScriptHeader& h) {
    double n = 0;
    if (w[0] == "version" && w.size() == 2) {
        h.version = w[1];
        h.versionLine = line;
    } else if (w[0] == "view" && w.size() == 2) {
        char extra = 0;
        if (sscanf(w[1].c_str(), "%dx%d%c", &h.width, &h.height, &extra) != 2 || h.width < 64 ||
            h.height < 64 || h.width > 8192 || h.height > 8192)
            return "view wants WxH between 64x64 and 8192x8192, got '" + w[1] + "'";
    } else if (w[0] == "level" && w.size() == 2) {
        if (!number(w[1], n) || n < 1 || n > 5 || n != std::floor(n))
            return "level wants 1 to 5, got '" + w[1] + "'";
        h.level = static_cast<int>(n);
    } else if (w[0] == "naive-collision" && w.size() == 1) {
        h.naiveCollision = true;
    } else if (w[0] == "java" && w.size() == 2 && (w[1] == "on" || w[1] == "off")) {
        h.java = w[1] == "on" ? 1 : 0;
    } else if (w[0] == "setting" && w.size() == 3) {
        if (!number(w[2], n) || n != std::floor(n) || std::fabs(n) > 9e15)
            return "setting wants a key and a whole number, got '" + w[2] + "'";
        h.settings.emplace_back(w[1], static_cast<long long>(n));
    } else {
        return "expected 'at <seconds> <command>', got '" + w[0] + "'";
    }
    return {};
}

}  // namespace

bool parseScriptText(const std::string& text, const std::string& path, std::vector<ScriptCommand>& out,
                     std::string& error, ScriptHeader* header) {
    std::istringstream lines(text);
    std::string        line;
    int                number_ = 0;
    ScriptHeader       ignored;
    while (std::getline(lines, line)) {
        ++number_;
        std::istringstream words(line);
        Words              w;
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
        if (w.size() < 3) return fail("missing command after 'at <seconds>'");
        if (!number(w[1], c.at) || c.at < 0) return fail("'" + w[1] + "' is not a time in seconds");
        const std::string wrong = parseCommand(w, c);
        if (!wrong.empty()) return fail(wrong);
        out.push_back(c);
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const ScriptCommand& a, const ScriptCommand& b) { return a.at < b.at; });
    return true;
}

void ScriptPlayer::runDue(double now) {
    for (; next_ < commands_.size() && commands_[next_].at <= now + 1e-6; ++next_) {
        const ScriptCommand& c = commands_[next_];
        switch (c.kind) {
            case ScriptCommand::Tap:
                runner_.tap({c.x, c.y});
                break;
            case ScriptCommand::Key:
                runner_.key(c.key);
                break;
            case ScriptCommand::Background:
                runner_.background();
                break;
            case ScriptCommand::Foreground:
                runner_.foreground();
                break;
            case ScriptCommand::FocusLost:
                runner_.focus(false);
                break;
            case ScriptCommand::FocusGained:
                runner_.focus(true);
                break;
            case ScriptCommand::Touch:
            case ScriptCommand::KeyDown:
            case ScriptCommand::KeyUp:
            case ScriptCommand::Hidden:
            case ScriptCommand::Shown:
            case ScriptCommand::Event:
                runner_.inject(windowEvent(c));
                break;
            case ScriptCommand::Screenshot:
                outputsOk_ &= saveScreenshot(platform_, c.file);
                break;
            case ScriptCommand::Dump:
                outputsOk_ &= saveDump(c.file);
                break;
            case ScriptCommand::Quit:
                runner_.quit();  // commands due at the same moment still run
                break;
        }
    }
}
