# Runs the built program on a pseudo-terminal for the whole-program tests.
target_sources(program_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/run_on_terminal.cc)
# Pipes that carry an input as a slow or irregular writer would.
target_sources(program_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/stream_feed.cc)
