#!/usr/bin/env bash
# Times morlex and quentar against the simplest byte filters on the same files and prints, for
# every input size, the median speed, each program's time relative to `tr -d '\r'` and to
# `wc -l`, and its peak resident memory, and then whether the goals are met. Capture logs come
# in two corpora: capture_gen's own texts, and real Japanese prose (the manual pages of the
# Debian package manpages-ja, made by bench/real_text.sh) inside the same host screens. Two
# more shapes follow the sizes: a log of tiny mails (one line of real text each) and a log of
# new-message lists only.
#
# usage: bench/run.sh [--build DIR] [--against DIR] [--scratch DIR] [--runs N] [--shapes SIZE]
#                     [--huge] [SIZE...]
#   SIZE     input size in bytes, with an optional K, M or G (1024-based);
#            default 100K 1M 16M 256M 1G
#   --build  the build directory with morlex, quentar and bench/ (default: build)
#   --against the build directory of other programs to time in the same runs, as rows
#            marked "against" (for example a build of an earlier commit); given more than
#            once, the rows of each are marked "against 1", "against 2" and so on
#   --scratch where the generated files go (default: $TMPDIR/morlex-bench or /tmp/morlex-bench)
#   --runs   timed runs of every program (default 5); the median is shown
#   --shapes the size of the tiny-mail and the headline-only logs (default 100M; 0 leaves
#            them out)
#   --huge   instead of timing, convert a capture log of more than 4 GiB and check the count
#            of items and the size of the PC-VAN log against 70 conversions of its 64 MiB part
#
# Every program reads the same file with the page cache warm and writes a real file in the
# scratch directory, removed, and the file systems synced, before each run; the timed runs take
# turns, one of each program a round. An input below 8 MiB takes a program about as long to
# start as to convert, and a single run of it lasts a millisecond or two, so there each timed
# run is a loop of runs, every one writing a new file, and its time is their mean. The rows
# marked "one core" run on one processor, against tr -d '\r' on the same one: this shell holds
# itself to that processor while it runs them, and they inherit it, as a taskset before each
# command would put the start of one more program into every time.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build="$repo/build"
scratch="${TMPDIR:-/tmp}/morlex-bench"
runs=5
shape_size=100M
huge=0
against=()
sizes=()
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --scratch) scratch=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --shapes) shape_size=$2; shift 2 ;;
    --huge) huge=1; shift ;;
    --against) against+=("$2"); shift 2 ;;
    -h|--help) awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "$0"; exit 0 ;;
    -*) echo "run.sh: unknown option $1" >&2; exit 2 ;;
    *) sizes+=("$1"); shift ;;
  esac
done
[ ${#sizes[@]} -gt 0 ] || sizes=(100K 1M 16M 256M 1G)
build=$(cd "$build" && pwd)
mkdir -p "$scratch"
scratch=$(cd "$scratch" && pwd)

morlex="$build/morlex/morlex"
quentar="$build/quentar/quentar"
# The rows of the other builds, with the mark of each.
against_marks=()
for i in "${!against[@]}"; do
  against[i]=$(cd "${against[i]}" && pwd)
  [ -x "${against[i]}/morlex/morlex" ] ||
    { echo "run.sh: ${against[i]}/morlex/morlex is not built" >&2; exit 1; }
  if [ ${#against[@]} = 1 ]; then
    against_marks+=("against")
  else
    against_marks+=("against $((i + 1))")
  fi
  echo "${against_marks[i]}: ${against[i]}"
done
capture_gen="$build/bench/capture_gen"
text_io_bench="$build/bench/text_io_bench"
line_copy="$build/bench/line_copy"
for program in "$morlex" "$capture_gen" "$text_io_bench" "$line_copy"; do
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

# The prose of the real-text corpus, made again when its package's version changes.
prose="$scratch/prose-manpages-ja.sjis"
make_prose() {
  local installed
  # Not installed yet is no failure: real_text.sh installs it.
  installed=$({ dpkg-query -W -f '${Status} ${Version}\n' manpages-ja 2>/dev/null || true; } |
    sed -n 's/^install ok installed /manpages-ja /p')
  if [ ! -s "$prose" ] || [ ! -f "$prose.about" ] || [ "$(head -1 "$prose.about")" != "$installed" ] ||
    [ "$repo/bench/real_text.sh" -nt "$prose" ]; then
    "$repo/bench/real_text.sh" "$prose"
  fi
}

# The real-text capture log of a size, made again when the generator or the prose changes.
real_text_log() {
  local file="$scratch/real-text-$1.log"
  [ "$file" -nt "$capture_gen" ] && [ "$file" -nt "$prose" ] ||
    "$capture_gen" capture "$(bytes_of "$1")" "$file" "$prose" 2>"$file.items"
  echo "$file"
}

# The log of tiny mails, each with one line of the prose, and the log of new-message lists.
tiny_mail_log() {
  local file="$scratch/tiny-mails-$1.log"
  [ "$file" -nt "$capture_gen" ] && [ "$file" -nt "$prose" ] ||
    "$capture_gen" mails "$(bytes_of "$1")" "$file" "$prose" 2>"$file.items"
  echo "$file"
}
headline_log() {
  local file="$scratch/headlines-$1.log"
  [ "$file" -nt "$capture_gen" ] ||
    "$capture_gen" headlines "$(bytes_of "$1")" "$file" 2>"$file.items"
  echo "$file"
}

# The runs in one timed run of an input of BYTES: enough for about 32 MiB of input below 8 MiB,
# at most 500, else one.
loops_for() {
  local bytes=$1
  if [ "$bytes" -ge $((8 * 1024 * 1024)) ]; then
    echo 1
  else
    local n=$(((32 * 1024 * 1024 + bytes - 1) / bytes))
    [ "$n" -le 500 ] || n=500
    echo "$n"
  fi
}
loops=1

# The processors this script may run on, and the one for the rows that run on one core: the
# last of them.
all_cores=$(taskset -pc $$ | sed 's/.*: //')
one_core=$(echo "$all_cores" | tr ',' '\n' | tail -1 | sed 's/.*-//')

reply_dir() {
  local dir="$scratch/reply-$1"
  mkdir -p "$dir"
  [ "$dir/BENCH1.TXT" -nt "$capture_gen" ] || "$capture_gen" reply "$(bytes_of "$1")" "$dir"
  echo "$dir"
}

# The rows of one table: a name, a directory to run in, a standard input, where standard
# output goes and a command each. A command that writes a file of its own names it as
# $out; a filter's standard output goes there. add_row only takes a row down; run_rows runs
# them all, in turns, so that a change in the load of the machine during the runs falls on
# every row alike.
out="$scratch/output"
declare -a row_names row_dirs row_inputs row_outputs row_cores row_us row_spread row_rss
row_count=0

# add_row NAME DIR INPUT STDOUT COMMAND...; add_one_core_row the same, for a row that runs on
# processor $one_core.
add_row() {
  row_names+=("$1")
  row_dirs+=("$2")
  row_inputs+=("$3")
  row_outputs+=("$4")
  row_cores+=("")
  shift 4
  local -n command="row_command_$row_count"
  command=("$@")
  row_count=$((row_count + 1))
}
add_one_core_row() {
  add_row "$@"
  row_cores[row_count - 1]=$one_core
}

# hold_to_row_core I / release_row_core I: before and after the runs of row I, outside the
# time. A row on one core has this shell held to its processor, so that every command it starts
# runs there from its first instruction; the shell then goes back to all of its processors.
hold_to_row_core() {
  [ -z "${row_cores[$1]}" ] || taskset -pc "${row_cores[$1]}" $$ >/dev/null
}
release_row_core() {
  [ -z "${row_cores[$1]}" ] || taskset -pc "$all_cores" $$ >/dev/null
}

# run_row I [WRAPPER...]: runs row I once under WRAPPER when given, after the output file of the
# run before is removed and every file system synced, so that no run pays for writing back what
# another wrote; answers with its exit status. Builtins only around the command, so that timing
# it times no extra process.
run_row() {
  local -n command="row_command_$1"
  local i=$1 status=0
  shift
  rm -f "$out"
  sync
  cd "${row_dirs[$i]}"
  hold_to_row_core "$i"
  "$@" "${command[@]}" <"${row_inputs[$i]}" >"${row_outputs[$i]}" 2>/dev/null || status=$?
  release_row_core "$i"
  cd "$scratch"
  return "$status"
}

# run_timed I: runs row I `loops` times and sets elapsed to the mean time of a run in
# microseconds. Run K writes its output as $out.K, a new file each time, as a single run does;
# the files are removed, and synced, before the loop and after it. The clock is read around the
# command alone.
run_timed() {
  local -n command="row_command_$1"
  local i=$1 k start end total=0 status=0 to
  local -a argv
  rm -f "$out" "$out".*
  sync
  cd "${row_dirs[$i]}"
  hold_to_row_core "$i"
  for ((k = 1; k <= loops; k++)); do
    argv=("${command[@]/#"$out"/"$out.$k"}")
    to=${row_outputs[$i]/#"$out"/"$out.$k"}
    start=${EPOCHREALTIME/./}
    "${argv[@]}" <"${row_inputs[$i]}" >"$to" 2>/dev/null || status=$?
    end=${EPOCHREALTIME/./}
    total=$((total + end - start))
    [ "$status" = 0 ] || break
  done
  release_row_core "$i"
  cd "$scratch"
  rm -f "$out".*
  elapsed=$((total / loops))
  return "$status"
}

# Runs every row once untimed, then `runs` rounds of each row timed, then once under
# /usr/bin/time for its peak memory; sets row_us to the median time in microseconds, or to
# failed:STATUS, row_spread to the lowest and highest time, and row_rss to the peak in KiB.
run_rows() {
  local i r status elapsed
  local -a failed times
  for ((i = 0; i < row_count; i++)); do
    failed[i]=""
    times[i]=""
    run_row "$i" || failed[i]=$?
  done
  for ((r = 0; r < runs; r++)); do
    for ((i = 0; i < row_count; i++)); do
      [ -z "${failed[i]}" ] || continue
      status=0
      run_timed "$i" || status=$?
      [ "$status" = 0 ] || failed[i]=$status
      times[i]+="$elapsed "
    done
  done
  for ((i = 0; i < row_count; i++)); do
    [ -n "${failed[i]}" ] || run_row "$i" /usr/bin/time -f %M -o "$scratch/rss" || failed[i]=$?
    if [ -n "${failed[i]}" ]; then
      row_us[i]="failed:${failed[i]}"
      row_spread[i]="-"
      row_rss[i]="-"
    else
      row_us[i]=$(printf '%s\n' ${times[i]} | sort -n |
        awk '{t[NR] = $1} END {print t[int((NR + 1) / 2)]}')
      row_spread[i]=$(printf '%s\n' ${times[i]} | sort -n | awk '{t[NR] = $1} END {
        f = t[NR] < 10000 ? "%.2f-%.2f" : "%.0f-%.0f"; printf f, t[1] / 1000, t[NR] / 1000 }')
      row_rss[i]=$(tail -1 "$scratch/rss")
    fi
  done
}

# print_table BYTES: the rows run, each relative to the rows of tr -d '\r' and wc -l; a row
# that runs on one core relative to tr -d '\r' on one core.
print_table() {
  local bytes=$1 tr_us="" wc_us="" tr_one_us=""
  for i in "${!row_names[@]}"; do
    [ "${row_names[$i]}" = "tr -d '\\r'" ] && tr_us=${row_us[$i]}
    [ "${row_names[$i]}" = "tr -d '\\r', one core" ] && tr_one_us=${row_us[$i]}
    [ "${row_names[$i]}" = "wc -l" ] && wc_us=${row_us[$i]}
  done
  printf '  %-26s %9s %13s %8s %8s %9s\n' program MB/s "spread ms" "time/tr" "time/wc" "peak RSS"
  for i in "${!row_names[@]}"; do
    local us=${row_us[$i]} tr=$tr_us
    [[ ${row_names[$i]} == *", one core" ]] && tr=$tr_one_us
    if [[ $us == failed:* ]]; then
      printf '  %-26s failed with exit status %s\n' "${row_names[$i]}" "${us#failed:}"
      continue
    fi
    # The name goes through the environment: awk -v would turn its "\r" into a carriage return.
    name="${row_names[$i]}" awk -v bytes="$bytes" -v us="$us" -v tr="$tr" -v wc="$wc_us" \
        -v spread="${row_spread[$i]}" -v rss="${row_rss[$i]}" 'BEGIN {
      if (us < 1) us = 1
      printf "  %-26s %9.1f %13s %8.2f %8.2f %5.2f MiB\n", ENVIRON["name"], bytes / us, spread,
        us / tr, us / wc, rss / 1024
    }'
  done
}

clear_rows() {
  row_names=() row_dirs=() row_inputs=() row_outputs=() row_cores=() row_us=() row_spread=()
  row_rss=()
  row_count=0
}

# ratio_of NAME [OVER]: the median time of row NAME over that of row OVER (tr -d '\r').
ratio_of() {
  local name=$1 over=${2:-"tr -d '\\r'"} a="" b=""
  for i in "${!row_names[@]}"; do
    [ "${row_names[$i]}" = "$name" ] && a=${row_us[$i]}
    [ "${row_names[$i]}" = "$over" ] && b=${row_us[$i]}
  done
  if [[ -z $a || -z $b || $a == failed:* || $b == failed:* ]]; then
    echo "-"
  else
    awk -v a="$a" -v b="$b" 'BEGIN { printf "%.2f", a / b }'
  fi
}

# Every goal checked, for the summary at the end.
declare -a goal_lines

# goal TABLE NAME RATIO LIMIT: says whether a ratio meets its goal, under the table and again in
# the summary.
goal() {
  local line
  line=$(awk -v name="$2" -v r="$3" -v limit="$4" 'BEGIN {
    if (r == "-") { printf "%s: no figure", name; exit }
    printf "%s: time/tr %.2f, goal <= %.2f: %s", name, r, limit, r <= limit ? "met" : "NOT MET"
  }')
  echo "  $line"
  goal_lines+=("$1, $line")
}

one_core_ratio() { ratio_of "$1, one core" "tr -d '\\r', one core"; }

# The goals of morlex on the real-text log of a requested size: at 100 KiB and 1 MiB, and at
# every size from 16 MiB those of the log of 256 MiB.
real_text_goals() {
  local table=$1 bytes=$2
  if [ "$bytes" = $((100 * 1024)) ]; then
    goal "$table" "morlex" "$(ratio_of morlex)" 1.00
    goal "$table" "morlex on one core" "$(one_core_ratio morlex)" 1.00
  elif [ "$bytes" = $((1024 * 1024)) ]; then
    goal "$table" "morlex" "$(ratio_of morlex)" 0.70
    goal "$table" "morlex on one core" "$(one_core_ratio morlex)" 0.70
  elif [ "$bytes" -ge $((16 * 1024 * 1024)) ]; then
    goal "$table" "morlex (goal of 256 MiB)" "$(ratio_of morlex)" 0.40
    goal "$table" "morlex -c (goal of 256 MiB)" "$(ratio_of "morlex -c")" 0.45
    goal "$table" "morlex on one core (goal of 256 MiB)" "$(one_core_ratio morlex)" 0.45
  fi
}

# Line by line, a mail of one line is about as much work as reading and writing it allows.
tiny_mail_goals() {
  goal "$1" "morlex" "$(ratio_of morlex)" 0.75
  goal "$1" "morlex on one core" "$(one_core_ratio morlex)" 0.75
  mail_figure "$1"
}

# morlex -m, which writes each item as a mail message in UTF-8, against the PC-VAN log of the
# same log: at most twice its time on the capture logs of 256 MiB (mail_goal), a figure that no
# goal judges on the tiny mails, where nearly every line is a message's header (mail_figure).
mail_goal() {
  mail_figure "$1" 2.00
}
mail_figure() {
  local line
  line=$(awk -v r="$(ratio_of "morlex -m" morlex)" -v goal="${2:-}" 'BEGIN {
    if (r == "-") { printf "morlex -m: no figure"; exit }
    printf "morlex -m: time/morlex %.2f", r
    if (goal != "") printf ", goal <= %s: %s", goal, r <= goal + 0 ? "met" : "NOT MET"
  }')
  echo "  $line"
  [ -z "${2:-}" ] || goal_lines+=("$1, $line")
  # The same figure of each other build, which no goal judges.
  local mark
  for mark in "${against_marks[@]}"; do
    awk -v r="$(ratio_of "$mark: morlex -m" "$mark: morlex")" -v mark="$mark" 'BEGIN {
      if (r != "-") printf "  %s: morlex -m: time/morlex %.2f\n", mark, r
    }'
  done
}
# The goal of -m for the capture logs of 256 MiB and more: mail_goal_of_size TABLE BYTES.
mail_goal_of_size() {
  [ "$2" -lt $((256 * 1024 * 1024)) ] || mail_goal "$1"
}

# quentar's goals on the reply file of a requested size: at 1 MiB, and from 16 MiB those of the
# reply file of 256 MiB.
reply_goals() {
  local table=$1 bytes=$2
  if [ "$bytes" = $((1024 * 1024)) ]; then
    goal "$table" "quentar" "$(ratio_of quentar)" 0.80
  elif [ "$bytes" -ge $((16 * 1024 * 1024)) ]; then
    goal "$table" "quentar (goal of 256 MiB)" "$(ratio_of quentar)" 0.40
  fi
}

# Peak memory gathered over the sizes.
declare -a morlex_rss_by_size

# time_capture_log NAME LOG [GOALS ARG...]: the table of one capture log, then the goals that
# the command GOALS checks, given the table's name and ARG.
time_capture_log() {
  local name=$1 log=$2 bytes
  shift 2
  bytes=$(stat -c %s "$log")
  loops=$(loops_for "$bytes")
  cat "$log" >/dev/null
  echo
  local about
  about="$bytes bytes; $(cut -d';' -f2 "$log.items" | sed 's/^ //')"
  [ "$loops" = 1 ] || about+="; each timed run a loop of $loops runs"
  echo "$name ($about)"
  add_row "cat" "$scratch" "$log" "$out" cat
  add_row "wc -l" "$scratch" "$log" "$out" wc -l
  add_row "tr -d '\\r'" "$scratch" "$log" "$out" tr -d '\r'
  add_row "iconv -f CP932 -t UTF-8" "$scratch" "$log" "$out" iconv -f CP932 -t UTF-8
  add_row "line_copy" "$scratch" /dev/null /dev/null "$line_copy" "$log" "$out"
  add_row "text_io_bench" "$scratch" /dev/null /dev/null "$text_io_bench" "$log" "$out"
  add_row "morlex" "$scratch" /dev/null /dev/null "$morlex" "$log" "$out"
  add_row "morlex -c" "$scratch" /dev/null /dev/null "$morlex" -c "$log" "$out"
  add_row "morlex -m" "$scratch" /dev/null /dev/null "$morlex" -m "$log" "$out"
  add_one_core_row "tr -d '\\r', one core" "$scratch" "$log" "$out" tr -d '\r'
  add_one_core_row "line_copy, one core" "$scratch" /dev/null /dev/null "$line_copy" "$log" "$out"
  add_one_core_row "morlex, one core" "$scratch" /dev/null /dev/null "$morlex" "$log" "$out"
  add_one_core_row "morlex -c, one core" "$scratch" /dev/null /dev/null "$morlex" -c "$log" "$out"
  local i other mark
  for i in "${!against[@]}"; do
    other="${against[i]}/morlex/morlex"
    mark=${against_marks[i]}
    add_row "$mark: morlex" "$scratch" /dev/null /dev/null "$other" "$log" "$out"
    add_row "$mark: morlex -c" "$scratch" /dev/null /dev/null "$other" -c "$log" "$out"
    add_row "$mark: morlex -m" "$scratch" /dev/null /dev/null "$other" -m "$log" "$out"
    add_one_core_row "$mark: morlex, one core" "$scratch" /dev/null /dev/null \
      "$other" "$log" "$out"
  done
  run_rows
  print_table "$bytes"
  local row
  for row in "${!row_names[@]}"; do
    [ "${row_names[$row]}" = morlex ] && morlex_rss_by_size+=("$name:${row_rss[$row]}")
  done
  [ $# = 0 ] || "$@" "$name"
  clear_rows
}

time_size() {
  local size=$1 dir reply_bytes
  time_capture_log "capture log $size" "$(capture_log "$size")" \
    goals_of_size mail_goal_of_size "$(bytes_of "$size")"
  time_capture_log "real-text capture log $size" "$(real_text_log "$size")" \
    goals_of_size real_text_and_mail_goals "$(bytes_of "$size")"

  dir=$(reply_dir "$size")
  reply_bytes=$(stat -c %s "$dir/BENCH1.TXT")
  loops=$(loops_for "$reply_bytes")
  cat "$dir/BENCH1.TXT" >/dev/null
  echo
  if [ "$loops" = 1 ]; then
    echo "reply file $size ($reply_bytes bytes)"
  else
    echo "reply file $size ($reply_bytes bytes; each timed run a loop of $loops runs)"
  fi
  add_row "wc -l" "$dir" "$dir/BENCH1.TXT" "$out" wc -l
  add_row "tr -d '\\r'" "$dir" "$dir/BENCH1.TXT" "$out" tr -d '\r'
  [ ! -x "$quentar" ] ||
    add_row "quentar" "$dir" /dev/null /dev/null "$quentar" BENCH1.TXT "$out"
  local i
  for i in "${!against[@]}"; do
    [ ! -x "${against[i]}/quentar/quentar" ] ||
      add_row "${against_marks[i]}: quentar" "$dir" /dev/null /dev/null \
        "${against[i]}/quentar/quentar" BENCH1.TXT "$out"
  done
  run_rows
  print_table "$reply_bytes"
  [ ! -x "$quentar" ] || reply_goals "reply file $size" "$(bytes_of "$size")"
  clear_rows
  [ -x "$quentar" ] || echo "  quentar: not built ($quentar is missing), skipped"
}

# goals_of_size CHECK BYTES TABLE: CHECK's goals for a requested size, under the name of TABLE.
goals_of_size() { "$1" "$3" "$2"; }
real_text_and_mail_goals() {
  real_text_goals "$1" "$2"
  mail_goal_of_size "$1" "$2"
}

time_shapes() {
  local size=$1
  time_capture_log "tiny mails $size" "$(tiny_mail_log "$size")" tiny_mail_goals
  time_capture_log "new-message lists only $size" "$(headline_log "$size")"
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

make_prose
echo "medians of $runs runs; MB/s is 10^6 bytes a second of input; spread is the fastest and the"
echo "slowest run; time/tr and time/wc are the program's time over that of tr -d '\\r' and wc -l on"
echo "the same file (a row on one core over tr -d '\\r' on that core, processor $one_core); every"
echo "output to a real file in $scratch"
echo "real text: $(head -1 "$prose.about"), prose SHA-256 $(tail -1 "$prose.about" | cut -c1-16)..."
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for size in "${sizes[@]}"; do time_size "$size"; done
[ "$(bytes_of "$shape_size")" = 0 ] || time_shapes "$shape_size"
echo
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

echo
echo "goals:"
for line in "${goal_lines[@]}"; do echo "  $line"; done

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
