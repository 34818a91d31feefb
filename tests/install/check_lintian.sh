#!/usr/bin/env bash
# check_lintian.sh BUILD: Debian's own checker, lintian, finds no error and no
# warning in the package that cpack builds. Should a tag ever not apply, it is
# overridden in the package (usr/share/lintian/overrides/listenkamm) with the
# reason, not here.
set -euo pipefail
build=$1
source "$(dirname "$0")/layout.sh"

command -v lintian >/dev/null || { echo "lintian is missing (scripts/deps installs it)"; exit 1; }
out=$(mktemp -d /tmp/listenkamm-lintian-XXXXXX)
trap 'rm -rf "$out"' EXIT
deb=$(build_package "$build" "$out")

# Run as root, lintian says on stderr that it would rather not be; its
# findings are on stdout.
status=0
lintian --fail-on error,warning --display-level '>=warning' "$deb" >"$out/report" 2>"$out/errors" ||
  status=$?
if ((status != 0)) || [[ -s "$out/report" ]]; then
  echo "lintian (status $status):"
  cat "$out/report" "$out/errors"
  exit 1
fi
