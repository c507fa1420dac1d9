#!/usr/bin/env bash
# Cross-builds the Windows programs with MinGW-w64 and runs the end-to-end tests against the
# .exe files under Wine. The tests themselves are the native ones, from the dev build; they
# start the Windows programs through E2E_PROGRAM_DIR and E2E_LAUNCHER (tests/test_util.h).
# Needs the Debian packages g++-mingw-w64-x86-64 and wine. Usage: tests/wine/run.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)

cmake --preset mingw
cmake --build --preset mingw
cmake --preset dev
cmake --build --preset dev

launcher=$(command -v wine || command -v wine64 || true)
if [ -z "$launcher" ]; then
  echo "tests/wine/run.sh: wine is not installed" >&2
  exit 1
fi

# A prefix of our own, so nothing of the user's Wine settings plays a part; no dialogs for
# the .NET or HTML runtimes, which console programs never use.
export WINEPREFIX="$root/build-mingw/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "Setting up the Wine prefix $WINEPREFIX"
  wineboot --init >/dev/null 2>&1
  wineserver -w
fi
# One Wine server for all the runs of the programs, ended when the script ends. Without it
# each run starts a server of its own, only slower.
wineserver -p || true
trap 'wineserver -k || true' EXIT

export E2E_PROGRAM_DIR="$root/build-mingw/bin"
export E2E_LAUNCHER="$launcher"
echo "End-to-end tests against $(ls "$E2E_PROGRAM_DIR"/*.exe | xargs -n1 basename | tr '\n' ' ')under $launcher"
status=0
for test_program in build/tests/e2e/*; do
  [ -f "$test_program" ] && [ -x "$test_program" ] || continue
  echo "== $test_program"
  "$test_program" --gtest_brief=0 || status=1
done
exit $status
