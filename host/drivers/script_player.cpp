// Playing a parsed script into the running game.
#include "host/drivers/script_player.h"

#include "engine/director.h"
#include "engine/internal/frame_runner.h"
#include "engine/internal/platform.h"
#include "engine/internal/process_end.h"
#include "host/cli/outputs.h"

namespace {
// A recorded window event as the window gave it.
eng::InputEvent windowEvent(const ScriptCommand& c) {
    eng::InputEvent                        e;
    // Indexed by the command's key for a Touch: 0 is began, 1 moved, 2 ended. Nothing here checks
    // the range, so a key outside 0 to 2 must not get this far.
    static constexpr eng::InputEvent::Type kTouch[] = {
        eng::InputEvent::TouchBegan, eng::InputEvent::TouchMoved, eng::InputEvent::TouchEnded};
    switch (c.kind) {
        case ScriptCommand::Touch:
            e.type = kTouch[c.key];
            e.x = c.x;
            e.y = c.y;
            e.touch = c.touch;
            break;
        case ScriptCommand::KeyDown:
        case ScriptCommand::KeyUp:
            e.type =
                c.kind == ScriptCommand::KeyDown ? eng::InputEvent::KeyPressed : eng::InputEvent::KeyReleased;
            e.key = c.key;
            break;
        case ScriptCommand::Event:
            // The key holds the number of an InputEvent::Type, so reordering that enum changes
            // what an existing script plays. The other fields keep their defaults.
            e.type = static_cast<eng::InputEvent::Type>(c.key);
            break;
        default:
            // From runDue only Hidden and Shown get here; a new kind routed to this function
            // without its own case would come out as Shown.
            e.type = c.kind == ScriptCommand::Hidden ? eng::InputEvent::Hidden : eng::InputEvent::Shown;
            break;
    }
    return e;
}
}  // namespace

std::string ScriptPlayer::where(const ScriptCommand& c) const {
    return path_ + ":" + std::to_string(c.line) + ":";
}

// next_ persists between calls, so each command runs at most once, in list order. The loop stops
// at the first command not yet due, so an earlier time listed after it waits too. The 1e-6 absorbs
// rounding in the clock: a command at 2.0 runs when now is 1.9999995.
void ScriptPlayer::runDue(double now) {
    // A game that ended the process (its back key) takes nothing more, not even what is due now.
    for (; next_ < commands_.size() && commands_[next_].at <= now + 1e-6 && !eng::process::endRequested();
         ++next_) {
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
            case ScriptCommand::Screenshot:
                // The &= makes a failure stick, and the save still runs after an earlier one
                // failed.
                outputsOk_ &= saveScreenshot(platform_, c.file, where(c));
                break;
            case ScriptCommand::Dump:
                outputsOk_ &= saveDump(c.file, where(c));
                break;
            case ScriptCommand::Quit:
                runner_.quit();  // commands due at the same moment still run
                break;
            case ScriptCommand::KeyDown:
            case ScriptCommand::KeyUp:
                // windowKeys is tested first because calling an empty std::function throws; with
                // none set, the key goes straight to the game.
                if (const eng::InputEvent e = windowEvent(c); !windowKeys || !windowKeys(e))
                    runner_.inject(e);
                break;
            case ScriptCommand::Touch:
            case ScriptCommand::Hidden:
            case ScriptCommand::Shown:
            case ScriptCommand::Event:
                runner_.inject(windowEvent(c));
                break;
        }
    }
}
