#!/usr/bin/env bash
# The demo board end to end: a fresh copy made by scripts/demo-board, the real
# binary in the pane on its TAGLIS.CFG, every screen answered for every file
# of the upload directory by the name the screen shows (directory order
# differs between file systems). One file takes over its description from the
# uploaded-files listing with "P", one that the master listing names is
# declined with "N", the others get typed descriptions; one category question
# is answered with an empty line for the default code. The master listing is
# then compared byte for byte with the one built here, in the order observed,
# from the files' sizes and the dates the board's DATES file gives them.
source "$(dirname "$0")/lib.sh"
binary="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
top="$(cd "$(dirname "$0")/../.." && pwd)"

board="$(TMPDIR="$E2E_DIR" bash "$top/scripts/demo-board")"
[ -f "$board/TAGLIS.CFG" ] || fail "scripts/demo-board made no board: '$board'"

setup_line() { sed -n "${1}p" "$board/TAGLIS.CFG" | tr -d '\r'; }
max_length=$(setup_line 1 | tr -d ' ')
default_code=$(setup_line 9)
cp "$board/MASTER.LST" "$E2E_DIR/expected"

# The upload directory's files by the upper-cased name the program shows.
declare -A file_of=()
for path in "$board"/UPLOAD/*; do
  file=${path##*/}
  case "${file^^}" in *.ZIP) file_of[${file^^}]=$file ;; esac
done
[ ${#file_of[@]} -ge 3 ] || fail "the demo's upload directory holds ${#file_of[@]} ZIP files"

date_text() {  # the MM-DD-YY that the DATES file gives the upload file $1
  local date
  date=$(awk -v f="UPLOAD/$1" '$1 == f { print $2 }' "$top/examples/demo/DATES")
  [ -n "$date" ] || fail "no date for UPLOAD/$1 in DATES"
  echo "${date:5:2}-${date:8:2}-${date:2:2}"
}

# Columns 34 to 33 + L (at most 83) of the first uploaded-files line naming $1.
listed_description() {
  local line key
  while IFS= read -r line; do
    line=${line%$'\r'}
    printf -v key '%-12.12s' "$line"
    if [ "$key" = "$(printf '%-12s' "$1")" ]; then
      printf -v line '%-83s' "$line"
      local room=$((83 - 33)); [ "$max_length" -lt $room ] && room=$max_length
      printf '%s' "${line:33:room}"
      return
    fi
  done <"$board/UPLOADS.LST"
  fail "$1 is not in UPLOADS.LST"
}

add_expected_record() {  # name description code
  local file=${file_of[$1]} size
  size=$(stat -c %s "$board/UPLOAD/$file")
  [ "$size" -ge 10000000 ] && size="%$size"
  printf '%-12s  %7s  %s  %-*.*s%s\r\n' "$1" "$size" "$(date_text "$file")" \
    "$max_length" "$max_length" "$2" "$3" >>"$E2E_DIR/expected"
}

uploaded_question="Use present description or add your own (P,A)? "
master_question="Do you still wish to add a new listing (Y,N)? "
ruler="---------1---------2---------3---------"
code_question="What is the code for this file?"
closing="Thanks for using TAGLIS 2.0c"

next_screen() {  # waits for a screen that asks something, or the closing one
  local deadline=$((SECONDS + 15)) text
  while :; do
    text=$(pane_text)
    case "$text" in
      *"$closing"*) echo closing; return ;;
      *"${uploaded_question% }"*) echo uploaded; return ;;
      *"${master_question% }"*) echo master; return ;;
      *"$code_question"*) echo category; return ;;
      *"$ruler"*) grep -qx '    :' <<<"$(pane_row 13)" && { echo description; return; } ;;
    esac
    [ $SECONDS -lt $deadline ] || fail "no known screen within 15s"
    sleep 0.1
  done
}

leave_screen() {  # waits until the answered screen is gone
  local deadline=$((SECONDS + 10))
  while pane_text | grep -qF -- "$1"; do
    [ $SECONDS -lt $deadline ] || fail "the screen with \"$1\" stayed after the answer"
    sleep 0.1
  done
}

dialog_name() {  # the name at row 12, column 20 of a duplicate dialog
  pane_row 12 | sed -n "s/^ \{19\}$1\(.\{12\}\)$2\$/\1/p" | sed 's/ *$//'
}

start_pane xterm-256color
run_in_pane "cd $(printf '%q' "$board")"
tm pipe-pane -t e2e -o "cat >>$(printf '%q' "$E2E_DIR/recorded")"  # every byte the terminal gets
start_program "$binary" TAGLIS.CFG

wait_for "Start new FMS file listing or Add to existing FMS listing (S,A)? " 15
type_text "A"; keys Enter
wait_for "Scan the U)pload directory or the D)ownload<U,D>? " 10
type_text "U"; keys Enter

declare -A seen=()
current="" description="" taken_over="" declined="" described=0 codes_given=0
while :; do
  screen=$(next_screen)
  case $screen in
    uploaded)
      current=$(dialog_name "Found " " listed in the uploaded files listing\\.")
      [ -n "${file_of[$current]:-}" ] || fail "uploaded-files dialog for an unknown file '$current'"
      seen[$current]=1
      if [ -z "$taken_over" ]; then
        taken_over=$current
        description=$(listed_description "$current")
        type_text "P"
      else
        type_text "A"
      fi
      keys Enter
      leave_screen "${uploaded_question% }"
      ;;
    master)
      current=$(dialog_name "" " already present in download files listing!")
      [ -n "${file_of[$current]:-}" ] || fail "master-listing dialog for an unknown file '$current'"
      seen[$current]=1
      if [ -z "$declined" ]; then declined=$current; type_text "N"; else type_text "Y"; fi
      keys Enter
      leave_screen "${master_question% }"
      ;;
    description)
      current=$(pane_row 2 | sed 's/^    //; s/ *$//')
      file=${file_of[$current]:-}
      [ -n "$file" ] || fail "description screen for an unknown file '$current'"
      seen[$current]=1
      size=$(stat -c %s "$board/UPLOAD/$file")
      [ "$(pane_row 3)" = "    $size  bytes" ] || fail "size row of $current: '$(pane_row 3)'"
      [ "$(pane_row 4)" = "    $(date_text "$file") is file creation date" ] \
        || fail "date row of $current: '$(pane_row 4)'"
      described=$((described + 1))
      if [ $described = 1 ]; then
        description="$current, described at length: longer than the field, so cut"
      else
        description="Typed for $current"
      fi
      type_text "$description"; keys Enter
      leave_screen "$ruler"
      ;;
    category)
      [ -n "$current" ] || fail "category question before any file"
      codes_given=$((codes_given + 1))
      if [ $codes_given = 1 ]; then
        code=$default_code  # an empty answer takes the setup's code as it is
      else
        typed="gam$codes_given"
        type_text "$typed"
        code=${typed^^}
      fi
      keys Enter
      leave_screen "$code_question"
      add_expected_record "$current" "$description" "$code"
      current=""
      ;;
    closing) break ;;
  esac
done
pass "every screen answered: $codes_given records, '$taken_over' taken over, '$declined' declined"

[ -n "$taken_over" ] || fail "no file of the upload directory is in the uploaded-files listing"
[ -n "$declined" ] || fail "no file of the upload directory is in the master listing"
[ "$described" -ge 1 ] || fail "no description was typed"
for name in "${!file_of[@]}"; do
  [ -n "${seen[$name]:-}" ] || fail "$name was never shown"
done
[ "$(pane_row 12)" = "                $closing" ] || fail "closing text not at row 12, column 17"
pass "closing screen after every file of the upload directory"

wait_status 10
expect_status 0
cmp "$E2E_DIR/expected" "$board/MASTER.LST" \
  || fail "master listing differs: $(diff <(cat -A "$E2E_DIR/expected") <(cat -A "$board/MASTER.LST"))"
pass "status 0; master listing byte for byte: the demo's lines and the new records"

# The notice is sent to the terminal before each record is written.
notices=$(grep -aoF "Saving file information." "$E2E_DIR/recorded" | wc -l)
[ "$notices" -ge "$codes_given" ] || fail "\"Saving file information.\" reached the terminal $notices times for $codes_given records"
pass "the saving notice reached the terminal for each record"
