# The Debian package (cpack -G DEB): what the install rules install, under
# /usr, with stripped programs and dependencies found by dpkg-shlibdeps.

set(TALM_PACKAGE_MAINTAINER "The TALMERON developers <talmeron@example.org>" CACHE STRING
    "The Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME talmeron)
set(CPACK_PACKAGE_VENDOR "The TALMERON developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "bulletin SCAN list service for packet-radio BBSes")
set(CPACK_PACKAGE_DESCRIPTION
    "Every user of the BBS keeps a SCAN list of keywords with the tools\n"
    "@TALMPUT, @TALMCUT and @TALMSEE, which the BBS starts for its callers.\n"
    "Each night the scanner TALMERON walks the BBS's bulletin directory and\n"
    "mails every user a report of the new bulletins that match a keyword.\n"
    "Keyword files from earlier DOS installations are read unchanged.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TALM_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
