# One layer rule broken on purpose: configures the sources afresh in a scratch folder of its own
# (made under SCRATCH, so test runs at once never share one) with that rule's forbidden root added
# to the real target (SKERROW_BREAK_RULES), then checks that the rule's probe compiles with that
# target's command. Nothing is built; the scratch folder is removed afterwards.
file(MAKE_DIRECTORY "${SCRATCH}")
execute_process(COMMAND mktemp -d "${SCRATCH}/${RULE}.XXXXXX" OUTPUT_VARIABLE SCRATCH OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE made)
if(NOT made EQUAL 0)
  message(FATAL_ERROR "no scratch folder under ${SCRATCH}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -S "${SOURCE_TREE}" -B "${SCRATCH}" -G "${GENERATOR}"
                        -DSKERROW_BENCH=OFF "-DSKERROW_BREAK_RULES=${RULE}"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "configuring with ${RULE} broken failed:\n${out}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -DBUILD=${SCRATCH} "-DPROBES=${PROBE}" -DSOURCE=${SOURCE}
                        -DEXPECT=compiles -P ${CMAKE_CURRENT_LIST_DIR}/check.cmake
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
file(REMOVE_RECURSE "${SCRATCH}")
message("${out}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "with ${RULE} broken, its probe still does not compile")
endif()
