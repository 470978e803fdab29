#!/usr/bin/env bash
# The libraries form a line, each using only those before it:
#   platform -> link -> discovery -> upgrade -> wizard -> app
# and the command-line tool uses platform, link, discovery and upgrade. A source file of one
# that includes a header of a later one (or of the tool), or a plain C++ library that includes
# a Qt header, is named and the check fails.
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

failures=0
for library in "${line[@]}" ctl; do
  [[ -d "$root/$library" ]] || continue
  while IFS= read -r -d '' file; do
    relative=${file#"$root"/}
    while IFS= read -r include; do
      header=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^">]+)[">].*/\1/' <<<"$include")
      top=${header%%/*}
      if [[ "$header" == */* && " ${line[*]} ctl " == *" $top "* &&
            " ${allowed[$library]} " != *" $top "* ]]; then
        echo "$relative includes $header: $library may use only ${allowed[$library]}"
        failures=$((failures + 1))
      fi
      if [[ " $plain " == *" $library "* && "$header" =~ ^(Q[A-Za-z]+|Qt[A-Za-z]*/) ]]; then
        echo "$relative includes the Qt header $header: $library is plain C++"
        failures=$((failures + 1))
      fi
    done < <(grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' "$file" || true)
  done < <(find "$root/$library" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.S' \) -print0)
done

if ((failures > 0)); then
  echo "$failures include(s) against the order of the libraries"
  exit 1
fi
echo "the libraries form a line"
