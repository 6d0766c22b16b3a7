# The environment every test starts from, whatever the shell that runs ctest has set: the player's
# folders (XDG_*, HOME), the display, the temporary folder, the language, the proxies and the
# program's own switches are cleared or set to known values, so no test depends on the machine it runs on. A test
# that needs one of them sets it for its own runs.
file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/test-home")
set(SKERROW_TEST_ENVIRONMENT
  "HOME=set:${CMAKE_BINARY_DIR}/test-home"
  "LANG=set:C.UTF-8")
foreach(name IN ITEMS XDG_DATA_HOME XDG_CONFIG_HOME XDG_CACHE_HOME XDG_STATE_HOME XDG_RUNTIME_DIR
        XDG_DATA_DIRS XDG_CONFIG_DIRS DISPLAY WAYLAND_DISPLAY TMPDIR LC_ALL LC_CTYPE LC_NUMERIC
        LC_MESSAGES LANGUAGE LOCPATH JAVA_TOOL_OPTIONS _JAVA_OPTIONS JDK_JAVA_OPTIONS SKERROW_VERBOSE
        SKERROW_RENDERER SKERROW_FRAME_STATS SKERROW_HISTORY_TIMING SKERROW_TEST_HISTORY_PAUSE_MS
        SKERROW_MORE_LINK SKERROW_STORE_LINK http_proxy https_proxy HTTP_PROXY HTTPS_PROXY ALL_PROXY all_proxy
        no_proxy NO_PROXY)
  list(APPEND SKERROW_TEST_ENVIRONMENT "${name}=unset:")
endforeach()

# Gives every test added so far in the calling folder's CMakeLists the known environment (call it
# at the folder's end). The GoogleTest programs apply it themselves as they start (their main,
# tests/main/test_main.cpp, is given the list), so they start from it when run by hand too; their
# tests, found by gtest_discover_tests, cannot take a list as a property.
function(skerrow_test_environment)
  get_property(tests DIRECTORY PROPERTY TESTS)
  if(tests)
    set_property(TEST ${tests} APPEND PROPERTY ENVIRONMENT_MODIFICATION ${SKERROW_TEST_ENVIRONMENT})
  endif()
endfunction()
