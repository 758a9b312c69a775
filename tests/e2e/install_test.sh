#!/usr/bin/env bash
# The install tree and the Debian package hold the program, its manual page
# (compressed), the copyright and the Debian changelog, and lintian finds
# nothing wrong with the package. Called with the path of the built taglis
# binary; its directory is the build tree.
set -euo pipefail
binary="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
build="$(dirname "$binary")"
work="$(mktemp -d "${TMPDIR:-/tmp}/taglis-install.XXXXXX")"
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$work/prefix" --strip >/dev/null
[ -x "$work/prefix/bin/taglis" ] || fail "no executable bin/taglis in the install tree"
manual="$work/prefix/share/man/man1/taglis.1.gz"
[ -f "$manual" ] || fail "no share/man/man1/taglis.1.gz in the install tree"
for doc in copyright changelog.Debian.gz; do
  [ -f "$work/prefix/share/doc/taglis/$doc" ] || fail "no share/doc/taglis/$doc in the install tree"
done
# A check left out for a missing tool makes the test a skip at its end, never a pass.
skipped=""
if command -v groff >/dev/null; then
  warnings="$(gzip -dc "$manual" | groff -man -Tutf8 -ww 2>&1 >/dev/null)"
  [ -z "$warnings" ] || fail "the manual page renders with warnings: $warnings"
else
  skipped="groff is not installed: the manual page's rendering was not checked"
fi
# Decompressed once: `gzip -dc | grep -q` fails under pipefail whenever grep
# stops reading before gzip has written everything (SIGPIPE).
manual_text="$(gzip -dc "$manual")"
grep -q README <<<"$manual_text" && fail "the manual page points to a README it does not install"
for section in EXAMPLES FILES ENVIRONMENT "EXIT STATUS"; do
  grep -qx ".SH $section" <<<"$manual_text" || fail "the manual page has no $section section"
done

# A build tree that built the program alone (as scripts/run leaves it)
# installs too: the compressed manual page is built with the program.
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
cmake -S "$source_dir" -B "$work/program-only" -DTAGLIS_BUILD_TESTS=OFF >/dev/null
cmake --build "$work/program-only" --target taglis -j "$(nproc)" >/dev/null
cmake --install "$work/program-only" --prefix "$work/program-prefix" >/dev/null 2>"$work/install.err" ||
  fail "cmake --install after a build of the program alone: $(cat "$work/install.err")"
[ -f "$work/program-prefix/share/man/man1/taglis.1.gz" ] ||
  fail "no taglis.1.gz after a build of the program alone"

if ! command -v dpkg-deb >/dev/null || ! command -v dpkg-shlibdeps >/dev/null; then
  echo "SKIPPED: dpkg-deb or dpkg-shlibdeps (dpkg-dev) missing: package not checked"
  exit 77  # CTest's SKIP_RETURN_CODE
fi
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/package" >/dev/null
shopt -s nullglob
packages=("$work"/package/taglis_*.deb)
[ ${#packages[@]} -eq 1 ] || fail "expected one taglis_*.deb, found ${#packages[@]}"
contents="$(dpkg-deb -c "${packages[0]}")"
grep -qE ' \./usr/bin/taglis$' <<<"$contents" || fail "the package lacks usr/bin/taglis: $contents"
grep -qE ' \./usr/share/man/man1/taglis\.1\.gz$' <<<"$contents" \
  || fail "the package lacks the compressed manual page: $contents"
[ "$(dpkg-deb -f "${packages[0]}" Package)" = taglis ] || fail "package name is not taglis"
dpkg-deb -f "${packages[0]}" Depends | grep -q libncursesw6 || fail "package does not depend on libncursesw6"
[ "$(dpkg-deb -f "${packages[0]}" Recommends)" = "unzip, lhasa, nomarch, arj" ] ||
  fail "package does not recommend the archive extractors"
[ "$(dpkg-deb -f "${packages[0]}" Suggests)" = "p7zip-full" ] || fail "package does not suggest the 7z tester"
echo "install tree and package hold bin/taglis, taglis.1.gz, copyright and changelog.Debian.gz"

# Debian's own checker: no error and no warning.
if ! command -v lintian >/dev/null; then
  echo "SKIPPED: lintian is not installed (apt-get install lintian); the package was not checked by it"
  exit 77  # CTest's SKIP_RETURN_CODE
fi
report="$(lintian --tag-display-limit 0 "${packages[0]}" 2>&1 | grep -E '^[EW]: ' || true)"
[ -z "$report" ] || fail "lintian reports:
$report"
echo "lintian: no error, no warning"
if [ -n "$skipped" ]; then
  echo "SKIPPED: $skipped"
  exit 77  # CTest's SKIP_RETURN_CODE
fi
