# Part of the install script (cmake/desktop.cmake): writes the menu entry with the installed
# program's full path in Exec and TryExec (quoted as the Desktop Entry format wants when the path
# holds a space or another reserved character) and installs it into share/applications.
# In: SKERROW_DESKTOP_TEMPLATE (the entry with "Exec=skerrow"), SKERROW_DESKTOP_MADE (where the
# written entry goes in the build), SKERROW_EXE (the program's full path after the install).
file(READ "${SKERROW_DESKTOP_TEMPLATE}" entry)
set(exec "${SKERROW_EXE}")
if(exec MATCHES "[^A-Za-z0-9/._+-]")
  # Inside double quotes ", `, $ and \ are escaped with \, and the file's own escaping doubles every \.
  string(REPLACE "\\" "\\\\\\\\" exec "${exec}")
  string(REPLACE "\"" "\\\\\"" exec "${exec}")
  string(REPLACE "`" "\\\\`" exec "${exec}")
  string(REPLACE "$" "\\\\$" exec "${exec}")
  set(exec "\"${exec}\"")
endif()
string(REPLACE "%" "%%" exec "${exec}")
string(REPLACE "\nExec=skerrow\n" "\nExec=${exec}\nTryExec=${SKERROW_EXE}\n" entry "${entry}")
if(NOT entry MATCHES "\nTryExec=")
  message(FATAL_ERROR "${SKERROW_DESKTOP_TEMPLATE} has no line Exec=skerrow")
endif()
file(WRITE "${SKERROW_DESKTOP_MADE}" "${entry}")
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications" TYPE FILE FILES "${SKERROW_DESKTOP_MADE}")
