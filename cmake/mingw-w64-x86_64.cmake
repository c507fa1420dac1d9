# Cross-builds the Windows console programs with MinGW-w64 (Debian package g++-mingw-w64-x86-64):
#   cmake --preset mingw && cmake --build --preset mingw
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(mingw_prefix x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
