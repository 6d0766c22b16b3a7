// Reading a server's answers without trusting them.
#include "host/world/world_answer.h"

#include <cstdio>

#include "proto/world_proto.h"

namespace world {
namespace {

using json = nlohmann::json;

// A missing key, a value of another type or a j that is no object gives the fallback: find() on a
// non-object returns end(). A JSON 3.0 counts as another type here, because only integers pass.
long long intOf(const json& j, const char* key, long long otherwise = 0) {
    const auto it = j.find(key);
    return it != j.end() && it->is_number_integer() ? it->get<long long>() : otherwise;
}
double realOf(const json& j, const char* key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_number() ? it->get<double>() : 0;
}
std::string textOf(const json& j, const char* key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}
bool flagOf(const json& j, const char* key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_boolean() && it->get<bool>();
}

// The length of the UTF-8 sequence at s[i] and its code point; 0 when it is not a well-formed one.
size_t codePointAt(const std::string& s, size_t i, char32_t& cp) {
    const auto lead = static_cast<unsigned char>(s[i]);
    if (lead < 0x80) {
        cp = lead;
        return 1;
    }
    // Continuation bytes (0x80 to 0xbf), 0xc0, 0xc1 and everything above 0xf4 give 0, since none
    // of them can begin a well-formed sequence.
    const size_t n = lead >= 0xf0 && lead <= 0xf4  ? 4
                     : lead >= 0xe0 && lead < 0xf0 ? 3
                     : lead >= 0xc2 && lead < 0xe0 ? 2
                                                   : 0;
    if (n == 0 || i + n > s.size()) return 0;
    // The mask keeps the lead byte's payload: 0x1f, 0x0f or 0x07 for n of 2, 3 or 4. For e2 82 ac
    // that is 2, then 0x82, then 0x20ac, the euro sign.
    cp = lead & (0x7f >> n);
    for (size_t k = 1; k < n; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xc0) != 0x80) return 0;
        cp = (cp << 6) | (c & 0x3f);
    }
    // A value below the least for its length is an overlong form: e0 80 80 decodes to 0, under
    // 0x800, and is refused so that no control character slips past hidden() in a longer spelling.
    const char32_t least = n == 2 ? 0x80 : n == 3 ? 0x800 : 0x10000;
    return cp < least || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff) ? 0 : n;
}

// Characters a terminal acts on or that change how the rest of the line reads.
bool hidden(char32_t cp) {
    return cp < 0x20 || (cp >= 0x7f && cp <= 0x9f) || cp == 0x200e || cp == 0x200f ||
           (cp >= 0x2028 && cp <= 0x202e) || (cp >= 0x2066 && cp <= 0x2069) || cp == 0xfeff;
}

}  // namespace

json answerJson(const HttpAnswer& a) {
    if (!shallowJson(a.body, kMostAnswerDepth)) return json();
    json j = json::parse(a.body, nullptr, false);
    return j.is_discarded() ? json() : j;
}

std::string shown(const std::string& words, size_t most) {
    std::string out;
    char        hex[16];
    for (size_t i = 0; i < words.size();) {
        char32_t     cp = 0;
        const size_t n = codePointAt(words, i, cp);
        std::string  piece;
        if (n == 0) {
            snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(words[i]));
            piece = hex;
        } else if (hidden(cp) && cp < 0x80) {
            snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned>(cp));
            piece = hex;
        } else if (hidden(cp)) {
            snprintf(hex, sizeof hex, "\\u%04x", static_cast<unsigned>(cp));
            piece = hex;
        } else {
            piece = words.substr(i, n);
        }
        // A piece goes in whole or not at all, so the limit never splits an escape or a multi-byte
        // character.
        if (out.size() + piece.size() > most) return out + "...";
        out += piece;
        // A broken sequence advances by one byte, so the bytes after its lead are read afresh and
        // the loop still moves on when n is 0.
        i += n ? n : 1;
    }
    return out;
}

std::string reasonOf(const HttpAnswer& a) {
    // With no status the text is the client's own, but it can quote a redirect address from the
    // server, so it is escaped too, with room for 600 bytes.
    if (!a.status) return shown(a.error, 2 * kMostShownBytes);
    const json        j = answerJson(a);
    const std::string detail = j.is_object() ? textOf(j, "detail") : "";
    if (!detail.empty()) return shown(detail) + " (HTTP " + std::to_string(a.status) + ")";
    return "the server answered HTTP " + std::to_string(a.status);
}

bool readBoard(const json& j, std::vector<BoardRow>& rows) {
    rows.clear();
    if (!j.is_object() || !j.contains("games") || !j["games"].is_array()) return false;
    for (const json& g : j["games"]) {
        if (!g.is_object()) continue;
        // The date is cut to 10 bytes before escaping, and 40 is enough even if each byte becomes
        // a four-character \xNN.
        rows.push_back({intOf(g, "rank"), intOf(g, "score"), intOf(g, "id"), shown(textOf(g, "name"), 64),
                        shown(textOf(g, "date").substr(0, 10), 40)});
    }
    return true;
}

bool readGame(const json& j, WorldGame& g) {
    if (!j.is_object()) return false;
    g.state = shown(textOf(j, "state"), 40);
    g.reason = shown(textOf(j, "reason"));
    g.level = intOf(j, "level");
    g.score = intOf(j, "score");
    // -1 marks a claim that was not given, which provenLine must tell from a claimed score of 0.
    g.claimedScore = intOf(j, "claimedScore", -1);
    g.rank = intOf(j, "rank");
    g.listedGame = intOf(j, "listedGame");
    g.listed = flagOf(j, "listed");
    g.seconds = realOf(j, "seconds");
    return true;
}

}  // namespace world
