# A POSIX build also has the benchmark's tools (bench/run.sh), the tests, the Debian package
# (cmake --install, cpack) and the demo.
add_subdirectory(bench)
include(cmake/install.cmake)
if(BUILD_TESTING)
  add_subdirectory(tests)
endif()
include(cmake/demo.cmake)
