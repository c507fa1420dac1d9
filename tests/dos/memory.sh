#!/usr/bin/env bash
# Builds the MS-DOS programs (the dos preset) and measures in DOSBox, headless, the least free
# conventional memory in which each converts the README's cases (tests/dos/memory_figures.cc).
# Needs the Debian package dosbox. Takes about half a minute.
set -euo pipefail
cd "$(dirname "$0")/../.."

if ! command -v dosbox >/dev/null; then
  echo "tests/dos/memory.sh: dosbox is not installed" >&2
  exit 1
fi

cmake --preset dos
cmake --build --preset dos
cmake --preset dev
cmake --build --preset dev --target dos_memory_figures
build/tests/dos/dos_memory_figures "$(pwd)/build-dos"
