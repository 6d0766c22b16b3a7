// Where the program finds what it ships with: the build tree keeps the assets and the jar beside
// the executable; an installed tree keeps them in ../share/games/skerrow, relative to bin/ (or
// games/), so a tree moved to another prefix still finds them. No absolute path is built in. That
// folder is never the player's data folder (share/skerrow of the same prefix, for ~/.local).
#pragma once

#include <string>
#include <vector>

struct ShippedFile {
    std::string              path;      // the first candidate that exists; empty when none does
    std::vector<std::string> searched;  // every candidate, in the order tried
};

// The resource root: <exe>/assets (build tree), else <exe>/../share/games/skerrow (installed).
ShippedFile findAssetRoot(const std::string& exeDir);
// The Java side: <exe>/skerrow.jar (build tree), else <exe>/../share/games/skerrow/skerrow.jar (installed).
ShippedFile findJar(const std::string& exeDir);
// The searched candidates as "A or B", for messages.
std::string describeSearched(const ShippedFile& f);
