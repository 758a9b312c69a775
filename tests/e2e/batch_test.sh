#!/usr/bin/env bash
# Unattended runs of the real binary: a batch run from a script with no
# terminal and a standard input that never ends, its report, log and exit
# statuses, a dry run that leaves every file as it was, usage errors, a
# --diz run over the ZIP fixture that takes its FILE_ID.DIZ; then a
# batch run in the pane, whose progress display on stderr is drawn in place
# and cleared, with the terminal's modes left as they were.
source "$(dirname "$0")/lib.sh"
binary="$(binary_path "$1")"
fixtures="$(cd "$(dirname "$0")/../fixtures" && pwd)"

make_small_board
printf '1,A,All\r\n2,UTL,Utilities\r\n' >"$board/DIR.CAT"
printf '%-12s  %7s  %s  %s\r\n\032' OLD.TXT 3 01-01-90 old >"$board/MASTER.LST"
printf '%-12s  %7s  %s  %s\r\n' UPL.TXT 3 01-01-90 'Listed in uploads' >"$board/UPLOAD.LST"
for name in new.txt upl.txt old.txt; do echo abc >"$board/UP/$name"; done
echo abc >"$board/UP/longer_name.txt"
cd "$board"

snapshot() { find . -type f -print0 | sort -z | xargs -0 sha256sum; }

# A dry run changes nothing and names the record it would write.
before=$(snapshot)
status=0
sleep 20 | setsid --wait timeout 10 "$binary" --batch --dry-run SETUP.CFG >"$E2E_DIR/out" 2>"$E2E_DIR/err" || status=$?
# longer_name.txt, no 8.3 name, waits for the sysop: status 4, as the real run's.
[ "$status" = 4 ] || fail "dry run: status $status: $(cat "$E2E_DIR/err")"
[ "$(snapshot)" = "$before" ] || fail "the dry run changed a file"
grep -qx 'added NEW.TXT A' "$E2E_DIR/out" || fail "dry run report: $(cat "$E2E_DIR/out")"
grep -q '^NEW.TXT  *4  [0-9-]*  .*A$' "$E2E_DIR/out" || fail "no record line in the dry run: $(cat "$E2E_DIR/out")"
pass "dry run: report with the record, every file as it was"

# The batch run: no question, no key read (stdin never ends), a report and a log.
status=0
sleep 20 | setsid --wait timeout 10 "$binary" --batch --category=utl --log="$E2E_DIR/taglis.log" SETUP.CFG \
  >"$E2E_DIR/out" 2>"$E2E_DIR/err" || status=$?
[ "$status" = 4 ] || fail "batch run: status $status: $(cat "$E2E_DIR/err")"
[ "$(cat "$E2E_DIR/err")" = "taglis: 1 upload needs the sysop, named with why in the report and in the log $E2E_DIR/taglis.log" ] ||
  fail "batch run's stderr: $(cat -A "$E2E_DIR/err")"
sort "$E2E_DIR/out" >"$E2E_DIR/sorted"
printf '%s\n' '2 added, 2 skipped' 'added NEW.TXT UTL' 'added UPL.TXT UTL Listed in uploads' \
  'skipped OLD.TXT already in the master listing' 'skipped longer_name.txt not an 8.3 name' | sort >"$E2E_DIR/expected"
diff "$E2E_DIR/expected" "$E2E_DIR/sorted" >&2 || fail "batch report"
[ "$(tail -1 "$E2E_DIR/out")" = '2 added, 2 skipped' ] || fail "the summary is not the last line"
[ "$(grep -c $'\r$' MASTER.LST)" = 3 ] || fail "master listing: $(cat -A MASTER.LST)"
grep -q $'\032' MASTER.LST && fail "the Ctrl-Z is still in the master listing"
[ "$(wc -l <"$E2E_DIR/taglis.log")" = 4 ] || fail "log: $(cat "$E2E_DIR/taglis.log")"
grep -qE '^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8}[+-][0-9]{2}:[0-9]{2} added NEW\.TXT ' "$E2E_DIR/taglis.log" ||
  fail "log lines: $(cat "$E2E_DIR/taglis.log")"
pass "batch run: report, records, log; status 4 for the name left"

# A second run finds everything listed already.
status=0
"$binary" --batch SETUP.CFG </dev/null >"$E2E_DIR/out" 2>"$E2E_DIR/err" || status=$?
[ "$status" = 4 ] || fail "second batch run: status $status: $(cat "$E2E_DIR/err")"  # longer_name.txt still waits
[ "$(tail -1 "$E2E_DIR/out")" = '0 added, 4 skipped' ] || fail "second run: $(cat "$E2E_DIR/out")"
pass "second batch run: nothing new"

# Failures and usage errors.
before=$(snapshot)
status=0
"$binary" --batch --category=nope SETUP.CFG >"$E2E_DIR/out" 2>"$E2E_DIR/err" </dev/null || status=$?
[ "$status" = 1 ] || fail "unknown code: status $status"
grep -qx "taglis: category file DIR.CAT: no category code NOPE in it" "$E2E_DIR/err" || fail "$(cat "$E2E_DIR/err")"
status=0
"$binary" --batch NOSUCH.CFG >"$E2E_DIR/out" 2>"$E2E_DIR/err" </dev/null || status=$?
[ "$status" = 1 ] || fail "absent setup file: status $status"
grep -qx "taglis: setup file NOSUCH.CFG: No such file or directory" "$E2E_DIR/err" || fail "$(cat "$E2E_DIR/err")"
[ ! -e NOSUCH.CFG ] || fail "the absent setup file was created"
for line in "--bogus SETUP.CFG" "--dry-run SETUP.CFG" "--batch --category SETUP.CFG" "--batch"; do
  status=0
  # shellcheck disable=SC2086
  "$binary" $line >"$E2E_DIR/out" 2>"$E2E_DIR/err" </dev/null || status=$?
  [ "$status" = 64 ] || fail "$line: status $status"
  [ ! -s "$E2E_DIR/out" ] || fail "$line: wrote to stdout"
  grep -qx "Try 'taglis --help' for more information." "$E2E_DIR/err" || fail "$line: no pointer to --help on stderr"
done
[ "$(snapshot)" = "$before" ] || fail "a refused run changed a file"
"$binary" --help | grep -q -- '--dry-run' || fail "--help does not list --dry-run"
pass "failures status 1 with the file named, usage errors status 64, nothing changed"

# --diz: the archive's description for a file named in neither listing; the
# batch description and the reason for a file that is no archive.
diz_board="$E2E_DIR/diz_board"
mkdir -p "$diz_board/UP" "$diz_board/DOWN"
sed 's/^TXT\r$/ZIP\r/' SETUP.CFG >"$diz_board/SETUP.CFG"
printf '1,A,All\r\n' >"$diz_board/DIR.CAT"
: >"$diz_board/MASTER.LST"
printf '%-12s  %7s  %s  %s\r\n' LISTED.ZIP 3 01-01-90 'Listed in uploads' >"$diz_board/UPLOAD.LST"
cp "$fixtures/tetris.zip" "$diz_board/UP/TETRIS.ZIP"
cp "$fixtures/tetris.zip" "$diz_board/UP/LISTED.ZIP"
echo 'not an archive' >"$diz_board/UP/PLAIN.ZIP"
status=0
(cd "$diz_board" && sleep 20 | setsid --wait timeout 10 "$binary" --batch --diz --log="$E2E_DIR/diz.log" SETUP.CFG \
  >"$E2E_DIR/out" 2>"$E2E_DIR/err") || status=$?
[ "$status" = 0 ] || fail "--diz batch run: status $status: $(cat "$E2E_DIR/err")"
sort "$E2E_DIR/out" >"$E2E_DIR/sorted"
printf '%s\n' '3 added, 0 skipped' 'added TETRIS.ZIP A SUPER TETRIS v2.1 The falling-blocks' 'added LISTED.ZIP A Listed in uploads' \
  'added PLAIN.ZIP A (batch description: archive not readable: Unrecognized archive format)' | sort >"$E2E_DIR/expected"
diff "$E2E_DIR/expected" "$E2E_DIR/sorted" >&2 || fail "--diz batch report"
grep -qaE '^TETRIS\.ZIP  +[0-9]+  [0-9-]{8}  SUPER TETRIS v2\.1 The falling-blocks {4}A'$'\r''$' "$diz_board/MASTER.LST" ||
  fail "--diz record: $(cat -A "$diz_board/MASTER.LST")"
tr -d '\r\n' <"$diz_board/MASTER.LST" | LC_ALL=C grep -qa '[[:cntrl:]]' && fail "a control byte in a record"
grep -qF ' A (batch description: archive not readable: Unrecognized archive format)' "$E2E_DIR/diz.log" ||
  fail "--diz log: $(cat "$E2E_DIR/diz.log")"
pass "--diz batch run: the FILE_ID.DIZ's description, the listed one kept, the reason for no archive"

# In the pane: the progress display on stderr, the report to a file.
for ((i = 0; i < 3000; i++)); do : >"UP/F$i.TXT"; done
start_pane xterm-256color
run_in_pane "cd $(printf '%q' "$board"); stty -g >$(printf '%q' "$E2E_DIR/modes.before")"
tm pipe-pane -o -t e2e "cat >>$(printf '%q' "$E2E_DIR/pane.bytes")"
start_program sh -c 'exec "$0" --batch SETUP.CFG >"$1"' "$binary" "$E2E_DIR/pane.out"
wait_status 60
expect_status 4  # longer_name.txt waits for the sysop
tm pipe-pane -t e2e
# Code A is shorter than the listing's UTL records: each record is named.
[ "$(tail -1 "$E2E_DIR/pane.out")" = '3000 added, 4 skipped, 3000 warnings' ] ||
  fail "pane run: $(tail -1 "$E2E_DIR/pane.out")"
grep -qx "warning: F1.TXT: record of 74 characters, the listing's are 76" "$E2E_DIR/pane.out" ||
  fail "pane run: no warning for F1.TXT"
grep -qaF "] F1.TXT" "$E2E_DIR/pane.bytes" || fail "no progress line reached the terminal"
grep -qaE '\[ *[0-9]+/[0-9]+\] ' "$E2E_DIR/pane.bytes" || fail "progress has no [N/TOTAL]"
pane_text | grep -q '\] F' && fail "the progress line was not cleared"
run_in_pane "clear; stty -g | cmp -s - $(printf '%q' "$E2E_DIR/modes.before") && echo MODES\"\"SAME"
wait_for "MODESSAME" 10
pass "pane: progress drawn in place and cleared, terminal modes as before"
