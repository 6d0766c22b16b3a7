# The desktop program around the game: the install tree, the Debian packages (CPack) and their tests.
#
# `cmake --install build --prefix DIR` gives a tree that works wherever it is moved:
#   bin/skerrow                             RUNPATH $ORIGIN/../lib/games/skerrow
#   lib/games/skerrow/libskerrow.so         the game, still loaded by name with dlopen, found through that RUNPATH
#   lib/games/skerrow/libskerrow_engine.so  the engine the program and the game share
#   share/games/skerrow/                    pictures, sounds, the window icon, fonts/arial.ttf and the Java
#                                           side (skerrow.jar): Debian's place for a game's data, never the
#                                           player's data folder (share/skerrow of the same prefix, for
#                                           ~/.local)
#   share/applications/                     the menu entry, which runs the installed program by its full path
#   share/metainfo/, share/icons/hicolor/, share/man/man6/, share/doc/skerrow/
# The program looks for its assets and jar beside itself first (the build tree) and then at those
# places relative to bin/ (host/desktop/install_layout.cpp), so no absolute path is built in (the
# menu entry names the prefix it was installed to). `cmake --build build --target uninstall` removes
# what the last install put there: its files, and the folders it had to make that are empty again.
#
# The packages install the same tree under /usr: `skerrow` (the program in /usr/games, Debian's place
# for games, and the libraries, icons, menu entry, AppStream file and manual page) and `skerrow-data`
# (Architecture: all; the pictures, sounds and jar, with the font as a link to Debian's own Liberation
# Sans: a copy of a packaged font is a fault in a Debian package). Components: `program` and `font`
# for a plain install only; `gameprogram`, `fontlink` and `datadoc` for the packages only; `game` and
# `data` for both.

set(SKERROW_APP_ID com.velmoor.skerrow)
set(SKERROW_DESKTOP_SRC "${CMAKE_SOURCE_DIR}/desktop")
set(SKERROW_DESKTOP_OUT "${CMAKE_BINARY_DIR}/desktop")
set(SKERROW_ICON_SIZES 16 22 24 32 48 64 128 256 512)
set(SKERROW_LIBDIR lib/games/skerrow)
set(SKERROW_DATADIR share/games/skerrow)

set_target_properties(skerrow PROPERTIES INSTALL_RPATH "$ORIGIN/../${SKERROW_LIBDIR}")
# The game library finds the engine library beside it (the program has it loaded already, but the
# game library should not depend on that).
set_target_properties(skerrow_game PROPERTIES INSTALL_RPATH "$ORIGIN")

# Hardening of the installed binaries, as Debian builds its packages: stack protector, checked
# string and memory functions where the optimiser can check them, read-only relocations bound at
# start. The sanitizer build (Debug, unoptimised) leaves out what needs the optimiser. The programs'
# code is in their libraries too (SKERROW_HOST_TARGETS: each of host/'s and the program; the record's;
# the server's core).
get_property(SKERROW_HARDENED GLOBAL PROPERTY SKERROW_HOST_TARGETS)
foreach(target ${SKERROW_HARDENED} skerrow-server skerrow_server_core skerrow_record skerrow_world_proto skerrow_game
               skerrow_engine skerrow_sdl)
  target_compile_options(${target} PRIVATE -fstack-protector-strong -Wformat -Werror=format-security
    $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
  target_link_options(${target} PRIVATE -Wl,-z,relro -Wl,-z,now)
endforeach()

# Debian wants manual pages and changelogs compressed, without a time stamp in the gzip header.
add_custom_command(
  OUTPUT "${SKERROW_DESKTOP_OUT}/skerrow.6.gz" "${SKERROW_DESKTOP_OUT}/changelog.gz"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${SKERROW_DESKTOP_OUT}"
  COMMAND ${CMAKE_COMMAND} -E copy "${SKERROW_DESKTOP_SRC}/skerrow.6" "${SKERROW_DESKTOP_SRC}/changelog"
          "${SKERROW_DESKTOP_OUT}"
  COMMAND gzip -9nf "${SKERROW_DESKTOP_OUT}/skerrow.6" "${SKERROW_DESKTOP_OUT}/changelog"
  DEPENDS "${SKERROW_DESKTOP_SRC}/skerrow.6" "${SKERROW_DESKTOP_SRC}/changelog"
  COMMENT "Compressing the manual page and the changelog"
  VERBATIM)
add_custom_target(skerrow_desktop_files ALL
  DEPENDS "${SKERROW_DESKTOP_OUT}/skerrow.6.gz" "${SKERROW_DESKTOP_OUT}/changelog.gz")

# ---- what is installed ---------------------------------------------------------------------------

# First of all: which folders this install makes (for the uninstall), before anything is put there.
install(CODE "
  set(SKERROW_ASSETS \"${SKERROW_ASSETS}\")
  set(SKERROW_INSTALL_DIRS bin games ${SKERROW_LIBDIR} ${SKERROW_DATADIR} share/applications share/metainfo
    share/icons/hicolor/scalable/apps share/man/man6 share/doc/skerrow share/doc/skerrow-data)
  foreach(size ${SKERROW_ICON_SIZES})
    list(APPEND SKERROW_INSTALL_DIRS share/icons/hicolor/\${size}x\${size}/apps)
  endforeach()
  set(SKERROW_MADE_DIRS_FILE \"${CMAKE_BINARY_DIR}/install_made_dirs.txt\")
  include(\"${CMAKE_SOURCE_DIR}/cmake/install_dirs.cmake\")
")

# Debian keeps games in /usr/games (on every user's PATH), so the package puts the program there;
# ../lib/games/skerrow and ../share/games/skerrow are the same seen from games/ as from bin/.
install(TARGETS skerrow RUNTIME DESTINATION bin COMPONENT program)
install(TARGETS skerrow RUNTIME DESTINATION games COMPONENT gameprogram EXCLUDE_FROM_ALL)
install(TARGETS skerrow_game skerrow_engine LIBRARY DESTINATION ${SKERROW_LIBDIR} COMPONENT game)
# The compiler's name and version in every object file are of no use in an installed binary.
foreach(part "program;bin/skerrow;" "gameprogram;games/skerrow;EXCLUDE_FROM_ALL"
             "game;${SKERROW_LIBDIR}/libskerrow.so;" "game;${SKERROW_LIBDIR}/libskerrow_engine.so;")
  list(GET part 0 component)
  list(GET part 1 file)
  list(GET part 2 exclude)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${file}\")
    endif()" COMPONENT ${component} ${exclude})
endforeach()

if(TARGET skerrow_java)
  install(FILES "${CMAKE_BINARY_DIR}/skerrow.jar" DESTINATION ${SKERROW_DATADIR} COMPONENT data)
endif()
install(DIRECTORY "${SKERROW_ASSETS}/" DESTINATION ${SKERROW_DATADIR} COMPONENT data
  PATTERN ".stamp" EXCLUDE
  PATTERN "fonts" EXCLUDE)
install(FILES "${SKERROW_ASSETS}/fonts/arial.ttf" DESTINATION ${SKERROW_DATADIR}/fonts COMPONENT font)
install(CODE "
  set(dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${SKERROW_DATADIR}/fonts\")
  file(MAKE_DIRECTORY \"\${dir}\")
  file(CREATE_LINK ../../../fonts/truetype/liberation2/LiberationSans-Regular.ttf \"\${dir}/arial.ttf\" SYMBOLIC)
  " COMPONENT fontlink EXCLUDE_FROM_ALL)

# The menu entry runs the installed program by its full path, so it works whether or not its
# folder is on the PATH (~/.local/bin often is not).
foreach(part "program;bin;" "gameprogram;games;EXCLUDE_FROM_ALL")
  list(GET part 0 component)
  list(GET part 1 dir)
  list(GET part 2 exclude)
  install(CODE "
    set(SKERROW_DESKTOP_TEMPLATE \"${SKERROW_DESKTOP_SRC}/${SKERROW_APP_ID}.desktop\")
    set(SKERROW_DESKTOP_MADE \"${SKERROW_DESKTOP_OUT}/${component}/${SKERROW_APP_ID}.desktop\")
    set(SKERROW_EXE \"\${CMAKE_INSTALL_PREFIX}/${dir}/skerrow\")
    include(\"${CMAKE_SOURCE_DIR}/cmake/desktop_entry.cmake\")
    " COMPONENT ${component} ${exclude})
endforeach()
install(FILES "${SKERROW_DESKTOP_SRC}/${SKERROW_APP_ID}.metainfo.xml" DESTINATION share/metainfo COMPONENT game)
foreach(size IN LISTS SKERROW_ICON_SIZES)
  install(FILES "${CMAKE_SOURCE_DIR}/assets/icons/skerrow-${size}.png"
    DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME skerrow.png COMPONENT game)
endforeach()
install(FILES "${CMAKE_SOURCE_DIR}/assets/src/icon.svg"
  DESTINATION share/icons/hicolor/scalable/apps RENAME skerrow.svg COMPONENT game)
install(FILES "${SKERROW_DESKTOP_OUT}/skerrow.6.gz" DESTINATION share/man/man6 COMPONENT game)
install(FILES "${SKERROW_DESKTOP_SRC}/copyright" "${SKERROW_DESKTOP_OUT}/changelog.gz"
  DESTINATION share/doc/skerrow COMPONENT game)
install(FILES "${SKERROW_DESKTOP_SRC}/copyright" "${SKERROW_DESKTOP_OUT}/changelog.gz"
  DESTINATION share/doc/skerrow-data COMPONENT datadoc EXCLUDE_FROM_ALL)
# The one spelling lintian objects to is a log line the game must write as it is.
install(FILES "${SKERROW_DESKTOP_SRC}/lintian-overrides" DESTINATION share/lintian/overrides RENAME skerrow
  COMPONENT gameprogram EXCLUDE_FROM_ALL)

add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${CMAKE_BINARY_DIR}/install_manifest.txt
          -DMADE_DIRS=${CMAKE_BINARY_DIR}/install_made_dirs.txt -P "${CMAKE_SOURCE_DIR}/cmake/uninstall.cmake"
  COMMENT "Removing what the last install put in place"
  VERBATIM)

# ---- the Debian packages: `./run package`, or `cpack` in the build folder -------------------------

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME skerrow)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Velmoor <games@velmoor.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)
set(CPACK_COMPONENTS_ALL game gameprogram data fontlink datadoc server)
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}")
# skerrow: the program and its libraries. Library dependencies come from the binaries; the private
# game library is found in the build. The game runs without Java (Share and More then work without
# it), so a Java runtime is only recommended: any headless one, Debian's default first.
set(CPACK_DEBIAN_MAIN_PACKAGE_NAME skerrow)
set(CPACK_DEBIAN_MAIN_DESCRIPTION "arcade game: keep the boats in a busy harbour from crashing
Boats cross a harbour on straight lanes, and every lane across crosses every
lane up and down. Tap a boat to send it off its lane before it meets a
crossing boat: each boat sent away scores 100, and the first crash ends the
game. Five harbours, each with its own lanes and its own high score.
.
Play with the mouse, the keyboard, a touch screen or a gamepad.")
set(CPACK_DEBIAN_MAIN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${CMAKE_BINARY_DIR}")
set(CPACK_DEBIAN_MAIN_PACKAGE_DEPENDS "skerrow-data (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_MAIN_PACKAGE_RECOMMENDS "default-jre-headless | java-runtime-headless")
# skerrow-data: what every architecture shares, most of the game's size.
set(CPACK_DEBIAN_DATA_PACKAGE_NAME skerrow-data)
set(CPACK_DEBIAN_DATA_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_DATA_PACKAGE_DEPENDS "fonts-liberation2")
set(CPACK_DEBIAN_DATA_DESCRIPTION "arcade game: keep the boats in a busy harbour from crashing - data
Boats cross a harbour on straight lanes, and every lane across crosses every
lane up and down. Tap a boat to send it off its lane before it meets a
crossing boat: each boat sent away scores 100, and the first crash ends the
game.
.
This package holds the game's pictures, sounds and Java side.")

# skerrow-server: the world leaderboard as a service (its own file).
include("${CMAKE_SOURCE_DIR}/cmake/server_package.cmake")

include(CPack)
cpack_add_component_group(main)
cpack_add_component_group(data)
cpack_add_component(gameprogram GROUP main)
cpack_add_component(game GROUP main)
cpack_add_component(data GROUP data)
cpack_add_component(fontlink GROUP data)
cpack_add_component(datadoc GROUP data)
cpack_add_component_group(server)
cpack_add_component(server GROUP server)


# ---- tests of the install tree and the desktop files ---------------------------------------------

add_test(NAME InstallTree.MovedTreeStartsAndFindsEverything
  COMMAND "${CMAKE_SOURCE_DIR}/tools/test-install-tree" "${CMAKE_BINARY_DIR}")
set_tests_properties(InstallTree.MovedTreeStartsAndFindsEverything PROPERTIES
  TIMEOUT 120 ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy")
add_test(NAME DesktopFiles.ValidateWhereTheToolsExist
  COMMAND "${CMAKE_SOURCE_DIR}/tools/test-desktop-files" "${CMAKE_SOURCE_DIR}" "${CMAKE_BINARY_DIR}")
set_tests_properties(DesktopFiles.ValidateWhereTheToolsExist PROPERTIES TIMEOUT 60 SKIP_RETURN_CODE 77)
# --help, the manual page and the README name the same options and keys.
add_test(NAME Docs.GameHelpManAndReadmeAgree
  COMMAND "${CMAKE_SOURCE_DIR}/tools/test-docs-agree" game "${CMAKE_SOURCE_DIR}" "${CMAKE_BINARY_DIR}")
set_tests_properties(Docs.GameHelpManAndReadmeAgree PROPERTIES TIMEOUT 60)
add_test(NAME DesktopWindow.CarriesTheIcon COMMAND "${CMAKE_SOURCE_DIR}/tools/test-window-icon" "${CMAKE_BINARY_DIR}")
set_tests_properties(DesktopWindow.CarriesTheIcon PROPERTIES TIMEOUT 60 SKIP_RETURN_CODE 77)

# The program's desktop modules, tested in-process as well as through the program.
target_link_libraries(skerrow_tests PRIVATE skerrow_desktop skerrow_drivers skerrow_loader)
if(TARGET skerrow_bench)
  target_link_libraries(skerrow_bench PRIVATE skerrow_desktop PkgConfig::SDL2)
endif()
