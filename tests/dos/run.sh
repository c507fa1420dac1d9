#!/usr/bin/env bash
# Builds the MS-DOS programs (the dos preset, build-dos/MORLEX.EXE and QUENTAR.EXE, and the
# tests' FAULT.EXE) and the native build, and runs the DOS tests against the two programs in
# DOSBox, headless: the end-to-end cases, then every call point of a few runs made to fail
# (dos_fault_tests). The PC-VAN logs and scripts are compared with what the native programs of
# build/ append.
# Needs the Debian package dosbox. Usage: tests/dos/run.sh [gtest options]
# DOS_PROCESSES (default 6) DOSBox processes run side by side; DOS_TIMEOUT (default 180)
# seconds is the most that each may take before it is killed; DOS_GENERATED_SIZES (bytes,
# separated by blanks; default "65536 1048576 4194304") sets the sizes of the generated logs
# and reply files.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)

if ! command -v dosbox >/dev/null; then
  echo "tests/dos/run.sh: dosbox is not installed" >&2
  exit 1
fi

cmake --preset dos
cmake --build --preset dos
cmake --preset dev
cmake --build --preset dev --target dos_e2e_tests dos_fault_tests

# The tests kill a DOSBox that takes too long; this limit is for everything else. Both run,
# and the script fails when either failed.
status=0
for tests in dos_e2e_tests dos_fault_tests; do
  echo "== build/tests/dos/$tests against $root/build-dos"
  DOS_PROGRAM_DIR="$root/build-dos" timeout -k 10 900 "build/tests/dos/$tests" "$@" || status=$?
done
exit "$status"
