#!/usr/bin/env bash
# check_install.sh BUILD SOURCE PROBE: `cmake --install` into a scratch prefix
# lays out programs, help page, desktop entry, metainfo, icon and man page, and
# the installed program finds its help page and a place for the sample list.
set -euo pipefail
build=$1
src=$2
probe=$3
source "$(dirname "$0")/layout.sh"

prefix=$(mktemp -d /tmp/listenkamm-prefix-XXXXXX)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
check_prefix "$prefix" "$src" "$probe"
exit $fail
