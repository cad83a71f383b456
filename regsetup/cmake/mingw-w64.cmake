# Cross-compiling for Windows with Debian's MinGW-w64 compilers. The shipped helper is a 32-bit
# program (i686-w64-mingw32, the default); the Wine tests also build it for x86_64-w64-mingw32,
# which runs on machines whose kernel executes no 32-bit code.
set(REGSETUP_MINGW_TRIPLE "i686-w64-mingw32" CACHE STRING "MinGW-w64 target triple")
set(CMAKE_SYSTEM_NAME Windows)
if(REGSETUP_MINGW_TRIPLE MATCHES "^x86_64")
  set(CMAKE_SYSTEM_PROCESSOR AMD64)
else()
  set(CMAKE_SYSTEM_PROCESSOR x86)
endif()
# The win32-threads compilers: the helper needs no threads, and their runtime links in.
set(CMAKE_CXX_COMPILER ${REGSETUP_MINGW_TRIPLE}-g++-win32)
set(CMAKE_RC_COMPILER ${REGSETUP_MINGW_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${REGSETUP_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
