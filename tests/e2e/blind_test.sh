#!/usr/bin/env bash
# Keys typed on a terminal that cannot show the screen (TERM=dumb, which
# cannot move the cursor, or a TERM no terminfo entry knows) would answer
# questions nobody sees: the program says what to do on stderr and ends with
# status 1 before it opens any file. With redirected input it runs on
# without a screen.
source "$(dirname "$0")/lib.sh"
binary="$(binary_path "$1")"

make_small_board
snapshot() { (cd "$board" && find . -printf '%p %s %T@\n' | sort); }
before=$(snapshot)
start_pane xterm-256color
run_in_pane "cd $(printf '%q' "$board")"

for term in dumb no-such-terminal; do
  clear_pane
  run_in_pane "clear; TERM=$term $(printf '%q' "$binary") SETUP.CFG 2>$(printf '%q' "$E2E_DIR/stderr"); echo STATUS=\$?"
  wait_status 10
  expect_status 1
  grep -qF "taglis: this terminal cannot show the screen (TERM=$term); set TERM to your terminal's type" \
    "$E2E_DIR/stderr" || fail "TERM=$term: stderr holds: $(cat "$E2E_DIR/stderr")"
  [ "$(snapshot)" = "$before" ] || fail "TERM=$term: a file of the board changed"
  pane_text | grep -qF "TAGLIS" && fail "TERM=$term: something was drawn"
  pass "TERM=$term: the message, status 1, no file touched"
done

clear_pane
run_in_pane "clear; printf 'S\\rU\\r' | TERM=dumb $(printf '%q' "$binary") SETUP.CFG >/dev/null 2>&1; echo STATUS=\$?"
wait_status 20
expect_status 0
pass "TERM=dumb with redirected input: the run goes on without a screen"
