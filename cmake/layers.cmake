# The game's layers as build targets, and what each may see: one description for the desktop build
# (CMakeLists.txt) and the browser build (web/CMakeLists.txt).
#
#   program   host/                    may include the engine (public and internal), the backend, host/
#                                      and the game library's exported functions (app/exports.h)
#   game      app/ scenes/ levels/     may include the engine's public headers and its own folders
#             controls/ bridge/
#   engine    engine/, engine/internal/  may include its own headers; never the game, the program or SDL
#   backend   engine/sdl/              may include the engine (public and internal) and SDL
#
# Each layer compiles against include roots that hold only what it may use (cmake/include_roots.cmake
# makes them as folders of links), so a forbidden include does not compile; tests/probes/ proves each
# rule on the real targets' compile commands. engine/ holds what a game may use; engine/internal/
# holds the engine's own machinery (its state, the frame runner, the trace, the safe writer, the
# backend contract), which the program, the backend and the tests see and the game does not.
#
# Before including this file, the caller provides the dependencies as targets of these names:
# PkgConfig::SDL2 (SDL2 with its image, ttf and mixer libraries), SQLite::SQLite3, JPEG::JPEG,
# ZLIB::ZLIB, Threads::Threads, and SKERROW_JNI_INCLUDES (the folders of jni.h). SKERROW_SHARED: the
# engine and the game are shared libraries (the desktop: the program loads the game by name and
# both share one engine); otherwise static (WebAssembly, where the game is linked in).
get_filename_component(SKERROW_SOURCE "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
include("${CMAKE_CURRENT_LIST_DIR}/include_roots.cmake")

# Production code builds without a warning, in both builds.
set(SKERROW_STRICT -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Werror)
# The engine's checks (engine/check.h) stop a Debug build where they fail; a release build logs a
# misuse and goes on.
add_compile_definitions($<$<CONFIG:Debug>:SKERROW_CHECKS>)

skerrow_include_root(engine_api FILES engine/*.h)
skerrow_include_root(engine_internal FILES engine/internal/*.h)
skerrow_include_root(engine_sdl FILES engine/sdl/*.h)
skerrow_include_root(game DIRS app scenes levels controls bridge)
skerrow_include_root(host DIRS host)
# The game library's exported functions: the one game header the program may include.
skerrow_include_root(game_exports FILES app/exports.h)

# A rule broken on purpose, for the test that shows each probe can compile (tests/probes/): the
# forbidden root of each named rule is added to the real target. Never set in a real build.
set(SKERROW_BREAK_RULES "" CACHE STRING "layer rules to break on purpose (tests only)")

if(SKERROW_SHARED)
  set(SKERROW_LIBRARY_KIND SHARED)
else()
  set(SKERROW_LIBRARY_KIND STATIC)
endif()

# Engine: nodes, actions, director, input, store, audio facade, trace. No SDL anywhere in it. Who
# links it sees its public headers; its internal ones stay its own.
file(GLOB SKERROW_ENGINE_SOURCES CONFIGURE_DEPENDS "${SKERROW_SOURCE}/engine/*.cpp"
  "${SKERROW_SOURCE}/engine/internal/*.cpp")
add_library(skerrow_engine ${SKERROW_LIBRARY_KIND} ${SKERROW_ENGINE_SOURCES})
target_include_directories(skerrow_engine PUBLIC ${SKERROW_INCLUDE_engine_api} ${SKERROW_JNI_INCLUDES}
  PRIVATE ${SKERROW_INCLUDE_engine_internal})
target_link_libraries(skerrow_engine PRIVATE SQLite::SQLite3 PUBLIC Threads::Threads ${CMAKE_DL_LIBS})
target_compile_options(skerrow_engine PRIVATE ${SKERROW_STRICT})

# Backend: the engine's Platform on SDL2, a window or an off-screen surface. SDL stays private.
file(GLOB SKERROW_SDL_SOURCES CONFIGURE_DEPENDS "${SKERROW_SOURCE}/engine/sdl/*.cpp")
add_library(skerrow_sdl STATIC ${SKERROW_SDL_SOURCES})
target_include_directories(skerrow_sdl PRIVATE ${SKERROW_INCLUDE_engine_internal} ${SKERROW_INCLUDE_engine_sdl})
target_link_libraries(skerrow_sdl PUBLIC skerrow_engine PRIVATE PkgConfig::SDL2 JPEG::JPEG)
target_compile_options(skerrow_sdl PRIVATE ${SKERROW_STRICT})

# Game: the app's native library. It sees the engine's public headers and its own folders only.
file(GLOB SKERROW_GAME_SOURCES CONFIGURE_DEPENDS "${SKERROW_SOURCE}/app/*.cpp" "${SKERROW_SOURCE}/scenes/*.cpp"
  "${SKERROW_SOURCE}/levels/*.cpp" "${SKERROW_SOURCE}/controls/*.cpp" "${SKERROW_SOURCE}/bridge/*.cpp")
add_library(skerrow_game ${SKERROW_LIBRARY_KIND} ${SKERROW_GAME_SOURCES})
target_include_directories(skerrow_game PRIVATE ${SKERROW_INCLUDE_game})
target_link_libraries(skerrow_game PUBLIC skerrow_engine)
target_compile_options(skerrow_game PRIVATE ${SKERROW_STRICT})
if(SKERROW_SHARED)
  set_target_properties(skerrow_game PROPERTIES OUTPUT_NAME skerrow)
  # Every symbol the game uses comes from the engine or the system: a call into SDL (or anything
  # else the game may not use) fails to link instead of being found in the program at run time.
  target_link_options(skerrow_game PRIVATE -Wl,--no-undefined)
endif()

# A program on the engine: the desktop program, the browser's page and the program under node.
# It sees the engine (public and internal), the backend and host/; the game only through its load
# hook and exported functions (app/exports.h).
function(skerrow_program target)
  target_include_directories(${target} PRIVATE ${SKERROW_INCLUDE_host} ${SKERROW_INCLUDE_engine_internal}
    ${SKERROW_INCLUDE_engine_sdl} ${SKERROW_INCLUDE_game_exports})
  target_link_libraries(${target} PRIVATE skerrow_sdl skerrow_engine SQLite::SQLite3 ZLIB::ZLIB ${CMAKE_DL_LIBS})
  target_compile_options(${target} PRIVATE ${SKERROW_STRICT})
endfunction()

# The rules broken on purpose (see SKERROW_BREAK_RULES above), named as the probes that guard them.
# Called once every target exists.
function(skerrow_break_rules)
  foreach(rule IN LISTS SKERROW_BREAK_RULES)
    if(rule STREQUAL "engine_includes_sdl")
      target_link_libraries(skerrow_engine PRIVATE PkgConfig::SDL2)
    elseif(rule STREQUAL "engine_includes_backend")
      target_include_directories(skerrow_engine PRIVATE ${SKERROW_INCLUDE_engine_sdl})
    elseif(rule STREQUAL "engine_includes_game")
      target_include_directories(skerrow_engine PRIVATE ${SKERROW_INCLUDE_game})
    elseif(rule STREQUAL "engine_includes_host")
      target_include_directories(skerrow_engine PRIVATE ${SKERROW_INCLUDE_host})
    elseif(rule STREQUAL "backend_includes_game")
      target_include_directories(skerrow_sdl PRIVATE ${SKERROW_INCLUDE_game})
    elseif(rule STREQUAL "backend_includes_host")
      target_include_directories(skerrow_sdl PRIVATE ${SKERROW_INCLUDE_host})
    elseif(rule STREQUAL "game_includes_sdl")
      target_link_libraries(skerrow_game PRIVATE PkgConfig::SDL2)
    elseif(rule STREQUAL "game_includes_backend")
      target_include_directories(skerrow_game PRIVATE ${SKERROW_INCLUDE_engine_sdl})
    elseif(rule STREQUAL "game_includes_internal")
      target_include_directories(skerrow_game PRIVATE ${SKERROW_INCLUDE_engine_internal})
    elseif(rule STREQUAL "game_includes_host")
      target_include_directories(skerrow_game PRIVATE ${SKERROW_INCLUDE_host})
    elseif(rule STREQUAL "host_includes_game")
      target_include_directories(skerrow PRIVATE ${SKERROW_INCLUDE_game})
    else()
      message(FATAL_ERROR "SKERROW_BREAK_RULES: no rule named ${rule}")
    endif()
  endforeach()
endfunction()
