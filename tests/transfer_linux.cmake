# The Linux transfer with scripted kernel calls, for its fallbacks.
if(SPLYNT_PLATFORM STREQUAL "linux")
  set(transfer_hash_files ${SPLYNT_HASH_SOURCES})
  list(TRANSFORM transfer_hash_files PREPEND ${PROJECT_SOURCE_DIR}/)
  add_executable(transfer_linux_tests platform/transfer_linux_test.cc
                 ${PROJECT_SOURCE_DIR}/src/platform/transfer-linux.cc
                 ${PROJECT_SOURCE_DIR}/src/platform/transfer.cc
                 ${transfer_hash_files}
                 ${PROJECT_SOURCE_DIR}/src/platform/hash_beside.cc
                 ${PROJECT_SOURCE_DIR}/src/platform/disk.cc
                 ${PROJECT_SOURCE_DIR}/src/platform/disk-posix.cc
                 ${PROJECT_SOURCE_DIR}/src/platform/largest_file-linux.cc)
  target_include_directories(transfer_linux_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}
                                                          ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(transfer_linux_tests PRIVATE test_support splynt_hash Threads::Threads
                                                     GTest::gtest_main)
  gtest_discover_tests(transfer_linux_tests DISCOVERY_TIMEOUT 60)
endif()
