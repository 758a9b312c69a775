#!/usr/bin/env bash
# The editing keys in every common form and the numeric keypad, as raw
# bytes under TERM=xterm-256color (whose terminfo names only one form of
# each), the keypad also as tmux sends it in application keypad mode; an Esc
# and a key in one read; and a terminal too small for a moment, during
# which typed keys change nothing and the message gives both sizes; the
# break report as the terminal gets it.
source "$(dirname "$0")/lib.sh"
binary="$(binary_path "$1")"

make_small_board nosetup
start_pane xterm-256color
run_in_pane "cd $(printf '%q' "$board")"
tm pipe-pane -t e2e -o "cat >>$(printf '%q' "$E2E_DIR/recorded")"  # every byte the terminal gets
start_program "$binary"

prompt="What name to use for setup file? "
wait_for "$prompt" 10
raw() { tm send-keys -t e2e -H "$@"; }
expect_answer() {  # the text after the prompt
  wait_for "$prompt$1" 5
  [ "$(pane_row 5)" = "    $prompt$1" ] || fail "answer row is '$(pane_row 5)', expected '$1'"
}

for form in "1b 5b 31 7e" "1b 5b 37 7e" "1b 5b 48" "1b 4f 48"; do
  type_text "abc"; raw $form; type_text "X"
  expect_answer "Xbc"
  raw 1b 61; expect_answer "a"       # Esc and a key in one read: erased, then typed
  raw 15
done
pass "Home as ESC [ 1 ~, ESC [ 7 ~, ESC [ H, ESC O H; Esc then a key in one read"

for form in "1b 5b 34 7e" "1b 5b 38 7e" "1b 5b 46" "1b 4f 46"; do
  type_text "abc"; keys Home; raw $form; type_text "X"
  expect_answer "abcX"
  raw 15
done
pass "End as ESC [ 4 ~, ESC [ 8 ~, ESC [ F, ESC O F"

type_text "abc"; keys Home; raw 1b 5b 32 7e; type_text "X"; raw 1b 5b 33 7e
expect_answer "Xbc"   # X inserted before a, then a deleted
raw 15
pass "Ins as ESC [ 2 ~, Del as ESC [ 3 ~"

raw 1b 4f 70 1b 4f 71 1b 4f 72 1b 4f 73 1b 4f 74 1b 4f 75 1b 4f 76 1b 4f 77 1b 4f 78 1b 4f 79
raw 1b 4f 6e 1b 4f 6b 1b 4f 6d 1b 4f 6a 1b 4f 6f
expect_answer "0123456789.+-*/"
raw 15
keys KP1 KP2 KP. KP+ KP- KP* KP/ KP9
expect_answer "12.+-*/9"
pass "the keypad types its digits and signs (raw, and as tmux sends them)"

tm resize-window -t e2e -x 70 -y 20
wait_for "Terminal too small: TAGLIS needs 80x25" 5
wait_for "This terminal is 70x20" 5
type_text "zz"; keys BSpace BSpace BSpace Enter
sleep 0.3
tm resize-window -t e2e -x 80 -y 25
expect_answer "12.+-*/9"
pass "keys typed while the terminal is too small change nothing"

raw 1b 4f 4d   # keypad Enter ends the answer
wait_for "Could not find configuration file. Creating new configuration." 10
keys C-c
wait_for "Hit any key to return to system" 5
sleep 0.5   # keys typed before the wait are dropped
keys Enter
wait_status 10
expect_status 2
expect_terminal_restored
pass "keypad Enter ends the answer; the break key ends the run"

# Once the full-screen view is left, "*Break*" and right under it "Hit any key"
# (the terminal turns each LF into CR LF, so a CR may come twice).
LC_ALL=C grep -aqPz '\n\*Break\*\r*\nHit any key to return to system' "$E2E_DIR/recorded" \
  || fail "break report as recorded: $(grep -a -A2 'Break' "$E2E_DIR/recorded" | cat -A | tail -5)"
pass "break report: *Break*, then Hit any key on the row under it"
