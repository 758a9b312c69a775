#!/usr/bin/env bash
# The keypad as the run found it: whichever way the run ends (normal end,
# fatal report, break key, SIGHUP), tmux's keypad flags after it are as
# before it. With standard output redirected to a file the screen is drawn
# on the terminal and the file gets no terminal control: nothing after a
# completed run or the break key, the fatal report alone after a failure.
source "$(dirname "$0")/lib.sh"
binary="$(binary_path "$1")"

make_small_board
start_pane xterm-256color
run_in_pane "cd $(printf '%q' "$board")"

keypad_flags() { tm display-message -p -t e2e 'keypad=#{keypad_flag} cursor-keys=#{keypad_cursor_flag}'; }
prompt="(S,A)? "
out="$E2E_DIR/stdout"

# Runs the program one way ($1) to its end, its stdout the pane or (with
# $2 = file) the file $out; checks the status and the keypad flags.
run_one_way() {
  local way=$1 where=$2 status
  rm -f "$out"
  local before
  before=$(keypad_flags)
  [ "$way" = fatal ] && mv "$board/MASTER.LST" "$board/MASTER.OFF"  # the run fails at the listing
  if [ "$where" = file ]; then
    start_program sh -c 'exec "$0" SETUP.CFG >"$1"' "$binary" "$out"
  else
    start_program "$binary" SETUP.CFG
  fi
  case "$way" in
    normal)
      wait_for "$prompt" 15
      keys s Enter
      wait_for "<U,D>?" 5
      keys u Enter
      status=0
      ;;
    break)
      wait_for "$prompt" 15
      keys C-c
      if [ "$where" = pane ]; then
        wait_for "Hit any key to return to system" 5
        sleep 1
        keys Enter
      fi
      status=2
      ;;
    fatal)
      if [ "$where" = pane ]; then
        wait_for "Hit any key to return to system" 15
        sleep 1
        keys Enter
      fi
      status=1
      ;;
    hangup)
      wait_for "$prompt" 15
      kill -s HUP "$PROGRAM_PID"
      status=129
      ;;
  esac
  wait_status 15
  expect_status "$status"
  if [ -e "$board/MASTER.OFF" ]; then mv "$board/MASTER.OFF" "$board/MASTER.LST"; fi
  local after
  after=$(keypad_flags)
  [ "$after" = "$before" ] || fail "$way, stdout to the $where: keypad flags $after after the run, $before before it"
  pass "$way, stdout to the $where: status $status, keypad flags as before ($after)"
}

for way in normal fatal break hangup; do
  run_one_way "$way" pane
done
expect_terminal_restored

for way in normal break; do
  run_one_way "$way" file
  [ ! -s "$out" ] || fail "$way: standard output got $(od -An -c "$out" | head -3)"
  pass "$way: nothing on the redirected standard output"
done

run_one_way fatal file
LC_ALL=C grep -q $'\033' "$out" && fail "a terminal control on standard output: $(od -An -c "$out" | head -3)"
report=$(LC_ALL=C tr '\r\n' '<>' <"$out")
[[ "$report" =~ ^\<\>File\ not\ found\ in\ module\ TAGLIS2C\ at\ address\ [0-9A-F]{4}:[0-9A-F]{4}\<\>$ ]] \
  || fail "standard output is not the fatal report alone: $report"
pass "fatal: the fatal report alone on the redirected standard output"
expect_terminal_restored
