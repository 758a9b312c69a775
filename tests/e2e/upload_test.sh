#!/usr/bin/env bash
# The upload round as cron runs it, with every upload option at once, on the
# real binary with no terminal and a standard input that never ends:
# --batch --diz --move --same-content --ext=ZIP,ARJ --json --log. The report
# is one JSON object a line; each upload listed is moved into the download
# directory, one whose bytes the board has or whose name it holds is left;
# the one whose name is taken waits for the sysop (status 4, a line on
# stderr); the JSON's paths are where the files are; the next run finds
# nothing else to do.
source "$(dirname "$0")/lib.sh"
binary="$(binary_path "$1")"

make_small_board
printf '1,A,All\r\n2,UTL,Utilities\r\n' >"$board/DIR.CAT"
echo "new zip" >"$board/UP/new.zip"
echo "new arj" >"$board/UP/new.arj"
echo "readme" >"$board/UP/readme.txt"
echo "kept bytes" >"$board/UP/again.zip"
echo "kept bytes" >"$board/DOWN/KEEP.ZIP"
echo "upload" >"$board/UP/taken.zip"
echo "older" >"$board/DOWN/TAKEN.Zip"
cd "$board"
here="$(pwd -P)"

round() {
  status=0
  sleep 5 | setsid --wait timeout 10 "$binary" --batch --diz --move --same-content --ext=ZIP,ARJ --json \
    --log="$E2E_DIR/taglis.log" SETUP.CFG >"$E2E_DIR/out" 2>"$E2E_DIR/err" || status=$?
  [ "$status" = 4 ] || fail "the round: status $status: $(cat "$E2E_DIR/err")"
  [ "$(cat "$E2E_DIR/err")" = "taglis: 1 upload needs the sysop, named with why in the report and in the log $E2E_DIR/taglis.log" ] ||
    fail "the round's stderr: $(cat -A "$E2E_DIR/err")"
}

round
out="$E2E_DIR/out"
[ "$(wc -l <"$out")" = 5 ] || fail "expected 4 objects and a summary: $(cat "$out")"
while IFS= read -r line; do
  case "$line" in "{"*"}") ;; *) fail "not one JSON object a line: $line" ;; esac
done <"$out"
grep -q '^{"file":"NEW.ZIP","disk_name":"new.zip","action":"added",.*"moved_to":"'"$here"'/DOWN/new.zip"}$' "$out" ||
  fail "NEW.ZIP: $(cat "$out")"
grep -q '^{"file":"NEW.ARJ","disk_name":"new.arj","action":"added",.*"moved_to":"'"$here"'/DOWN/new.arj"}$' "$out" ||
  fail "NEW.ARJ: $(cat "$out")"
grep -q '^{"file":"AGAIN.ZIP","disk_name":"again.zip","action":"skipped","reason":"same content","same_as":"'"$here"'/DOWN/KEEP.ZIP"}$' "$out" ||
  fail "AGAIN.ZIP: $(cat "$out")"
grep -q '^{"file":"TAKEN.ZIP","disk_name":"taken.zip","action":"skipped","reason":"already in the download directory as TAKEN.Zip","needs_sysop":true}$' "$out" ||
  fail "TAKEN.ZIP: $(cat "$out")"
[ "$(tail -1 "$out")" = '{"summary":true,"added":2,"skipped":2,"failed":0,"need_sysop":1,"dry_run":false}' ] ||
  fail "summary: $(tail -1 "$out")"
[ -f "$here/DOWN/new.zip" ] && [ -f "$here/DOWN/KEEP.ZIP" ] || fail "a JSON path names no file"
pass "the report: an object a file and a summary"

[ -f DOWN/new.zip ] && [ -f DOWN/new.arj ] && [ ! -e UP/new.zip ] && [ ! -e UP/new.arj ] || fail "not moved: $(ls UP DOWN)"
[ -f UP/again.zip ] && [ -f UP/taken.zip ] && [ -f UP/readme.txt ] || fail "a file left out was moved: $(ls UP)"
[ "$(cat DOWN/TAKEN.Zip)" = older ] || fail "the download directory's TAKEN.Zip was replaced"
[ "$(grep -c . MASTER.LST)" = 2 ] || fail "master listing: $(cat MASTER.LST)"
grep -q ' moved NEW.ZIP to DOWN\\new.zip$' "$E2E_DIR/taglis.log" || fail "log: $(cat "$E2E_DIR/taglis.log")"
pass "the listed uploads moved, the others left, two records"

cp MASTER.LST "$E2E_DIR/master.after"
round
[ "$(tail -1 "$E2E_DIR/out")" = '{"summary":true,"added":0,"skipped":2,"failed":0,"need_sysop":1,"dry_run":false}' ] ||
  fail "the next round: $(cat "$E2E_DIR/out")"
cmp -s MASTER.LST "$E2E_DIR/master.after" || fail "the next round changed the master listing"
pass "the next round finds nothing to do"
