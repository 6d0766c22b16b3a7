// A temporary data folder that goes away with the program.
#include "host/cli/scratch_data.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "engine/internal/program_setup.h"

namespace {

std::string scratchDir;  // empty once removed (or never made)

void removeAtExit() { removeScratchDataDir(); }

}  // namespace

std::string makeScratchDataDir(std::string& error) {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/skerrow-data-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        error = "cannot make a temporary data folder " + pattern + " (" + strerror(errno) + ")";
        return {};
    }
    scratchDir = pattern;
    atexit(removeAtExit);
    eng::StoreFile::setThrowawayFolder(scratchDir);  // its settings go with it: nothing need be durable
    return scratchDir;
}

void removeScratchDataDir() {
    if (scratchDir.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(scratchDir, ec);
    scratchDir.clear();
}
