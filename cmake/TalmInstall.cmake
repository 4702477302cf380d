# Install rules (GNUInstallDirs): the sysop's programs into sbin, the keyword
# tools into TALM_TOOLS_DIR (the folder a BBS is pointed at), and the README,
# documents and examples into the documentation folder, with the licence in
# its copyright file. The manual pages install themselves (man/).

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The programs a sysop runs; the ones this tree builds are installed.
set(TALM_SYSOP_PROGRAMS talmeron talmadm)
foreach(program IN LISTS TALM_SYSOP_PROGRAMS)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_SBINDIR})
  endif()
endforeach()

# The programs the BBS starts for its callers.
install(TARGETS talmput talmcut talmsee RUNTIME DESTINATION ${TALM_TOOLS_DIR})

file(GLOB talm_docs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.md)
install(FILES README.md ${talm_docs} DESTINATION ${CMAKE_INSTALL_DOCDIR})
file(GLOB talm_examples CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/examples/*)
# The sample BBS's INIT.SRV shows every line a host configuration has.
install(FILES ${talm_examples} sample/bbs/INIT.SRV DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# The copyright file and changelog that a Debian system expects in every
# package's documentation folder.
configure_file(cmake/debian/changelog.in ${CMAKE_BINARY_DIR}/debian/changelog @ONLY)
install(FILES cmake/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
if(TALM_GZIP)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/debian/changelog.gz
    COMMAND ${TALM_GZIP} -9nkf ${CMAKE_BINARY_DIR}/debian/changelog
    DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog
    VERBATIM)
  add_custom_target(talm_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog.gz)
  install(FILES ${CMAKE_BINARY_DIR}/debian/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
else()
  install(FILES ${CMAKE_BINARY_DIR}/debian/changelog DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
