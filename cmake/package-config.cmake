# Read by cpack once for each package it makes: the parts of the install each
# package holds. Only a build with the shared C library is packed.
if(NOT CPACK_SPLYNT_LINK STREQUAL package)
  message(FATAL_ERROR "This build links splynt statically (SPLYNT_LINK=${CPACK_SPLYNT_LINK}); "
                      "packages share the C library: configure with -DSPLYNT_LINK=package")
endif()

set(parts program packaged_manual)
if(CPACK_GENERATOR STREQUAL DEB)
  list(APPEND parts debian_docs)
elseif(CPACK_GENERATOR STREQUAL RPM)
  list(APPEND parts rpm_docs)
endif()
set(CPACK_INSTALL_CMAKE_PROJECTS "")
foreach(part IN LISTS parts)
  list(APPEND CPACK_INSTALL_CMAKE_PROJECTS ${CPACK_SPLYNT_BUILD_DIR} splynt ${part} /)
endforeach()
