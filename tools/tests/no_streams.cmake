# Run by the test tools_no_streams: fails when the program PROGRAM holds the
# start-up of the C++ streams or the locale (std::ios_base::Init,
# std::locale), which each start of a tool would pay for. Something in the
# tools' link that prints through a stream, or a header that sets the
# streams up, brings them in.
execute_process(COMMAND ${NM} -C ${PROGRAM} OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${NM} could not read ${PROGRAM}")
endif()
string(REGEX MATCHALL "[^\n]*(std::ios_base::Init|std::locale::)[^\n]*" found "${symbols}")
if(found)
  list(JOIN found "\n" lines)
  message(FATAL_ERROR "${PROGRAM} links the C++ streams or a locale:\n${lines}")
endif()
