// Who the player is to the world leaderboard, kept in the data folder: an Ed25519 key pair made on
// the first submission ("world-key", the secret key in base64, readable by the player only, never
// replaced; a key file others could read, or another user's, is refused as ssh refuses one), and
// the remembered choices ("world.conf": the server, the name, and whether every finished game is
// sent). There are no passwords: a name belongs to the first key that used it.
#pragma once

#include <string>

namespace world {

struct WorldConfig {
    std::string server, name;
    bool        submitEveryGame = false;
};

// Reads world.conf of the data folder (missing: defaults). False with a reason when it is damaged.
bool readWorldConfig(const std::string& dataDir, WorldConfig& out, std::string& error);
bool writeWorldConfig(const std::string& dataDir, const WorldConfig& c, std::string& error);
// The player's secret key, made (and kept) the first time. False with a reason.
bool playerKey(const std::string& dataDir, std::string& secretKey, std::string& error);

}  // namespace world
