# Runs the built program with pipes on its streams for the whole-program tests.
target_sources(program_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/pipe_run.cc)
