# A Windows build also has the archive a Windows user unpacks (cmake --install, cpack), the
# tests that run under Wine (tests/wine/run.sh) and the demo.
include(cmake/install.cmake)
if(BUILD_TESTING)
  add_subdirectory(tests/wine)
endif()
include(cmake/demo.cmake)
