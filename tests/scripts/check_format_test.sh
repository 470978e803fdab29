#!/usr/bin/env bash
# scripts/check-format.sh on a made-up tree with the repository's .clang-format: unpacked (not
# a git checkout) it walks the tree, names each C++ file that differs and fails, and leaves out
# build/ and the files in the format; in a git checkout it checks only what git tracks.
# Usage: check_format_test.sh
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
check=$here/../../scripts/check-format.sh
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
failures=0

cp "$here/../../.clang-format" "$tree/"
mkdir -p "$tree/link" "$tree/tests" "$tree/build/default"
printf 'int Answer() {\n  return 42;\n}\n' >"$tree/link/fine.h"
printf '// clang-format off\nconst int kTable[] = {1,   2,\n                     30, 4};\n// clang-format on\n' \
  >"$tree/tests/table.cpp"
printf 'int  Answer( ) {return 42;}\n' >"$tree/link/badly.cpp"
printf 'int  Answer( ) {return 42;}\n' >"$tree/tests/also_badly.h"
printf 'int  Generated( ) {return 42;}\n' >"$tree/build/default/generated.cpp"

# expect WHAT OUTPUT SAID... -- UNSAID...: the check's OUTPUT has each line SAID and names no
# UNSAID file.
expect() {
  local what=$1 output=$2 line
  shift 2
  local unsaid=0
  for line in "$@"; do
    if [ "$line" = -- ]; then
      unsaid=1
    elif [ "$unsaid" -eq 0 ] && ! grep -qxF -- "$line" <<<"$output"; then
      echo "FAILED ($what): not said: $line"
      failures=$((failures + 1))
    elif [ "$unsaid" -eq 1 ] && grep -qF -- "$line" <<<"$output"; then
      echo "FAILED ($what): named a file in the format or out of the check: $line"
      failures=$((failures + 1))
    fi
  done
}

output=$("$check" "$tree" 2>&1)
status=$?
printf '%s\n' "$output"
if [ "$status" -ne 1 ]; then
  echo "FAILED (unpacked tree): the check ended with $status, not 1"
  failures=$((failures + 1))
fi
expect "unpacked tree" "$output" \
  "link/badly.cpp differs from the format (clang-format -i link/badly.cpp)" \
  "tests/also_badly.h differs from the format (clang-format -i tests/also_badly.h)" \
  "2 of 4 file(s) differ from the format of .clang-format" \
  -- fine.h table.cpp generated.cpp

# The same tree as a git checkout that tracks only the files in the format: the others are not
# part of it, and the check passes.
git -C "$tree" init -q
git -C "$tree" add .clang-format link/fine.h tests/table.cpp
output=$("$check" "$tree" 2>&1)
status=$?
printf '%s\n' "$output"
if [ "$status" -ne 0 ]; then
  echo "FAILED (git checkout): the check ended with $status, not 0"
  failures=$((failures + 1))
fi
expect "git checkout" "$output" "format: all 2 C++ files as .clang-format has them" \
  -- badly also_badly generated

exit "$failures"
