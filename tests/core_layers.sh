#!/bin/sh
# The core's arrows point down only: which folder may include which. Run from
# the source root; prints every include that points the wrong way.
status=0
check() { # folder, allowed include pattern (extended regex over the include's path)
  for file in $(find "$1" -maxdepth 1 -name '*.cpp' -o -maxdepth 1 -name '*.hpp'); do
    grep -n '^#include "' "$file" | sed 's/^\([0-9]*\):#include "\([^"]*\)".*/\1 \2/' |
      while read -r line path; do
        # A name without a folder is the file's own folder.
        if ! printf '%s\n' "$path" | grep -Eq "^[a-z0-9_]+\.hpp$|$2"; then
          echo "$file:$line: includes $path" >&2
          echo x
        fi
      done
  done
}
wrong=$(
  check kobaltsammlung '^kobaltsammlung/'
  check filter/lines '^(filter/lines/|kobaltsammlung/)'
  check filter/keys '^(filter/keys/|filter/lines/|filter/options\.hpp$|kobaltsammlung/)'
  check filter/keep '^(filter/keep/|filter/lines/|filter/options\.hpp$|kobaltsammlung/)'
  for wing in walk parts backup removed similar; do
    check "filter/$wing" '^(filter/(lines|keys|keep|walk|parts|backup|removed|similar)/|filter/(options|run_report|run_settings)\.hpp$|kobaltsammlung/)'
  done
  check filter '^(filter/|kobaltsammlung/)'
  check sample '^(sample/|filter/|kobaltsammlung/)'
)
[ -z "$wrong" ] || status=1
exit $status
