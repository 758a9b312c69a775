#!/usr/bin/env bash
# The upload round as cron runs it, with every upload option at once, on the
# real binary with no terminal and a standard input that never ends:
# --batch --diz --move --same-content --ext=ZIP,ARJ --json --log. The report
# is one JSON object a line; each upload listed is moved into the download
# directory, one whose bytes the board has or whose name it holds is left;
# the next run finds nothing to do.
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

round() {
  status=0
  sleep 5 | setsid --wait timeout 10 "$binary" --batch --diz --move --same-content --ext=ZIP,ARJ --json \
    --log="$E2E_DIR/taglis.log" SETUP.CFG >"$E2E_DIR/out" 2>"$E2E_DIR/err" || status=$?
  [ "$status" = 0 ] || fail "the round: status $status: $(cat "$E2E_DIR/err")"
  [ ! -s "$E2E_DIR/err" ] || fail "the round wrote to stderr: $(cat -A "$E2E_DIR/err")"
}

round
out="$E2E_DIR/out"
[ "$(wc -l <"$out")" = 5 ] || fail "expected 4 objects and a summary: $(cat "$out")"
while IFS= read -r line; do
  case "$line" in "{"*"}") ;; *) fail "not one JSON object a line: $line" ;; esac
done <"$out"
grep -q '^{"file":"NEW.ZIP","action":"added",.*"moved_to":"DOWN\\\\new.zip"}$' "$out" || fail "NEW.ZIP: $(cat "$out")"
grep -q '^{"file":"NEW.ARJ","action":"added",.*"moved_to":"DOWN\\\\new.arj"}$' "$out" || fail "NEW.ARJ: $(cat "$out")"
grep -q '^{"file":"AGAIN.ZIP","action":"skipped","reason":"same content","same_as":"DOWN\\\\KEEP.ZIP"}$' "$out" ||
  fail "AGAIN.ZIP: $(cat "$out")"
grep -q '^{"file":"TAKEN.ZIP","action":"skipped","reason":"already in the download directory as TAKEN.Zip"}$' "$out" ||
  fail "TAKEN.ZIP: $(cat "$out")"
[ "$(tail -1 "$out")" = '{"summary":true,"added":2,"skipped":2,"failed":0,"dry_run":false}' ] ||
  fail "summary: $(tail -1 "$out")"
pass "the report: an object a file and a summary"

[ -f DOWN/new.zip ] && [ -f DOWN/new.arj ] && [ ! -e UP/new.zip ] && [ ! -e UP/new.arj ] || fail "not moved: $(ls UP DOWN)"
[ -f UP/again.zip ] && [ -f UP/taken.zip ] && [ -f UP/readme.txt ] || fail "a file left out was moved: $(ls UP)"
[ "$(cat DOWN/TAKEN.Zip)" = older ] || fail "the download directory's TAKEN.Zip was replaced"
[ "$(grep -c . MASTER.LST)" = 2 ] || fail "master listing: $(cat MASTER.LST)"
grep -q ' moved NEW.ZIP to DOWN\\new.zip$' "$E2E_DIR/taglis.log" || fail "log: $(cat "$E2E_DIR/taglis.log")"
pass "the listed uploads moved, the others left, two records"

cp MASTER.LST "$E2E_DIR/master.after"
round
[ "$(tail -1 "$E2E_DIR/out")" = '{"summary":true,"added":0,"skipped":2,"failed":0,"dry_run":false}' ] ||
  fail "the next round: $(cat "$E2E_DIR/out")"
cmp -s MASTER.LST "$E2E_DIR/master.after" || fail "the next round changed the master listing"
pass "the next round finds nothing to do"
