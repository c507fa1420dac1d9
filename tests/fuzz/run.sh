#!/usr/bin/env bash
# Runs every libFuzzer program for a bounded time on a scratch copy of its saved inputs.
# Usage: tests/fuzz/run.sh BUILD_DIR SECONDS_EACH
# An input that breaks a property or crashes is left as BUILD_DIR/fuzz-findings/<target>/crash-*;
# keep it under tests/fuzz/corpus/<target>/ as a regression input once it is fixed.
set -euo pipefail
build=$1
seconds=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)
status=0
for fuzzer in "$build"/tests/fuzz/*_fuzzer; do
  name=$(basename "$fuzzer" _fuzzer)
  work="$build/fuzz-work/$name"
  findings="$build/fuzz-findings/$name"
  rm -rf "$work"
  mkdir -p "$work" "$findings"
  cp "$here/corpus/$name"/* "$work"/
  echo "== $name: ${seconds}s"
  if ! "$fuzzer" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$findings/" -print_final_stats=1 "$work" 2>"$build/fuzz-$name.log"; then
    status=1
    tail -n 40 "$build/fuzz-$name.log"
  fi
  grep -E '^stat::number_of_executed_units|^#[0-9]+.*DONE' "$build/fuzz-$name.log" | tail -n 2 || true
done
exit $status
