// The engine in this process on an off-screen surface, for the tests and benchmarks that drive the
// engine (and the game) directly instead of through the program.
//
// Opening a session shuts down whatever engine ran before, in the one order that works (the scene,
// then every cache of the platform's resources, the store, then the platform), starts the director
// afresh (not paused, animating), opens a headless platform of the given size and points the engine
// at a resource root and a data folder. Ending the session shuts the engine down the same way. The
// game's application object, once made, lives to the end of the process, as it does on the phone.
#pragma once

#include <string>

namespace eng {
class Platform;
}

namespace testing_engine {

struct SessionConfig {
    std::string resources;  // resource root (pictures, sounds, font)
    std::string dataDir;    // writable folder: settings.db goes here (empty: no store file)
    int         width = 1024, height = 768;
    bool        logToStderr = true;  // false: log lines reach only the trace and the sink
};

class EngineSession {
public:
    explicit EngineSession(const SessionConfig& config);
    ~EngineSession();
    EngineSession(const EngineSession&) = delete;
    EngineSession& operator=(const EngineSession&) = delete;

    bool               ok() const { return platform_ != nullptr; }
    const std::string& error() const { return error_; }  // why the surface did not open
    eng::Platform&     platform() { return *platform_; }

private:
    eng::Platform* platform_ = nullptr;  // owned by the engine
    std::string    error_;
};

// Makes the game's application object unless one exists (the game library's native entry).
void ensureGameApp();

}  // namespace testing_engine
