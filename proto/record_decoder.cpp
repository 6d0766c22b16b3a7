// The record decoder: bounded inflation, then the text line by line, each line held to the exact
// form recording gives it (proto/run_record.cpp renders the decoded line again and the two
// must be equal), so anything recording would not write is refused.
#include "proto/record_decoder.h"

#include <zlib.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/event_dispatcher.h"
#include "engine/internal/frame_runner.h"
#include "engine/internal/platform.h"

namespace {

using Kind = ScriptCommand::Kind;

// The stored form of the largest text, incompressible (zlib's own worst case, with room).
constexpr size_t kMostPacked = kRecordHeaderBytes + kMostRecordText + (kMostRecordText >> 8) + 64;

// Little-endian: the byte at s[at] is the lowest, so bytes 00 01 00 00 give 256. The cast through
// uint8_t keeps a byte of 0x80 or more from sign-extending over the higher bits. The caller must
// have checked that at + 4 lies within s.
uint32_t getU32(std::string_view s, size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(s[at + i])) << (8 * i);
    return v;
}

// The result is false in every case, so a caller can store the reason and fail in one statement:
// return refuse(...).
bool refuse(std::string& error, std::string what) {
    error = std::move(what);
    return false;
}

std::string quoted(std::string_view piece) { return "'" + quoteForMessage(piece, 60) + "'"; }

// The zlib stream inflated into exactly `length` bytes: no more fit, and fewer is damage.
bool inflateExactly(std::string_view z, size_t length, std::string& out) {
    // The buffer takes its full size before inflation and avail_out equals that size, so zlib
    // cannot write past it however much the stream would expand to.
    out.assign(length, '\0');
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return false;
    // zlib's next_in is not const by default; inflate only reads from it, so casting the const
    // away changes nothing in the record.
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(z.data()));
    zs.avail_in = static_cast<uInt>(z.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(length);
    const int  rc = inflate(&zs, Z_FINISH);
    // Z_STREAM_END alone would accept a stream shorter than declared or one followed by extra
    // bytes; total_out and avail_in rule those out. A stream longer than `length` runs out of room
    // and never reaches Z_STREAM_END.
    const bool whole = rc == Z_STREAM_END && zs.total_out == length && zs.avail_in == 0;
    inflateEnd(&zs);
    return whole;
}

// Splits at every single space and keeps empty pieces: "a  b" gives "a", "" and "b", so doubled or
// trailing spaces show up as extra words. The result has at least one element, even for an empty
// line, which lets callers read w[0] unchecked. The pieces are views into the line and must not
// outlive it.
std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    for (size_t start = 0;;) {
        const size_t space = line.find(' ', start);
        // At the last word `space` is npos; npos - start is then a huge count, which substr cuts
        // at the end of the line.
        out.push_back(line.substr(start, space - start));
        if (space == std::string_view::npos) return out;
        start = space + 1;
    }
}

// A whole decimal integer (no sign unless allowed, nothing else); false when it is not one.
bool integer(std::string_view w, long long& out) {
    if (w.empty()) return false;
    // from_chars takes a leading minus but no plus and no blanks, so range checks are the
    // caller's. "12x" stops before the x and fails the end test; a value too large for long long
    // fails through ec. Leading zeros pass here and are left to the comparison with the rendered
    // text.
    const auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), out);
    return ec == std::errc() && end == w.data() + w.size();
}

// A finite decimal number within ±limit.
bool decimal(std::string_view w, double limit, double& out) {
    if (w.empty() || w.size() > 40) return false;
    // strtod needs a terminating NUL, which a string_view does not promise, hence the copy; the
    // 40-character limit above keeps it small.
    const std::string s(w);
    char*             end = nullptr;
    out = std::strtod(s.c_str(), &end);
    // strtod also reads "inf", "nan", hexadecimal and leading blanks. isfinite stops the first
    // two; the others are caught when the caller renders the value again and compares the text.
    return end == s.c_str() + s.size() && std::isfinite(out) && std::fabs(out) <= limit;
}

// Both words are parsed before either is stored, so a bad y leaves `in` without a new x.
bool point(std::string_view xw, std::string_view yw, RecordedInput& in) {
    double x = 0, y = 0;
    if (!decimal(xw, kMostCoordinate, x) || !decimal(yw, kMostCoordinate, y)) return false;
    in.x = static_cast<float>(x);
    in.y = static_cast<float>(y);
    return true;
}

// The key codes a window gives the game (engine/event_dispatcher.h), by name or, for a key
// without one, by number.
bool keyCode(std::string_view w, int& code) {
    // A negative result means the name is unknown. Only then is the word tried as a number, and
    // the sole number accepted is KEY_NONE's.
    code = keyCodeByName(w);
    if (code >= 0) return true;
    long long n = -1;
    if (!integer(w, n)) return false;
    code = static_cast<int>(n);
    // Compares the full long long, not the narrowed code, so a large number that happens to
    // truncate to KEY_NONE is still refused.
    return n == static_cast<long long>(eng::KeyCode::KEY_NONE);
}

// One input line's command (the words after the time) into in; "" when it is one, else what is
// wrong with it.
std::string command(const std::vector<std::string_view>& w, RecordedInput& in) {
    // Needs at least three words ("at", the time, the command), which the caller checks; with
    // fewer, the subtraction for args would wrap around. On failure `in` may be half filled and
    // the caller drops it.
    const std::string_view cmd = w[2];
    const size_t           args = w.size() - 3;
    auto                   bare = [&](Kind k) {
        in.kind = k;
        return args == 0 ? "" : "takes no arguments";
    };
    if (cmd == "tap") {
        in.kind = Kind::Tap;
        // The count is tested first, so w[3] and w[4] are read only when they exist. The other
        // commands rely on the same short-circuit order.
        return args == 2 && point(w[3], w[4], in) ? "" : "wants two coordinates within range";
    }
    if (cmd == "touch") {
        in.kind = Kind::Touch;
        if (args != 3 && args != 4) return "wants a phase and two coordinates (and which touch)";
        // An unknown phase leaves the key at -1, which the last line of this branch turns into a
        // refusal.
        in.key = w[3] == "began" ? ScriptCommand::Began : w[3] == "moved" ? ScriptCommand::Moved : -1;
        if (w[3] == "ended") in.key = ScriptCommand::Ended;
        // Which touch, when several were down: written only when it is not the first (0).
        long long which = 0;
        // "touch began 10 20 -2" has four arguments, so w[6] is read and the touch is -2. An
        // explicit 0 is refused because recording leaves it out, and without a fourth argument
        // `which` stays 0.
        if (args == 4 && (!integer(w[6], which) || which >= 0 || which < -1000))
            return "wants which touch, -1000 to -1";
        in.touch = static_cast<int>(which);
        return in.key >= 0 && point(w[4], w[5], in) ? "" : "wants began, moved or ended and two coordinates";
    }
    if (cmd == "key") {
        in.kind = Kind::Key;
        in.key = args == 1 ? keyCodeByName(w[3]) : -1;
        return in.key >= 0 ? "" : "wants a key's name";
    }
    if (cmd == "keydown" || cmd == "keyup") {
        // Unlike "key", these two go through keyCode and so also take the one key that has no
        // name.
        in.kind = cmd == "keydown" ? Kind::KeyDown : Kind::KeyUp;
        return args == 1 && keyCode(w[3], in.key) ? "" : "wants a key the window gives";
    }
    if (cmd == "event") {
        in.kind = Kind::Event;
        long long  type = -1;
        const bool known = args == 1 && integer(w[3], type) &&
                           (type == eng::InputEvent::FocusLost || type == eng::InputEvent::FocusGained);
        in.key = static_cast<int>(type);
        return known ? "" : "wants the type of a focus change";
    }
    // From here on the commands stand alone. Even a trailing space is refused, since words() turns
    // it into an empty fourth word and args becomes 1.
    if (cmd == "background") return bare(Kind::Background);
    if (cmd == "foreground") return bare(Kind::Foreground);
    if (cmd == "hidden") return bare(Kind::Hidden);
    if (cmd == "shown") return bare(Kind::Shown);
    if (cmd == "focus-lost") return bare(Kind::FocusLost);
    if (cmd == "focus-gained") return bare(Kind::FocusGained);
    return "no input a recording holds";
}

// One line of the opening into h; "" when it is one, else what is wrong with it.
std::string openingLine(const std::vector<std::string_view>& w, size_t lineNo, ScriptHeader& h) {
    const std::string_view what = w[0];
    long long              n = 0;
    // Only the leading "#" is checked here; the rest of the comment line is held to its exact text
    // by the comparison at the end of decodeOpening.
    if (lineNo == 1) return what == "#" ? "" : "is not a recording's first line";
    if (what == "version" && w.size() == 2) {
        if (w[1].empty() || w[1].size() > kMostVersion ||
            w[1].find_first_not_of(kVersionCharacters) != std::string_view::npos)
            return "is no version";
        h.version = w[1];
        h.versionLine = static_cast<int>(lineNo);
        return "";
    }
    if (what == "view" && w.size() == 2) {
        const size_t x = w[1].find('x');
        long long    width = 0, height = 0;
        // For "1024x768" x is 4, giving 1024 and 768. A missing side such as "64x" leaves an empty
        // word, which integer() refuses. The bounds also make the narrowing to int below lossless.
        if (x == std::string_view::npos || !integer(w[1].substr(0, x), width) ||
            !integer(w[1].substr(x + 1), height) || width < 64 || height < 64 || width > 8192 ||
            height > 8192)
            return "wants WxH between 64x64 and 8192x8192";
        h.width = static_cast<int>(width);
        h.height = static_cast<int>(height);
        return "";
    }
    if (what == "level" && w.size() == 2) {
        if (!integer(w[1], n) || n < 1 || n > 5) return "wants 1 to 5";
        h.level = static_cast<int>(n);
        return "";
    }
    if (what == "naive-collision" && w.size() == 1) {
        h.naiveCollision = true;
        return "";
    }
    if (what == "java" && w.size() == 2 && (w[1] == "on" || w[1] == "off")) {
        h.java = w[1] == "on" ? 1 : 0;
        return "";
    }
    if (what == "played-by" && w.size() == 2) {
        for (PlayedBy p : {PlayedBy::Player, PlayedBy::Bot, PlayedBy::Script})
            if (w[1] == playedByName(p)) h.playedBy = p;
        return h.playedBy != PlayedBy::Unknown ? "" : "wants player, bot or script";
    }
    if (what == "setting" && w.size() == 3) {
        // Tested before the append, so the list never grows past kMostSettings.
        if (h.settings.size() >= kMostSettings) return "is one setting too many";
        if (w[1].empty() || w[1].size() > kMostSettingKey ||
            w[1].find_first_not_of(kSettingKeyCharacters) != std::string_view::npos)
            return "has a key a recording does not write";
        // Keys must rise strictly in byte order, so an equal key is refused too and no setting can
        // appear twice. "Music" after "music" is out of order, since capitals sort first.
        if (!h.settings.empty() && h.settings.back().first >= w[1]) return "is out of order";
        if (!integer(w[2], n)) return "wants a whole number";
        h.settings.emplace_back(std::string(w[1]), n);
        return "";
    }
    return "is no line of a recording's opening";
}

// Expects an opening that ends in a newline, as decodeRecordText cuts it; otherwise `end` would be
// npos and end + 1 would wrap to 0, restarting the loop. The header is built in a local and moved
// to `out` only once every check has passed.
bool decodeOpening(std::string_view opening, int format, KeptRecord& out, std::string& error) {
    ScriptHeader h;
    size_t       lineNo = 0;
    for (size_t start = 0; start < opening.size();) {
        const size_t           end = opening.find('\n', start);
        const std::string_view line = opening.substr(start, end - start);
        start = end + 1;
        ++lineNo;
        const std::string wrong = openingLine(words(line), lineNo, h);
        if (!wrong.empty())
            return refuse(error, "not as recording writes it: line " + std::to_string(lineNo) + " " +
                                     quoted(line) + " " + wrong);
    }
    // Width 0 can stand for "no view line" because a view line is accepted only from 64 upwards.
    if (h.version.empty() || h.width == 0)
        return refuse(error, "not as recording writes it: no version or view");
    if (format == 1 && h.playedBy != PlayedBy::Unknown)
        return refuse(error, "not as recording writes it: a format 1 record does not say who played");
    if (format == 2 && h.playedBy == PlayedBy::Unknown)
        return refuse(error, "not as recording writes it: it does not say who played");
    // Each line may be right and the whole still not: order, repeats, spacing.
    if (recordOpening(h) != opening)
        return refuse(error, "not as recording writes it: its opening lines are out of order or repeated");
    out.header = std::move(h);
    return true;
}

}  // namespace

bool decodeRecordText(std::string_view text, int format, KeptRecord& out, std::string& error) {
    // Clears whatever an earlier decode left, since the inputs below are appended.
    out = {};
    out.format = format;
    if (format != 1 && format != 2) return refuse(error, "in a format this program does not read");
    if (text.size() > kMostRecordText) return refuse(error, "too long to be a game's record");
    // The final newline is also what lets each search for '\n' below succeed, so `end` is never
    // npos.
    if (text.empty() || text.back() != '\n')
        return refuse(error, "not as recording writes it: it does not end with a quit");
    // Counted before any parsing, so a text of too many lines is refused before the inputs take
    // memory.
    size_t lines = 0;
    for (char c : text) lines += c == '\n';
    if (lines > kMostRecordLines)
        return refuse(error, "too long to be a game's record (" + std::to_string(lines) + " lines)");

    size_t firstInput = text.find("\nat ");
    if (firstInput == std::string_view::npos)
        return refuse(error, "not as recording writes it: it has no quit");
    // Steps over the newline: it stays with the opening as its last byte, and the first input line
    // starts at "at".
    ++firstInput;
    if (!decodeOpening(text.substr(0, firstInput), format, out, error)) return false;
    size_t lineNo = 0;
    for (size_t i = 0; i < firstInput; ++i) lineNo += text[i] == '\n';

    long last = 0;
    bool quit = false;
    for (size_t start = firstInput; start < text.size();) {
        const size_t           end = text.find('\n', start);
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++lineNo;
        auto bad = [&](const std::string& why) {
            return refuse(error, "not as recording writes it: line " + std::to_string(lineNo) + " " +
                                     quoted(line) + " " + why);
        };
        // The loop goes on after the quit just to reach this test; even an empty line after it is
        // refused.
        if (quit) return bad("comes after the quit");
        const std::vector<std::string_view> w = words(line);
        double                              t = 0;
        if (w.size() < 3 || w[0] != "at") return bad("is no input line");
        if (!decimal(w[1], kMostRecordSeconds, t) || t < 0)
            return bad("has no time within the game's length");
        RecordedInput in;
        // Sixty steps make a second: 1.250000 gives step 75. Rounding is needed because most steps
        // have no exact decimal: 0.016667 × 60 is 1.00002, which is step 1.
        in.frame = std::lround(t * 60);
        // An equal step passes, as several inputs may fall in one step.
        if (in.frame < last) return bad("is out of order");
        last = in.frame;
        if (w[2] == "quit" && w.size() == 3) {
            // Rendering the step again exposes a time between steps: 1.260000 rounds to step 76,
            // whose time is not 1.26.
            if (recordQuit(in.frame) != std::string(line) + "\n")
                return bad("has a time that is not a step's");
            out.endFrame = in.frame;
            quit = true;
            continue;
        }
        const std::string wrong = command(w, in);
        if (!wrong.empty()) return bad(wrong);
        // This round trip is what catches odd spellings the parsers tolerate, such as leading
        // zeros or surplus digits. A command added to command() must therefore be rendered by
        // recordLine in the same form, or its lines are refused here.
        if (recordLine(in) != std::string(line) + "\n") return bad("is not written as recording writes it");
        out.inputs.push_back(in);
    }
    if (!quit) return refuse(error, "not as recording writes it: it does not end with a quit");
    // The inputs are in order, so checking the last one covers them all.
    if (!out.inputs.empty() && out.inputs.back().frame >= out.endFrame)
        return refuse(error, "not as recording writes it: an input comes at the quit's step");
    if (out.endFrame > kMostRecordFrames) return refuse(error, "longer than a game's record can be");
    return true;
}

bool decodeRecord(std::string_view packed, KeptRecord& out, std::string& error) {
    out = {};
    // The size test comes first so that the fixed offsets below stay inside the header: format at
    // byte 4, checksum at 5 to 8, text length at 9 to 12, then the zlib stream.
    if (packed.size() < kRecordHeaderBytes || memcmp(packed.data(), kRecordMagic, sizeof kRecordMagic) != 0)
        return refuse(error, "damaged: not a skerrow record");
    const int format = static_cast<uint8_t>(packed[4]);
    if (format != 1 && format != 2)
        return refuse(error,
                      "in record format " + std::to_string(format) + ", which this program does not read");
    const uint32_t crc = getU32(packed, 5), length = getU32(packed, 9);
    // Must stay ahead of inflateExactly, which allocates `length` bytes at once.
    if (length > kMostRecordText || packed.size() > kMostPacked)
        return refuse(error, "damaged: impossible length (or too long to be a game's record)");
    std::string text;
    // The checksum covers the inflated text, not the packed bytes, and is computed only once
    // inflation has succeeded in full.
    if (!inflateExactly(packed.substr(kRecordHeaderBytes), length, text) ||
        static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(text.data()),
                                    static_cast<uInt>(text.size()))) != crc)
        return refuse(error, "damaged: its checksum does not match");
    return decodeRecordText(text, format, out, error);
}

std::vector<ScriptCommand> replayCommands(const KeptRecord& record) {
    std::vector<ScriptCommand> out;
    out.reserve(record.inputs.size() + 1);
    int line = 0;
    for (const RecordedInput& in : record.inputs) {
        ScriptCommand c;
        // Each time is worked out from its own step number rather than summed up, so rounding
        // errors do not build up over a long game.
        c.at = static_cast<double>(in.frame) * eng::FrameRunner::kStep;
        c.kind = in.kind;
        c.x = in.x;
        c.y = in.y;
        c.key = in.key;
        c.touch = in.touch;
        // Counts commands from 1; it is not the line in the record's text, where the opening comes
        // first.
        c.line = ++line;
        out.push_back(c);
    }
    // Goes last without sorting, because a decoded record has its endFrame after every input's
    // step.
    ScriptCommand quit;
    quit.at = static_cast<double>(record.endFrame) * eng::FrameRunner::kStep;
    quit.kind = ScriptCommand::Quit;
    quit.line = ++line;
    out.push_back(quit);
    return out;
}
