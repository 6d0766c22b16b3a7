// The names of the program's and the engine's enums, for GoogleTest: a failed comparison says
// "PlayedBy::Bot" where it would say "4-byte object <02-00 00-00>" (found by argument-dependent
// lookup, so each PrintTo is in its enum's namespace).
#pragma once

#include <ostream>

#include "engine/audio.h"
#include "engine/internal/platform.h"
#include "proto/script.h"

// The table follows the enum's numeric order, so a new value needs its name at the same place and
// a larger bound. The unsigned cast turns a negative value into a huge one, which the bound then
// catches as "?".
inline void PrintTo(PlayedBy p, std::ostream* os) {
    static const char* const names[] = {"Unknown", "Player", "Bot", "Script"};
    const auto               i = static_cast<unsigned>(p);
    *os << "PlayedBy::" << (i < 4 ? names[i] : "?");
}

inline void PrintTo(ScriptCommand::Kind k, std::ostream* os) {
    static const char* const names[] = {"Tap",         "Key",        "Background", "Foreground", "FocusLost",
                                        "FocusGained", "Screenshot", "Dump",       "Quit",       "Touch",
                                        "KeyDown",     "KeyUp",      "Hidden",     "Shown",      "Event"};
    // The number is printed too, so a value outside the table can still be told: 15 gives
    // "ScriptCommand::? (15)".
    const auto               i = static_cast<unsigned>(k);
    *os << "ScriptCommand::" << (i < sizeof names / sizeof names[0] ? names[i] : "?") << " (" << i << ")";
}

namespace eng {

// The enum is nested in a class of eng, and argument-dependent lookup searches that class's
// namespace.
inline void PrintTo(SimpleAudioEngine::MusicState s, std::ostream* os) {
    static const char* const names[] = {"Stopped", "Playing", "Paused"};
    const auto               i = static_cast<unsigned>(s);
    *os << "MusicState::" << (i < 3 ? names[i] : "?");
}

inline void PrintTo(InputEvent::Type t, std::ostream* os) {
    // This order is not ScriptCommand's: Hidden is 5 here and 12 there.
    static const char* const names[] = {"TouchBegan",  "TouchMoved", "TouchEnded", "KeyPressed",
                                        "KeyReleased", "Hidden",     "Shown",      "FocusLost",
                                        "FocusGained", "Quit"};
    const auto               i = static_cast<unsigned>(t);
    *os << "InputEvent::" << (i < sizeof names / sizeof names[0] ? names[i] : "?") << " (" << i << ")";
}

// Value 2 prints "Renderer::Accelerated" and 3 prints "Renderer::?".
inline void PrintTo(Renderer r, std::ostream* os) {
    static const char* const names[] = {"Auto", "Software", "Accelerated"};
    const auto               i = static_cast<unsigned>(r);
    *os << "Renderer::" << (i < 3 ? names[i] : "?");
}

}  // namespace eng
