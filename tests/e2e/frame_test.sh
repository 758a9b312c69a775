#!/usr/bin/env bash
# One whole run of the real binary in an 80x25 tmux pane under TERM=screen,
# whose terminfo lacks Ctrl-Left: the version line, the ten setup questions
# answered with the editing keys, the S/A question with the cursor where the
# screen has it, a terminal too small for a moment, the closing screen, the
# exit status, and the terminal's modes afterwards.
source "$(dirname "$0")/lib.sh"
binary="$(binary_path "$1")"

make_small_board nosetup

start_pane screen
run_in_pane "cd $(printf '%q' "$board")"
start_program "$binary" setup.cfg

wait_for "TAGLIS version 2.0c" 5
pass "version line"

wait_for "Could not find configuration file. Creating new configuration." 10
answer() {  # answer PROMPT: waits for the prompt, then the keys that follow
  wait_for "$1"
}
answer "Maximum length of descriptions allowed in CONFIG? "
type_text "x40"; keys Home DC; wait_for "in CONFIG? 40"; keys Enter
answer "Full path and name of your master FMS files listing: "
type_text "master.lsx"; keys BSpace; type_text "t"; keys Enter
answer "Full path and name of your uploaded files listing: "
type_text "LST"; keys Home IC; type_text "UPLOAD."; keys Enter
answer "Enter 0 for Batch mode operation or 1 for Manual: "
type_text "1"; keys Enter
answer "(i.e. C:\\RBBS\\DIR.CAT):"
type_text "DIR.CAT"; keys Enter
answer "Full path to download directory (end with \\): "
type_text "DOWN\\"; keys Enter
answer "Full path to upload directory (end with \\): "
type_text "UP\\"; keys Enter
answer "0 to 35 char. description for Batch mode: "
type_text "one three"; keys C-Left IC; type_text "two "; keys End; type_text "!"; keys Left Left C-h
wait_for "description for Batch mode: one two thre!"
keys Enter
answer "Default category to use in Batch mode: "
type_text "a"; keys Enter
answer "Default extension for file scans: "
type_text "txt"; keys Enter
pass "setup questions answered with the editing keys"

prompt="Start new FMS file listing or Add to existing FMS listing (S,A)? "
wait_for "$prompt" 10
[ "$(pane_row 10)" = "    ${prompt% }" ] || fail "S/A question not at row 10, column 5: '$(pane_row 10)'"
position=$(cursor_position)
[ "$position" = "10 $((5 + ${#prompt}))" ] || fail "cursor at $position, not after the S/A question"
pass "S/A question, cursor after it"

tm resize-window -t e2e -x 70 -y 20
wait_for "Terminal too small: TAGLIS needs 80x25" 5
tm resize-window -t e2e -x 80 -y 25
wait_for "$prompt" 5
pass "too small terminal message, screen back afterwards"

type_text "s"; keys Enter
wait_for "Scan the U)pload directory or the D)ownload<U,D>? "
type_text "u"; keys Enter
wait_for "Thanks for using TAGLIS 2.0c" 10
[ "$(pane_row 12)" = "                Thanks for using TAGLIS 2.0c" ] || fail "closing line not at row 12, column 17"
pass "closing screen"

wait_status 15
expect_status 0
expected=$(printf ' 40 \r\nMASTER.LST\r\nUPLOAD.LST\r\n1\r\nDIR.CAT\r\nDOWN\\\r\nUP\\\r\none two thre!\r\nA\r\nTXT\r\n' | od -c)
actual=$(od -c <"$board/SETUP.CFG")
[ "$actual" = "$expected" ] || fail "setup file holds:
$actual
expected:
$expected"
[ ! -s "$board/MASTER.LST" ] || fail "the master listing is not empty after S with no file found"
pass "exit status 0, setup file as typed"

expect_terminal_restored
pass "terminal restored"
