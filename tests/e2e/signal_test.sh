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
