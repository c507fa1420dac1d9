# MORLEX.EXE and QUENTAR.EXE alone: nothing to install, and no tests built here (tests/dos runs
# the programs in DOSBox).
