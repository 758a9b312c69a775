#!/usr/bin/env bash
# The install tree and the Debian package hold the program and its manual
# page. Called with the path of the built taglis binary; its directory is the
# build tree.
set -euo pipefail
binary="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
build="$(dirname "$binary")"
work="$(mktemp -d "${TMPDIR:-/tmp}/taglis-install.XXXXXX")"
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$work/prefix" >/dev/null
[ -x "$work/prefix/bin/taglis" ] || fail "no executable bin/taglis in the install tree"
[ -f "$work/prefix/share/man/man1/taglis.1" ] || fail "no share/man/man1/taglis.1 in the install tree"
if command -v groff >/dev/null; then
  warnings="$(groff -man -Tutf8 -ww "$work/prefix/share/man/man1/taglis.1" 2>&1 >/dev/null)"
  [ -z "$warnings" ] || fail "the manual page renders with warnings: $warnings"
fi

if ! command -v dpkg-deb >/dev/null; then
  echo "dpkg-deb missing: package not checked"
  exit 0
fi
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/package" >/dev/null
shopt -s nullglob
packages=("$work"/package/taglis_*.deb)
[ ${#packages[@]} -eq 1 ] || fail "expected one taglis_*.deb, found ${#packages[@]}"
contents="$(dpkg-deb -c "${packages[0]}")"
grep -qE ' \./usr/bin/taglis$' <<<"$contents" || fail "the package lacks usr/bin/taglis: $contents"
grep -qE ' \./usr/share/man/man1/taglis\.1(\.gz)?$' <<<"$contents" \
  || fail "the package lacks the manual page: $contents"
[ "$(dpkg-deb -f "${packages[0]}" Package)" = taglis ] || fail "package name is not taglis"
dpkg-deb -f "${packages[0]}" Depends | grep -q libncursesw6 || fail "package does not depend on libncursesw6"
echo "install tree and package hold bin/taglis and taglis.1"
