#!/usr/bin/env bash
# --diz on the real terminal: the description screen of a ZIP holding a
# FILE_ID.DIZ shows its lines in rows 6 to 11 as CP437 glyphs (escape
# sequences dropped) and the answer line with its description already
# typed, the cursor at its end; Enter takes it into the master listing.
source "$(dirname "$0")/lib.sh"
binary="$(binary_path "$1")"
fixtures="$(cd "$(dirname "$0")/../fixtures" && pwd)"

make_small_board
sed -i 's/^TXT\r$/ZIP\r/' "$board/SETUP.CFG"
printf '"Games","GA",1\r\n' >"$board/DIR.CAT"
cp "$fixtures/tetris.zip" "$board/UP/TETRIS.ZIP"

start_pane xterm-256color
run_in_pane "cd $(printf '%q' "$board")"
start_program "$binary" --diz SETUP.CFG
wait_for "(S,A)?" 15
type_text "s"; keys Enter
wait_for "D)ownload<U,D>?"
type_text "u"; keys Enter
wait_for "---------1---------2---------3---------<" 10

[ "$(pane_row 6)" = "     ╔═════╗" ] || fail "row 6 is '$(pane_row 6)'"
[ "$(pane_row 7)" = "       SUPER TETRIS v2.1" ] || fail "row 7 is '$(pane_row 7)'"
[ "$(pane_row 8)" = "     The falling-blocks game" ] || fail "row 8 is '$(pane_row 8)'"
[ "$(pane_row 9)" = "     with sound" ] || fail "row 9 is '$(pane_row 9)'"
[ -z "$(pane_row 5)$(pane_row 10)$(pane_row 11)" ] || fail "rows 5, 10 and 11 are not empty"
[ "$(pane_row 13)" = "    :SUPER TETRIS v2.1 The falling-blocks" ] || fail "the answer line is '$(pane_row 13)'"
[ "$(cursor_position)" = "13 42" ] || fail "the cursor is at $(cursor_position), not behind the answer"
pass "archive lines in rows 6 to 11, the description typed, the cursor at its end"

keys Enter
wait_for "What is the code for this file?" 10
type_text "GA"; keys Enter
wait_status 20
expect_status 0
grep -qF "SUPER TETRIS v2.1 The falling-blocks    GA" "$board/MASTER.LST" || fail "record: $(cat "$board/MASTER.LST")"
expect_terminal_restored
pass "Enter took the offered description into the master listing"
