// Playing a parsed script into the running game.
#include "engine/director.h"
#include "engine/frame_runner.h"
#include "host/outputs.h"
#include "host/script.h"

// Feeds due commands to the game in list order. The list must already be sorted by time, as
// parseScriptText leaves it, since runDue stops at the first command that is not yet due.
std::string ScriptPlayer::where(const ScriptCommand& c) const {
    return path_ + ":" + std::to_string(c.line) + ":";
}

void ScriptPlayer::runDue(double now) {
    // next_ survives between calls, so a command runs once, and a late call catches up on
    // everything missed. The small margin absorbs rounding in the clock: a command at 0.3 still
    // runs when now is 0.2999999.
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
            case ScriptCommand::FocusLost:
                runner_.focus(false);
                break;
            case ScriptCommand::FocusGained:
                runner_.focus(true);
                break;
            case ScriptCommand::Screenshot:
                // The save still runs after an earlier failure, and one failure keeps the flag
                // false.
                outputsOk_ &= saveScreenshot(platform_, c.file, where(c));
                break;
            case ScriptCommand::Dump:
                outputsOk_ &= saveDump(c.file, where(c));
                break;
            case ScriptCommand::Quit:
                runner_.quit();  // commands due at the same moment still run
                break;
        }
    }
}
