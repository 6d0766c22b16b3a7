// Where the program finds what it ships with: the build tree keeps the assets and the jar beside
// the executable; an installed tree keeps them in ../share/skerrow and ../lib/skerrow, relative to
// bin/, so a tree moved to another prefix still finds them. No absolute path is built in.
#pragma once

#include <string>
#include <vector>

struct ShippedFile {
    std::string              path;      // the first candidate that exists; empty when none does
    std::vector<std::string> searched;  // every candidate, in the order tried
};

// The resource root: <exe>/assets (build tree), else <exe>/../share/skerrow (installed).
ShippedFile findAssetRoot(const std::string& exeDir);
// The Java side: <exe>/skerrow.jar (build tree), else <exe>/../lib/skerrow/skerrow.jar (installed).
ShippedFile findJar(const std::string& exeDir);
// The searched candidates as "A or B", for messages.
std::string describeSearched(const ShippedFile& f);
