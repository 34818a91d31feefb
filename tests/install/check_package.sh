#!/usr/bin/env bash
# check_package.sh BUILD SOURCE PROBE: cpack builds listenkamm_<version>_<arch>.deb
# with the control fields of the package, dependencies from dpkg-shlibdeps,
# the installed layout under /usr and a changelog entry for its version;
# unpacked into a scratch root it validates as an AppStream tree and runs.
set -euo pipefail
build=$1
src=$2
probe=$3
source "$(dirname "$0")/layout.sh"

out=$(mktemp -d /tmp/listenkamm-deb-XXXXXX)
trap 'rm -rf "$out"' EXIT
deb=$(build_package "$build" "$out")

field() { dpkg-deb -f "$deb" "$1"; }
[[ "$(field Package)" == listenkamm ]] || problem "Package: $(field Package)"
[[ "$(field Version)" == "${LISTENKAMM_VERSION:?}" ]] || problem "Version: $(field Version)"
[[ "$(field Architecture)" == "$(dpkg --print-architecture)" ]] || problem "Architecture"
[[ "$(field Section)" == utils ]] || problem "Section: $(field Section)"
[[ "$(field Maintainer)" == *"@tannwerk.example>" ]] || problem "Maintainer: $(field Maintainer)"
[[ "$(field Homepage)" == https://www.tannwerk.example/ ]] || problem "Homepage"
depends=$(field Depends)
# From dpkg-shlibdeps: the C library and Qt with versions; added by hand: the
# platform plugins.
for dep in 'libc6 (>=' 'libqt6widgets6 (>=' 'libqt6svg6 (>=' 'libstdc++6 (>=' qt6-qpa-plugins; do
  [[ "$depends" == *"$dep"* ]] || problem "Depends lacks $dep: $depends"
done
description=$(field Description)
[[ "$description" == *"duplicate entries"* && "$description" == *"doppelte Einträge"* ]] ||
  problem "Description is not in English and German"

contents=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $NF}' | sed 's|^\./usr/||' | sort)
[[ "$contents" == "$(expected_files | sort)" ]] || {
  problem "package contents differ:"
  diff <(expected_files | sort) <(echo "$contents") || true
}
while read -r mode owner _ _ _ path; do
  [[ "$owner" == root/root ]] || problem "$path belongs to $owner"
  case "$path" in
  */) ;;
  ./usr/bin/*) [[ "$mode" == -rwxr-xr-x ]] || problem "$path has mode $mode" ;;
  *) [[ "$mode" == -rw-r--r-- ]] || problem "$path has mode $mode" ;;
  esac
done < <(dpkg-deb -c "$deb")

root=$out/root
dpkg -x "$deb" "$root"
chmod a+rx "$out" "$root"
for exe in listenkamm listenkamm-cli; do
  file -b "$root/usr/bin/$exe" | grep -q ', stripped' || problem "$exe is not stripped"
done
# A new version brings its own changelog entry.
zcat "$root/usr/share/doc/listenkamm/changelog.gz" >"$out/changelog"
latest=$(dpkg-parsechangelog -l "$out/changelog" -S Version)
[[ "$latest" == "$LISTENKAMM_VERSION" ]] || problem "the changelog's latest entry is for $latest"
out_text=$(appstreamcli validate-tree --no-net --strict --override=cid-maybe-not-rdns=pedantic \
  "$root" 2>&1) || problem "appstreamcli validate-tree: $out_text"
out_text=$(desktop-file-validate "$root/usr/share/applications/example.tannwerk.Listenkamm.desktop" 2>&1)
[[ -z "$out_text" ]] || problem "desktop-file-validate: $out_text"
check_prefix "$root/usr" "$src" "$probe"
exit $fail
