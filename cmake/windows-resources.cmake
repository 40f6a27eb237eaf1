# What splynt.exe carries beside its code: a version resource (the project's
# version, the license's copyright line) and an application manifest, both
# compiled with the mingw-w64 resource compiler.

enable_language(RC)
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE SPLYNT_COPYRIGHT REGEX "^Copyright " LIMIT_COUNT 1)
if(NOT SPLYNT_COPYRIGHT)
  message(FATAL_ERROR "LICENSE has no copyright line for the version resource")
endif()
set(resources_dir ${PROJECT_BINARY_DIR}/generated/resources)
set(SPLYNT_MANIFEST ${resources_dir}/splynt.manifest)
configure_file(${PROJECT_SOURCE_DIR}/src/platform/splynt-win32.manifest ${SPLYNT_MANIFEST} @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/src/platform/splynt-win32.rc.in ${resources_dir}/splynt.rc @ONLY)
target_sources(splynt PRIVATE ${resources_dir}/splynt.rc)
# The resource compiler does not see that the manifest is read in.
set_source_files_properties(${resources_dir}/splynt.rc PROPERTIES OBJECT_DEPENDS ${SPLYNT_MANIFEST})
