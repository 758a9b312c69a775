#!/usr/bin/env bash
# Whole-process figures of one `taglis --batch --diz` run of the real binary:
#
#   bench/batch_diz.sh [PATH-TO-TAGLIS]      (default: build/taglis)
#
# Builds a board in a temporary directory: 10,000 small ZIP archives in the
# upload directory, made with Python's zipfile, each a README.TXT and a
# FILE_ID.DIZ of six lines (art header, title, text), deflated; an
# uploaded-files listing and a master listing of 20,000 lines each that name
# none of them, so every archive is opened and 10,000 records are written; a
# category file of 224 codes. Then, each the best of five, in the same run:
#   1. taglis --batch --diz --category=K10 TAGLIS.CFG > report, on a fresh
#      copy of the master listing each time;
#   2. a plain Python 3 loop that opens each archive with zipfile and reads
#      its FILE_ID.DIZ;
#   3. the C++ floor, build/diz_floor: each archive opened with libarchive
#      (its ZIP reader only) and its FILE_ID.DIZ read, nothing else.
# CPU from wait4 and peak memory from VmHWM, by bench/measure.py.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/board_lib.sh"
use_taglis "${1:-}"
floor_binary=$(dirname "$taglis")/diz_floor
[ -x "$floor_binary" ] || { echo "no diz_floor binary at $floor_binary (build first)" >&2; exit 1; }
files=10000
listing_lines=20000

work=$(mktemp -d /tmp/taglis-diz-XXXXXX)
[ -n "${TAGLIS_BENCH_KEEP:-}" ] || trap 'rm -rf "$work"' EXIT
start_board "$work" K00

# Names that no file of the board has.
listing "$listing_lines" 'X%06d.ZIP' > UPLOADS.LST
listing "$listing_lines" 'Y%06d.ZIP' > MASTER.LST
cp MASTER.LST "$work/master.orig"
category_file 224
python3 - "$files" <<'PYTHON'
import sys, zipfile
for i in range(int(sys.argv[1])):
    diz = (b"\xc9\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xbb\r\n"
           b"  FILE %04d UTILITY v1.%d\r\n" % (i, i % 10) +
           b"A small tool for the board, number %d\r\n" % i +
           b"with a longer second line of text\r\n"
           b"Shareware - register for $5\r\n"
           b"\xc8\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xbc\r\n")
    with zipfile.ZipFile("UPLOAD/F%04d.ZIP" % i, "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr("README.TXT", b"Read me first. " * (10 + i % 40))
        archive.writestr("FILE_ID.DIZ", diz)
PYTHON

cat > "$work/loop.py" <<'PYTHON'
import os, sys, zipfile
directory = sys.argv[1]
files = member_bytes = 0
for name in os.listdir(directory):
    with zipfile.ZipFile(os.path.join(directory, name)) as archive:
        for info in archive.infolist():
            if info.filename.upper() == "FILE_ID.DIZ":
                member_bytes += len(archive.read(info))
                break
    files += 1
print(files, "files,", member_bytes, "member bytes")
PYTHON

echo "machine: $(nproc) CPUs, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)"
echo "board: $files ZIP archives with a FILE_ID.DIZ, listings of $listing_lines lines each naming none of them"

best() { awk -v a="$1" -v b="${2:-$1}" 'BEGIN { print (a < b ? a : b) }'; }
best_cpu= best_kib= python_cpu= floor_cpu=
for _ in 1 2 3 4 5; do
  cp "$work/master.orig" MASTER.LST
  $measure run --out "$work/run.json" --stdout "$work/report" -- "$taglis" --batch --diz --category=K10 TAGLIS.CFG
  read -r status cpu kib < <(python3 -c 'import json,sys; r=json.load(open(sys.argv[1]));
print(r["status"], r["user"] + r["sys"], r["peak_kib"])' "$work/run.json")
  [ "$status" = 0 ] || { echo "batch run: status $status" >&2; exit 1; }
  best_cpu=$(best "$cpu" "$best_cpu")
  best_kib=$(awk -v a="$kib" -v b="${best_kib:-0}" 'BEGIN { print (a > b ? a : b) }')
  python_cpu=$(best "$($measure cpu --stdout "$work/python.out" -- python3 "$work/loop.py" UPLOAD)" "$python_cpu")
  floor_cpu=$(best "$($measure cpu --stdout "$work/floor.out" -- "$floor_binary" UPLOAD)" "$floor_cpu")
done
tail -1 "$work/report"
[ "$(tail -1 "$work/report")" = "$files added, 0 skipped" ] || { echo "unexpected report" >&2; exit 1; }
[ "$(grep -c '^added F[0-9]*\.ZIP K10 FILE [0-9]* UTILITY v1\.[0-9] A small tool$' "$work/report")" = "$files" ] ||
  { echo "not every description came from its FILE_ID.DIZ" >&2; exit 1; }
cat "$work/python.out" "$work/floor.out"
[ "$(cat "$work/python.out")" = "$(cat "$work/floor.out")" ] ||
  { echo "the Python loop and the floor read different bytes" >&2; exit 1; }

awk -v cpu="$best_cpu" -v python="$python_cpu" -v floor="$floor_cpu" -v kib="$best_kib" 'BEGIN {
  printf "| CPU of the 10,000-archive batch --diz run (best of 5) | %.1f ms | Python zipfile loop %.1f ms (the run takes %.2f times its CPU); C++ libarchive floor %.1f ms (the run takes %.1f times it) | under 2 s, at most the Python loop, within 3 times the floor |\n",
         cpu * 1000, python * 1000, (python > 0 ? cpu / python : 0), floor * 1000, (floor > 0 ? cpu / floor : 0)
  printf "| Peak memory of the batch --diz run | %.2f MiB | - | under 16 MiB |\n", kib / 1024
}'
