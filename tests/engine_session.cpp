// Engine sessions for in-process tests and benchmarks.
#include "tests/engine_session.h"

#include <jni.h>

#include <memory>

#include "engine/application.h"
#include "engine/director.h"
#include "engine/internal/director_control.h"
#include "engine/internal/platform.h"
#include "engine/internal/program_setup.h"
#include "engine/internal/trace.h"
#include "engine/log.h"
#include "engine/sdl/sdl_platform.h"
#include "engine/store.h"
#include "engine/texture.h"

// Brings the engine up and down inside the test process. The constructor first clears what ran
// before, opens a headless SDL platform, hands it to the director and only then sets the resource,
// data and store paths; the destructor undoes this. The director, the trace and the paths are
// shared by the whole process, so sessions must follow one another and not overlap.
extern "C" void skerrow_app_init(JNIEnv* env);

namespace testing_engine {

EngineSession::EngineSession(const SessionConfig& config) {
    eng::director::shutdown();
    eng::Trace::close();
    eng::setLogToStderr(config.logToStderr);
    std::unique_ptr<eng::Platform> platform(eng::sdl::createPlatform());
    eng::PlatformConfig            pc;
    pc.headless = true;
    pc.width = config.width;
    pc.height = config.height;
    // On failure platform_ stays null, so ok() is false and error_ holds the reason; the
    // unique_ptr frees the unopened platform.
    if (!platform->open(pc, error_)) return;
    eng::director::setPlatform(std::move(platform));
    // A borrowed pointer: the director took ownership in the line above.
    platform_ = eng::director::platform();
    eng::FileRoots::setResourceRoot(config.resources);
    eng::FileRoots::setWritablePath(config.dataDir.empty() ? "./" : config.dataDir + "/");
    eng::StoreFile::setPath(config.dataDir.empty() ? "" : config.dataDir + "/settings.db");
}

EngineSession::~EngineSession() {
    eng::director::shutdown();
    eng::Trace::close();
    eng::StoreFile::setPath("");
    eng::setLogToStderr(true);
}

void ensureGameApp() {
    if (!eng::Application::getInstance()) skerrow_app_init(nullptr);
}

}  // namespace testing_engine
