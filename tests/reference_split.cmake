# The model of the split loop that whole-program tests compare the pieces
# against.
target_sources(program_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/reference_split.cc)
