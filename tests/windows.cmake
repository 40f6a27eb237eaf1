# The wine harness for tests of the Windows build (windows/run_wine.h) and
# its own check against a small Windows program. Off by default: it needs
# mingw-w64 and wine (tools/install-deps --windows).
option(SPLYNT_WINE_TESTS "Build the wine harness and its check (needs mingw-w64 and wine64)" OFF)
if(SPLYNT_WINE_TESTS)
  include(ExternalProject)
  set(SPLYNT_WINE_LOADER /usr/lib/wine/wine64 CACHE FILEPATH "wine's loader for 64-bit programs")
  set(SPLYNT_WINESERVER /usr/lib/wine/wineserver CACHE FILEPATH "the wineserver for that loader")

  set(probe_dir ${CMAKE_CURRENT_BINARY_DIR}/wine_probe)
  ExternalProject_Add(wine_probe
    SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/windows/probe
    BINARY_DIR ${probe_dir}
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64.cmake
               -DCMAKE_BUILD_TYPE=Release
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${probe_dir}/wine_probe.exe)

  add_executable(wine_harness_tests run_splynt.cc test_data.cc stream_feed.cc small_disk.cc
                                    windows/run_wine.cc windows/wine_harness_test.cc)
  target_include_directories(wine_harness_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}
                                                        ${CMAKE_CURRENT_SOURCE_DIR}/windows)
  target_link_libraries(wine_harness_tests PRIVATE GTest::gtest GTest::gtest_main util)
  target_compile_definitions(wine_harness_tests PRIVATE
    SPLYNT_BINARY="$<TARGET_FILE:splynt>"
    WINE_PROBE="${probe_dir}/wine_probe.exe"
    SPLYNT_WINE_LOADER="${SPLYNT_WINE_LOADER}"
    SPLYNT_WINESERVER="${SPLYNT_WINESERVER}"
    SPLYNT_WINE_PREFIX="${CMAKE_BINARY_DIR}/wine-prefix")
  add_dependencies(wine_harness_tests splynt wine_probe)
  gtest_discover_tests(wine_harness_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
endif()
