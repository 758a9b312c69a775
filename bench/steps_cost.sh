#!/usr/bin/env bash
# What one build of the batch run costs against another, option by option:
#
#   bench/steps_cost.sh OLD-TAGLIS NEW-TAGLIS
#
# A board of 10,000 uploads of distinct sizes (no listing names them) and a
# download directory of 10,000 files of other sizes, and a board of 10,000
# ZIPs with a FILE_ID.DIZ each. Each of --batch, --batch --diz,
# --batch --move and --batch --same-content runs on a fresh copy of its
# board (synced to disk first), OLD and NEW in turn, TAGLIS_BENCH_RUNS rounds (9 unless set), so a
# load that comes and goes falls on both alike; CPU (user + system) from
# wait4 (bench/measure.py). Prints each run's median and best for both, and
# NEW's median over OLD's.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/board_lib.sh"
old=$(realpath "$1") new=$(realpath "$2")
measure="python3 $here/measure.py"
runs=${TAGLIS_BENCH_RUNS:-9}
files=10000

work=$(mktemp -d /tmp/taglis-steps-XXXXXX)
[ -n "${TAGLIS_BENCH_KEEP:-}" ] || trap 'rm -rf "$work"' EXIT

(
  start_board "$work/plain" K00
  : > UPLOADS.LST
  : > MASTER.LST
  category_file 16
  python3 - "$files" <<'PY'
import sys
for i in range(int(sys.argv[1])):
    with open("UPLOAD/F%04d.ZIP" % i, "wb") as f:
        f.write(b"u%05d" % i + b"x" * (2 * i + 1))
    with open("DOWNLOAD/D%04d.ZIP" % i, "wb") as f:
        f.write(b"d%05d" % i + b"x" * (2 * i + 2))
PY
)
(
  start_board "$work/diz" K00
  : > UPLOADS.LST
  : > MASTER.LST
  category_file 16
  python3 - "$files" <<'PY'
import sys, zipfile
for i in range(int(sys.argv[1])):
    diz = (b"  FILE %04d UTILITY v1.%d\r\n" % (i, i % 10) +
           b"A small tool for the board, number %d\r\n" % i +
           b"with a longer second line of text\r\n")
    with zipfile.ZipFile("UPLOAD/F%04d.ZIP" % i, "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr("README.TXT", b"Read me first. " * (10 + i % 40))
        archive.writestr("FILE_ID.DIZ", diz)
PY
)

# run_ms BINARY BOARD ARGS...: the CPU milliseconds of one run on a fresh copy.
run_ms() {
  local binary=$1 board=$2 cpu
  shift 2
  rm -rf "$work/run" && cp -a "$work/$board" "$work/run"
  # The copy's metadata goes to disk now, not in the first fsync of the run
  # measured (which would charge it to whichever build fsyncs first).
  sync
  cpu=$(cd "$work/run/board" && $measure cpu --stdout "$work/report" -- "$binary" "$@" TAGLIS.CFG)
  awk -v c="$cpu" 'BEGIN { print c * 1000 }'
}


echo "machine: $(nproc) CPUs, load $(cut -d' ' -f1-3 /proc/loadavg), $runs rounds"
cases=("plain --batch" "diz --batch --diz" "plain --batch --move" "plain --batch --same-content")
declare -A old_ms new_ms
for _ in $(seq "$runs"); do
  for c in "${cases[@]}"; do
    read -r board args <<< "$c"
    # shellcheck disable=SC2086
    old_ms[$c]="${old_ms[$c]:-} $(run_ms "$old" "$board" $args)"
    # shellcheck disable=SC2086
    new_ms[$c]="${new_ms[$c]:-} $(run_ms "$new" "$board" $args)"
  done
done
printf '%-30s %18s %18s %8s\n' run "old median (best)" "new median (best)" new/old
for c in "${cases[@]}"; do
  read -r board args <<< "$c"
  read -r om ob < <(median_and_best "${old_ms[$c]}")
  read -r nm nb < <(median_and_best "${new_ms[$c]}")
  printf '%-30s %9.1f (%6.1f) %9.1f (%6.1f) %8.2f\n' "$args" "$om" "$ob" "$nm" "$nb" "$(awk -v n="$nm" -v o="$om" 'BEGIN { print n / o }')"
done
