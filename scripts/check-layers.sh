#!/usr/bin/env bash
# The libraries form a line, each using only those before it:
#   platform -> link -> discovery -> upgrade -> wizard -> app
# and the command-line tool uses platform, link, discovery and upgrade. A source file of one
# that includes a header of a later one (or of the tool), or a plain C++ library that includes
# a Qt header (<QString>, <QtCore/QObject> or the lower-case <qglobal.h>), is named and the
# check fails. An include written from the file's own folder ("../wizard/wizard_pages.h") is
# taken where it leads, as the compiler takes it.
#
# Usage: check-layers.sh [ROOT]   (the source tree; its own by default)
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}

line=(platform link discovery upgrade wizard app)
declare -A allowed
for ((i = 0; i < ${#line[@]}; ++i)); do
  allowed[${line[i]}]="${line[*]:0:i+1}"
done
allowed[ctl]="platform link discovery upgrade ctl"
plain="platform link discovery upgrade wizard ctl"

# from_top FOLDER PATH: PATH, written from FOLDER (itself from the top of the tree), as a path
# from the top; fails when it leads out of the tree.
from_top() {
  local folder
  local -a written kept=()
  IFS=/ read -r -a written <<<"$1/$2"
  for folder in "${written[@]}"; do
    case $folder in
      '' | .) ;;
      ..)
        ((${#kept[@]} > 0)) || return 1
        unset 'kept[-1]'
        ;;
      *) kept+=("$folder") ;;
    esac
  done
  local IFS=/
  printf '%s\n' "${kept[*]}"
}

directive='^[[:space:]]*#[[:space:]]*include[[:space:]]*([<"])([^">]+)[">]'
# Qt's headers: its classes' (<QString>), its modules' folders (<QtCore/...>) and its own
# lower-case ones (<qglobal.h>); GCC's <quadmath.h> is the one other header named so.
qt_header='^(Q[A-Za-z]+|Qt[A-Za-z]*/|q[a-z0-9_-]*\.h$)'
not_qt_header='^quadmath(_weak)?\.h$'

failures=0
for library in "${line[@]}" ctl; do
  [[ -d "$root/$library" ]] || continue
  while IFS= read -r -d '' file; do
    relative=${file#"$root"/}
    while IFS= read -r include; do
      [[ "$include" =~ $directive ]] || continue
      header=${BASH_REMATCH[2]}
      path=$header
      shown=$header
      if [[ "${BASH_REMATCH[1]}" == '"' && ("$header" == ./* || "$header" == ../*) ]]; then
        if path=$(from_top "$(dirname "$relative")" "$header"); then
          shown="$header ($path)"
        else
          path=$header
        fi
      fi
      top=${path%%/*}
      if [[ "$path" == */* && " ${line[*]} ctl " == *" $top "* &&
            " ${allowed[$library]} " != *" $top "* ]]; then
        echo "$relative includes $shown: $library may use only ${allowed[$library]}"
        failures=$((failures + 1))
      fi
      if [[ " $plain " == *" $library "* && "$header" =~ $qt_header &&
            ! "$header" =~ $not_qt_header ]]; then
        echo "$relative includes the Qt header $header: $library is plain C++"
        failures=$((failures + 1))
      fi
    done < <(grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' "$file" || true)
  done < <(find "$root/$library" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.hh' \
    -o -name '*.cpp' -o -name '*.cc' -o -name '*.cxx' -o -name '*.S' \) -print0)
done

if ((failures > 0)); then
  echo "$failures include(s) against the order of the libraries"
  exit 1
fi
echo "the libraries form a line"
