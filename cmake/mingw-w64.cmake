# Cross-builds for 64-bit Windows with Debian's mingw-w64, posix thread model
# (package g++-mingw-w64-x86-64-posix; tools/install-deps --windows):
#
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
#
# Every program is linked statically: libgcc, libstdc++ and winpthread go
# into the .exe, which then needs only the system's DLLs (KERNEL32.dll,
# msvcrt.dll and the like; check with x86_64-w64-mingw32-objdump -p).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_TRIPLE x86_64-w64-mingw32)
# The -posix compilers, not the -win32 ones Debian may select by default:
# only they have std::thread, std::mutex and std::condition_variable.
set(CMAKE_C_COMPILER ${MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLE}-windres)

# Headers and libraries come from the target's tree only; build tools from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# -static alone covers the three runtimes; -static-libgcc/-static-libstdc++
# would still leave libwinpthread-1.dll to ship beside the program.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
