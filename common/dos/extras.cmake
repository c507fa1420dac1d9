# What the DOS build makes besides MORLEX.EXE and QUENTAR.EXE: FAULT.EXE for the DOSBox tests
# (tests/dos/faults). Nothing is installed, and no tests are built here: tests/dos runs the
# programs in DOSBox.
add_subdirectory(tests/dos/faults)
