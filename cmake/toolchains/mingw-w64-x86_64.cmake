# Cross-build for 64-bit Windows with Debian's mingw-w64 (the POSIX thread flavour, so that
# std::thread and std::mutex exist). Programs built with it run under Wine here.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KELMAR_MINGW_PREFIX x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${KELMAR_MINGW_PREFIX}-gcc-posix ${KELMAR_MINGW_PREFIX}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${KELMAR_MINGW_PREFIX}-g++-posix ${KELMAR_MINGW_PREFIX}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${KELMAR_MINGW_PREFIX}-windres REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${KELMAR_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Windows 10 headers: the structure layouts the program is written against.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE)

# Prefixes holding libraries built for Windows (Qt, QCoro, libyaml, ...): searched like the
# mingw-w64 root itself.
if(KELMAR_WINDOWS_PREFIXES)
  list(APPEND CMAKE_FIND_ROOT_PATH ${KELMAR_WINDOWS_PREFIXES})
  list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KELMAR_WINDOWS_PREFIXES)
endif()
