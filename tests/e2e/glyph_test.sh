#!/usr/bin/env bash
# Bytes below 0x20 from a file reach the terminal only as their CP437
# glyphs: a category code holding a title-setting escape sequence, a BEL and
# a clear-screen sequence shows as ← ] 0 ; ... • ← [ 2 J in its cells, and the
# pane's title and screen stay as they were. Box-drawing and accented bytes
# show as their glyphs too.
source "$(dirname "$0")/lib.sh"
binary="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"

board="$E2E_DIR/board"
mkdir -p "$board/UP" "$board/DOWN"
: >"$board/MASTER.LST"
: >"$board/UPLOAD.LST"
printf '"Utilities","U\033]0;HACKED\007\033[2J",1\r\n"Games","G\311\315\273\202\212\224",2\r\n' >"$board/DIR.CAT"
echo "hello" >"$board/UP/FILE.TXT"
printf ' 40 \r\nMASTER.LST\r\nUPLOAD.LST\r\n1\r\nDIR.CAT\r\nDOWN\\\r\nUP\\\r\n\r\nA\r\nTXT\r\n' >"$board/SETUP.CFG"

start_pane xterm-256color
title_before=$(tm display-message -p -t e2e '#{pane_title}')
run_in_pane "cd $(printf '%q' "$board")"
start_program "$binary" SETUP.CFG
wait_for "(S,A)?" 15
type_text "s"; keys Enter
wait_for "D)ownload<U,D>?"
type_text "u"; keys Enter
wait_for "---------1---------2---------3---------<" 10
type_text "A test file"; keys Enter
wait_for "What is the code for this file?" 10

pane_text | grep -qxF " U←]0;HACKED•←[2J" || fail "the control bytes do not show as their glyphs"
pane_text | grep -qxF " G╔═╗éèö" || fail "box-drawing and accented bytes do not show as their glyphs"
pane_text | grep -qF "Choose the correct category code for this file:" || fail "the screen was cleared"
title_after=$(tm display-message -p -t e2e '#{pane_title}')
[ "$title_after" = "$title_before" ] || fail "the pane title changed to '$title_after'"
pass "control bytes show as glyphs; title and screen untouched"

kill -s TERM "$PROGRAM_PID"
wait_status 5
expect_status 143
[ ! -s "$board/MASTER.LST" ] || fail "a record was written"
expect_terminal_restored
pass "stopped at the category question: status 143, terminal restored"
