# A small tmpfs mounted as a disk for one test. The block-path test program
# lists it in tests/block_path.cmake.
target_sources(program_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/small_disk.cc)
