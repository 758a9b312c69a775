#!/usr/bin/env bash
# Whole-process figures of the archives libarchive cannot read, read through
# the formats' own Debian tools, and of --test:
#
#   bench/archive_tools.sh [PATH-TO-TAGLIS]      (default: build/taglis)
#
# Builds a board in a temporary directory and measures, each the best of
# three, CPU (user + system) by wait4, which counts the tools that a run
# started and reaped:
#   1. taglis --batch --diz --dry-run over 300 ARJ archives (made by
#      `arj a`, named .ZIP: the format is known by its signature), beside
#      the tool alone: xargs running `arj e -y -i ARCHIVE FILE_ID.DIZ` once
#      per archive, the same way the run does;
#   2. the same over 300 ZIPs whose FILE_ID.DIZ is shrunk (PKZIP 1.x, which
#      libarchive cannot decode), beside `unzip -p -C -qq ARCHIVE FILE_ID.DIZ`;
#   3. taglis --batch --test --dry-run over 1,000 deflated ZIPs (libarchive
#      tests each whole, in a child process), beside `unzip -tqq` alone
#      over the same files; and over the 300 ARJ archives beside `arj t`;
#   4. the peak memory (VmHWM) and CPU of one --batch --diz --dry-run over
#      hostile archives: a 7z whose header declares 100,000,000 entries, a
#      ZIP of 60,000 entries, a solid 7z of 1 GiB of zeros before its
#      FILE_ID.DIZ (made by 7z, when installed).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/board_lib.sh"
use_taglis "${1:-}"
for tool in arj unzip; do
  command -v $tool >/dev/null || { echo "$tool is not installed (scripts/setup installs it)" >&2; exit 1; }
done

work=$(mktemp -d /tmp/taglis-tools-XXXXXX)
[ -n "${TAGLIS_BENCH_KEEP:-}" ] || trap 'rm -rf "$work"' EXIT
start_board "$work" K00
: > UPLOADS.LST
: > MASTER.LST
category_file 16

# ARJ archives, each a FILE_ID.DIZ and a README.TXT, made by arj itself.
mkdir -p "$work/arj" "$work/shrunk" "$work/zip" "$work/hostile"
# The tools alone work in a folder in memory, as the run's tools do.
out=$(mktemp -d /dev/shm/taglis-tools-out-XXXXXX)
[ -n "${TAGLIS_BENCH_KEEP:-}" ] || trap 'rm -rf "$work" "$out"' EXIT
(
  cd "$work/arj"
  for i in $(seq -w 1 300); do
    printf 'ARJ TOOL %s v1.0\r\nA utility from an old board\r\n' "$i" > FILE_ID.DIZ
    head -c $((2000 + 10#$i * 7)) /dev/urandom | base64 > README.TXT
    arj a -i -y "A$i.ARJ" FILE_ID.DIZ README.TXT > /dev/null
  done
  rm FILE_ID.DIZ README.TXT
  for f in *.ARJ; do mv "$f" "${f%.ARJ}.ZIP"; done
)
python3 - "$work" <<'PYTHON'
import os, struct, sys, zipfile, zlib
work = sys.argv[1]
def shrink(data):  # every byte a 9-bit literal code, LSB first: a valid Shrink stream
    out, bits, count = bytearray(), 0, 0
    for byte in data:
        bits |= byte << count
        count += 9
        while count >= 8:
            out.append(bits & 0xFF); bits >>= 8; count -= 8
    if count: out.append(bits & 0xFF)
    return bytes(out)
for i in range(300):
    members = [(b"README.TXT", os.urandom(1500).hex().encode()),
               (b"FILE_ID.DIZ", b"SHRUNK TOOL %03d v1.0\r\nFrom a PKZIP 1.x board\r\n" % i)]
    body, directory = bytearray(), bytearray()
    for name, data in members:
        packed = shrink(data)
        fields = struct.pack("<HHHIIIIHH", 10, 0, 1, 0x210000, zlib.crc32(data), len(packed), len(data), len(name), 0)
        directory += b"PK\x01\x02" + struct.pack("<H", 10) + fields + struct.pack("<HHHII", 0, 0, 0, 0x20, len(body)) + name
        body += b"PK\x03\x04" + fields + name + packed
    end = b"PK\x05\x06" + struct.pack("<HHHHIIH", 0, 0, 2, 2, len(directory), len(body), 0)
    with open(os.path.join(work, "shrunk", "S%03d.ZIP" % i), "wb") as f:
        f.write(body + directory + end)
for i in range(1000):
    with zipfile.ZipFile(os.path.join(work, "zip", "Z%04d.ZIP" % i), "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("README.TXT", b"Read me first. " * (20 + i % 50))
        z.writestr("FILE_ID.DIZ", b"ZIP TOOL %04d\r\n" % i)
# The hostile ones.
entries = 100000000
def number(value): return b"\xff" + struct.pack("<Q", value)
flags = (entries + 7) // 8
header = b"\x01\x05" + number(entries) + b"\x0e" + number(flags) + b"\xff" * flags + b"\x00\x00"
start = struct.pack("<QQI", 0, len(header), zlib.crc32(header))
with open(os.path.join(work, "hostile", "BOMB.ZIP"), "wb") as f:
    f.write(b"7z\xbc\xaf\x27\x1c\x00\x04" + struct.pack("<I", zlib.crc32(start)) + start + header)
with zipfile.ZipFile(os.path.join(work, "hostile", "CROWD.ZIP"), "w", zipfile.ZIP_STORED) as z:
    for i in range(60000): z.writestr("F%d" % i, b"")
    z.writestr("FILE_ID.DIZ", b"Crowded\r\n")
PYTHON
if command -v 7z > /dev/null; then
  (
    cd "$work/hostile"
    truncate -s 1G AAAA.DAT
    printf 'Solid at last\r\n' > FILE_ID.DIZ
    7z a -t7z -ms=4g -mx=1 -mmt=1 SOLID.7Z AAAA.DAT FILE_ID.DIZ > /dev/null
    rm AAAA.DAT FILE_ID.DIZ
    mv SOLID.7Z SOLID.ZIP
  )
fi

echo "machine: $(nproc) CPUs, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)"

best() { awk -v a="$1" -v b="${2:-$1}" 'BEGIN { print (a < b ? a : b) }'; }
# run_board DIR OPTION...: the CPU of a dry batch run over DIR's archives.
run_board() {
  local dir=$1
  shift
  rm -rf UPLOAD && cp -r "$dir" UPLOAD
  local cpu=
  for _ in 1 2 3; do
    cpu=$(best "$($measure cpu --stdout "$work/report" -- "$taglis" --batch --dry-run "$@" --category=K01 TAGLIS.CFG)" "$cpu")
  done
  echo "$cpu"
}
# run_tool DIR WORDS...: the CPU of xargs running WORDS with each archive
# of DIR in place of {}, in the folder $out.
run_tool() {
  local dir=$1
  shift
  local cpu=
  for _ in 1 2 3; do
    ls -d "$dir"/*.ZIP > "$work/names"
    cpu=$(best "$(cd "$out" && $measure cpu -- xargs -a "$work/names" -I{} "$@")" "$cpu")
  done
  echo "$cpu"
}

arj_diz=$(run_board "$work/arj" --diz)
grep -c '^added A[0-9]*\.ZIP K01 ARJ TOOL' "$work/report" | grep -qx 300 ||
  { echo "not every ARJ description was read" >&2; exit 1; }
arj_alone=$(run_tool "$work/arj" arj e -y -i {} FILE_ID.DIZ)
shrunk_diz=$(run_board "$work/shrunk" --diz)
grep -c '^added S[0-9]*\.ZIP K01 SHRUNK TOOL' "$work/report" | grep -qx 300 ||
  { echo "not every shrunk description was read" >&2; exit 1; }
shrunk_alone=$(run_tool "$work/shrunk" unzip -p -C -qq {} FILE_ID.DIZ)
zip_test=$(run_board "$work/zip" --test)
grep -qx '1000 added, 0 skipped (dry run: nothing written)' <(tail -1 "$work/report") ||
  { echo "unexpected --test report over the ZIPs" >&2; exit 1; }
zip_testers=$(run_tool "$work/zip" unzip -tqq {})
arj_test=$(run_board "$work/arj" --test)
arj_testers=$(run_tool "$work/arj" arj t -i -y {})

rm -rf UPLOAD && cp -r "$work/hostile" UPLOAD
$measure run --out "$work/hostile.json" --stdout "$work/report" -- "$taglis" --batch --dry-run --diz --category=K01 TAGLIS.CFG
read -r hostile_status hostile_cpu hostile_kib < <(python3 -c 'import json,sys; r=json.load(open(sys.argv[1]));
print(r["status"], r["user"] + r["sys"], r["peak_kib"])' "$work/hostile.json")
[ "$hostile_status" = 0 ] || { echo "hostile run: status $hostile_status" >&2; exit 1; }
sed -n 's/^added \([A-Z]*\.ZIP\) K01 .*(batch description: \(.*\))$/  \1: \2/p' "$work/report"

awk -v a="$arj_diz" -v b="$arj_alone" -v c="$shrunk_diz" -v d="$shrunk_alone" \
    -v e="$zip_test" -v f="$zip_testers" -v g="$arj_test" -v h="$arj_testers" \
    -v k="$hostile_kib" -v c2="$hostile_cpu" 'BEGIN {
  printf "| --batch --diz over 300 ARJ archives (arj) | %.0f ms CPU | arj alone %.0f ms: ours %.0f ms, %+.0f%% | at most +20%% |\n", a*1000, b*1000, (a-b)*1000, (a-b)/b*100
  printf "| --batch --diz over 300 shrunk ZIPs (unzip) | %.0f ms CPU | unzip alone %.0f ms: ours %.0f ms, %+.0f%% | at most +20%% |\n", c*1000, d*1000, (c-d)*1000, (c-d)/d*100
  printf "| --batch --test over 1,000 deflated ZIPs (libarchive) | %.0f ms CPU | unzip -tqq alone %.0f ms: %.2f times | at most 1.3 times |\n", e*1000, f*1000, e/f
  printf "| --batch --test over 300 ARJ archives (arj t) | %.0f ms CPU | arj t alone %.0f ms: %.2f times | at most 1.3 times |\n", g*1000, h*1000, g/h
  printf "| --batch --diz over the hostile archives | peak %.2f MiB, %.0f ms CPU (children included) | - | under 64 MiB |\n", k/1024, c2*1000
}'
