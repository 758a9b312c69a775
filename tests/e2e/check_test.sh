#!/usr/bin/env bash
# taglis --check on a fresh copy of the demo board (scripts/demo-board): no
# error, status 0, the report on stdout and nothing on stderr; then on the
# board with a fault, status 1; then with a setup file that does not exist,
# status 1 and no file created. Every byte and modification time of the board
# is the same after each check. No terminal is needed: the report is plain
# lines.
set -euo pipefail
binary="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
top="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d "${TMPDIR:-/tmp}/taglis-check.XXXXXX")"
trap 'rm -rf "$work"' EXIT
board="$(TMPDIR="$work" bash "$top/scripts/demo-board")"
cd "$board"

fail() { echo "FAIL: $*" >&2; exit 1; }
snapshot() { find . -printf '%p %s %T@ %m\n' | sort; find . -type f -exec md5sum {} + | sort; }
check() {  # expected-status setup-file
  local status=0 before
  before=$(snapshot)
  "$binary" --check "$2" </dev/null >"$work/stdout" 2>"$work/stderr" || status=$?
  [ "$status" = "$1" ] || fail "--check $2: status $status, expected $1: $(cat "$work/stdout" "$work/stderr")"
  [ ! -s "$work/stderr" ] || fail "--check $2 wrote to stderr: $(cat "$work/stderr")"
  [ "$(snapshot)" = "$before" ] || fail "--check $2 changed the board"
}

check 0 TAGLIS.CFG
tail -1 "$work/stdout" | grep -qx 'no errors, no notes' || fail "demo board: $(cat "$work/stdout")"
echo "ok: the demo board checks without error and stays as it was"

printf '\r\n' >>DIR.CAT
check 1 TAGLIS.CFG
grep -q '^DIR.CAT: line 37: error: an empty line at its end' "$work/stdout" || fail "fault: $(cat "$work/stdout")"
echo "ok: an empty line at the category file's end is an error, status 1"

check 1 MISSING.CFG
grep -q '^MISSING.CFG: error: does not exist' "$work/stdout" || fail "missing setup: $(cat "$work/stdout")"
[ ! -e MISSING.CFG ] || fail "the missing setup file was created"
echo "ok: a missing setup file is a finding, and nothing is created"

status=0
"$binary" --check --batch TAGLIS.CFG </dev/null >/dev/null 2>&1 || status=$?
[ "$status" = 64 ] || fail "--check --batch: status $status, expected 64"
echo "ok: --check with another option is a usage error"
