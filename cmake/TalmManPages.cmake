# talm_man_page(PAGE [ALSO NAME...]): builds and installs one manual page.
# PAGE is a man(7) source file in man/ whose name ends in its section
# (TALMERON.8, TALMERON.fil.5). It is installed into man<section>,
# compressed with gzip -9n when gzip is there; each ALSO name gets a link to
# it in the same section (for a page that documents several programs).

find_program(TALM_GZIP gzip)

function(talm_man_page page)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "ALSO")
  if(NOT page MATCHES "\\.([1-9])$")
    message(FATAL_ERROR "manual page ${page}: its name must end in its section")
  endif()
  set(section ${CMAKE_MATCH_1})
  set(source ${CMAKE_CURRENT_SOURCE_DIR}/${page})
  set(destination ${CMAKE_INSTALL_MANDIR}/man${section})
  if(TALM_GZIP)
    set(built ${CMAKE_CURRENT_BINARY_DIR}/${page}.gz)
    set(suffix .gz)
    add_custom_command(OUTPUT ${built}
      COMMAND ${CMAKE_COMMAND} -E copy ${source} ${CMAKE_CURRENT_BINARY_DIR}/${page}
      COMMAND ${TALM_GZIP} -9nf ${CMAKE_CURRENT_BINARY_DIR}/${page}
      DEPENDS ${source}
      COMMENT "Compressing manual page ${page}"
      VERBATIM)
  else()
    set(built ${CMAKE_CURRENT_BINARY_DIR}/${page})
    set(suffix "")
    configure_file(${source} ${built} COPYONLY)
  endif()
  string(MAKE_C_IDENTIFIER "man_${page}" target)
  add_custom_target(${target} ALL DEPENDS ${built})
  install(FILES ${built} DESTINATION ${destination})
  foreach(name IN LISTS arg_ALSO)
    set(link ${CMAKE_CURRENT_BINARY_DIR}/${name}.${section}${suffix})
    file(CREATE_LINK ${page}${suffix} ${link} SYMBOLIC)
    install(FILES ${link} DESTINATION ${destination})
  endforeach()
endfunction()
