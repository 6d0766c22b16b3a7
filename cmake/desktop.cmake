# The desktop program around the game: the install tree, the Debian package (CPack) and their tests.
#
# `cmake --install build --prefix DIR` gives a tree that works wherever it is moved:
#   bin/skerrow                        RUNPATH $ORIGIN/../lib/skerrow
#   lib/skerrow/libskerrow.so          the game, still loaded by name with dlopen, found through that RUNPATH
#   lib/skerrow/libskerrow_engine.so   the engine the program and the game share
#   lib/skerrow/skerrow.jar            the Java side
#   share/skerrow/                     pictures, sounds, the window icon and fonts/arial.ttf
#   share/applications/, share/metainfo/, share/icons/hicolor/, share/man/man6/, share/doc/skerrow/
# The program looks for its assets and jar beside itself first (the build tree) and then at those
# places relative to bin/ (host/desktop/install_layout.cpp), so no absolute path is built in.
#
# The package installs the same tree under /usr, except that the program is in /usr/games and the
# font is a link to Debian's own Liberation Sans (a copy of a packaged font is a fault in a Debian
# package): the `gameprogram` and `fontlink` components, which only the package takes; a plain
# install takes `program` and the `font` copy.

set(SKERROW_APP_ID com.velmoor.skerrow)
set(SKERROW_DESKTOP_SRC "${CMAKE_SOURCE_DIR}/desktop")
set(SKERROW_DESKTOP_OUT "${CMAKE_BINARY_DIR}/desktop")
set(SKERROW_ICON_SIZES 16 22 24 32 48 64 128 256 512)

set_target_properties(skerrow PROPERTIES INSTALL_RPATH "$ORIGIN/../lib/skerrow")
# The game library finds the engine library beside it (the program has it loaded already, but the
# game library should not depend on that).
set_target_properties(skerrow_game PROPERTIES INSTALL_RPATH "$ORIGIN")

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

# Debian keeps games in /usr/games (on every user's PATH), so the package puts the program there;
# ../lib/skerrow and ../share/skerrow are the same seen from games/ as from bin/.
install(TARGETS skerrow RUNTIME DESTINATION bin COMPONENT program)
install(TARGETS skerrow RUNTIME DESTINATION games COMPONENT gameprogram EXCLUDE_FROM_ALL)
install(TARGETS skerrow_game skerrow_engine LIBRARY DESTINATION lib/skerrow COMPONENT game)
if(TARGET skerrow_java)
  install(FILES "${CMAKE_BINARY_DIR}/skerrow.jar" DESTINATION lib/skerrow COMPONENT game)
endif()
install(DIRECTORY "${SKERROW_ASSETS}/" DESTINATION share/skerrow COMPONENT game
  PATTERN ".stamp" EXCLUDE
  PATTERN "fonts" EXCLUDE)
install(FILES "${SKERROW_ASSETS}/fonts/arial.ttf" DESTINATION share/skerrow/fonts COMPONENT font)
install(CODE "
  set(dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/share/skerrow/fonts\")
  file(MAKE_DIRECTORY \"\${dir}\")
  file(CREATE_LINK ../../fonts/truetype/liberation2/LiberationSans-Regular.ttf \"\${dir}/arial.ttf\" SYMBOLIC)
  " COMPONENT fontlink EXCLUDE_FROM_ALL)

install(FILES "${SKERROW_DESKTOP_SRC}/${SKERROW_APP_ID}.desktop" DESTINATION share/applications COMPONENT game)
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

# ---- the Debian package: `./run package`, or `cpack` in the build folder --------------------------

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME skerrow)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "arcade game: keep the boats in a busy harbour from crashing")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Boats cross a harbour on straight lanes, and every lane across crosses every
lane up and down. Tap a boat to send it off its lane before it meets a
crossing boat: each boat sent away scores 100, and the first crash ends the
game. Five harbours, each with its own lanes and its own high score.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Velmoor <games@velmoor.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Library dependencies come from the binaries; the private game library is found in the build.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${CMAKE_BINARY_DIR}")
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation2")
# The game runs without Java (no sharing and no More page then), so the VM is only recommended.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "openjdk-17-jre-headless")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
# One package of the components a player needs, with the font as a link.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL game gameprogram fontlink)
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}")
include(CPack)

# ---- tests of the install tree and the desktop files ---------------------------------------------

add_test(NAME InstallTree.MovedTreeStartsAndFindsEverything
  COMMAND "${CMAKE_SOURCE_DIR}/tools/test-install-tree" "${CMAKE_BINARY_DIR}")
set_tests_properties(InstallTree.MovedTreeStartsAndFindsEverything PROPERTIES
  TIMEOUT 120 ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy")
add_test(NAME DesktopFiles.ValidateWhereTheToolsExist
  COMMAND "${CMAKE_SOURCE_DIR}/tools/test-desktop-files" "${CMAKE_SOURCE_DIR}" "${CMAKE_BINARY_DIR}")
set_tests_properties(DesktopFiles.ValidateWhereTheToolsExist PROPERTIES TIMEOUT 60 SKIP_RETURN_CODE 77)
add_test(NAME DesktopWindow.CarriesTheIcon COMMAND "${CMAKE_SOURCE_DIR}/tools/test-window-icon" "${CMAKE_BINARY_DIR}")
set_tests_properties(DesktopWindow.CarriesTheIcon PROPERTIES TIMEOUT 60 SKIP_RETURN_CODE 77)

# The program's desktop modules, tested in-process as well as through the program.
target_sources(skerrow_tests PRIVATE
  "${CMAKE_SOURCE_DIR}/host/desktop/asset_check.cpp"
  "${CMAKE_SOURCE_DIR}/host/desktop/desktop_share.cpp"
  "${CMAKE_SOURCE_DIR}/host/desktop/install_layout.cpp"
  "${CMAKE_SOURCE_DIR}/host/desktop/javaless_share.cpp"
  "${CMAKE_SOURCE_DIR}/host/desktop/window_memory.cpp"
  "${CMAKE_SOURCE_DIR}/host/loader/jvm.cpp"
  "${CMAKE_SOURCE_DIR}/host/drivers/scene_reading.cpp")
if(TARGET skerrow_bench)
  target_sources(skerrow_bench PRIVATE "${CMAKE_SOURCE_DIR}/host/desktop/asset_check.cpp")
  target_link_libraries(skerrow_bench PRIVATE PkgConfig::SDL2)
endif()
