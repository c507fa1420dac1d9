#!/usr/bin/env bash
# Builds everything in build/ and runs every test: `cmake --workflow --preset dev`. What the
# build needs beyond git, cmake and g++ is installed first when it is missing: GoogleTest (the
# Debian package libgtest-dev) and make, with apt-get as root or through sudo, waiting up to
# ten minutes while another run of the package manager holds its lock.
#
# usage: tests/run.sh
set -euo pipefail
cd "$(dirname "$0")/.."

have_gtest() {
  local lib
  for lib in /usr/lib/*/libgtest.* /usr/lib/libgtest.* /usr/local/lib*/libgtest.*; do
    [ -e "$lib" ] && return 0
  done
  return 1
}

need=()
have_gtest || need+=(libgtest-dev)
command -v make >/dev/null || command -v ninja >/dev/null || need+=(make)
if [ ${#need[@]} -gt 0 ]; then
  if ! command -v apt-get >/dev/null; then
    echo "tests/run.sh: ${need[*]} missing and no apt-get to install them; cmake says what it lacks" >&2
  else
    as_root=()
    if [ "$(id -u)" != 0 ]; then
      command -v sudo >/dev/null || {
        echo "tests/run.sh: ${need[*]} missing; install them as root (apt-get install ${need[*]})" >&2
        exit 1
      }
      as_root=(sudo)
    fi
    echo "tests/run.sh: installing ${need[*]}"
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
      apt-get -o DPkg::Lock::Timeout=600 update -q
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
      apt-get -o DPkg::Lock::Timeout=600 install -y -q "${need[@]}"
  fi
fi

exec cmake --workflow --preset dev
