#!/usr/bin/env bash
# A terminal lost with no SIGHUP reaching the program ends the run at once
# (records kept, the lock released); a file-size limit ends the run through
# the fatal report ("Disk full") with the master listing as it was; a TERM
# holding an escape sequence reaches standard error with its control bytes
# made visible.
source "$(dirname "$0")/lib.sh"
binary="$(binary_path "$1")"

board="$E2E_DIR/board"
mkdir -p "$board/UP" "$board/DOWN"
: >"$board/MASTER.LST"
: >"$board/UPLOAD.LST"
printf '1,UT,Utilities\r\n' >"$board/DIR.CAT"
printf ' 40 \r\nMASTER.LST\r\nUPLOAD.LST\r\n1\r\nDIR.CAT\r\nDOWN\\\r\nUP\\\r\n\r\nUT\r\nTXT\r\n' >"$board/SETUP.CFG"
printf 'first' >"$board/UP/ONE.TXT"
printf 'second' >"$board/UP/TWO.TXT"

# The program runs in a session of its own under a shell that ignores
# SIGHUP: when the pane goes, no SIGHUP reaches it, only the failing reads.
start_pane xterm-256color
run_in_pane "cd $(printf '%q' "$board")"
run_in_pane "setsid -w sh -c 'trap \"\" HUP; $(printf '%q' "$binary") SETUP.CFG; echo \$? >\"$E2E_DIR/status\"'"
wait_for "Start new FMS file listing or Add to existing FMS listing (S,A)? " 15
type_text "s"; keys Enter
wait_for "Scan the U)pload directory or the D)ownload<U,D>? " 5
type_text "u"; keys Enter
wait_for "is file creation date" 10
type_text "the first file"; keys Enter
wait_for "What is the code for this file?" 10
type_text "ut"; keys Enter
deadline=$((SECONDS + 10))
until [ "$(tr -cd '\n' <"$board/MASTER.LST" | wc -c)" -eq 1 ]; do
  [ $SECONDS -lt $deadline ] || fail "the first record was not written"
  sleep 0.1
done
wait_for "is file creation date" 10
tm kill-pane -t e2e
deadline=$((SECONDS + 2))
until [ -s "$E2E_DIR/status" ]; do
  [ $SECONDS -lt $deadline ] || fail "the program still runs 2 s after its terminal went away"
  sleep 0.05
done
[ "$(cat "$E2E_DIR/status")" = 129 ] || fail "lost terminal: status $(cat "$E2E_DIR/status"), expected 129"
[ "$(wc -c <"$board/MASTER.LST")" -eq 77 ] || fail "the record written is not whole"
grep -q "the first file" "$board/MASTER.LST" || fail "the record written is lost"
flock -n "$board/MASTER.LST" true || fail "the master listing is still locked"
pass "terminal lost without SIGHUP: ended within 2 s, status 129, record kept, lock released"

# A file-size limit (in KiB) that the first record crosses: the write fails
# with EFBIG instead of SIGXFSZ killing the run half way through the record.
listing="$E2E_DIR/listing"
for i in $(seq 10); do printf '%-98s\r\n' "OLD$i.TXT  listed before"; done >"$board/MASTER.LST"
cp "$board/MASTER.LST" "$listing"
cd "$board"
status=0
printf 'a\r\nu\r\nsome file\r\nut\r\n' | (ulimit -f 1; setsid --wait "$binary" SETUP.CFG) >"$E2E_DIR/log" 2>&1 || status=$?
[ "$status" = 1 ] || fail "file-size limit: status $status, expected 1"
grep -q "Disk full in module TAGLIS2C at address " "$E2E_DIR/log" || fail "no Disk full report: $(cat -A "$E2E_DIR/log")"
cmp -s "$board/MASTER.LST" "$listing" || fail "the master listing changed: $(tail -c 120 "$board/MASTER.LST" | cat -A)"
pass "file-size limit: Disk full, status 1, no part of a record left"

# TERM with an OSC sequence that would set the window title.
cd "$E2E_DIR"
start_pane xterm-256color
run_in_pane "clear; TERM=\$'bad\\e]2;PWNED\\a' $(printf '%q' "$binary") NONE.CFG </dev/null 2>err; echo STATUS=\$?"
wait_status 15
grep -q 'cannot use the terminal (TERM=bad\\x1B\]2;PWNED\\x07)' err || fail "TERM not shown visibly: $(cat -A err)"
[ "$(tr -cd '\033\007' <err | wc -c)" -eq 0 ] || fail "a control byte of TERM reached standard error"
pass "TERM with an escape sequence: shown with its control bytes visible"
