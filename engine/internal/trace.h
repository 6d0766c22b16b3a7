// The trace: one JSON object a line of what the game did, for tests, bots and demos.
//
// Every line is {"t":<seconds of simulated time>,"ev":"<name>",<fields>}. Only the engine layer and
// the program write it; the game never does. Each line is written whole as it is made (one write
// call); nothing happens when no trace file is open. The file is opened the safe way (safe_file.h).
#pragma once

#include <string>
#include <string_view>

namespace eng {

class Trace {
public:
    static bool open(const std::string& path, std::string& error);
    static void close();
    // Closes the file; false with one line when any line could not be written (the file then ends
    // at its last whole line).
    static bool finish(std::string& error);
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
