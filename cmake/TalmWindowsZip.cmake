# The zip for a Windows BBS: talmeron-VERSION-win64.zip in the build folder,
# holding one folder with the programs (TALMADM too when this tree builds
# it), the README, the licence and the manual pages when there are any. The
# programs are linked statically, so the zip is all that a sysop copies.
set(talm_zip_name talmeron-${PROJECT_VERSION}-win64)
set(talm_zip ${CMAKE_BINARY_DIR}/${talm_zip_name}.zip)
set(talm_zip_stage ${CMAKE_BINARY_DIR}/zip/${talm_zip_name})

set(talm_zip_programs)
foreach(program talmeron talmput talmcut talmsee talmadm)
  if(TARGET ${program})
    list(APPEND talm_zip_programs ${program})
  endif()
endforeach()
set(talm_zip_files)
foreach(program IN LISTS talm_zip_programs)
  list(APPEND talm_zip_files $<TARGET_FILE:${program}>)
endforeach()
foreach(doc README.md LICENSE)
  if(EXISTS ${PROJECT_SOURCE_DIR}/${doc})
    list(APPEND talm_zip_files ${PROJECT_SOURCE_DIR}/${doc})
  endif()
endforeach()
file(GLOB talm_zip_manuals CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/man/*)

set(talm_zip_manual_commands)
if(talm_zip_manuals)
  set(talm_zip_manual_commands
      COMMAND ${CMAKE_COMMAND} -E make_directory ${talm_zip_stage}/man
      COMMAND ${CMAKE_COMMAND} -E copy ${talm_zip_manuals} ${talm_zip_stage}/man)
endif()
add_custom_command(
  OUTPUT ${talm_zip}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${talm_zip_stage} ${talm_zip}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${talm_zip_stage}
  COMMAND ${CMAKE_COMMAND} -E copy ${talm_zip_files} ${talm_zip_stage}
  ${talm_zip_manual_commands}
  COMMAND ${CMAKE_COMMAND} -E chdir ${CMAKE_BINARY_DIR}/zip
          ${CMAKE_COMMAND} -E tar cf ${talm_zip} --format=zip ${talm_zip_name}
  DEPENDS ${talm_zip_programs} ${talm_zip_files} ${talm_zip_manuals}
  COMMENT "Packing ${talm_zip_name}.zip"
  VERBATIM)
add_custom_target(windows_zip ALL DEPENDS ${talm_zip})
