#!/usr/bin/env bash
# Times morlex and quentar against the simplest byte filters on the same generated files and
# prints, for every input size, the median speed, each program's time relative to `tr -d '\r'`
# and to `wc -l`, and its peak resident memory.
#
# usage: bench/run.sh [--build DIR] [--scratch DIR] [--runs N] [--huge] [SIZE...]
#   SIZE     input size in bytes, with an optional K, M or G (1024-based); default 16M 256M 1G
#   --build  the build directory with morlex, quentar and bench/ (default: build)
#   --scratch where the generated files go (default: $TMPDIR/morlex-bench or /tmp/morlex-bench)
#   --runs   timed runs of every program (default 5); the median is shown
#   --huge   instead of timing, convert a capture log of more than 4 GiB and check the count
#            of items and the size of the PC-VAN log against 70 conversions of its 64 MiB part
#
# Every program reads the same file with the page cache warm and writes to /dev/null; the
# timed runs take turns, one of each program a round.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build="$repo/build"
scratch="${TMPDIR:-/tmp}/morlex-bench"
runs=5
huge=0
sizes=()
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --scratch) scratch=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --huge) huge=1; shift ;;
    -h|--help) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "run.sh: unknown option $1" >&2; exit 2 ;;
    *) sizes+=("$1"); shift ;;
  esac
done
[ ${#sizes[@]} -gt 0 ] || sizes=(16M 256M 1G)
build=$(cd "$build" && pwd)
mkdir -p "$scratch"
scratch=$(cd "$scratch" && pwd)

morlex="$build/morlex/morlex"
quentar="$build/quentar/quentar"
capture_gen="$build/bench/capture_gen"
text_io_bench="$build/bench/text_io_bench"
for program in "$morlex" "$capture_gen" "$text_io_bench"; do
  [ -x "$program" ] || { echo "run.sh: $program is not built (cmake --build $build)" >&2; exit 1; }
done

if [ ! -x /usr/bin/time ]; then
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q time >/dev/null
  else
    echo "run.sh: /usr/bin/time is missing; install the Debian package time" >&2
    exit 1
  fi
fi

# 16M -> 16777216
bytes_of() {
  local n=${1%[KkMmGg]}
  case "$1" in
    *[Kk]) echo $((n * 1024)) ;;
    *[Mm]) echo $((n * 1024 * 1024)) ;;
    *[Gg]) echo $((n * 1024 * 1024 * 1024)) ;;
    *) echo "$n" ;;
  esac
}

# The capture log of a size, made once and kept until the generator is rebuilt: it gives the
# same bytes each time.
capture_log() {
  local file="$scratch/capture-$1.log"
  [ "$file" -nt "$capture_gen" ] ||
    "$capture_gen" capture "$(bytes_of "$1")" "$file" 2>"$file.items"
  echo "$file"
}

reply_dir() {
  local dir="$scratch/reply-$1"
  mkdir -p "$dir"
  [ "$dir/BENCH1.TXT" -nt "$capture_gen" ] || "$capture_gen" reply "$(bytes_of "$1")" "$dir"
  echo "$dir"
}

# The rows of one table: a name, a directory to run in, a standard input and a command each.
# add_row only takes a row down; run_rows runs them all, in turns, so that a change in the load
# of the machine during the runs falls on every row alike.
declare -a row_names row_dirs row_inputs row_us row_rss
row_count=0

# add_row NAME DIR INPUT COMMAND...
add_row() {
  row_names+=("$1")
  row_dirs+=("$2")
  row_inputs+=("$3")
  shift 3
  local -n command="row_command_$row_count"
  command=("$@")
  row_count=$((row_count + 1))
}

# run_row I [WRAPPER...]: runs row I once, standard output to /dev/null, under WRAPPER when
# given; answers with its exit status. Builtins only around the command, so that timing it
# times no extra process.
run_row() {
  local -n command="row_command_$1"
  local i=$1 status=0
  shift
  cd "${row_dirs[$i]}"
  "$@" "${command[@]}" <"${row_inputs[$i]}" >/dev/null 2>&1 || status=$?
  cd "$scratch"
  return "$status"
}

# Runs every row once untimed, then `runs` rounds of each row timed, then once under
# /usr/bin/time for its peak memory; sets row_us to the median time in microseconds, or to
# failed:STATUS, and row_rss to the peak in KiB.
run_rows() {
  local i r start end status
  local -a failed times
  for ((i = 0; i < row_count; i++)); do
    failed[i]=""
    times[i]=""
    run_row "$i" || failed[i]=$?
  done
  for ((r = 0; r < runs; r++)); do
    for ((i = 0; i < row_count; i++)); do
      [ -z "${failed[i]}" ] || continue
      start=${EPOCHREALTIME/./}
      status=0
      run_row "$i" || status=$?
      end=${EPOCHREALTIME/./}
      [ "$status" = 0 ] || failed[i]=$status
      times[i]+="$((end - start)) "
    done
  done
  for ((i = 0; i < row_count; i++)); do
    [ -n "${failed[i]}" ] || run_row "$i" /usr/bin/time -f %M -o "$scratch/rss" || failed[i]=$?
    if [ -n "${failed[i]}" ]; then
      row_us[i]="failed:${failed[i]}"
      row_rss[i]="-"
    else
      row_us[i]=$(printf '%s\n' ${times[i]} | sort -n |
        awk '{t[NR] = $1} END {print t[int((NR + 1) / 2)]}')
      row_rss[i]=$(tail -1 "$scratch/rss")
    fi
  done
}

# print_table BYTES: the rows run, each relative to the rows of tr -d '\r' and wc -l.
print_table() {
  local bytes=$1 tr_us="" wc_us=""
  for i in "${!row_names[@]}"; do
    [ "${row_names[$i]}" = "tr -d '\\r'" ] && tr_us=${row_us[$i]}
    [ "${row_names[$i]}" = "wc -l" ] && wc_us=${row_us[$i]}
  done
  printf '  %-26s %9s %10s %10s %9s\n' program MB/s "time/tr" "time/wc" "peak RSS"
  for i in "${!row_names[@]}"; do
    local us=${row_us[$i]}
    if [[ $us == failed:* ]]; then
      printf '  %-26s failed with exit status %s\n' "${row_names[$i]}" "${us#failed:}"
      continue
    fi
    # The name goes through the environment: awk -v would turn its "\r" into a carriage return.
    name="${row_names[$i]}" awk -v bytes="$bytes" -v us="$us" -v tr="$tr_us" -v wc="$wc_us" \
        -v rss="${row_rss[$i]}" 'BEGIN {
      if (us < 1) us = 1
      printf "  %-26s %9.1f %10.2f %10.2f %5.2f MiB\n", ENVIRON["name"], bytes / us, us / tr,
        us / wc, rss / 1024
    }'
  done
}

clear_rows() {
  row_names=() row_dirs=() row_inputs=() row_us=() row_rss=()
  row_count=0
}

# Goal checks gathered over the sizes.
declare -a morlex_rss_by_size

time_size() {
  local size=$1 log bytes dir reply_bytes
  log=$(capture_log "$size")
  bytes=$(stat -c %s "$log")
  cat "$log" >/dev/null
  echo
  echo "capture log $size ($bytes bytes; $(cut -d';' -f2 "$log.items" | sed 's/^ //'))"
  add_row "cat" "$scratch" "$log" cat
  add_row "wc -l" "$scratch" "$log" wc -l
  add_row "tr -d '\\r'" "$scratch" "$log" tr -d '\r'
  add_row "iconv -f CP932 -t UTF-8" "$scratch" "$log" iconv -f CP932 -t UTF-8
  add_row "text_io_bench" "$scratch" /dev/null "$text_io_bench" "$log" /dev/null
  add_row "morlex" "$scratch" /dev/null "$morlex" "$log" /dev/null
  add_row "morlex -c" "$scratch" /dev/null "$morlex" -c "$log" /dev/null
  run_rows
  print_table "$bytes"
  morlex_rss_by_size+=("$size:${row_rss[5]}")
  local morlex_us=${row_us[5]} wc_us=${row_us[1]} tr_us=${row_us[2]}
  clear_rows
  if [[ $morlex_us != failed:* ]]; then
    awk -v m="$morlex_us" -v t="$tr_us" -v w="$wc_us" 'BEGIN {
      printf "  morlex: %s tr -d (time/tr %.2f, goal <= 1.0), ",
        m <= t ? "no slower than" : "SLOWER than", m / t
      printf "%s 4 x wc -l (time/wc %.2f, goal <= 4.0)\n",
        m <= 4 * w ? "within" : "NOT within", m / w
    }'
  fi

  dir=$(reply_dir "$size")
  reply_bytes=$(stat -c %s "$dir/BENCH1.TXT")
  cat "$dir/BENCH1.TXT" >/dev/null
  echo
  echo "reply file $size ($reply_bytes bytes)"
  add_row "wc -l" "$dir" "$dir/BENCH1.TXT" wc -l
  add_row "tr -d '\\r'" "$dir" "$dir/BENCH1.TXT" tr -d '\r'
  [ ! -x "$quentar" ] || add_row "quentar" "$dir" /dev/null "$quentar" BENCH1.TXT /dev/null
  run_rows
  print_table "$reply_bytes"
  clear_rows
  [ -x "$quentar" ] || echo "  quentar: not built ($quentar is missing), skipped"
}

# The count of items that morlex printed in its closing line.
count_of() {
  LC_ALL=C grep -a -o '^    -\{0,1\}[0-9][0-9]* ' "$1" | tail -1 | tr -d ' '
}

# Converts a capture log of 70 copies of a 64 MiB capture log and checks that it gives 70 times
# the items and 70 times the PC-VAN log of one copy: the count, the sizes and the free-space
# check have to hold past 4 GiB.
check_huge() {
  local part copies=70 huge_log="$scratch/capture-huge.log"
  part=$(capture_log 64M)
  local part_bytes
  part_bytes=$(stat -c %s "$part")
  echo "making $huge_log: $copies copies of $part ($((part_bytes * copies)) bytes)"
  : >"$huge_log"
  for ((i = 0; i < copies; i++)); do cat "$part" >>"$huge_log"; done

  rm -f "$scratch/part.pcvan" "$scratch/huge.pcvan"
  local part_status=0 huge_status=0
  LC_ALL=C "$morlex" "$part" "$scratch/part.pcvan" >"$scratch/part.out" || part_status=$?
  LC_ALL=C /usr/bin/time -f '%e s, peak RSS %M KiB' -o "$scratch/huge.time" \
    "$morlex" "$huge_log" "$scratch/huge.pcvan" >"$scratch/huge.out" || huge_status=$?
  local part_count huge_count part_size huge_size
  part_count=$(count_of "$scratch/part.out")
  huge_count=$(count_of "$scratch/huge.out")
  part_count=${part_count:-none}
  huge_count=${huge_count:-none}
  part_size=$(stat -c %s "$scratch/part.pcvan")
  huge_size=$(stat -c %s "$scratch/huge.pcvan")
  echo "one copy:  exit status $part_status, $part_count items, PC-VAN log $part_size bytes"
  local expected
  expected=$(sed 's/.*items: \([0-9]*\) with headlines.*/\1/' "$part.items")
  echo "   (the generator expects: $(cut -d';' -f2 "$part.items" | sed 's/^ //'))"
  [ "$part_count" = "$expected" ] ||
    echo "   note: morlex wrote $part_count items of one copy, not the $expected its sections hold"
  echo "$copies copies: exit status $huge_status, $huge_count items," \
    "PC-VAN log $huge_size bytes, $(cat "$scratch/huge.time")"
  local ok=1
  [ "$part_status" = 0 ] && [ "$huge_status" = 0 ] || ok=0
  local want_count=none
  [ "$part_count" = none ] || want_count=$((part_count * copies))
  [ "$want_count" != none ] && [ "$huge_count" = "$want_count" ] || ok=0
  [ "$huge_size" = $((part_size * copies)) ] || ok=0
  rm -f "$huge_log" "$scratch/huge.pcvan"
  if [ $ok = 1 ]; then
    echo "ok: $copies times the count and $copies times the size"
  else
    echo "FAILED: expected $want_count items and $((part_size * copies)) bytes"
    exit 1
  fi
}

if [ $huge = 1 ]; then
  check_huge
  exit 0
fi

echo "medians of $runs runs; MB/s is 10^6 bytes a second of input; time/tr and time/wc are the"
echo "program's time over that of tr -d '\\r' and wc -l on the same file; every output to /dev/null"
for size in "${sizes[@]}"; do time_size "$size"; done

echo
printf 'morlex peak RSS:'
min=""
max=""
for entry in "${morlex_rss_by_size[@]}"; do
  rss=${entry#*:}
  [ "$rss" = "-" ] && continue
  printf ' %s %s KiB;' "${entry%%:*}" "$rss"
  [ -z "$min" ] || [ "$rss" -lt "$min" ] && min=$rss
  [ -z "$max" ] || [ "$rss" -gt "$max" ] && max=$rss
done
echo
if [ -n "$max" ]; then
  awk -v lo="$min" -v hi="$max" 'BEGIN {
    printf "  spread %d KiB (%s 1 MiB), largest %.2f MiB (%s 4 MiB)\n", hi - lo,
      hi - lo <= 1024 ? "within" : "NOT within", hi / 1024, hi < 4096 ? "below" : "NOT below"
  }'
fi
