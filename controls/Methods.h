// The in-game controls: the handlers behind the level's home, menu, pause/play and sound buttons,
// the game-over board's home and menu buttons, and the title's More button.
//
// They keep no state: what they change lives in the shared game context, in the stored "sound"
// setting, or in the director and the audio engine. Each takes the pressed button (or, for more,
// the title layer) and ignores it.
#pragma once

#include "engine/base.h"

class Methods : public eng::Ref {
public:
    static void SoundOnOff(eng::Ref* sender);
    static void playPause(eng::Ref* sender);
    // What the pause button does after its click: pause shows Play, disables home, menu and sound
    // and pauses the director; resume undoes it. Also used when the window loses the focus.
    static void pauseLevel();
    static void resumeLevel();
    static void home(eng::Ref* sender);
    static void rightLabelMenuMethod(eng::Ref* sender);
    static void more(eng::Ref* sender);
    // The registered Methods object; the game registers none, so this is always null.
    static Methods* get_instance();
};
