#!/usr/bin/env bash
# Builds the Debian package of the programs, installs it with dpkg, checks that each program
# and its manual page are in place, that the installed programs run and that the pages format
# without a warning, then removes the package and checks that nothing of it is left.
# Needs root for dpkg. Usage: tests/package/check.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
build="$root/build-package"

fail() {
  echo "tests/package/check.sh: $*" >&2
  exit 1
}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
cmake --build "$build" -j4
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB)
deb=$(ls "$build"/*.deb)
package=$(dpkg-deb -f "$deb" Package)

# Every program that this tree builds must come with the package.
programs=(morlex)
[ -x "$build/quentar/quentar" ] && programs+=(quentar)

if dpkg-query -W -f '${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
  fail "$package is already installed; remove it first (dpkg -r $package)"
fi
installed=
trap '[ -n "$installed" ] && dpkg -r "$package" >/dev/null 2>&1 || true' EXIT

echo "== dpkg -i $deb"
dpkg -i "$deb"
installed=yes
dpkg-query -W -f '${Status}\n' "$package" | grep -q 'install ok installed' ||
  fail "$package is not installed after dpkg -i"

work=$(mktemp -d)
trap '[ -n "$installed" ] && dpkg -r "$package" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
for program in "${programs[@]}"; do
  echo "== $program"
  [ -x "/usr/bin/$program" ] || fail "/usr/bin/$program is missing"
  [ "$(command -v "$program")" = "/usr/bin/$program" ] || fail "$program is not found on PATH"
  page=$(man -w "$program") || fail "man finds no page for $program"
  case "$page" in
    /usr/share/man/man1/"$program".1*) ;;
    *) fail "man finds $page for $program, not the installed page" ;;
  esac

  # With no argument each program shows its usage text and ends with status 1.
  status=0
  out=$(cd "$work" && "$program" </dev/null) || status=$?
  [ "$status" -eq 1 ] || fail "$program without arguments ended with status $status"
  upper=$(echo "$program" | tr a-z A-Z)
  grep -q "usage: $upper.EXE" <<<"$out" || fail "$program without arguments showed no usage text"

  # The page formats without warnings, through man and through the linters at hand.
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man --warnings on $page: $warnings"
  warnings=$(zcat -f "$page" | groff -k -mdoc -Tutf8 -ww -z 2>&1)
  [ -z "$warnings" ] || fail "groff -ww on $page: $warnings"
  if command -v mandoc >/dev/null; then
    mandoc -T lint -W warning "$page" || fail "mandoc -T lint on $page"
  fi
  MANPAGER=cat MANWIDTH=80 man "$program" 2>/dev/null | grep -q '^SYNOPSIS' ||
    fail "man $program shows no SYNOPSIS"
done

# The installed morlex converts the sample capture log.
(cd "$work" && morlex "$root/examples/capture.log" PCVAN.LOG >/dev/null) ||
  fail "the installed morlex did not convert examples/capture.log"
[ -f "$work/PCVAN.LOG" ] || fail "the installed morlex made no PC-VAN log"

echo "== dpkg -r $package"
dpkg -r "$package"
installed=
if dpkg-query -W -f '${Status}' "$package" 2>/dev/null | grep -q 'installed'; then
  fail "$package is still installed after dpkg -r"
fi
for program in "${programs[@]}"; do
  [ ! -e "/usr/bin/$program" ] || fail "/usr/bin/$program is left after dpkg -r"
  [ -z "$(ls /usr/share/man/man1/"$program".1* 2>/dev/null)" ] ||
    fail "the manual page of $program is left after dpkg -r"
done
echo "Debian package $package installed, checked and removed with its programs and manual pages: ${programs[*]}"
