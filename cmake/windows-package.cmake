# The Windows ZIP, from a build made with cmake/mingw-w64.cmake:
#   (cd BUILD && cpack)    makes splynt-VERSION-win64.zip, which holds in its
#                          folder splynt.exe, splynt.html (the manual),
#                          README.txt and LICENSE.txt
# The texts get CR LF line ends, so every Windows editor shows their lines.

install(TARGETS splynt RUNTIME DESTINATION .)

foreach(text README.md LICENSE)
  get_filename_component(base ${text} NAME_WE)
  file(READ ${PROJECT_SOURCE_DIR}/${text} content)
  string(REPLACE "\r\n" "\n" content "${content}")
  string(REPLACE "\n" "\r\n" content "${content}")
  file(WRITE ${PROJECT_BINARY_DIR}/package/${base}.txt "${content}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${text})
  install(FILES ${PROJECT_BINARY_DIR}/package/${base}.txt DESTINATION .)
endforeach()

# The manual as HTML, which any Windows machine can show.
find_program(SPLYNT_MANDOC mandoc)
set(manual_html ${PROJECT_BINARY_DIR}/package/splynt.html)
if(SPLYNT_MANDOC)
  add_custom_command(OUTPUT ${manual_html}
    COMMAND ${SPLYNT_MANDOC} -Thtml ${PROJECT_SOURCE_DIR}/man/splynt.1 > ${manual_html}
    DEPENDS ${PROJECT_SOURCE_DIR}/man/splynt.1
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
