#!/usr/bin/env bash
# What --descriptions=tic,diz costs against --diz alone, on the real binary:
#
#   bench/descriptions.sh [PATH-TO-TAGLIS]      (default: build/taglis)
#
# A board of 10,000 ZIPs, each with a FILE_ID.DIZ, and a .TIC file for each
# (File, Desc, two LDesc lines, Crc), as a file echo delivers them; no
# listing names any. `taglis --batch --diz` and `taglis --batch
# --descriptions=tic,diz` run in turn, TAGLIS_BENCH_RUNS rounds (7 unless
# set), each on a fresh copy of the master listing; CPU (user + system) from
# wait4 (bench/measure.py). Prints each run's median and best and the ratio
# of the medians.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/board_lib.sh"
use_taglis "${1:-}"
runs=${TAGLIS_BENCH_RUNS:-7}
files=10000

work=$(mktemp -d /tmp/taglis-descriptions-XXXXXX)
[ -n "${TAGLIS_BENCH_KEEP:-}" ] || trap 'rm -rf "$work"' EXIT
start_board "$work" K00
: > UPLOADS.LST
: > MASTER.LST
category_file 16
python3 - "$files" <<'PY'
import sys, zipfile, zlib
for i in range(int(sys.argv[1])):
    name = "F%04d.ZIP" % i
    diz = b"FILE %04d UTILITY v1.%d\r\nA small tool for the board, number %d\r\n" % (i, i % 10, i)
    with zipfile.ZipFile("UPLOAD/" + name, "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr("README.TXT", b"Read me first. " * (10 + i % 40))
        archive.writestr("FILE_ID.DIZ", diz)
    crc = zlib.crc32(open("UPLOAD/" + name, "rb").read())
    with open("UPLOAD/F%04d.TIC" % i, "wb") as tic:
        tic.write(b"Area UTILS\r\nOrigin 1:2/3\r\nFile %s\r\nDesc File %04d utility\r\n"
                  b"LDesc File %04d utility v1.%d: a small tool\r\nLDesc for the board, number %d.\r\n"
                  b"Crc %08X\r\nPw secret\r\n" % (name.encode(), i, i, i % 10, i, crc))
PY
cp MASTER.LST "$work/master.orig"

run_ms() {
  cp "$work/master.orig" MASTER.LST
  cpu=$($measure cpu --stdout "$work/report" -- "$taglis" --batch "$@" TAGLIS.CFG)
  awk -v c="$cpu" 'BEGIN { print c * 1000 }'
}

echo "machine: $(nproc) CPUs, load $(cut -d' ' -f1-3 /proc/loadavg), $runs rounds"
diz='' sources=''
for _ in $(seq "$runs"); do
  diz="$diz $(run_ms --diz)"
  sources="$sources $(run_ms --descriptions=tic,diz)"
done
tail -1 "$work/report"
read -r dm db < <(median_and_best "$diz")
read -r sm sb < <(median_and_best "$sources")
printf '%-40s %9.1f ms (best %.1f)\n' "--batch --diz" "$dm" "$db" "--batch --descriptions=tic,diz" "$sm" "$sb"
awk -v s="$sm" -v d="$dm" 'BEGIN { printf "ratio of the medians: %.2f\n", s / d }'
