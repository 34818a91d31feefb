# Shared by check_install.sh, check_package.sh and check_lintian.sh: the
# installed files below a prefix, what the installed program does from there,
# and the package.

# The files an installation holds, relative to its prefix.
expected_files() {
  cat <<'LIST'
bin/listenkamm
bin/listenkamm-cli
share/applications/example.tannwerk.Listenkamm.desktop
share/doc/listenkamm/changelog.gz
share/doc/listenkamm/copyright
share/icons/hicolor/scalable/apps/example.tannwerk.Listenkamm.svg
share/listenkamm/hilfe.htm
share/man/man1/listenkamm-cli.1.gz
share/man/man1/listenkamm.1.gz
share/metainfo/example.tannwerk.Listenkamm.metainfo.xml
LIST
}

# build_package BUILD OUT: cpack writes listenkamm_<version>_<arch>.deb into
# OUT; prints its path.
build_package() {
  local build=$1 out=$2
  if ! cpack --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1; then
    cat "$out/cpack.log" >&2
    return 1
  fi
  local deb=$out/listenkamm_${LISTENKAMM_VERSION:?}_$(dpkg --print-architecture).deb
  [[ -f "$deb" ]] || { ls "$out" >&2; echo "no $deb" >&2; return 1; }
  echo "$deb"
}

fail=0
problem() {
  echo "FEHLER: $*"
  fail=1
}

# check_prefix PREFIX SOURCE PROBE: the layout below PREFIX and the installed
# program's view of it. Leaves PREFIX as it found it.
check_prefix() {
  local prefix=$1 src=$2 probe=$3
  local actual
  actual=$(cd "$prefix" && find . \( -type f -o -type l \) | sed 's|^\./||' | sort)
  if [[ "$actual" != "$(expected_files | sort)" ]]; then
    problem "installed files differ:"
    diff <(expected_files | sort) <(echo "$actual") || true
  fi
  for exe in bin/listenkamm bin/listenkamm-cli; do
    [[ -x "$prefix/$exe" ]] || problem "$exe is not executable"
  done
  [[ "$("$prefix/bin/listenkamm-cli" --version)" == "listenkamm-cli ${LISTENKAMM_VERSION:?}" ]] ||
    problem "listenkamm-cli --version"
  cmp -s "$prefix/share/listenkamm/hilfe.htm" "$src/resources/hilfe.htm" ||
    problem "hilfe.htm differs from resources/hilfe.htm"
  cmp -s "$prefix/share/icons/hicolor/scalable/apps/example.tannwerk.Listenkamm.svg" \
    "$src/resources/program.svg" || problem "the icon differs from resources/program.svg"

  # The desktop entry starts an installed program and names an installed icon;
  # the metainfo launches that entry.
  local entry=$prefix/share/applications/example.tannwerk.Listenkamm.desktop
  local exec icon
  exec=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
  icon=$(sed -n 's/^Icon=//p' "$entry")
  [[ -x "$prefix/bin/$exec" ]] || problem "Exec=$exec is not an installed program"
  # File managers offer the program for lists ("Öffnen mit"), which it gets
  # as one file argument.
  grep -qx 'Exec=listenkamm %f' "$entry" || problem "Exec does not take a file: $(grep '^Exec=' "$entry")"
  local mime
  mime=$(sed -n 's/^MimeType=//p' "$entry")
  [[ "$mime" == "text/plain;text/csv;text/tab-separated-values;" ]] ||
    problem "MimeType=$mime"
  # Software centres learn the same types from the metainfo.
  local metainfo=$prefix/share/metainfo/example.tannwerk.Listenkamm.metainfo.xml types
  types=$(sed -n 's|.*<mediatype>\(.*\)</mediatype>.*|\1;|p' "$metainfo" | tr -d '\n')
  [[ "$types" == "$mime" ]] || problem "metainfo media types $types, desktop entry $mime"
  [[ -f "$prefix/share/icons/hicolor/scalable/apps/$icon.svg" ]] ||
    problem "Icon=$icon is not an installed icon"
  grep -q '<launchable type="desktop-id">example.tannwerk.Listenkamm.desktop</launchable>' \
    "$metainfo" || problem "the metainfo does not launch the desktop entry"
  local packed
  for packed in man/man1/listenkamm-cli.1.gz man/man1/listenkamm.1.gz doc/listenkamm/changelog.gz; do
    gzip -t "$prefix/share/$packed" || problem "$packed is no gzip file"
  done

  # The help command of a program in PREFIX/bin finds the installed page, and
  # a page beside the program still comes first.
  cp "$probe" "$prefix/bin/installed_probe"
  local got
  got=$("$prefix/bin/installed_probe" help)
  [[ "$got" == "open file://$prefix/share/listenkamm/hilfe.htm" ]] ||
    problem "help from the installed program: $got"
  cp "$src/resources/hilfe.htm" "$prefix/bin/hilfe.htm"
  got=$("$prefix/bin/installed_probe" help)
  [[ "$got" == "open file://$prefix/bin/hilfe.htm" ]] ||
    problem "help with a page beside the program: $got"
  rm "$prefix/bin/hilfe.htm"

  # The sample list: into the program folder while it may be written there,
  # else into the user's documents folder (user-dirs.dirs, else home).
  local home
  home=$(mktemp -d /tmp/listenkamm-home-XXXXXX)
  mkdir "$home/Dokumente" "$home/.config"
  printf 'XDG_DOCUMENTS_DIR="$HOME/Dokumente"\n' >"$home/.config/user-dirs.dirs"
  chmod -R a+rwX "$home"
  chmod a+rx "$prefix"
  local run=(env -i "HOME=$home" PATH=/usr/bin:/bin)
  if [[ $(id -u) -eq 0 ]]; then
    got=$("${run[@]}" "$prefix/bin/installed_probe" sample)
    [[ "$got" == "chosen $prefix/bin/BeispielListe.txt" ]] ||
      problem "sample list in a writable program folder: $got"
    rm -f "$prefix/bin/BeispielListe.txt"
    # root may write anywhere: run as nobody, who may not write to bin/.
    run=(setpriv --reuid=65534 --regid=65534 --clear-groups "${run[@]}")
  else
    chmod a-w "$prefix/bin"
  fi
  got=$("${run[@]}" "$prefix/bin/installed_probe" sample)
  chmod u+w "$prefix/bin"
  [[ "$got" == "chosen $home/Dokumente/BeispielListe.txt" ]] ||
    problem "sample list from a read-only program folder: $got"
  [[ $(wc -l <"$home/Dokumente/BeispielListe.txt") -ge 3000 ]] ||
    problem "the sample list in the documents folder is short"
  [[ ! -e "$prefix/bin/BeispielListe.txt" ]] || problem "a list was left in bin/"
  rm -rf "$home"
  rm "$prefix/bin/installed_probe"
}
