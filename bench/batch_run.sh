#!/usr/bin/env bash
# Whole-process figures of one batch run of the real binary:
#
#   bench/batch_run.sh [PATH-TO-TAGLIS]      (default: build/taglis)
#
# Builds a board in a temporary directory: 10,000 files in the upload
# directory, an uploaded-files listing and a master listing of 20,000 lines
# each (the listing names 5,000 of the files, the master listing 1,000 more,
# so 9,000 records are written and 1,000 files skipped), a category file of
# 224 codes. Then, each the best of five:
#   1. taglis --batch --category=K10 TAGLIS.CFG > report, on a fresh copy of
#      the master listing each time;
#   2. the cost floor, bench/batch_floor.cc (built here with c++ -O2): it
#      lists the upload directory and stats every entry (how a file's size
#      and date are read), reads every input file once and writes the bytes
#      the run writes (the new records and the report) in one write;
#   3. the bare floor: one `cat` of every input file and one writing those
#      bytes, without the directory.
# CPU from wait4 and peak memory from VmHWM, by bench/measure.py.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/board_lib.sh"
use_taglis "${1:-}"
files=10000
listing_lines=20000

work=$(mktemp -d /tmp/taglis-batch-XXXXXX)
[ -n "${TAGLIS_BENCH_KEEP:-}" ] || trap 'rm -rf "$work"' EXIT
start_board "$work" K00

# The listings name 5,000 and 1,000 of the files, then other names.
listing "$listing_lines" 'X%06d.ZIP' 5000 0 'F%04d.ZIP' > UPLOADS.LST
listing "$listing_lines" 'Y%06d.ZIP' 1000 9000 'F%04d.ZIP' > MASTER.LST
cp MASTER.LST "$work/master.orig"
category_file 224
for ((i = 0; i < files; i++)); do
  printf '%*s' $((i % 500)) '' > "UPLOAD/$(printf 'F%04d.ZIP' "$i")"
done

echo "machine: $(nproc) CPUs, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)"
echo "board: $files files, listings of $listing_lines lines each"

best_cpu= best_kib=
for _ in 1 2 3 4 5; do
  cp "$work/master.orig" MASTER.LST
  $measure run --out "$work/run.json" --stdout "$work/report" -- "$taglis" --batch --category=K10 TAGLIS.CFG
  read -r status cpu kib < <(python3 -c 'import json,sys; r=json.load(open(sys.argv[1]));
print(r["status"], r["user"] + r["sys"], r["peak_kib"])' "$work/run.json")
  [ "$status" = 0 ] || { echo "batch run: status $status" >&2; exit 1; }
  best_cpu=$(awk -v a="$cpu" -v b="${best_cpu:-$cpu}" 'BEGIN { print (a < b ? a : b) }')
  best_kib=$(awk -v a="$kib" -v b="${best_kib:-0}" 'BEGIN { print (a > b ? a : b) }')
done
tail -1 "$work/report"
[ "$(tail -1 "$work/report")" = "9000 added, 1000 skipped" ] || { echo "unexpected report" >&2; exit 1; }

tail -c +$(($(stat -c %s "$work/master.orig") + 1)) MASTER.LST > "$work/records"
cat "$work/records" "$work/report" > "$work/written"
c++ -O2 -o "$work/batch_floor" "$here/batch_floor.cc"
floor= simple_floor=
for _ in 1 2 3 4 5; do
  sum=$($measure cpu -- "$work/batch_floor" UPLOAD "$work/written" "$work/floor.out" \
    TAGLIS.CFG UPLOADS.LST "$work/master.orig" DIR.CAT)
  cmp -s "$work/written" "$work/floor.out" || { echo "floor: output differs" >&2; exit 1; }
  read_cpu=$($measure cpu -- cat TAGLIS.CFG UPLOADS.LST "$work/master.orig" DIR.CAT)
  write_cpu=$($measure cpu --stdout "$work/floor.out" -- cat "$work/written")
  simple=$(awk -v a="$read_cpu" -v b="$write_cpu" 'BEGIN { printf "%.6f", a + b }')
  simple_floor=$(awk -v a="$simple" -v b="${simple_floor:-$simple}" 'BEGIN { print (a < b ? a : b) }')
  floor=$(awk -v a="$sum" -v b="${floor:-$sum}" 'BEGIN { print (a < b ? a : b) }')
done

awk -v cpu="$best_cpu" -v floor="$floor" -v simple="$simple_floor" -v kib="$best_kib" 'BEGIN {
  printf "| CPU of the 10,000-file batch run (best of 5) | %.1f ms | cost floor %.1f ms (directory listed, a stat per file, each input read once, the bytes written once): %.1f times the floor (%.1f times the bare floor of %.1f ms: two `cat`s, no directory) | under 1 s and within 5 times the floor |\n",
         cpu * 1000, floor * 1000, (floor > 0 ? cpu / floor : 0), (simple > 0 ? cpu / simple : 0), simple * 1000
  printf "| Peak memory of the batch run | %.2f MiB | - | under 16 MiB |\n", kib / 1024
}'
