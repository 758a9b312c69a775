#!/usr/bin/env bash
# Stop signals sent from outside while a prompt waits and during the first
# pause, the break key at a prompt, and a fatal report: each run ends with
# its status and leaves the terminal in its normal modes.
source "$(dirname "$0")/lib.sh"
binary="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"

board="$E2E_DIR/board"
mkdir -p "$board/UP" "$board/DOWN"
: >"$board/MASTER.LST"
: >"$board/UPLOAD.LST"
: >"$board/DIR.CAT"
printf ' 40 \r\nMASTER.LST\r\nUPLOAD.LST\r\n1\r\nDIR.CAT\r\nDOWN\\\r\nUP\\\r\n\r\nA\r\nTXT\r\n' >"$board/SETUP.CFG"
prompt="Start new FMS file listing or Add to existing FMS listing (S,A)? "

start_pane xterm-256color
run_in_pane "cd $(printf '%q' "$board")"

for signal in TERM HUP INT; do
  start_program "$binary" SETUP.CFG
  wait_for "$prompt" 15
  kill -s "$signal" "$PROGRAM_PID"
  wait_status 5
  expect_status $((128 + $(kill -l "$signal")))
  expect_terminal_restored
  pass "SIG$signal at a prompt: status $STATUS, terminal restored"
done

start_program "$binary" SETUP.CFG
wait_for "TAGLIS version 2.0c" 5
kill -s HUP "$PROGRAM_PID"
wait_status 3
expect_status 129
expect_terminal_restored
pass "SIGHUP during the pause: status 129, terminal restored"

start_program "$binary" SETUP.CFG
wait_for "$prompt" 15
keys C-c
wait_for "Hit any key to return to system" 5
keys x   # typed during the report's short delay: dropped, and not shown
sleep 1
keys y
wait_status 5
pane_text | grep -q "return to system[xy]" && fail "a key was shown"
expect_status 2
expect_terminal_restored
pass "break key at a prompt: status 2, terminal restored"

[ ! -s "$board/MASTER.LST" ] || fail "the master listing changed"

# A fatal report stays readable on the normal screen after the end.
rm "$board/MASTER.LST"
start_program "$binary" SETUP.CFG
wait_for "File not found in module TAGLIS2C at address " 15
wait_for "Hit any key to return to system" 5
sleep 1
keys Enter
wait_status 5
expect_status 1
expect_terminal_restored
pass "fatal report readable after the end: status 1, terminal restored"

# Records already written stay whole: one file catalogued, then SIGTERM at
# the next file's description; both catalogued, then SIGINT during the
# closing pause.
records="$E2E_DIR/records"
mkdir -p "$records/UP" "$records/DOWN"
: >"$records/MASTER.LST"
: >"$records/UPLOAD.LST"
printf '1,UT,Utilities\r\n' >"$records/DIR.CAT"
printf ' 40 \r\nMASTER.LST\r\nUPLOAD.LST\r\n1\r\nDIR.CAT\r\nDOWN\\\r\nUP\\\r\n\r\nUT\r\nTXT\r\n' >"$records/SETUP.CFG"
printf 'first' >"$records/UP/ONE.TXT"
printf 'second' >"$records/UP/TWO.TXT"
run_in_pane "cd $(printf '%q' "$records")"

# The master listing holds $1 lines, each a whole 77-byte record ending in CR LF.
expect_whole_records() {
  local count=$1 size
  size=$(wc -c <"$records/MASTER.LST")
  [ "$size" -eq $((77 * count)) ] || fail "master listing is $size bytes, not $count records"
  [ "$(tr -cd '\n' <"$records/MASTER.LST" | wc -c)" -eq "$count" ] || fail "master listing has not $count lines"
  if [ "$count" -gt 0 ]; then
    [ "$(tail -c 2 "$records/MASTER.LST" | od -An -c | tr -d ' ')" = '\r\n' ] || fail "last record not ended by CR LF"
  fi
}

catalogue_one() {
  local before
  wait_for "is file creation date" 10
  before=$(pane_row 2)
  type_text "$1"; keys Enter
  wait_for "What is the code for this file?" 10
  type_text "ut"; keys Enter
  # The next screen: another file, or the closing line.
  local deadline=$((SECONDS + 10))
  until [ "$(pane_row 2)" != "$before" ]; do
    [ $SECONDS -lt $deadline ] || fail "no next screen after the record"
    sleep 0.1
  done
}

start_program "$binary" SETUP.CFG
wait_for "$prompt" 15
type_text "s"; keys Enter
wait_for "Scan the U)pload directory or the D)ownload<U,D>? " 5
type_text "u"; keys Enter
catalogue_one "the first file"
wait_for "is file creation date" 10
kill -s TERM "$PROGRAM_PID"
wait_status 5
expect_status 143
expect_terminal_restored
expect_whole_records 1
grep -q "the first file" "$records/MASTER.LST" || fail "the first record is not in the master listing"
pass "SIGTERM between two files: status 143, the record written is whole"

: >"$records/MASTER.LST"
start_program "$binary" SETUP.CFG
wait_for "$prompt" 15
type_text "s"; keys Enter
wait_for "Scan the U)pload directory or the D)ownload<U,D>? " 5
type_text "u"; keys Enter
catalogue_one "file one"
catalogue_one "file two"
wait_for "Thanks for using TAGLIS 2.0c" 10
kill -s INT "$PROGRAM_PID"
wait_status 5
expect_status 130
expect_terminal_restored
expect_whole_records 2
pass "SIGINT during the closing pause: status 130, both records whole"

# A signal while the ten setup questions are asked leaves no setup file.
start_program "$binary" NEW.CFG
wait_for "Maximum length of descriptions allowed in CONFIG?" 15
type_text "40"; keys Enter
wait_for "Full path and name of your master FMS files listing:" 5
kill -s HUP "$PROGRAM_PID"
wait_status 5
expect_status 129
expect_terminal_restored
[ ! -e "$records/NEW.CFG" ] || fail "a setup file was left behind"
pass "SIGHUP during the setup questions: status 129, no setup file"
