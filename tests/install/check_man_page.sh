#!/usr/bin/env bash
# check_man_page.sh PAGE CLI: the German manual page renders without warnings
# and names every option and exit status that `CLI --help` names.
# check_man_page.sh PAGE WINDOW SETTINGS: the window's page names its options
# and the file SETTINGS where it keeps its settings.
set -euo pipefail
page=$1
program=$2
settings=${3:-}
fail=0

warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null || true)
if [[ -n "$warnings" ]]; then
  echo "man warnings: $warnings"
  fail=1
fi
rendered=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -E UTF-8 -l "$page" 2>/dev/null)
help=$("$program" --help)

# Long and short options of the help text.
while read -r option; do
  if ! grep -qF -- "$option" <<<"$rendered"; then
    echo "option missing in the man page: $option"
    fail=1
  fi
done < <(grep -oE -- '(^|[ ,])--?[a-z][a-z-]*' <<<"$help" | sed 's/^[ ,]*//' | sort -u)

# The version of the page is the program's.
version=$("$program" --version | awk '{print $2}')
grep -qF "Listenkamm $version" "$page" || { echo "man page is not for version $version"; fail=1; }

# The window: the page says where it keeps its settings; its --help lists no
# exit statuses.
if [[ -n "$settings" ]]; then
  grep -qF -- "$settings" <<<"$rendered" || { echo "the page does not name $settings"; fail=1; }
  exit $fail
fi

# Exit statuses: the lines "  N  text" after "Rückgabewerte:".
statuses=$(sed -n '/^Rückgabewerte:/,$p' <<<"$help" | grep -oE '^ +[0-9]+' | tr -d ' ')
[[ -n "$statuses" ]] || { echo "no exit statuses in --help"; fail=1; }
section=$(sed -n '/^RÜCKGABEWERT/,/^[A-ZÄÖÜ]/p' <<<"$rendered")
for status in $statuses; do
  text=$(sed -n '/^Rückgabewerte:/,$p' <<<"$help" | grep -E "^ +$status  " | sed -E 's/^ +[0-9]+ +//')
  if ! grep -qE "^ +$status +" <<<"$section"; then
    echo "exit status missing in the man page: $status"
    fail=1
  fi
  # The first words of the meaning, as --help gives them.
  words=$(cut -d' ' -f1-3 <<<"$text")
  if ! grep -qF -- "$words" <<<"$section"; then
    echo "exit status $status: \"$words\" not in the man page"
    fail=1
  fi
done
exit $fail
