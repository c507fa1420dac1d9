# What the DOS build makes besides MORLEX.EXE and QUENTAR.EXE: the package for members
# (package.cmake) and FAULT.EXE for the DOSBox tests (tests/dos/faults). Nothing is installed,
# and no tests are built here: tests/dos runs the programs in DOSBox.
include(${CMAKE_CURRENT_LIST_DIR}/package.cmake)
add_subdirectory(tests/dos/faults)
