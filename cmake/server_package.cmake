# skerrow-server's Debian package (CPack, beside the game's: included by cmake/desktop.cmake).
#
#   /usr/sbin/skerrow-server                     RUNPATH $ORIGIN/../lib/games/skerrow: the game library and
#                                                engine of the `skerrow` package, which it depends on, and
#                                                the assets of skerrow-data, found as the program finds them
#   /lib/systemd/system/skerrow-server.service   the unit: a dynamic user, /var/lib/skerrow-server, a sandbox
#   /etc/skerrow-server/skerrow-server.conf      its settings (a conffile: an operator's edits survive upgrades)
#   /usr/share/man/man8/skerrow-server.8.gz, /usr/share/doc/skerrow-server/
# All in the `server` component, for the package only: a plain `cmake --install` stays the game's.

set(SKERROW_SERVER_DIST "${CMAKE_SOURCE_DIR}/server/dist")

set_target_properties(skerrow-server PROPERTIES INSTALL_RPATH "$ORIGIN/../${SKERROW_LIBDIR}")

add_custom_command(
  OUTPUT "${SKERROW_DESKTOP_OUT}/skerrow-server.8.gz"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${SKERROW_DESKTOP_OUT}"
  COMMAND ${CMAKE_COMMAND} -E copy "${SKERROW_SERVER_DIST}/skerrow-server.8" "${SKERROW_DESKTOP_OUT}"
  COMMAND gzip -9nf "${SKERROW_DESKTOP_OUT}/skerrow-server.8"
  DEPENDS "${SKERROW_SERVER_DIST}/skerrow-server.8"
  COMMENT "Compressing skerrow-server's manual page"
  VERBATIM)
add_custom_target(skerrow_server_man ALL DEPENDS "${SKERROW_DESKTOP_OUT}/skerrow-server.8.gz")

install(TARGETS skerrow-server RUNTIME DESTINATION sbin COMPONENT server EXCLUDE_FROM_ALL)
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/sbin/skerrow-server\")
  endif()" COMPONENT server EXCLUDE_FROM_ALL)
install(FILES "${SKERROW_DESKTOP_OUT}/skerrow-server.8.gz" DESTINATION share/man/man8 COMPONENT server EXCLUDE_FROM_ALL)
install(FILES "${SKERROW_DESKTOP_SRC}/copyright" "${SKERROW_DESKTOP_OUT}/changelog.gz"
  DESTINATION share/doc/skerrow-server COMPONENT server EXCLUDE_FROM_ALL)
install(FILES "${SKERROW_SERVER_DIST}/lintian-overrides" DESTINATION share/lintian/overrides RENAME skerrow-server
  COMPONENT server EXCLUDE_FROM_ALL)
# /etc and /lib are beside the /usr prefix, not under it (file(INSTALL) puts DESTDIR before them).
install(CODE "
  string(REGEX REPLACE \"/[^/]*$\" \"\" root \"\${CMAKE_INSTALL_PREFIX}\")
  file(INSTALL \"${SKERROW_SERVER_DIST}/skerrow-server.service\" DESTINATION \"\${root}/lib/systemd/system\"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  file(INSTALL \"${SKERROW_SERVER_DIST}/skerrow-server.conf\" DESTINATION \"\${root}/etc/skerrow-server\"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  " COMPONENT server EXCLUDE_FROM_ALL)

file(WRITE "${CMAKE_BINARY_DIR}/server-control/conffiles" "/etc/skerrow-server/skerrow-server.conf\n")
set(CPACK_DEBIAN_SERVER_PACKAGE_NAME skerrow-server)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION games)
set(CPACK_DEBIAN_SERVER_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS "skerrow (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_SERVER_PACKAGE_SUGGESTS "postgresql")
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA "${CMAKE_BINARY_DIR}/server-control/conffiles")
set(CPACK_DEBIAN_SERVER_DESCRIPTION "world leaderboard server for the Skerrow arcade game
A leaderboard where every listed score is proven: the server replays each
submitted game with the game's own library, in a sandboxed child process,
and lists the score the replay reaches. Games are signed with Ed25519; the
same game is taken once. SQLite on one machine, PostgreSQL for several
servers and verifiers behind a balancer.
.
The package runs it as a systemd service with a dynamic user; its settings
are in /etc/skerrow-server/skerrow-server.conf.")
