# The removal of a failed run's empty output, with a file renamed onto its
# name at each step of it by a stand-in for the kernel's rename.
if(SPLYNT_PLATFORM STREQUAL "linux")
  add_executable(cleanup_posix_tests platform/cleanup_posix_test.cc
                 ${PROJECT_SOURCE_DIR}/src/platform/disk.cc
                 ${PROJECT_SOURCE_DIR}/src/platform/disk-posix.cc
                 ${PROJECT_SOURCE_DIR}/src/platform/largest_file-linux.cc)
  target_include_directories(cleanup_posix_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}
                                                         ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(cleanup_posix_tests PRIVATE program_run_support GTest::gtest_main)
  gtest_discover_tests(cleanup_posix_tests DISCOVERY_TIMEOUT 60)
endif()
