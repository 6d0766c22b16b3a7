# Include roots made of links: skerrow_include_root(NAME FILES glob... | DIRS folder...) makes
# <build>/include/NAME/ holding links to just those headers or folders of the repository
# (SKERROW_SOURCE; paths kept as in the source tree, so code still writes "engine/node.h"), and sets
# SKERROW_INCLUDE_NAME to it.
function(skerrow_include_root name)
  cmake_parse_arguments(ARG "" "" "FILES;DIRS" ${ARGN})
  set(root "${CMAKE_BINARY_DIR}/include/${name}")
  file(REMOVE_RECURSE "${root}")
  file(MAKE_DIRECTORY "${root}")
  foreach(pattern IN LISTS ARG_FILES)
    file(GLOB headers RELATIVE "${SKERROW_SOURCE}" CONFIGURE_DEPENDS "${SKERROW_SOURCE}/${pattern}")
    foreach(h IN LISTS headers)
      get_filename_component(dir "${root}/${h}" DIRECTORY)
      file(MAKE_DIRECTORY "${dir}")
      file(CREATE_LINK "${SKERROW_SOURCE}/${h}" "${root}/${h}" SYMBOLIC)
    endforeach()
  endforeach()
  foreach(d IN LISTS ARG_DIRS)
    get_filename_component(dir "${root}/${d}" DIRECTORY)
    file(MAKE_DIRECTORY "${dir}")
    file(CREATE_LINK "${SKERROW_SOURCE}/${d}" "${root}/${d}" SYMBOLIC)
  endforeach()
  set(SKERROW_INCLUDE_${name} "${root}" PARENT_SCOPE)
endfunction()
