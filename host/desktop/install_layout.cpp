// Finding the assets and the jar in a build tree or an installed tree.
#include "host/desktop/install_layout.h"

#include <limits.h>
#include <sys/stat.h>

#include <cstdlib>

namespace {

bool isDirectory(const std::string& p) {
    struct stat st {};
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isRegularFile(const std::string& p) {
    struct stat st {};
    return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

ShippedFile firstOf(std::vector<std::string> candidates, bool (*exists)(const std::string&)) {
    ShippedFile f;
    f.searched = std::move(candidates);
    for (const auto& c : f.searched)
        if (exists(c)) {
            // "bin/../share/games/skerrow" reads better in a message as the folder it is.
            char real[PATH_MAX];
            f.path = realpath(c.c_str(), real) ? std::string(real) : c;
            break;
        }
    return f;
}

}  // namespace

ShippedFile findAssetRoot(const std::string& exeDir) {
    return firstOf({exeDir + "/assets", exeDir + "/../share/games/skerrow"}, isDirectory);
}

ShippedFile findJar(const std::string& exeDir) {
    return firstOf({exeDir + "/skerrow.jar", exeDir + "/../share/games/skerrow/skerrow.jar"}, isRegularFile);
}

std::string describeSearched(const ShippedFile& f) {
    std::string out;
    for (size_t i = 0; i < f.searched.size(); ++i) out += (i ? " or " : "") + f.searched[i];
    return out;
}
