#!/usr/bin/env bash
# Counts how many lines of a capture log morlex reads one by one in its message and mail
# loops, against all the lines of the log: the lines that leave the runs of plain text. It runs
# morlex once under callgrind (the Debian package valgrind) and counts the calls of the two
# loops' line tests, which are asked of every such line and of no other, and of store_line,
# which keeps those of them that are text.
#
# usage: bench/run_path_share.sh [--build DIR] CAPTURE-LOG
#
# A log of 16 MiB takes about a minute.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build="$repo/build"
if [ "${1:-}" = --build ]; then
  build=$2
  shift 2
fi
log=${1:?usage: bench/run_path_share.sh [--build DIR] CAPTURE-LOG}
morlex="$build/morlex/morlex"
[ -x "$morlex" ] || { echo "run_path_share.sh: $morlex is not built" >&2; exit 1; }
command -v valgrind >/dev/null ||
  { echo "run_path_share.sh: valgrind is missing; install the Debian package valgrind" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
valgrind --tool=callgrind --callgrind-out-file="$work/out" "$morlex" "$log" "$work/pcvan.log" \
  >/dev/null 2>"$work/err"

# The calls of each function, from the file callgrind wrote: a cfn= line names the function
# (in full the first time, by number after), the calls= line after it counts the calls.
calls_of() {
  awk -v want="$1" '
    match($0, /^c?fn=\([0-9]+\)/) {
      id = substr($0, RSTART, RLENGTH); sub(/^c?fn=/, "", id)
      if (length($0) > RLENGTH) names[id] = substr($0, RLENGTH + 2)
      callee = ($0 ~ /^cfn=/) ? names[id] : ""
      next
    }
    /^calls=/ && callee != "" {
      if (index(callee, want) == 1) { split($0, f, /[= ]/); total += f[2] }
      callee = ""
    }
    END { print total + 0 }' "$work/out"
}

lines=$(wc -l <"$log")
board=$(calls_of "morlex::classify_board_line(")
mail=$(calls_of "morlex::classify_mail_line(")
stored=$(calls_of "morlex::ItemBody::store_line(")
awk -v lines="$lines" -v one="$((board + mail))" -v stored="$stored" -v file="$log" 'BEGIN {
  printf "%s: %d lines; %d read one by one in the message and mail loops (%.2f %%), ", file,
    lines, one, 100 * one / lines
  printf "%d of them stored as text (%.2f %%)\n", stored, 100 * stored / lines
}'
