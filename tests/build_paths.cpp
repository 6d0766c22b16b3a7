/*
 * Hands out paths fixed by the build's macros as string literals, so callers may keep the pointers
 * and free nothing.
 */
#include "tests/build_paths.h"

namespace testing_paths {
const char* program() { return SKERROW_BIN; }
const char* server() { return SKERROW_SERVER_BIN; }
const char* assets() { return SKERROW_ASSETS; }
const char* source() { return SKERROW_SOURCE; }
const char* ioShim() { return SKERROW_IO_SHIM; }
const char* jar() { return SKERROW_JAR; }
const char* jniTestJars() { return SKERROW_JNI_TEST_JARS; }
}  // namespace testing_paths
