#!/usr/bin/env bash
# Figures of the upload workflow options, on the real binary:
#
#   bench/upload_workflow.sh [PATH-TO-TAGLIS]      (default: build/taglis)
#
# A board with 10,000 uploads (no listing names them) and a download
# directory of 10,000 files; each CPU figure is the best of five, from wait4
# (bench/measure.py):
#   1. --batch against --batch --same-content, every file of a size of its
#      own (so the sizes alone rule out every match and no file is read);
#   2. --batch --same-content with every file of one size: the opens of each
#      file counted by strace, which must be one (each file read once);
#   3. --batch against --batch --move on one file system (a fresh board each
#      time, the uploads renamed into the download directory);
#   4. the interactive run with --no-limit over listings of 20,000 lines
#      each, input and output redirected, no file to catalogue: the CPU of the
#      whole run, an upper bound of the CPU up to its first screen after the
#      listings are read (the pauses sleep).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/board_lib.sh"
taglis=$(realpath "${1:-$here/../build/taglis}")
[ -x "$taglis" ] || { echo "no taglis binary at $taglis (build first)" >&2; exit 1; }
measure="python3 $here/measure.py"
files=10000

work=$(mktemp -d /tmp/taglis-upload-XXXXXX)
[ -n "${TAGLIS_BENCH_KEEP:-}" ] || trap 'rm -rf "$work"' EXIT

# make_board DIR SIZES: a board in DIR; SIZES "distinct" or "equal".
make_board() {
  local dir=$1 sizes=$2
  mkdir -p "$dir"
  (
    start_board "$dir" K00
    : > UPLOADS.LST
    : > MASTER.LST
    category_file 16
    python3 - "$sizes" "$files" <<'PY'
import sys
sizes, files = sys.argv[1], int(sys.argv[2])
for i in range(files):
    # Uploads take the odd sizes, downloads the even ones: no two alike.
    up = 1000 if sizes == "equal" else 2 * i + 1
    down = 1000 if sizes == "equal" else 2 * i + 2
    with open("UPLOAD/F%04d.ZIP" % i, "wb") as f:
        f.write(b"u%05d" % i + b"x" * (up - 6))
    with open("DOWNLOAD/D%04d.ZIP" % i, "wb") as f:
        f.write(b"d%05d" % i + b"x" * (down - 6))
PY
  )
}

# best_cpu DIR ARGS...: the least CPU seconds of five runs on fresh copies of DIR.
best_cpu() {
  local template=$1 best=
  shift
  for _ in 1 2 3 4 5; do
    rm -rf "$work/run" && cp -a "$template" "$work/run"
    local cpu
    cpu=$(cd "$work/run/board" && $measure cpu --stdout "$work/report" -- "$taglis" "$@" TAGLIS.CFG)
    best=$(awk -v a="$cpu" -v b="${best:-$cpu}" 'BEGIN { print (a < b ? a : b) }')
  done
  echo "$best"
}

echo "machine: $(nproc) CPUs, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)"
make_board "$work/distinct" distinct
make_board "$work/equal" equal

plain=$(best_cpu "$work/distinct" --batch)
same=$(best_cpu "$work/distinct" --batch --same-content)
tail -1 "$work/report"
moved=$(best_cpu "$work/distinct" --batch --move)
tail -1 "$work/report"
[ -z "$(ls "$work/run/board/UPLOAD")" ] || { echo "--move left uploads behind" >&2; exit 1; }

rm -rf "$work/run" && cp -a "$work/equal" "$work/run"
(cd "$work/run/board" && strace -f -qq -e trace=openat -o "$work/opens" "$taglis" --batch --same-content TAGLIS.CFG > "$work/report")
tail -1 "$work/report"
# awk reads to the end, so no stage of the pipe is cut off (pipefail).
# The files only: the directories themselves are opened to be listed.
most=$(grep -oE '"[^"]*(UPLOAD|DOWNLOAD)/[^"/]+"' "$work/opens" | sort | uniq -c | awk '$1 > m { m = $1 } END { print m + 0 }')
opened=$(grep -oE '"[^"]*(UPLOAD|DOWNLOAD)/[^"/]+"' "$work/opens" | sort -u | wc -l)

# The interactive run over listings of 20,000 lines, nothing to catalogue.
mkdir -p "$work/long" && (
  start_board "$work/long" K00
  category_file 16
  awk 'BEGIN { for (i = 0; i < 20000; i++) printf "%-12s  %7d  03-15-90  %-46s%s\r\n", sprintf("L%06d.ZIP", i), i, "Listed " i, "K00" }' > UPLOADS.LST
  cp UPLOADS.LST MASTER.LST
)
printf 'A\r\nU\r\n' > "$work/answers"
long_best=
for _ in 1 2 3 4 5; do
  cpu=$(cd "$work/long/board" && $measure cpu --stdout "$work/out" -- sh -c "\"$taglis\" --no-limit TAGLIS.CFG < \"$work/answers\"")
  long_best=$(awk -v a="$cpu" -v b="${long_best:-$cpu}" 'BEGIN { print (a < b ? a : b) }')
done
(cd "$work/long/board" && "$taglis" --no-limit TAGLIS.CFG < "$work/answers" > /dev/null) ||
  { echo "the --no-limit run did not end normally" >&2; exit 1; }

awk -v plain="$plain" -v same="$same" -v moved="$moved" -v most="$most" -v opened="$opened" -v long="$long_best" 'BEGIN {
  printf "| --same-content, 10,000 uploads against 10,000 downloads, every size its own (best of 5) | %.1f ms | --batch alone %.1f ms: %.2f times | within 1.2 times |\n", same * 1000, plain * 1000, same / plain
  printf "| --same-content with every size equal: opens of each file (strace) | at most %d per file, %d files opened | - | each file read once |\n", most, opened
  printf "| --move of 10,000 uploads on one file system (best of 5) | %.1f ms | --batch alone %.1f ms: %.2f times | within 1.5 times |\n", moved * 1000, plain * 1000, moved / plain
  printf "| --no-limit interactive run over listings of 20,000 lines (whole run, redirected, best of 5) | %.1f ms | - | first screen within 50 ms |\n", long * 1000
}'
