#!/usr/bin/env bash
# Builds the Debian package of the programs in a scratch directory and checks it without
# installing it on the system: its fields and its exact list of files with dpkg-deb, its
# contents unpacked with dpkg-deb -x (the programs run, the manual pages format without a
# warning and are found by man, the copyright and changelog are there), and lintian, when it is
# installed, with no error. The list of files is what dpkg -r would remove, so a removal leaves
# nothing behind.
# Usage: tests/package/check.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
build="$scratch/build"

fail() {
  echo "tests/package/check.sh: $*" >&2
  exit 1
}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
cmake --build "$build" -j4
(cd "$build" && cpack -G DEB)
deb=$(ls "$build"/*.deb)
version=$(sed -n 's/^project(morlex_quentar VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)

echo "== dpkg-deb -I $deb"
dpkg-deb -I "$deb"
[ "$(dpkg-deb -f "$deb" Package)" = morlex-quentar ] || fail "the package is not morlex-quentar"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package's version is not $version"
dpkg-deb -f "$deb" Maintainer | grep -q '^morlex-quentar developers <' ||
  fail "the maintainer is not the project"
long=$(dpkg-deb -f "$deb" Description | awk 'length($0) > 80')
[ -z "$long" ] || fail "description lines longer than 80 columns: $long"

echo "== dpkg-deb -c $deb"
expected="./usr/bin/morlex
./usr/bin/quentar
./usr/share/doc/morlex-quentar/changelog.gz
./usr/share/doc/morlex-quentar/copyright
./usr/share/man/man1/morlex.1.gz
./usr/share/man/man1/quentar.1.gz"
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort)
[ "$files" = "$expected" ] || fail "the package holds
$files
and not
$expected"

unpacked="$scratch/root"
dpkg-deb -x "$deb" "$unpacked"
cmp -s "$unpacked/usr/share/doc/morlex-quentar/copyright" cmake/package/copyright ||
  fail "the copyright file is not cmake/package/copyright"
grep -q '^License: ISC$' "$unpacked/usr/share/doc/morlex-quentar/copyright" ||
  fail "the copyright file names no ISC licence"
zcat "$unpacked/usr/share/doc/morlex-quentar/changelog.gz" | head -n 1 |
  grep -q "^morlex-quentar ($version) " || fail "the changelog's first entry is not $version"

work="$scratch/work"
mkdir "$work"
for program in morlex quentar; do
  echo "== $program"
  binary="$unpacked/usr/bin/$program"
  [ -x "$binary" ] || fail "/usr/bin/$program is missing"

  # With no argument each program shows its usage text on standard error and ends with
  # status 1; --help shows it on standard output with status 0, --version the version.
  status=0
  (cd "$work" && "$binary" </dev/null >"$scratch/out" 2>"$scratch/err") || status=$?
  [ "$status" -eq 1 ] || fail "$program without arguments ended with status $status"
  grep -q "usage: $program " "$scratch/err" || fail "$program without arguments showed no usage text"
  "$binary" --help | grep -q "usage: $program " || fail "$program --help showed no usage text"
  "$binary" --version | grep -q "^$program $version" || fail "$program --version is not $version"

  # The page is found where the package puts it and formats without warnings, through man and
  # through the linters at hand.
  page=$(MANPATH="$unpacked/usr/share/man" man -w "$program") ||
    fail "man finds no page for $program"
  [ "$page" = "$unpacked/usr/share/man/man1/$program.1.gz" ] ||
    fail "man finds $page for $program, not the packaged page"
  gzip -t "$page" || fail "$page is not gzip-compressed"
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man --warnings on $page: $warnings"
  warnings=$(zcat "$page" | groff -k -mdoc -Tutf8 -ww -z 2>&1)
  [ -z "$warnings" ] || fail "groff -ww on $page: $warnings"
  if command -v mandoc >/dev/null; then
    mandoc -T lint -W warning "$page" || fail "mandoc -T lint on $page"
  fi
  MANPAGER=cat MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q '^SYNOPSIS' ||
    fail "man $program shows no SYNOPSIS"
done

# The packaged morlex converts the sample capture log.
(cd "$work" && "$unpacked/usr/bin/morlex" "$root/examples/capture.log" PCVAN.LOG >/dev/null) ||
  fail "the packaged morlex did not convert examples/capture.log"
[ -s "$work/PCVAN.LOG" ] || fail "the packaged morlex made no PC-VAN log"

if command -v lintian >/dev/null; then
  echo "== lintian $deb"
  # lintian warns when it runs as root, which CI does; that is no finding about the package.
  lintian --fail-on error --tag-display-limit 0 "$deb" 2> >(grep -v 'running with root' >&2) ||
    fail "lintian reports errors"
else
  echo "lintian is not installed; the package is not linted"
fi
echo "Debian package $(basename "$deb") checked: fields, files, programs, manual pages, copyright, changelog"
