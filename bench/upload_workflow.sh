#!/usr/bin/env bash
# Figures of the upload workflow options, on the real binary:
#
#   bench/upload_workflow.sh [PATH-TO-TAGLIS]      (default: build/taglis)
#
# A board with 10,000 uploads (no listing names them) and a download
# directory of 10,000 files; each CPU figure is the median (and the best) of
# TAGLIS_BENCH_RUNS runs (7 unless set), each on a fresh copy of the board,
# from wait4 (bench/measure.py):
#   1. --batch against --batch --same-content, every file of a size of its
#      own (so the sizes alone rule out every match and no file is read),
#      and the floor of what the option adds: one fstatat per file of the
#      download directory, alone (bench/upload_floor.cc, built here);
#   2. --batch --same-content with every file of one size: the opens of each
#      file counted by strace, which must be one (each file read once);
#   3. --batch against --batch --move on one file system (the uploads renamed
#      into the download directory), and the floor: the 10,000 renameat2
#      calls alone; in /tmp and, when it is another file system, on the
#      tmpfs /dev/shm;
#   4. the interactive run with --no-limit over listings of 20,000 lines
#      each, input and output redirected, no file to catalogue: the CPU of the
#      whole run, an upper bound of the CPU up to its first screen after the
#      listings are read (the pauses sleep).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/board_lib.sh"
use_taglis "${1:-}"
files=10000
runs=${TAGLIS_BENCH_RUNS:-7}

work=$(mktemp -d /tmp/taglis-upload-XXXXXX)
shm=
if [ "$(stat -f -c %T /dev/shm 2>/dev/null)" = tmpfs ] && [ "$(stat -c %d /dev/shm)" != "$(stat -c %d "$work")" ]; then
  shm=$(mktemp -d /dev/shm/taglis-upload-XXXXXX)
fi
[ -n "${TAGLIS_BENCH_KEEP:-}" ] || trap 'rm -rf "$work" ${shm:+"$shm"}' EXIT
c++ -O2 -o "$work/upload_floor" "$here/upload_floor.cc"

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


# run_ms TEMPLATE ARGS...: the CPU milliseconds of one run on a fresh copy
# of TEMPLATE (a board's parent directory), made beside it.
run_ms() {
  local template=$1 cpu
  shift
  rm -rf "$template.run" && cp -a "$template" "$template.run"
  cpu=$(cd "$template.run/board" && $measure cpu --stdout "$work/report" -- "$taglis" "$@" TAGLIS.CFG)
  awk -v c="$cpu" 'BEGIN { print c * 1000 }'
}

# floor_ms TEMPLATE stat|rename: the CPU milliseconds of the calls alone, on
# a fresh copy as a run has.
floor_ms() {
  rm -rf "$1.run" && cp -a "$1" "$1.run"
  if [ "$2" = stat ]; then
    "$work/upload_floor" stat "$1.run/board/DOWNLOAD" | cut -d' ' -f1
  else
    "$work/upload_floor" rename "$1.run/board/UPLOAD" "$1.run/board/DOWNLOAD" | cut -d' ' -f1
  fi
}

echo "machine: $(nproc) CPUs, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)"
make_board "$work/distinct" distinct
make_board "$work/equal" equal

# The rounds take each run in turn, so that a load that comes and goes
# falls on all of them alike.
plain='' same='' stat_floor='' moved='' rename_floor='' shm_plain='' shm_moved='' shm_rename_floor=''
[ -z "$shm" ] || cp -a "$work/distinct" "$shm/distinct"
for _ in $(seq "$runs"); do
  plain="$plain $(run_ms "$work/distinct" --batch)"
  same="$same $(run_ms "$work/distinct" --batch --same-content)"
  stat_floor="$stat_floor $(floor_ms "$work/distinct" stat)"
  moved="$moved $(run_ms "$work/distinct" --batch --move)"
  [ -z "$(ls "$work/distinct.run/board/UPLOAD")" ] || { echo "--move left uploads behind" >&2; exit 1; }
  rename_floor="$rename_floor $(floor_ms "$work/distinct" rename)"
  [ -n "$shm" ] || continue
  shm_plain="$shm_plain $(run_ms "$shm/distinct" --batch)"
  shm_moved="$shm_moved $(run_ms "$shm/distinct" --batch --move)"
  shm_rename_floor="$shm_rename_floor $(floor_ms "$shm/distinct" rename)"
done
tail -1 "$work/report"
[ -z "$shm" ] || rm -rf "$shm/distinct" "$shm/distinct.run"
plain=$(median_and_best "$plain") same=$(median_and_best "$same") stat_floor=$(median_and_best "$stat_floor")
moved=$(median_and_best "$moved") rename_floor=$(median_and_best "$rename_floor")
if [ -n "$shm" ]; then
  shm_plain=$(median_and_best "$shm_plain") shm_moved=$(median_and_best "$shm_moved")
  shm_rename_floor=$(median_and_best "$shm_rename_floor")
fi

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
long_all=
for _ in $(seq "$runs"); do
  cpu=$(cd "$work/long/board" && $measure cpu --stdout "$work/out" -- sh -c "\"$taglis\" --no-limit TAGLIS.CFG < \"$work/answers\"")
  long_all="$long_all $(awk -v c="$cpu" 'BEGIN { print c * 1000 }')"
done
(cd "$work/long/board" && "$taglis" --no-limit TAGLIS.CFG < "$work/answers" > /dev/null) ||
  { echo "the --no-limit run did not end normally" >&2; exit 1; }

# Each row: the median, the best in brackets; the ratio of the medians.
row() {  # row TEXT "MEDIAN BEST" "MEDIAN BEST"(baseline) TARGET
  read -r m b <<< "$2"
  read -r bm bb <<< "$3"
  awk -v t="$1" -v m="$m" -v b="$b" -v bm="$bm" -v bb="$bb" -v target="$4" 'BEGIN {
    printf "| %s | %.1f ms (best %.1f) | --batch alone %.1f ms (best %.1f): %.2f times | %s |\n", t, m, b, bm, bb, m / bm, target }'
}
# floor_row TEXT "MEDIAN BEST"(floor) "MEDIAN BEST"(baseline): the least the
# option can cost, the baseline plus its calls alone.
floor_row() {
  read -r f fb <<< "$2"
  read -r bm bb <<< "$3"
  awk -v t="$1" -v f="$f" -v fb="$fb" -v bm="$bm" 'BEGIN {
    printf "| %s | %.1f ms (best %.1f) | so at least %.2f times --batch alone (%.1f ms) | - |\n", t, f, fb, (bm + f) / bm, bm }'
}
echo "$runs rounds, each run on a fresh copy of the board; median (best)"
row "--same-content, 10,000 uploads against 10,000 downloads, every size its own" "$same" "$plain" "within 1.2 times"
floor_row "its listing of the download directory and 10,000 fstatat alone" "$stat_floor" "$plain"
echo "| --same-content with every size equal: opens of each file (strace) | at most $most per file, $opened files opened | - | each file read once |"
row "--move of 10,000 uploads on one file system ($(findmnt -n -o FSTYPE -T "$work"))" "$moved" "$plain" "within 1.5 times"
floor_row "the 10,000 renameat2 calls alone" "$rename_floor" "$plain"
if [ -n "$shm" ]; then
  row "--move on a tmpfs (/dev/shm)" "$shm_moved" "$shm_plain" "-"
  floor_row "the 10,000 renameat2 calls alone, on the tmpfs" "$shm_rename_floor" "$shm_plain"
fi
read -r long_median long_least <<< "$(median_and_best "$long_all")"
awk -v m="$long_median" -v b="$long_least" 'BEGIN {
  printf "| --no-limit interactive run over listings of 20,000 lines (whole run, redirected) | %.1f ms (best %.1f) | - | first screen within 50 ms |\n", m, b }'
