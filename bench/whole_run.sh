#!/usr/bin/env bash
# Whole-process figures of one 1000-file run of the real binary:
#
#   bench/whole_run.sh [PATH-TO-TAGLIS]      (default: build/taglis)
#   bench/whole_run.sh --make-board DIR      only builds the board and the
#                                            answers in DIR (for profiling)
#
# Builds a board in a temporary directory (two listings of 1200 lines, a
# category file of 224 codes, 1000 files in the upload directory whose names
# neither listing holds, so no duplicate dialog appears) and an answers file
# (S, U, then a description and a code per file). Then:
#   1. the run with redirected input and output: taglis TAGLIS.CFG < answers > out,
#      in a session of its own so that it has no /dev/tty to draw on;
#   2. the same run on the real terminal path: in an 80x25 tmux pane, the
#      answers pasted once the first question shows;
#   3. the cost floor: `cat` of every input file (the category file once per
#      file catalogued, as the program reads it) and the output bytes written.
# Each run is measured by bench/measure.py: CPU from wait4 (microseconds),
# CPU over time from /proc/PID/schedstat (nanoseconds), peak memory from
# VmHWM. The table it prints is the one in the README.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/board_lib.sh"
make_board_only=
if [ "${1:-}" = --make-board ]; then
  [ -n "${2:-}" ] || { echo "usage: $0 --make-board DIR" >&2; exit 1; }
  make_board_only=$(mkdir -p "$2" && realpath "$2")
else
  use_taglis "${1:-}"
fi
measure="python3 $here/measure.py"
files=1000
listing_lines=1200
codes=224

socket="taglis-bench-$$"
if [ -n "$make_board_only" ]; then
  work=$make_board_only
else
  work=$(mktemp -d /tmp/taglis-whole-XXXXXX)
  cleanup() {
    tmux -L "$socket" kill-server >/dev/null 2>&1 || true
    rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$socket"
    rm -rf "$work"
  }
  trap cleanup EXIT
fi

start_board "$work" NEW

listing "$listing_lines" 'UPL%04d.ZIP' > UPLOADS.LST
listing "$listing_lines" 'MAS%04d.ZIP' > MASTER.LST
cp MASTER.LST "$work/master.orig"

category_file "$codes"

for ((i = 0; i < files; i++)); do
  printf '%*s' $((i * 7)) '' > "UPLOAD/$(printf 'F%04d.ZIP' "$i")"
done

# Directory order is not known beforehand, so the answers do not depend on it.
answers() {  # LINE-END
  printf "%s$1" S U
  for ((i = 0; i < files; i++)); do
    printf "%s$1%s$1" "Benchmark upload number $i of the whole run" "$(printf 'K%02X' $((i % codes)))"
  done
}
answers '\r\n' > "$work/answers.crlf"
answers '\n' > "$work/answers.lf"  # tmux pastes each LF as the Enter key (CR)

if [ -n "$make_board_only" ]; then
  echo "board in $work/board; run there: taglis TAGLIS.CFG < $work/answers.crlf"
  exit 0
fi

check_master() {  # NAME
  local lines
  lines=$(grep -c $'\r$' MASTER.LST || true)
  [ "$lines" -eq "$files" ] || { echo "$1 run: master listing holds $lines records, not $files" >&2; exit 1; }
}

echo "machine: $(nproc) CPUs, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)"
echo "board: $files files, listings of $listing_lines lines, $codes category codes"

# 1. Redirected input and output.
$measure run --out "$work/redirected.json" --stdin "$work/answers.crlf" --stdout "$work/out.txt" \
  --watch MASTER.LST -- setsid "$taglis" TAGLIS.CFG
check_master redirected
[ ! -s "$work/out.txt" ] || { echo "redirected run wrote to its output:" >&2; cat "$work/out.txt" >&2; exit 1; }
cp MASTER.LST "$work/master.redirected"

# 2. The real terminal path in an 80x25 tmux pane.
cp "$work/master.orig" MASTER.LST
tm() { tmux -L "$socket" "$@"; }
tm -f /dev/null new-session -d -s bench -x 80 -y 25 \
  "cd '$board' && $measure run --out '$work/tmux.json' --watch MASTER.LST -- '$taglis' TAGLIS.CFG; touch '$work/tmux.done'; sleep 30"
tm set-option -g status off >/dev/null
deadline=$((SECONDS + 20))
until tm capture-pane -p -t bench | grep -qF '(S,A)?'; do
  [ $SECONDS -lt $deadline ] || { echo "tmux run: no first question" >&2; exit 1; }
  sleep 0.05
done
tm load-buffer "$work/answers.lf"
tm paste-buffer -t bench
deadline=$((SECONDS + 300))
until [ -e "$work/tmux.done" ]; do
  [ $SECONDS -lt $deadline ] || { echo "tmux run did not end" >&2; exit 1; }
  sleep 0.1
done
check_master tmux
cmp -s MASTER.LST "$work/master.redirected" ||
  echo "note: the tmux run's master listing differs from the redirected run's (directory order)" >&2

# 3. The cost floor, the best of five.
categories=()
for ((i = 0; i < files; i++)); do categories+=(DIR.CAT); done
floor=
for _ in 1 2 3 4 5; do
  read_cpu=$($measure cpu -- cat TAGLIS.CFG UPLOADS.LST "$work/master.orig" "$work/answers.crlf" "${categories[@]}")
  write_cpu=$($measure cpu --stdout "$work/floor.out" -- cat "$work/master.redirected")
  sum=$(awk -v a="$read_cpu" -v b="$write_cpu" 'BEGIN { printf "%.6f", a + b }')
  floor=$(awk -v a="$sum" -v b="${floor:-$sum}" 'BEGIN { print (a < b ? a : b) }')
done

$measure summary "$work/redirected.json" "$work/tmux.json" "$floor" 2 5
