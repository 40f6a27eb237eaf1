# The Linux bound on a piece's size, with the kernel's file system answers
# stood in for: a FAT disk without a FAT disk.
if(SPLYNT_PLATFORM STREQUAL "linux")
  add_executable(largest_file_linux_tests platform/largest_file_linux_test.cc
                 ${PROJECT_SOURCE_DIR}/src/platform/disk.cc
                 ${PROJECT_SOURCE_DIR}/src/platform/disk-posix.cc
                 ${PROJECT_SOURCE_DIR}/src/platform/largest_file-linux.cc)
  target_include_directories(largest_file_linux_tests PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(largest_file_linux_tests PRIVATE GTest::gtest_main)
  gtest_discover_tests(largest_file_linux_tests DISCOVERY_TIMEOUT 60)
endif()
