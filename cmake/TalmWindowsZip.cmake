# The zip for a Windows BBS: talmeron-VERSION-win64.zip in the build folder,
# holding one folder with the programs (TALMADM too when this tree builds
# it), the README, the licence and the manual pages: their sources, and as
# plain text (NAME.txt) when groff is on the build machine, since Windows
# has no man. The programs are linked statically, so the zip is all that a
# sysop copies.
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
file(GLOB talm_zip_manuals CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/man/*.[1-9])

find_program(TALM_GROFF groff)
set(talm_zip_manual_commands)
if(talm_zip_manuals)
  set(talm_zip_manual_commands
      COMMAND ${CMAKE_COMMAND} -E make_directory ${talm_zip_stage}/man
      COMMAND ${CMAKE_COMMAND} -E copy ${talm_zip_manuals} ${talm_zip_stage}/man)
endif()
set(talm_zip_manual_texts)
if(TALM_GROFF)
  foreach(manual IN LISTS talm_zip_manuals)
    get_filename_component(name ${manual} NAME)
    set(text ${CMAKE_BINARY_DIR}/zip/text/${name}.txt)
    # Plain ASCII without the terminal's bold and underline.
    add_custom_command(
      OUTPUT ${text}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/zip/text
      COMMAND ${TALM_GROFF} -man -Tascii -P-c -P-b -P-o -P-u ${manual} > ${text}
      DEPENDS ${manual}
      VERBATIM)
    list(APPEND talm_zip_manual_texts ${text})
  endforeach()
  list(APPEND talm_zip_manual_commands
       COMMAND ${CMAKE_COMMAND} -E copy ${talm_zip_manual_texts} ${talm_zip_stage}/man)
endif()
add_custom_command(
  OUTPUT ${talm_zip}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${talm_zip_stage} ${talm_zip}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${talm_zip_stage}
  COMMAND ${CMAKE_COMMAND} -E copy ${talm_zip_files} ${talm_zip_stage}
  ${talm_zip_manual_commands}
  COMMAND ${CMAKE_COMMAND} -E chdir ${CMAKE_BINARY_DIR}/zip
          ${CMAKE_COMMAND} -E tar cf ${talm_zip} --format=zip ${talm_zip_name}
  DEPENDS ${talm_zip_programs} ${talm_zip_files} ${talm_zip_manuals} ${talm_zip_manual_texts}
  COMMENT "Packing ${talm_zip_name}.zip"
  VERBATIM)
add_custom_target(windows_zip ALL DEPENDS ${talm_zip})
