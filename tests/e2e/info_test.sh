#!/usr/bin/env bash
# --help, -h and --version print their text and exit 0 without opening or
# creating any file, also none under HOME. They are options only as the whole
# command line: "--help extra" is the name of a setup file, which the program
# looks for and, not finding it, starts to create by its ten questions; with
# input at its end the first question ends the run before anything is written.
set -euo pipefail
binary="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
work="$(mktemp -d "${TMPDIR:-/tmp}/taglis-info.XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir "$work/run" "$work/out"
cd "$work/run"

fail() { echo "FAIL: $*" >&2; exit 1; }
expect_empty_run_dir() {
  local left
  left=$(ls -A "$work/run")
  [ -z "$left" ] || fail "$1 left files behind: $left"
}

for option in --help -h --version; do
  status=0
  HOME="$work/run" "$binary" "$option" </dev/null >"$work/out/stdout" 2>"$work/out/stderr" || status=$?
  [ "$status" = 0 ] || fail "$option: status $status"
  [ ! -s "$work/out/stderr" ] || fail "$option wrote to standard error: $(cat "$work/out/stderr")"
  case "$option" in
    --version)
      [ "$(wc -l <"$work/out/stdout")" = 1 ] || fail "--version printed more than one line"
      grep -qE '^taglis \(TAGLIS 2\.0c for Linux\) [0-9]' "$work/out/stdout" \
        || fail "--version printed: $(cat "$work/out/stdout")"
      ;;
    *)
      head -1 "$work/out/stdout" | grep -qx 'Usage: taglis \[OPTION\]\.\.\. \[SETUP-FILE\]' \
        || fail "$option printed: $(cat "$work/out/stdout")"
      grep -q -- '--version' "$work/out/stdout" || fail "$option does not name --version"
      ;;
  esac
  expect_empty_run_dir "$option"
  echo "ok: $option prints its text, exits 0, touches no file"
done

# A usage error: the reason, then one line pointing to --help (not the help).
for line in "--bogus SETUP.CFG:unknown option --bogus" "--batch:--batch needs a setup file name" \
  "--download SETUP.CFG:--download needs --batch" "--check --batch SETUP.CFG:--check takes no other option but --json" \
  "TAGLIS.CFG --batch:options go before the setup file name" "-V:unknown option -V" \
  "--batch -n TAGLIS.CFG:unknown option -n"; do
  reason=${line#*:}
  line=${line%%:*}
  status=0
  # shellcheck disable=SC2086
  HOME="$work/run" "$binary" $line </dev/null >"$work/out/stdout" 2>"$work/out/stderr" || status=$?
  [ "$status" = 64 ] || fail "$line: status $status, expected 64"
  [ ! -s "$work/out/stdout" ] || fail "$line wrote to standard output"
  [ "$(cat "$work/out/stderr")" = "taglis: $reason
Try 'taglis --help' for more information." ] || fail "$line: stderr is: $(cat "$work/out/stderr")"
  expect_empty_run_dir "$line"
  echo "ok: $line is a usage error (64) with its reason, touching no file"
done

# No terminal (setsid), input from /dev/null: the setup questions find no
# answer. The name asked for is the command line upper-cased.
status=0
HOME="$work/run" setsid --wait "$binary" --help extra </dev/null >"$work/out/stdout" 2>"$work/out/stderr" \
  || status=$?
[ "$status" = 1 ] || fail "--help extra: status $status, expected 1 (input past its end)"
grep -q "Input past end of file" "$work/out/stdout" \
  || fail "--help extra: no \"Input past end of file\" report: $(cat -A "$work/out/stdout")"
grep -q "Usage:" "$work/out/stdout" && fail "--help extra printed the usage text"
expect_empty_run_dir "--help extra"
echo "ok: --help extra is a setup file name; the run ends at the first question, creating nothing"

# With the ten answers given, the setup file is written under that name; the
# run then stops at the first listing, which this empty board lacks.
status=0
printf '40\r\nM.LST\r\nU.LST\r\n1\r\nD.CAT\r\nD\\\r\nU\\\r\n\r\nA\r\nZIP\r\n' \
  | HOME="$work/run" setsid --wait "$binary" --help extra >"$work/out/stdout" 2>"$work/out/stderr" \
  || status=$?
[ "$status" = 1 ] || fail "--help extra with answers: status $status, expected 1 (no listing)"
[ "$(ls -A "$work/run")" = "--HELP EXTRA" ] || fail "setup file not named \"--HELP EXTRA\": $(ls -A "$work/run")"
echo "ok: --help extra with ten answers writes the setup file \"--HELP EXTRA\""
