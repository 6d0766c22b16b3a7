// Reading a world server's answers, which are untrusted: JSON parsed only when its nesting is
// shallow (a deep one is refused before the parser sees it), fields read without trusting their
// types, and the server's words made safe to print (control characters, C1 codes, direction
// overrides and broken UTF-8 escaped, the length bounded) on every path to the terminal or a notice.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "host/world/world_client.h"

namespace world {

constexpr int    kMostAnswerDepth = 32;
constexpr size_t kMostShownBytes = 300;

// The answer's JSON, or null when it is not JSON or nests too deep.
nlohmann::json answerJson(const HttpAnswer& a);
// The server's words as they may be printed: escaped as \xNN or \uNNNN, at most `most` bytes.
std::string shown(const std::string& words, size_t most = kMostShownBytes);
// Why an exchange did not give what was asked, for a line: the problem's detail (RFC 9457) and the
// status, or what the client met. Shown.
std::string reasonOf(const HttpAnswer& a);

// One row of a level's top list (name and date shown).
struct BoardRow {
    long long   rank = 0, score = 0, id = 0;
    std::string name, date;
};
// The rows of a top list answer; false when it is not one (rows that are not objects are skipped).
bool readBoard(const nlohmann::json& j, std::vector<BoardRow>& rows);

// A world game's state: queued, running, proven (score, rank or not listed) or refused (reason).
struct WorldGame {
    std::string state, reason;  // both shown
    long long   level = 0, score = 0, claimedScore = -1, rank = 0, listedGame = 0;
    bool        listed = false;
    double      seconds = 0;
};
// False when the answer is not a game.
bool readGame(const nlohmann::json& j, WorldGame& g);

}  // namespace world
