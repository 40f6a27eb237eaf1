# Install rules and the Debian package.
#   cmake --install BUILD --prefix P   puts P/bin/splynt and P/share/man/man1/splynt.1
#   (cd BUILD && cpack)                 makes splynt_VERSION_ARCH.deb

include(GNUInstallDirs)

install(TARGETS splynt RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/man/splynt.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(SPLYNT_MAINTAINER "splynt maintainers <splynt@example.org>"
    CACHE STRING "Maintainer named in the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME splynt)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${SPLYNT_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "cut a file into a numbered series of smaller files")
set(CPACK_PACKAGE_DESCRIPTION
    "splynt cuts one file into BASE.001, BASE.002, ..., which joined in order
hold the input's bytes exactly. Pieces are limited by a size in K, by a
number of files or by the free space of each target disk, with a pause to
change disks, and can end at a line or page end. A single output can stop at
the first Ctrl-Z or drop a trailing run of one repeated byte. Whatever the
command line leaves out is asked at the console; /X runs without questions,
for scripts.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY splynt)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${SPLYNT_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The program is linked statically: the package needs no shared library.
include(CPack)
