// The script parser.
#include "host/script.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "engine/director.h"
#include "engine/frame_runner.h"
#include "host/outputs.h"

namespace {
bool number(const std::string& s, double& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return end && *end == '\0' && std::isfinite(out);
}
}  // namespace

bool parseScript(const std::string& path, std::vector<ScriptCommand>& out, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = path + ": cannot read the script";
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    return parseScriptText(text.str(), path, out, error);
}

bool parseScriptText(const std::string& text, const std::string& path, std::vector<ScriptCommand>& out,
                     std::string& error) {
    std::istringstream lines(text);
    std::string        line;
    int                number_ = 0;
    while (std::getline(lines, line)) {
        ++number_;
        std::istringstream       words(line);
        std::vector<std::string> w;
        for (std::string s; words >> s;) w.push_back(s);
        if (w.empty() || w[0][0] == '#') continue;
        auto fail = [&](const std::string& what) {
            error = path;
            error += ":" + std::to_string(number_) + ": " + what;
            return false;
        };
        ScriptCommand c;
        c.line = number_;
        if (w[0] != "at") return fail("expected 'at <seconds> <command>', got '" + w[0] + "'");
        if (w.size() < 3) return fail("missing command after 'at <seconds>'");
        if (!number(w[1], c.at) || c.at < 0) return fail("'" + w[1] + "' is not a time in seconds");
        const std::string& cmd = w[2];
        auto               args = [&](size_t n) { return w.size() == 3 + n; };
        if (cmd == "tap") {
            double x, y;
            if (!args(2)) return fail("tap takes two numbers: tap <x> <y>");
            if (!number(w[3], x) || !number(w[4], y))
                return fail("tap needs numbers, got '" + w[3] + " " + w[4] + "'");
            c.kind = ScriptCommand::Tap;
            c.x = static_cast<float>(x);
            c.y = static_cast<float>(y);
        } else if (cmd == "key") {
            if (!args(1)) return fail("key takes one name: key back|menu");
            if (w[3] == "back")
                c.key = 6;
            else if (w[3] == "menu")
                c.key = 18;
            else
                return fail("unknown key '" + w[3] + "' (back or menu)");
            c.kind = ScriptCommand::Key;
        } else if (cmd == "background" || cmd == "foreground" || cmd == "quit") {
            if (!args(0)) return fail(cmd + " takes no arguments");
            c.kind = cmd == "background"   ? ScriptCommand::Background
                     : cmd == "foreground" ? ScriptCommand::Foreground
                                           : ScriptCommand::Quit;
        } else if (cmd == "screenshot" || cmd == "dump") {
            if (!args(1)) return fail(cmd + " takes one file name");
            c.kind = cmd == "screenshot" ? ScriptCommand::Screenshot : ScriptCommand::Dump;
            c.file = w[3];
        } else {
            return fail("unknown command '" + cmd + "'");
        }
        out.push_back(c);
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const ScriptCommand& a, const ScriptCommand& b) { return a.at < b.at; });
    return true;
}

void ScriptPlayer::runDue(double now) {
    for (; next_ < commands_.size() && commands_[next_].at <= now + 1e-6; ++next_) {
        const ScriptCommand& c = commands_[next_];
        eng::Application*    app = eng::Application::getInstance();
        switch (c.kind) {
            case ScriptCommand::Tap:
                runner_.tap({c.x, c.y});
                break;
            case ScriptCommand::Key:
                runner_.key(c.key);
                break;
            case ScriptCommand::Background:
                app->applicationDidEnterBackground();
                break;
            case ScriptCommand::Foreground:
                app->applicationWillEnterForeground();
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
