# cmake -DJAR_TOOL=jar -DJAR=x.jar -P jar_dates.cmake: writes the jar again with its entries in
# name order, every one dated SOURCE_DATE_EPOCH (now where it is not set), so the same classes make
# the same jar on any day (the jar tool dates each entry by its file's time).
set(dir "${JAR}.entries")
file(REMOVE_RECURSE "${dir}")
file(MAKE_DIRECTORY "${dir}")
execute_process(COMMAND "${JAR_TOOL}" --extract --file "${JAR}" WORKING_DIRECTORY "${dir}" COMMAND_ERROR_IS_FATAL ANY)
file(GLOB_RECURSE entries RELATIVE "${dir}" "${dir}/*")
list(REMOVE_ITEM entries META-INF/MANIFEST.MF)
list(SORT entries)
string(TIMESTAMP when "%Y-%m-%dT%H:%M:%SZ" UTC)
if(when STRLESS "1980-01-02") # a zip entry cannot be older
  set(when "1980-01-02T00:00:00Z")
endif()
execute_process(COMMAND "${JAR_TOOL}" --create --date=${when} --file "${JAR}.new" --manifest META-INF/MANIFEST.MF
  ${entries} WORKING_DIRECTORY "${dir}" COMMAND_ERROR_IS_FATAL ANY)
file(RENAME "${JAR}.new" "${JAR}")
file(REMOVE_RECURSE "${dir}")
