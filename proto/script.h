// Scripts for the program: timed commands, one a line, checked whole before anything runs.
//
//   at <seconds> tap <x> <y>          a tap in view pixels, top-left origin
//   at <seconds> key <name>             a key pressed and released: back, menu (the phone's two),
//                                       escape, enter, space, tab, backtab (Shift+Tab), left,
//                                       right, up, down, digit0 … digit9, p, m, r
//   at <seconds> background|foreground|quit
//   at <seconds> focus-lost|focus-gained   the window losing or regaining the keyboard focus
//   at <seconds> screenshot <file.png> | dump <file.json>
// A window's own events, as a recording (--record) writes them and the window gave them:
//   at <seconds> touch began|moved|ended <x> <y> [<touch>]  (the mouse or a finger; which one, when
//                                                          several are down: -1, -2 … , 0 if left out)
//   at <seconds> keydown|keyup back|menu|<code>
//   at <seconds> hidden|shown                        (minimised or hidden, and back)
//   at <seconds> event <type>                        (any other window event, by its type number, 0-9)
// A recording also says how its run began, in lines without a time (a hand-written script needs
// none of them):
//   version <v>            the program that recorded it; another version is refused
//   view <W>x<H>           the view size
//   level <N>              the run started in level N (--level)
//   naive-collision        the run used the full crash scan
//   java on|off            whether the run had a Java VM
//   played-by player|bot|script   who gave the run its inputs: a player at the window, the bot
//                          (--autoplay) or a script (--script, or a headless run)
//   setting <key> <int>    a stored setting as the run found it
// Blank lines and lines starting with # are skipped.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct ScriptCommand {
    enum Kind {
        Tap,
        Key,
        Background,
        Foreground,
        FocusLost,
        FocusGained,
        Screenshot,
        Dump,
        Quit,
        Touch,
        KeyDown,
        KeyUp,
        Hidden,
        Shown,
        Event
    };
    enum Phase { Began, Moved, Ended };  // of a Touch
    double      at = 0;
    Kind        kind = Quit;
    float       x = 0, y = 0;
    int         key = 0;    // Key, KeyDown, KeyUp: the engine key code; Touch: its Phase; Event: its type
    int         touch = 0;  // Touch: which one (InputEvent::touch)
    std::string file;
    int         line = 0;
};

// Who gave a recorded run its inputs; Unknown for records kept before the record said so.
enum class PlayedBy { Unknown, Player, Bot, Script };
// The word a recording writes for it ("player", "bot", "script"; "" for Unknown).
const char* playedByName(PlayedBy p);

// How a recorded run began (see the top of this file); empty fields were not given.
struct ScriptHeader {
    std::string                                    version;
    int                                            width = 0, height = 0;
    int                                            level = 0;
    bool                                           naiveCollision = false;
    int                                            java = -1;  // -1 not said, 0 off, 1 on
    PlayedBy                                       playedBy = PlayedBy::Unknown;
    std::vector<std::pair<std::string, long long>> settings;
    int                                            versionLine = 0;
};

// A script is read as untrusted, like a kept record: at most this many bytes and lines (a recording
// of hours of play at the window fits; /dev/zero or a stray binary does not).
constexpr size_t kMostScriptBytes = 64u << 20;
constexpr size_t kMostScriptLines = 1000000;
// Empty when text is within those bounds, else what is wrong ("more than … lines").
std::string scriptBoundsProblem(std::string_view text);

// Parses a script file. On a bad line: false, error = "file:line: what is wrong".
bool parseScript(const std::string& path, std::vector<ScriptCommand>& out, std::string& error,
                 ScriptHeader* header = nullptr);
// Parses script text (path only names it in errors).
bool parseScriptText(const std::string& text, const std::string& path, std::vector<ScriptCommand>& out,
                     std::string& error, ScriptHeader* header = nullptr);

// The script's name of a key (see above), or its number for a key without one.
std::string keyName(int code);
// The engine's code of a key named in a script (back, menu, escape, ..., digit9); -1 for another name.
int keyCodeByName(std::string_view name);

// Text for an error message: at most limit bytes of text, with every byte that is not printable
// ASCII (and the backslash) written as \xNN, and "..." when it was cut.
std::string quoteForMessage(std::string_view text, size_t limit = 80);
