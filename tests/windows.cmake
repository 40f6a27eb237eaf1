# Tests of the Windows build: its rules for names here on every build, and,
# with -DSPLYNT_WINE_TESTS=ON, the cross-built splynt.exe under wine.

# The Windows rules for names are plain C++, so Linux checks them too.
add_executable(windows_paths_tests windows/paths_win32_test.cc
                                   ${PROJECT_SOURCE_DIR}/src/platform/paths-win32.cc)
target_include_directories(windows_paths_tests PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(windows_paths_tests PRIVATE GTest::gtest GTest::gtest_main)
gtest_discover_tests(windows_paths_tests DISCOVERY_TIMEOUT 60)

# The wine harness (windows/run_wine.h) with its own check against a small
# Windows program, and the Windows suite. Off by default: it needs mingw-w64
# and wine (tools/install-deps --windows). tools/checks/windows runs it:
#
#   cmake -S . -B build-wine -DSPLYNT_WINE_TESTS=ON && cmake --build build-wine -j
#   (cd build-wine && ctest -L wine -j 8)
option(SPLYNT_WINE_TESTS "Build the Windows program and its tests under wine (needs mingw-w64 and wine64)" OFF)
if(SPLYNT_WINE_TESTS)
  include(ExternalProject)
  set(SPLYNT_WINE_LOADER /usr/lib/wine/wine64 CACHE FILEPATH "wine's loader for 64-bit programs")
  set(SPLYNT_WINESERVER /usr/lib/wine/wineserver CACHE FILEPATH "the wineserver for that loader")
  set(wine_definitions
    SPLYNT_WINE_LOADER="${SPLYNT_WINE_LOADER}"
    SPLYNT_WINESERVER="${SPLYNT_WINESERVER}"
    SPLYNT_WINE_PREFIX="${CMAKE_BINARY_DIR}/wine-prefix")

  set(probe_dir ${CMAKE_CURRENT_BINARY_DIR}/wine_probe)
  ExternalProject_Add(wine_probe
    SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/windows/probe
    BINARY_DIR ${probe_dir}
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64.cmake
               -DCMAKE_BUILD_TYPE=Release
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${probe_dir}/wine_probe.exe)

  add_executable(wine_harness_tests windows/run_wine.cc windows/wine_harness_test.cc)
  target_include_directories(wine_harness_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/windows)
  target_link_libraries(wine_harness_tests PRIVATE program_run_support GTest::gtest_main)
  target_compile_definitions(wine_harness_tests PRIVATE
    WINE_PROBE="${probe_dir}/wine_probe.exe"
    ${wine_definitions})
  add_dependencies(wine_harness_tests splynt wine_probe)
  gtest_discover_tests(wine_harness_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600 LABELS wine)

  # splynt.exe, its test programs and its ZIP, cross-built from this tree
  # with warnings as errors.
  set(windows_dir ${CMAKE_BINARY_DIR}/windows)
  set(windows_zip ${windows_dir}/splynt-${PROJECT_VERSION}-win64.zip)
  ExternalProject_Add(splynt_windows
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${windows_dir}
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64.cmake
               -DCMAKE_BUILD_TYPE=Release
               -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
               -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
               -DSPLYNT_TESTS=ON
    INSTALL_COMMAND ${CMAKE_CPACK_COMMAND} --config ${windows_dir}/CPackConfig.cmake -B ${windows_dir}
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${windows_dir}/splynt.exe ${windows_dir}/tests/windows/native/free_space_probe.exe
                     ${windows_dir}/tests/windows/native/drive_letters.exe
                     ${windows_dir}/tests/windows/native/splynt_failing.exe
                     ${windows_zip})

  # The Windows suite: the real splynt.exe under wine, its pieces held
  # against the Linux build's; the manual as headless Chromium shows it.
  find_program(SPLYNT_CHROMIUM NAMES chromium chromium-browser)
  if(NOT SPLYNT_CHROMIUM)
    message(WARNING "chromium is missing, so the manual's test fails: tools/install-deps --windows installs it")
    set(SPLYNT_CHROMIUM "")
  endif()
  add_executable(windows_tests windows/run_wine.cc windows/runs_test.cc windows/drives_test.cc
                               windows/console_test.cc windows/build_test.cc windows/join_test.cc
                               windows/names_test.cc windows/examples_test.cc
                               windows/pause_test.cc windows/failed_calls_test.cc)
  target_include_directories(windows_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/windows)
  target_link_libraries(windows_tests PRIVATE program_run_support GTest::gtest_main)
  target_compile_definitions(windows_tests PRIVATE
    WINDOWS_SPLYNT="${windows_dir}/splynt.exe"
    FREE_SPACE_PROBE="${windows_dir}/tests/windows/native/free_space_probe.exe"
    DRIVE_LETTERS="${windows_dir}/tests/windows/native/drive_letters.exe"
    FAILING_SPLYNT="${windows_dir}/tests/windows/native/splynt_failing.exe"
    WINDOWS_ZIP="${windows_zip}"
    SPLYNT_LICENSE="${PROJECT_SOURCE_DIR}/LICENSE"
    CHROMIUM="${SPLYNT_CHROMIUM}"
    ${wine_definitions})
  add_dependencies(windows_tests splynt splynt_windows)
  gtest_discover_tests(windows_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600 LABELS wine)
endif()
