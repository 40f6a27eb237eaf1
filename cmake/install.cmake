# Install rules and the Debian and RPM packages.
#   cmake --install BUILD --prefix P   puts P/bin/splynt and P/share/man/man1/splynt.1
#   (cd BUILD && cpack)                 makes splynt_VERSION_ARCH.deb and
#                                       splynt-VERSION-RELEASE.ARCH.rpm from a
#                                       build configured with -DSPLYNT_LINK=package

include(GNUInstallDirs)
include(${CMAKE_CURRENT_LIST_DIR}/changelog.cmake)

set(SPLYNT_MAINTAINER "splynt maintainers <splynt@example.org>"
    CACHE STRING "Maintainer named in the packages")
set(SPLYNT_RPM_RELEASE 1)

# What `cmake --install` puts in place: the program and its manual as written.
install(TARGETS splynt RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
install(FILES ${PROJECT_SOURCE_DIR}/man/splynt.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
        COMPONENT manual)

# What only the packages hold, each part installed only when asked for by name
# (cmake/package-config.cmake picks them): the manual and the change log
# compressed as distributions want them, the license where each looks for it.
set(packaged_manual ${PROJECT_BINARY_DIR}/package/splynt.1)
set(debian_changelog ${PROJECT_BINARY_DIR}/package/changelog)
set(rpm_changelog ${PROJECT_BINARY_DIR}/package/rpm-changelog)
splynt_write_changelogs(${PROJECT_SOURCE_DIR}/NEWS.md "${SPLYNT_MAINTAINER}" ${SPLYNT_RPM_RELEASE}
                        ${debian_changelog} ${rpm_changelog})
find_program(SPLYNT_GZIP gzip REQUIRED)
# -n leaves the name and time out of the header, so the files are reproducible.
add_custom_command(OUTPUT ${packaged_manual}.gz ${debian_changelog}.gz
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/man/splynt.1 ${packaged_manual}
  COMMAND ${SPLYNT_GZIP} -9nf ${packaged_manual}
  COMMAND ${SPLYNT_GZIP} -9nkf ${debian_changelog}
  DEPENDS ${PROJECT_SOURCE_DIR}/man/splynt.1 ${debian_changelog}
  VERBATIM)
add_custom_target(package_files ALL DEPENDS ${packaged_manual}.gz ${debian_changelog}.gz)

install(FILES ${packaged_manual}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
        COMPONENT packaged_manual EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/debian/copyright ${debian_changelog}.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian_docs EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/licenses/${PROJECT_NAME}
        COMPONENT rpm_docs EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB RPM)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/package-config.cmake)
set(CPACK_SPLYNT_LINK ${SPLYNT_LINK})
set(CPACK_SPLYNT_BUILD_DIR ${PROJECT_BINARY_DIR})
set(CPACK_PACKAGE_NAME splynt)
set(CPACK_PACKAGE_VENDOR "The splynt authors")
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
# Directories as policy wants them whatever the packager's umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${SPLYNT_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends comes from the libraries the binary needs, as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
set(CPACK_RPM_PACKAGE_RELEASE ${SPLYNT_RPM_RELEASE})
set(CPACK_RPM_PACKAGE_LICENSE MIT)
set(CPACK_RPM_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
# RPM summaries begin with a capital, Debian synopses need not.
string(SUBSTRING "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}" 0 1 first)
string(SUBSTRING "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}" 1 -1 rest)
string(TOUPPER "${first}" first)
set(CPACK_RPM_PACKAGE_SUMMARY "${first}${rest}")
set(CPACK_RPM_SPEC_MORE_DEFINE "%define packager ${SPLYNT_MAINTAINER}")
set(CPACK_RPM_CHANGELOG_FILE ${rpm_changelog})
set(rpm_licenses ${CPACK_PACKAGING_INSTALL_PREFIX}/${CMAKE_INSTALL_DATAROOTDIR}/licenses)
set(CPACK_RPM_USER_FILELIST "%license ${rpm_licenses}/${PROJECT_NAME}/LICENSE")
# The file system package owns these directories, as it owns /usr/bin.
list(APPEND CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION ${rpm_licenses}
     ${CPACK_PACKAGING_INSTALL_PREFIX}/${CMAKE_INSTALL_MANDIR}
     ${CPACK_PACKAGING_INSTALL_PREFIX}/${CMAKE_INSTALL_MANDIR}/man1)
include(CPack)
