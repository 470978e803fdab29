#!/usr/bin/env bash
# find_e2e_program of scripts/virtual-display.sh, in made-up build folders: it asks for the German
# end-to-end program only when told to, takes the first build that holds every program asked
# for, and names the one missing.
# Usage: virtual_display_test.sh
set -uo pipefail
shared=$(cd "$(dirname "$0")/../../scripts" && pwd)/virtual-display.sh
trees=$(mktemp -d)
trap 'rm -rf "$trees"' EXIT
failures=0

# tree NAME PROGRAM...: a folder holding build/<folder>/tests/e2e/<program> for each
# FOLDER/PROGRAM given.
tree() {
  local name=$1 program
  shift
  for program in "$@"; do
    mkdir -p "$trees/$name/${program%/*}/tests/e2e"
    printf '#!/bin/sh\n' >"$trees/$name/${program%/*}/tests/e2e/${program##*/}"
    chmod +x "$trees/$name/${program%/*}/tests/e2e/${program##*/}"
  done
  mkdir -p "$trees/$name"
}

# found TREE ARGUMENT...: what find_e2e_program ARGUMENT... gives in TREE: "0" and the programs
# it chose, or the message it ended the script with.
found() {
  local name=$1
  shift
  (
    cd "$trees/$name" || exit 99
    # shellcheck source=/dev/null
    source "$shared"
    find_e2e_program "$@" 2>&1
    echo "0 $test_program $german_program"
  ) 2>&1 | tr '\n' ' ' | sed 's/ $//'
}

expect() {
  local name=$1 wanted=$2 got=$3
  # What is wanted is a pattern: a message's advice on building is left to the "*".
  # shellcheck disable=SC2053
  if [[ "$got" != $wanted ]]; then
    echo "FAIL: $name: got [$got], expected [$wanted]" >&2
    failures=$((failures + 1))
  fi
}

tree english build/release/e2e_wizard_test
expect "the English program alone is enough when the German one is not asked for" \
  "0 build/release/tests/e2e/e2e_wizard_test build/release/tests/e2e/e2e_german_test" \
  "$(found english)"
expect "the German program asked for and missing is named" \
  "Not built yet: build/release/tests/e2e/e2e_german_test *" "$(found english '' german)"
expect "the German program asked for and missing in the build given is named" \
  "Not built yet: build/release/tests/e2e/e2e_german_test *" \
  "$(found english build/release german)"

tree both build/release/e2e_wizard_test build/default/e2e_wizard_test \
  build/default/e2e_german_test
expect "the release build is taken first when the German program is not asked for" \
  "0 build/release/tests/e2e/e2e_wizard_test *" "$(found both)"
expect "the build holding both programs is taken when both are asked for" \
  "0 build/default/tests/e2e/e2e_wizard_test build/default/tests/e2e/e2e_german_test" \
  "$(found both '' german)"

tree default-english build/default/e2e_wizard_test
expect "the German program missing beside the English one is named in that build" \
  "Not built yet: build/default/tests/e2e/e2e_german_test *" "$(found default-english '' german)"

tree none
expect "no build at all names the English program" \
  "Not built yet: build/release/tests/e2e/e2e_wizard_test *" "$(found none)"

if [ "$failures" -ne 0 ]; then
  exit 1
fi
echo "find_e2e_program asks for the programs each script runs"
