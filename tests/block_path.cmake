# A second splynt, built with the portable transfer that moves every byte
# through its buffer, and the test that holds the real program's runs
# against the model and, on a full disk, against that second program.
add_executable(splynt_blocks ${PROJECT_SOURCE_DIR}/src/run/main.cc
                             ${PROJECT_SOURCE_DIR}/src/platform/transfer.cc
                             ${PROJECT_SOURCE_DIR}/src/platform/transfer-portable.cc)
target_link_libraries(splynt_blocks PRIVATE splynt_core splynt_console splynt_disk)

add_executable(block_path_tests block_path_test.cc)
target_link_libraries(block_path_tests PRIVATE program_run_support GTest::gtest_main)
target_compile_definitions(block_path_tests PRIVATE
  SPLYNT_BLOCKS_BINARY="$<TARGET_FILE:splynt_blocks>")
add_dependencies(block_path_tests splynt splynt_blocks)
gtest_discover_tests(block_path_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
