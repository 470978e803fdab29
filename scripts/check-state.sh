#!/usr/bin/env bash
# One upgrade run and one search are values handed down upgrade -> discovery -> link; none of
# the three libraries keeps writable data of the whole process. This check reads the data
# symbols of their static libraries as nm shows them: zero-filled and initialised data (nm's
# b B d D), weak and unique objects (v V u: inline variables, statics of inline functions and
# templates), small and common data (g G s S C), file-local and function statics included,
# thread-local ones too. What decides is the section a symbol lies in: .data, .bss and their
# thread-local and small kin are writable; .data.rel.ro is not (the loader relocates it, then
# makes it read-only, so a table of const pointers that nm shows as d is no state). A static
# with a guard variable (one initialised at its first use) is named once, by its own name.
# Each writable variable is named with its library and object file, and the check fails unless
# the allow list below names it, with its reason.
#
# Usage: check-state.sh [LIBRARY.a...]   (the libraries of build/default by default)
set -euo pipefail
export LC_ALL=C
root=$(cd "$(dirname "$0")/.." && pwd)

# The few variables that are truly of the whole process, each as
#   object file's name without its suffixes | variable as nm -C shows it | reason.
# At most three; the check fails when more are listed.
allowed=(
  "firmware_images|g_carriedImage|the image the program carries: loaded once at start, read-only after"
  "http_connection|(anonymous namespace)::g_openConnections|counts an OS resource of the whole process, its open HTTP connections, for the tests that check that every path closed its connection"
)
kMaxAllowed=3

if ((${#allowed[@]} > kMaxAllowed)); then
  echo "the allow list names ${#allowed[@]} variables: at most $kMaxAllowed may be allowed"
  exit 1
fi
for entry in "${allowed[@]}"; do
  IFS='|' read -r stem symbol reason <<<"$entry"
  if [[ -z "$stem" || -z "$symbol" || -z "$reason" ]]; then
    echo "the allow list's entry \"$entry\" is not object|variable|reason" >&2
    exit 2
  fi
done

if (($# == 0)); then
  set -- "$root/build/default/link/libvq7310_link.a" \
    "$root/build/default/discovery/libvq7310_discovery.a" \
    "$root/build/default/upgrade/libvq7310_upgrade_logic.a"
fi

# not_state NAME: true for what the compiler and its runtime put in data sections, which no
# code of ours writes.
not_state() {
  case $1 in
    # The unwinder's pointer to the C++ personality routine, in each object that may throw.
    DW.ref.*) ;;
    # Type information and virtual tables: written by the compiler and the loader, read-only
    # after (in a relocatable object nm may show them as d or V).
    'typeinfo for '* | 'typeinfo name for '* | 'vtable for '* | 'VTT for '* | \
      'construction vtable for '*) ;;
    # The C++ library's initialiser of its standard streams, in each object including <iostream>.
    std::__ioinit) ;;
    # What instrumented builds add: the address sanitizer's marks for the one-definition rule
    # and the coverage counters.
    __odr_asan.* | __gcov*) ;;
    *) return 1 ;;
  esac
}

# From nm's System V form (name|value|class|type|size|line|section, under a "Symbols from
# LIBRARY[OBJECT]:" heading), one line per writable variable: OBJECT, a tab, its name. A
# demangled name may itself hold a |, so the fields are counted from the right. Fails when no
# line has that form, so that another nm's output is not taken for a library without state.
# shellcheck disable=SC2016  # awk's program, not the shell's
writable='
/^Symbols from / {
  object = $0
  sub(/^Symbols from /, "", object)
  sub(/:$/, "", object)
  if (object ~ /\]$/) {
    sub(/^.*\[/, "", object)
    sub(/\]$/, "", object)
  } else {
    sub(/^.*\//, "", object)
  }
  next
}
{
  n = split($0, field, "|")
  if (n < 7) next
  ++symbols
  class = field[n - 4]
  gsub(/ /, "", class)
  section = field[n]
  gsub(/ /, "", section)
  if (class !~ /^[bBdDgGsSvVuC]$/) next
  if (class != "C" && section !~ /^\.(l?data|l?bss|tdata|tbss|sdata|sbss)(\.|$)/) next
  if (section ~ /^\.data\.rel\.ro(\.|$)/) next
  name = field[1]
  for (i = 2; i <= n - 6; ++i) name = name "|" field[i]
  sub(/ +$/, "", name)
  sub(/^guard variable for /, "", name)
  print object "\t" name
}
END { if (symbols == 0) exit 3 }
'

found=0
kept=0
for library in "$@"; do
  if [[ ! -f "$library" ]]; then
    echo "no library at $library" >&2
    exit 2
  fi
  shown=$(basename "$library")
  if ! symbols=$(nm -C --defined-only --format=sysv "$library"); then
    echo "nm cannot read $library" >&2
    exit 2
  fi
  if ! variables=$(awk "$writable" <<<"$symbols" | sort -u); then
    echo "nm showed no symbols of $library in the System V form" >&2
    exit 2
  fi
  while IFS=$'\t' read -r object name; do
    [[ -n "$name" ]] || continue
    not_state "$name" && continue
    reason=
    for entry in "${allowed[@]}"; do
      IFS='|' read -r stem symbol because <<<"$entry"
      if [[ "${object%%.*}" == "$stem" && "$name" == "$symbol" ]]; then
        reason=$because
        break
      fi
    done
    if [[ -n "$reason" ]]; then
      echo "$shown($object) holds $name, allowed: $reason"
      kept=$((kept + 1))
    else
      echo "$shown($object) holds $name"
      found=$((found + 1))
    fi
  done <<<"$variables"
done

if ((found > 0)); then
  echo "$found writable process-wide variable(s) that the allow list does not name"
  exit 1
fi
echo "the libraries hold no writable process-wide data but the $kept allowed"
