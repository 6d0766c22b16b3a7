# The same sources build the same files in any folder. skerrow_relative_paths(SOURCE_DIR): the
# checkout's and the build's paths (in __FILE__ and in debug information) are written relative to
# the build folder, as ccache writes them when it compiles (./run gives it the checkout as its base
# folder), so a build through ccache and one without agree. Where two prefixes fit, clang takes the
# longer and gcc the one given last: the build folder's, given last, is the longer.
function(skerrow_relative_paths source_dir)
  file(RELATIVE_PATH from_build "${CMAKE_BINARY_DIR}" "${source_dir}/")
  string(REGEX REPLACE "/+$" "" from_build "${from_build}")
  if(from_build)
    string(APPEND from_build "/")
  endif()
  add_compile_options("-ffile-prefix-map=${source_dir}/=${from_build}" "-ffile-prefix-map=${CMAKE_BINARY_DIR}/=")
endfunction()

# The build tree's run paths name the libraries' folders from $ORIGIN, not from /: an installed
# binary keeps the room its build path took in its string table, so that path's length showed.
set(CMAKE_BUILD_RPATH_USE_ORIGIN ON)
