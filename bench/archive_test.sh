#!/usr/bin/env bash
# The CPU of --test over a mix of archives as a board's uploads hold them,
# beside a loop that runs each format's own tester once per file:
#
#   bench/archive_test.sh [PATH-TO-TAGLIS]      (default: build/taglis)
#
# The mix, built in a temporary directory, as a FidoNet file echo (ZIPs)
# and a CD of the CP/M era (ARC, shrunk ZIPs, LZH, ARJ) hold them: 1,400
# deflated ZIPs (most of 10 to 300 KiB, one in twenty of about 1.5 MiB),
# 200 ZIPs of shrunk members (PKZIP 1.x, which libarchive cannot decode;
# small, so that unzip tests them good, as it does most real ones), 4
# copies of the real shrunk ZIP of tests/fixtures that Debian's unzip
# misjudges, 300 ARC archives (made by arc), 100 ARJ archives (made by
# arj), 100 LZH archives (stored members), 20 7z archives (made by 7z), 6
# ZIPs with one byte of their data changed. Each archive holds a
# File_id.diz. Measured, each the best of five, by wait4 (user + system
# CPU, the tools a run started included):
# `taglis --batch --test --dry-run --ext=ZIP,ARJ,ARC,LZH,7Z` over the
# board, and a shell loop running per file the tester of its format
# (unzip -tqq, arj t, nomarch -t, lha -tq, 7z t), in a folder in memory as
# the run's tools work.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/board_lib.sh"
use_taglis "${1:-}"
for tool in unzip arj arc nomarch lha 7z; do
  command -v $tool > /dev/null || { echo "$tool is not installed (scripts/setup installs it)" >&2; exit 1; }
done

work=$(mktemp -d /tmp/taglis-test-mix-XXXXXX)
out=$(mktemp -d /dev/shm/taglis-test-out-XXXXXX)
[ -n "${TAGLIS_BENCH_KEEP:-}" ] || trap 'rm -rf "$work" "$out"' EXIT
start_board "$work" K00
: > UPLOADS.LST
: > MASTER.LST
category_file 16
mix=$work/mix
mkdir -p "$mix" "$work/make"

python3 - "$mix" "$here/../tests/fixtures/ZLL125.ZIP" <<'PYTHON'
import base64, os, random, shutil, struct, sys, zipfile, zlib
mix, real = sys.argv[1], sys.argv[2]
random.seed(27)
def text(n):  # words of a readme: compressible about as real text is
    words = [b"the", b"file", b"board", b"upload", b"modem", b"version", b"program", b"data", b"copy", b"DOS"]
    out = bytearray()
    while len(out) < n:
        out += random.choice(words) + (b"\r\n" if random.random() < 0.1 else b" ")
    return bytes(out[:n])
def diz(i): return b"MIXED TOOL %04d v1.0\r\nFrom an old board\r\n" % i
for i in range(1400):
    size = 1500 << 10 if i % 20 == 0 else random.randint(10 << 10, 300 << 10)
    with zipfile.ZipFile(os.path.join(mix, "Z%04d.ZIP" % i), "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("README.TXT", text(size // 2))
        z.writestr("PROG.EXE", os.urandom(size // 2))
        z.writestr("File_id.diz", diz(i))
def shrink(data):  # every byte a 9-bit literal code, LSB first: a valid Shrink stream
    out, bits, count = bytearray(), 0, 0
    for byte in data:
        bits |= byte << count
        count += 9
        while count >= 8:
            out.append(bits & 0xFF); bits >>= 8; count -= 8
    if count: out.append(bits & 0xFF)
    return bytes(out)
for i in range(200):
    members = [(b"README.TXT", text(random.randint(1000, 6000))), (b"File_id.diz", diz(i))]
    body, directory = bytearray(), bytearray()
    for name, data in members:
        packed = shrink(data)
        fields = struct.pack("<HHHIIIIHH", 10, 0, 1, 0x210000, zlib.crc32(data), len(packed), len(data), len(name), 0)
        directory += b"PK\x01\x02" + struct.pack("<H", 10) + fields + struct.pack("<HHHII", 0, 0, 0, 0x20, len(body)) + name
        body += b"PK\x03\x04" + fields + name + packed
    end = b"PK\x05\x06" + struct.pack("<HHHHIIH", 0, 0, 2, 2, len(directory), len(body), 0)
    with open(os.path.join(mix, "S%03d.ZIP" % i), "wb") as f:
        f.write(body + directory + end)
for i in range(4):
    shutil.copy(real, os.path.join(mix, "REAL%d.ZIP" % i))
def crc16(data):
    crc = 0
    for byte in data:
        crc ^= byte
        for _ in range(8): crc = (crc >> 1) ^ (0xA001 if crc & 1 else 0)
    return crc
for i in range(100):  # LZH, level-0 headers, stored members
    out = bytearray()
    for name, data in [(b"README.TXT", text(random.randint(5000, 100000))), (b"File_id.diz", diz(i))]:
        header = b"-lh0-" + struct.pack("<IIIBBB", len(data), len(data), 0x210000, 0x20, 0, len(name)) + name
        header += struct.pack("<H", crc16(data))
        out += bytes([len(header), sum(header) & 0xFF]) + header + data
    with open(os.path.join(mix, "L%03d.LZH" % i), "wb") as f:
        f.write(out + b"\0")
for i in range(6):  # damaged: a byte of README.TXT's data changed
    path = os.path.join(mix, "BAD%d.ZIP" % i)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("File_id.diz", diz(i))
        z.writestr("README.TXT", text(40000))
    data = bytearray(open(path, "rb").read())
    data[len(data) // 2] ^= 0x10
    open(path, "wb").write(data)
with open(os.path.join(mix, "..", "texts"), "w") as f:
    for i in range(300): f.write("%d %d\n" % (i, random.randint(5000, 60000)))
PYTHON
(
  cd "$work/make"
  while read -r i size; do
    printf 'MIXED TOOL %04d v1.0\r\nFrom an old board\r\n' "$i" > File_id.diz
    head -c $((size * 3 / 4)) /dev/urandom | base64 > README.TXT
    n=$(printf '%03d' "$i")
    arc a "$mix/C$n.ARC" File_id.diz README.TXT > /dev/null 2>&1
    if [ "$i" -lt 100 ]; then arj a -i -y "$mix/A$n.ARJ" File_id.diz README.TXT > /dev/null; fi
    if [ "$i" -lt 20 ]; then 7z a -bd "$mix/P$n.7Z" File_id.diz README.TXT > /dev/null; fi
  done < "$work/texts"
)

# The loop: each file's tester by its format, one command a line, each line
# run as its command by one shell (no glob; the paths hold no blank). Not
# `xargs -L 1` without a command: that runs echo with the line.
run_each='while read -r line; do $line; done < "$1"'
for f in "$mix"/*; do
  case $f in
    *.ZIP) echo "unzip -tqq $f" ;;
    *.ARJ) echo "arj t -i -y $f" ;;
    *.ARC) echo "nomarch -t $f" ;;
    *.LZH) echo "lha -tq $f" ;;
    *.7Z) echo "7z t -bd -bso0 -bsp0 -p- -y -- $f" ;;
  esac
done > "$work/testers"

echo "machine: $(nproc) CPUs, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1), load $(cut -d' ' -f1 /proc/loadavg)"
best() { awk -v a="$1" -v b="${2:-$1}" 'BEGIN { print (a < b ? a : b) }'; }
# compare LABEL GLOB ROUNDS: the run and the loop over the files of the mix
# matching GLOB, each the best of ROUNDS; a table row.
compare() {
  local label=$1 glob=$2 rounds=$3 run='' loop='' f
  rm -rf UPLOAD && mkdir UPLOAD
  for f in "$mix"/$glob; do cp "$f" UPLOAD/; done
  : > "$work/subset"
  for f in UPLOAD/*; do grep " $mix/${f#UPLOAD/}\$" "$work/testers" >> "$work/subset"; done
  for _ in $(seq "$rounds"); do
    run=$(best "$($measure cpu --stdout "$work/report" -- "$taglis" --batch --test --dry-run \
      --ext=ZIP,ARJ,ARC,LZH,7Z --category=K01 TAGLIS.CFG)" "$run")
    loop=$(best "$(cd "$out" && $measure cpu -- sh -fc "$run_each" loop "$work/subset" 2> /dev/null)" "$loop")
  done
  local n skipped
  n=$(find UPLOAD -type f | wc -l)
  skipped=$(grep -c '^skipped ' "$work/report" || :)
  awk -v l="$label" -v a="$run" -v b="$loop" -v n="$n" -v s="$skipped" 'BEGIN {
    printf "| %s: %d files, %d skipped | %.0f ms CPU | the testers loop %.0f ms: %.2f times |\n", l, n, s, a*1000, b*1000, a/b
  }'
}
compare "the whole mix" "*" 5
grep '^skipped ' "$work/report" | sed 's/^/  /'
compare "deflated ZIPs (libarchive; unzip -tqq in the loop)" "Z*" 3
compare "shrunk ZIPs, the real ones included (unzip; 7z t after its damage)" "[SR]*" 3
compare "ARC (nomarch -t)" "C*" 3
compare "ARJ (arj t)" "A*" 3
compare "LZH, stored (libarchive; lha -tq in the loop)" "L*" 3
compare "7z (libarchive in a child; 7z t in the loop)" "P*" 3
compare "damaged ZIPs (libarchive, unzip and 7z t agree)" "BAD*" 3
