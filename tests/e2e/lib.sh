# Helpers for the end-to-end tests: the real binary in an 80x25 tmux pane.
# Source it from a test script; every wait is bounded, and the tmux server
# and the scratch directory go away when the script exits, however it exits.
#
#   start_pane [TERM]        a shell in a fresh 80x25 pane, LANG=C.UTF-8
#   run_in_pane COMMAND...   types a command line into the pane's shell
#   clear_pane               clears the idle shell's pane, no STATUS line left
#   start_program BIN ARGS   runs BIN in the pane; sets PROGRAM_PID; the shell
#                            prints "STATUS=<n>" when it ends
#   keys KEY...              tmux key names (Enter, Left, C-Left, BSpace ...)
#   type_text TEXT           literal text
#   wait_for TEXT [SECONDS]  until the pane shows TEXT (blanks at its end aside)
#   wait_status [SECONDS]    until the program ended; sets STATUS
#   expect_terminal_restored after the program: stty shows icanon and echo
#   pane_text, pane_row N, cursor_position ("row col", both from 1)

set -euo pipefail
unset TMUX TMUX_PANE

E2E_SOCKET="taglis-e2e-$$"
E2E_DIR=$(mktemp -d "${TMPDIR:-/tmp}/taglis-e2e-XXXXXX")
E2E_DEFAULT_TIMEOUT=15

E2E_SOCKET_PATH=""

e2e_cleanup() {
  tmux -L "$E2E_SOCKET" kill-server >/dev/null 2>&1 || true
  # The killed server leaves its socket file behind in the shared tmux folder.
  [ -z "$E2E_SOCKET_PATH" ] || rm -f "$E2E_SOCKET_PATH"
  rm -rf "$E2E_DIR" 2>/dev/null || { sleep 0.5; rm -rf "$E2E_DIR"; }
}
trap e2e_cleanup EXIT

tm() { tmux -L "$E2E_SOCKET" "$@"; }

pane_text() { tm capture-pane -p -t e2e; }
pane_row() { pane_text | sed -n "${1}p"; }
cursor_position() { tm display-message -p -t e2e '#{cursor_y} #{cursor_x}' | awk '{print $1 + 1, $2 + 1}'; }

fail() {
  echo "FAIL: $*" >&2
  echo "---- pane ----" >&2
  pane_text >&2 || true
  echo "--------------" >&2
  exit 1
}

pass() { echo "ok: $*"; }

start_pane() {
  local term=${1:-xterm-256color}
  command -v tmux >/dev/null || fail "tmux is not installed"
  tm -f /dev/null new-session -d -s e2e -x 80 -y 25 \
    "env -i PATH=\"$PATH\" HOME=\"$E2E_DIR\" HISTFILE= LANG=C.UTF-8 TERM=$term PS1='$ ' bash --norc --noprofile -i"
  E2E_SOCKET_PATH=$(tm display-message -p '#{socket_path}')
  tm set-option -g status off >/dev/null
  tm resize-window -t e2e -x 80 -y 25 >/dev/null 2>&1 || true
  local size
  size=$(tm display-message -p -t e2e '#{pane_width}x#{pane_height}')
  [ "$size" = "80x25" ] || fail "pane is $size, not 80x25"
  wait_for '$' 10
}

run_in_pane() { tm send-keys -t e2e -l "$*"; tm send-keys -t e2e Enter; }

# Clears the idle shell's pane and waits until it is clear, so that the
# STATUS line of an earlier program is never taken for the next one's.
clear_pane() {
  local deadline=$((SECONDS + E2E_DEFAULT_TIMEOUT))
  run_in_pane "clear"
  while pane_text | grep -q '^STATUS='; do
    [ $SECONDS -lt $deadline ] || fail "the pane did not clear"
    sleep 0.1
  done
}

# The program is started through a tiny shell that prints its own pid and
# then execs it, so it runs in the foreground of the pane with a known pid.
start_program() {
  clear_pane
  local quoted="" arg
  for arg in "$@"; do quoted+=" $(printf '%q' "$arg")"; done
  tm send-keys -t e2e -l "clear; sh -c 'echo PID=\$\$ >\"$E2E_DIR/pid\"; exec \"\$0\" \"\$@\"'$quoted; echo STATUS=\$?"
  tm send-keys -t e2e Enter
  local deadline=$((SECONDS + 10))
  while [ ! -s "$E2E_DIR/pid" ]; do
    [ $SECONDS -lt $deadline ] || fail "the program did not start"
    sleep 0.1
  done
  PROGRAM_PID=$(sed -n 's/^PID=//p' "$E2E_DIR/pid")
  rm -f "$E2E_DIR/pid"
}

keys() { tm send-keys -t e2e "$@"; }
type_text() { tm send-keys -t e2e -l "$1"; }

wait_for() {
  local text=$1 timeout=${2:-$E2E_DEFAULT_TIMEOUT}
  text="${text%"${text##*[! ]}"}"  # capture-pane drops the blanks at a row's end
  local deadline=$((SECONDS + timeout))
  until pane_text | grep -qF -- "$text"; do
    [ $SECONDS -lt $deadline ] || fail "no \"$text\" within ${timeout}s"
    sleep 0.1
  done
}

wait_status() {
  local timeout=${1:-$E2E_DEFAULT_TIMEOUT}
  local deadline=$((SECONDS + timeout))
  until pane_text | grep -q '^STATUS=[0-9]*'; do
    [ $SECONDS -lt $deadline ] || fail "the program did not end within ${timeout}s"
    sleep 0.1
  done
  STATUS=$(pane_text | sed -n 's/^STATUS=\([0-9]*\).*/\1/p' | tail -1)
}

expect_status() {
  [ "$STATUS" = "$1" ] || fail "exit status $STATUS, expected $1"
}

# The shell's terminal is back in its normal modes: line editing and echo.
expect_terminal_restored() {
  run_in_pane "clear; stty -a | tr ' ;' '\\n\\n' | grep -xE -- '-?(icanon|echo)' | tr '\\n' ' '; echo MODES\"\"END"
  wait_for "MODESEND" 10
  local modes
  modes=$(pane_text | grep 'MODESEND' | tail -1)
  case "$modes" in
    *-icanon* | *-echo*) fail "terminal not restored: $modes" ;;
    *icanon*echo*) ;;
    *) fail "terminal modes not found: $modes" ;;
  esac
}

# A small board in $E2E_DIR/board: empty listings and category file, empty
# upload and download directories, and (unless "nosetup" is given) a setup
# file SETUP.CFG with relative paths. Sets $board.
make_small_board() {
  board="$E2E_DIR/board"
  mkdir -p "$board/UP" "$board/DOWN"
  : >"$board/MASTER.LST"
  : >"$board/UPLOAD.LST"
  : >"$board/DIR.CAT"
  if [ "${1:-}" != nosetup ]; then
    printf ' 40 \r\nMASTER.LST\r\nUPLOAD.LST\r\n1\r\nDIR.CAT\r\nDOWN\\\r\nUP\\\r\n\r\nA\r\nTXT\r\n' >"$board/SETUP.CFG"
  fi
}

# The absolute path of the binary under test ($1 of every script).
binary_path() {
  echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
}

