// The trace: one JSON object a line of what the game did, for tests, bots and demos.
//
// Every line is {"t":<seconds of simulated time>,"ev":"<name>",<fields>}. Only the engine layer and
// the program write it; the game never does. Writing is a buffered append; nothing happens when no
// trace file is open.
#pragma once

#include <string>
#include <string_view>

namespace eng {

class Trace {
public:
    static bool open(const std::string& path, std::string& error);
    static void close();
    static bool isOpen();
    // fields: already formatted JSON members without braces, e.g. "\"name\":\"level1\"" (may be empty).
    static void event(std::string_view ev, std::string_view fields);
    // The clock the lines are stamped with (the program advances it once per frame).
    static void   setTime(double seconds);
    static double time();
};

// A JSON string literal for s, quotes included, with control characters escaped.
std::string jsonQuote(std::string_view s);

}  // namespace eng
