# The game's layers as build targets, and what each may see: one description for the desktop build
# (CMakeLists.txt) and the browser build (web/CMakeLists.txt).
#
#   program   host/                    may include the engine (public and internal), the backend, proto/,
#                                      host/ and the game library's exported functions (app/exports.h)
#   proto     proto/                   the record format and the world protocol, which the program and
#                                      the server share: may include the engine (public and internal)
#                                      and proto/; never the program, the game or SDL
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
# Every source is compiled once, into one target: the program's folders are static libraries, one a
# concern (skerrow_cli, skerrow_loader, skerrow_desktop, skerrow_drivers, skerrow_history,
# skerrow_world), which the program, the server, the tests and the benchmarks link.
#
# Before including this file, the caller provides the dependencies as targets of these names:
# PkgConfig::SDL2 (SDL2 with its image, ttf and mixer libraries), SQLite::SQLite3, JPEG::JPEG,
# ZLIB::ZLIB, Threads::Threads, and SKERROW_JNI_INCLUDES (the folders of jni.h); SKERROW_DEFAULT_JVM,
# the Java VM the program tries first. SKERROW_SHARED: the desktop, where the engine and the game are
# shared libraries (the program loads the game by name and both share one engine) and the program
# has the world board's client (CURL::libcurl, PkgConfig::SODIUM, nlohmann_json::nlohmann_json);
# otherwise everything is static (WebAssembly: the game is linked in, and the caller adds the
# loader's linked-in stand-in to skerrow_loader; the page has a world client of its own).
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
skerrow_include_root(proto DIRS proto)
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

# ---- the record format and the world protocol (proto/) -----------------------------------------------
# What the program and the server both speak: the script and record text, a kept record's stored form
# and its decoder, and the world board's signatures and wire forms. It stands on the engine (its key
# codes, the frame runner's step, the store's file) and sees neither the program, the game nor SDL.
function(skerrow_proto_layer target)
  target_include_directories(${target} PRIVATE ${SKERROW_INCLUDE_proto} ${SKERROW_INCLUDE_engine_api}
    ${SKERROW_INCLUDE_engine_internal})
  target_compile_options(${target} PRIVATE ${SKERROW_STRICT})
endfunction()
add_library(skerrow_record STATIC "${SKERROW_SOURCE}/proto/script.cpp" "${SKERROW_SOURCE}/proto/run_record.cpp"
  "${SKERROW_SOURCE}/proto/record_decoder.cpp")
skerrow_proto_layer(skerrow_record)
target_link_libraries(skerrow_record PUBLIC skerrow_engine PRIVATE SQLite::SQLite3 ZLIB::ZLIB)
if(SKERROW_SHARED)
  add_library(skerrow_world_proto STATIC "${SKERROW_SOURCE}/proto/world_proto.cpp")
  skerrow_proto_layer(skerrow_world_proto)
  target_link_libraries(skerrow_world_proto PRIVATE PkgConfig::SODIUM)
endif()

# ---- the program (host/) ------------------------------------------------------------------------------
# A program on the engine: the desktop program, the server, the browser's page and the program under
# node, and the program's libraries. It sees the engine (public and internal), the backend, proto/ and
# host/; the game only through its load hook and exported functions (app/exports.h).
function(skerrow_program target)
  target_include_directories(${target} PRIVATE ${SKERROW_INCLUDE_host} ${SKERROW_INCLUDE_proto}
    ${SKERROW_INCLUDE_engine_internal} ${SKERROW_INCLUDE_engine_sdl} ${SKERROW_INCLUDE_game_exports})
  target_compile_options(${target} PRIVATE ${SKERROW_STRICT})
  target_compile_definitions(${target} PRIVATE SKERROW_VERSION="${PROJECT_VERSION}")
endfunction()

# One of the program's folders as a static library: its sources but the ones named EXCEPT, linking
# LINKS (what its sources call).
function(skerrow_host_library name folder)
  cmake_parse_arguments(ARG "" "" "EXCEPT;LINKS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${SKERROW_SOURCE}/host/${folder}/*.cpp")
  foreach(file IN LISTS ARG_EXCEPT)
    list(REMOVE_ITEM sources "${SKERROW_SOURCE}/host/${folder}/${file}")
  endforeach()
  add_library(${name} STATIC ${sources})
  set_property(GLOBAL APPEND PROPERTY SKERROW_HOST_TARGETS ${name})
  skerrow_program(${name})
  target_link_libraries(${name} PUBLIC ${ARG_LINKS})
endfunction()

# The program's start-up steps (cli/startup.cpp), the run they make (cli/desktop_run.cpp) and --watch
# (history/replay.cpp) wire the other libraries together: they are the program's own sources, not a
# library's.
set(SKERROW_PROGRAM_WIRING cli/startup.cpp cli/desktop_run.cpp history/replay.cpp)
# Options, outputs, the scratch data folder, the stop signals, frame figures.
skerrow_host_library(skerrow_cli cli EXCEPT startup.cpp desktop_run.cpp LINKS skerrow_record skerrow_engine)
# The game library (by name, or linked in) and the Java VM.
if(SKERROW_SHARED)
  skerrow_host_library(skerrow_loader loader LINKS skerrow_cli ${CMAKE_DL_LIBS})
else()
  skerrow_host_library(skerrow_loader loader EXCEPT game_library.cpp LINKS skerrow_cli skerrow_game)
endif()
target_compile_definitions(skerrow_loader PRIVATE SKERROW_DEFAULT_JVM="${SKERROW_DEFAULT_JVM}")
# Share, the install's layout, the asset check, the window's place.
skerrow_host_library(skerrow_desktop desktop LINKS skerrow_loader skerrow_engine ZLIB::ZLIB)
# The script player, the bot, the spawn trace.
skerrow_host_library(skerrow_drivers drivers LINKS skerrow_cli skerrow_loader skerrow_record)
# Kept games, the game tracker, --scores, the watch controls.
skerrow_host_library(skerrow_history history EXCEPT replay.cpp LINKS skerrow_cli skerrow_loader skerrow_record
  SQLite::SQLite3 nlohmann_json::nlohmann_json)
set(SKERROW_PROGRAM_LIBRARIES skerrow_history skerrow_drivers skerrow_desktop skerrow_loader skerrow_cli
  skerrow_record skerrow_sdl skerrow_engine)
if(SKERROW_SHARED)
  # The world board's client: HTTP and HTTPS through libcurl, JSON, the player's Ed25519 key.
  skerrow_host_library(skerrow_world world LINKS skerrow_history skerrow_cli skerrow_world_proto)
  target_link_libraries(skerrow_world PRIVATE CURL::libcurl PkgConfig::SODIUM nlohmann_json::nlohmann_json)
  list(PREPEND SKERROW_PROGRAM_LIBRARIES skerrow_world)
endif()

# The desktop program (also under node): main() and its wiring, on every library of the program.
function(skerrow_host_program target)
  file(GLOB own CONFIGURE_DEPENDS "${SKERROW_SOURCE}/host/*.cpp")
  foreach(file IN LISTS SKERROW_PROGRAM_WIRING)
    list(APPEND own "${SKERROW_SOURCE}/host/${file}")
  endforeach()
  target_sources(${target} PRIVATE ${own})
  set_property(GLOBAL APPEND PROPERTY SKERROW_HOST_TARGETS ${target})
  skerrow_program(${target})
  target_link_libraries(${target} PRIVATE ${SKERROW_PROGRAM_LIBRARIES})
endfunction()

# The rules broken on purpose (see SKERROW_BREAK_RULES above), named as the probes that guard them:
# <layer>_includes_<what> gives every target of the layer what it may not see (an include root, or
# SDL). Called once every target exists (the server's too, whose root is SKERROW_INCLUDE_server).
function(skerrow_break_rules)
  get_property(layer_host GLOBAL PROPERTY SKERROW_HOST_TARGETS)
  set(layer_engine skerrow_engine)
  set(layer_backend skerrow_sdl)
  set(layer_game skerrow_game)
  set(layer_proto skerrow_record skerrow_world_proto)
  set(layer_server skerrow_server_core)
  set(root_backend ${SKERROW_INCLUDE_engine_sdl})
  set(root_internal ${SKERROW_INCLUDE_engine_internal})
  set(root_game ${SKERROW_INCLUDE_game})
  set(root_host ${SKERROW_INCLUDE_host})
  set(root_proto ${SKERROW_INCLUDE_proto})
  set(root_server ${SKERROW_INCLUDE_server})
  foreach(rule IN LISTS SKERROW_BREAK_RULES)
    string(REGEX MATCH "^([a-z]+)_includes_([a-z]+)$" named "${rule}")
    set(layer "${CMAKE_MATCH_1}")
    set(what "${CMAKE_MATCH_2}")
    if(NOT named OR NOT DEFINED layer_${layer} OR NOT (what STREQUAL "sdl" OR DEFINED root_${what}))
      message(FATAL_ERROR "SKERROW_BREAK_RULES: no rule named ${rule}")
    endif()
    foreach(target IN LISTS layer_${layer})
      if(what STREQUAL "sdl")
        target_link_libraries(${target} PRIVATE PkgConfig::SDL2)
      else()
        target_include_directories(${target} PRIVATE ${root_${what}})
      endif()
    endforeach()
  endforeach()
endfunction()
