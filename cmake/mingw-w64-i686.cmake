# Cross-builds the 32-bit Windows console programs with MinGW-w64
# (Debian package g++-mingw-w64-i686):
#   cmake --preset mingw32 && cmake --build --preset mingw32
set(CMAKE_SYSTEM_PROCESSOR i686)
set(mingw_prefix i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
