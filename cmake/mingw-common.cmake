# What both MinGW-w64 toolchain files share; they set CMAKE_SYSTEM_PROCESSOR
# and QUORVEL_MINGW_TRIPLE first, then include this file.
set(CMAKE_SYSTEM_NAME Windows)

# The posix thread model: its libstdc++ has std::thread and std::mutex, and
# -static links winpthread in, so the program needs no DLL of MinGW's.
set(CMAKE_C_COMPILER ${QUORVEL_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUORVEL_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QUORVEL_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${QUORVEL_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One .exe that needs only the DLLs Windows ships.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# A release build ships without its debugging symbols.
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT -s)
