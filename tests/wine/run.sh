#!/usr/bin/env bash
# Cross-builds the 64-bit and the 32-bit Windows programs with MinGW-w64 and runs, under Wine,
# the unit tests of the Windows platform layer, the tests that start the programs as a Windows
# user does (programs_test.cc), and the end-to-end tests against the .exe files. The end-to-end
# tests themselves are the native ones, from the dev build; they start the Windows programs
# through E2E_PROGRAM_DIR and E2E_LAUNCHER (tests/test_util.h). The 32-bit programs are tested
# where Wine can run them (Debian's wine32, of the i386 architecture), else skipped, and said so.
# Needs the Debian packages g++-mingw-w64-x86-64, g++-mingw-w64-i686, wine and googletest.
# Usage: tests/wine/run.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)

presets=(mingw mingw32)
for preset in "${presets[@]}"; do
  cmake --preset "$preset" -DBUILD_TESTING=ON
  cmake --build --preset "$preset"
done
cmake --preset dev
cmake --build --preset dev

# The zip files a Windows user downloads: the two programs, stripped, and the four text files.
version=$(sed -n 's/^project(morlex_quentar VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
for preset in "${presets[@]}"; do
  bits=64
  [ "$preset" = mingw32 ] && bits=32
  (cd "build-$preset" && cpack -G ZIP >/dev/null)
  zip="build-$preset/morlex-quentar-$version-win$bits.zip"
  listed=$(unzip -Z1 "$zip" | sort | tr '\n' ' ')
  folder="morlex-quentar-$version-win$bits"
  expected="$folder/LICENSE.txt $folder/README.txt $folder/morlex.exe $folder/morlex.txt $folder/quentar.exe $folder/quentar.txt "
  if [ "$listed" != "$expected" ]; then
    echo "$zip holds: $listed" >&2
    exit 1
  fi
  for program in morlex quentar; do
    if ! "$( [ "$preset" = mingw32 ] && echo i686 || echo x86_64 )-w64-mingw32-nm" \
        "build-$preset/bin/$program.exe" 2>&1 | grep -q 'no symbols'; then
      echo "build-$preset/bin/$program.exe is not stripped" >&2
      exit 1
    fi
  done
  echo "== $zip holds the programs, stripped, and their texts"
done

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

status=0

# The console texts through a pipe follow the ANSI code page, and QUENTAR.CFG's names are
# Shift-JIS; Wine takes code page 932 from a Japanese locale, which is built here when the
# system has none.
locale_dir="$root/build-mingw/locale"
japanese=ja_JP.UTF-8
if [ ! -d "$locale_dir/$japanese" ]; then
  mkdir -p "$locale_dir"
  if ! localedef -i ja_JP -f UTF-8 "$locale_dir/$japanese" 2>/dev/null; then
    echo "No $japanese locale could be built; the code page 932 runs are skipped"
    japanese=
  fi
fi
# Japanese file names need a Unix locale in UTF-8, in which Wine names the files it makes;
# under C.UTF-8 the ANSI code page is 1252, under ja_JP.UTF-8 it is 932.
for preset in "${presets[@]}"; do
  build=build-$preset
  if [ "$preset" = mingw32 ] && ! "$launcher" "$build/bin/morlex.exe" --version >/dev/null 2>&1; then
    echo "== $build: this Wine cannot run 32-bit programs (no wine32); its tests are skipped"
    continue
  fi
  for test_program in "$build/tests/wine/platform_win32_tests.exe" \
                      "$build/tests/wine/programs_win32_tests.exe"; do
    for locale in C.UTF-8 ${japanese:+"$japanese"}; do
      echo "== $test_program under LC_ALL=$locale"
      LOCPATH="$locale_dir" LC_ALL=$locale "$launcher" "$test_program" || status=1
    done
  done

  export E2E_PROGRAM_DIR="$root/$build/bin"
  export E2E_LAUNCHER="$launcher"
  echo "End-to-end tests against the .exe files in $E2E_PROGRAM_DIR under $launcher"
  for test_program in build/tests/e2e/*; do
    [ -f "$test_program" ] && [ -x "$test_program" ] || continue
    echo "== $test_program"
    "$test_program" --gtest_brief=0 || status=1
  done
done
exit $status
