# What both Windows cross builds share; the toolchain file of each processor sets
# CMAKE_SYSTEM_PROCESSOR and ZORCONV_MINGW_TRIPLE, then includes this.
# The -posix threading variant is the one whose libstdc++ has std::thread, std::call_once and
# std::mutex; its winpthread runtime is linked statically together with libgcc and libstdc++, so the
# module and the test programs import system DLLs only.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER   ${ZORCONV_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZORCONV_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER  ${ZORCONV_MINGW_TRIPLE}-windres)
set(CMAKE_OBJDUMP      ${ZORCONV_MINGW_TRIPLE}-objdump CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${ZORCONV_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# -static pulls libwinpthread in as an archive too; plain -static-libstdc++ would still import its DLL.
set(CMAKE_EXE_LINKER_FLAGS_INIT    "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
