#!/usr/bin/env bash
# Redirected input and output: answers from a file while the screen is drawn
# in the pane; a run with both sides redirected and no terminal at all, whose
# standard output holds nothing but the fatal report.
source "$(dirname "$0")/lib.sh"
binary="$(binary_path "$1")"

make_small_board
printf 's\r\nu\r\n' >"$E2E_DIR/answers"

start_pane xterm-256color
run_in_pane "cd $(printf '%q' "$board")"
start_program sh -c 'exec "$0" SETUP.CFG <"$1"' "$binary" "$E2E_DIR/answers"
wait_for "Thanks for using TAGLIS 2.0c" 15
wait_status 15
expect_status 0
expect_terminal_restored
pass "keys from a file, screen in the pane: status 0"

# No terminal: setsid leaves the process without one, so /dev/tty fails.
cd "$board"
status=0
printf 's\r\n' | setsid --wait "$binary" SETUP.CFG >"$E2E_DIR/log" 2>"$E2E_DIR/errors" || status=$?
[ "$status" = 1 ] || fail "input ending early: status $status, expected 1"
grep -q "Input past end of file in module TAGLIS2C at address " "$E2E_DIR/log" \
  || fail "no fatal report in the output: $(cat -A "$E2E_DIR/log")"
grep -q "Hit any key" "$E2E_DIR/log" && fail "the key wait showed with redirected sides"
first=$(head -c 2 "$E2E_DIR/log" | od -An -c | tr -d ' ')
[ "$first" = '\r\n' ] || fail "the output does not start with the report's empty line: $first"
pass "both sides redirected: only the fatal report on standard output, status 1"
