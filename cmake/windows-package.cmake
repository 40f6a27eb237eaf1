# The Windows ZIP, from a build made with cmake/mingw-w64.cmake:
#   (cd BUILD && cpack)    makes splynt-VERSION-win64.zip, which holds in its
#                          folder splynt.exe, splynt.html (the Windows manual),
#                          README.txt (for Windows users) and LICENSE.txt
# The texts get CR LF line ends, so every Windows editor shows their lines.

install(TARGETS splynt RUNTIME DESTINATION .)

# Writes `source` into the package as `name`, with CR LF line ends.
function(splynt_ship_text source name)
  file(READ ${source} content)
  string(REPLACE "\r\n" "\n" content "${content}")
  string(REPLACE "\n" "\r\n" content "${content}")
  file(WRITE ${PROJECT_BINARY_DIR}/package/${name} "${content}")
  install(FILES ${PROJECT_BINARY_DIR}/package/${name} DESTINATION .)
endfunction()

# README.txt is written for Windows users; the repository's README.md is
# about building and testing on Linux.
configure_file(${PROJECT_SOURCE_DIR}/docs/windows-readme.txt.in ${PROJECT_BINARY_DIR}/package/README.lf @ONLY)
splynt_ship_text(${PROJECT_BINARY_DIR}/package/README.lf README.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
splynt_ship_text(${PROJECT_SOURCE_DIR}/LICENSE LICENSE.txt)

# The manual as HTML, which any Windows machine can show: the manual page
# with the Windows text in place of the POSIX text.
find_program(SPLYNT_MANDOC mandoc)
set(manual_html ${PROJECT_BINARY_DIR}/package/splynt.html)
if(SPLYNT_MANDOC)
  add_custom_command(OUTPUT ${manual_html}
    COMMAND ${CMAKE_COMMAND} -DMANDOC=${SPLYNT_MANDOC} -DPAGE=${PROJECT_SOURCE_DIR}/man/splynt.1
            -DOUTPUT=${manual_html} -P ${CMAKE_CURRENT_LIST_DIR}/windows-manual.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/man/splynt.1 ${CMAKE_CURRENT_LIST_DIR}/windows-manual.cmake
    VERBATIM)
  add_custom_target(manual_html ALL DEPENDS ${manual_html})
  install(FILES ${manual_html} DESTINATION .)
else()
  message(WARNING "mandoc is missing, so the ZIP cannot hold the manual: "
                  "tools/install-deps --windows installs it")
  install(CODE "message(FATAL_ERROR \"the manual needs mandoc: tools/install-deps --windows\")")
endif()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME splynt)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME splynt-${PROJECT_VERSION}-win64)
set(CPACK_STRIP_FILES ON)
include(CPack)
