# Part of the install script (cmake/desktop.cmake): notes which of the folders the install puts
# files in do not exist yet, so that the uninstall removes those it made and no others.
# In: SKERROW_INSTALL_DIRS (relative to the prefix), SKERROW_ASSETS (the build's resource root, whose
# sub-folders go under the game's data folder), SKERROW_MADE_DIRS_FILE (where the list goes).
set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(dirs ${SKERROW_INSTALL_DIRS})
file(GLOB_RECURSE assetDirs LIST_DIRECTORIES true RELATIVE "${SKERROW_ASSETS}" "${SKERROW_ASSETS}/*")
foreach(d IN LISTS assetDirs)
  if(IS_DIRECTORY "${SKERROW_ASSETS}/${d}")
    list(APPEND dirs "share/games/skerrow/${d}")
  endif()
endforeach()
set(made "")
foreach(d IN LISTS dirs)
  # The folder and every folder above it, up to the prefix.
  set(path "${d}")
  while(NOT path STREQUAL "" AND NOT path STREQUAL ".")
    if(NOT EXISTS "${root}/${path}")
      list(APPEND made "${root}/${path}")
    endif()
    get_filename_component(path "${path}" DIRECTORY)
  endwhile()
endforeach()
list(REMOVE_DUPLICATES made)
list(JOIN made "\n" text)
file(WRITE "${SKERROW_MADE_DIRS_FILE}" "${text}\n")
