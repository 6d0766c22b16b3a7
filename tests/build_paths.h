#pragma once

// Where this build tree keeps the programs and files the tests run and read. The paths are
// compiled into build_paths.cpp alone, so no other test source holds a path of its checkout:
// those compile to the same object in any clone, and ccache gives them back there.
namespace testing_paths {
const char* program();      // the game (build/skerrow)
const char* server();       // the world board's server (build/skerrow-server)
const char* assets();       // the build's resource root (build/assets)
const char* source();       // the checkout
const char* ioShim();       // the syscall shim the safe writer's test preloads
const char* jar();          // the game's Java side (build/skerrow.jar)
const char* jniTestJars();  // the folder of the bridge tests' own jars
}  // namespace testing_paths
