#!/usr/bin/env bash
# The bash completion of vq7310ctl, loaded into a plain bash: it offers the commands and the
# options that the built program's own --help lists, no more and no fewer, interfaces after
# --adapter and files after --password-file, a name with a space in it whole.
# Usage: vq7310ctl_completion_test.sh COMPLETION_FILE VQ7310CTL
set -uo pipefail
completion=$1
program=$2

# shellcheck source=/dev/null
source "$completion" || {
  echo "FAIL: $completion does not load" >&2
  exit 1
}
failures=0

# The words offered for the command line "$@", the last word being the one completed; sorted,
# one line.
offered() {
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMPREPLY=()
  _vq7310ctl
  printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort | tr '\n' ' '
}

# What the program's help lists: the commands under "Subcommands:", or each option's spellings
# ("-j,--jobs INT" gives -j and --jobs).
help_commands() {
  "$program" --help | sed -n '/^Subcommands:/,$p' | sed -n 's/^  \([a-z][a-z-]*\) .*/\1/p' |
    sort | tr '\n' ' '
}
help_options() {
  "$program" "$@" --help | sed -n 's/^  \(-[^ ]*\).*/\1/p' | tr ',' '\n' | sort | tr '\n' ' '
}
interfaces() {
  local path
  for path in /sys/class/net/*; do
    [ "${path##*/}" != lo ] && printf '%s\n' "${path##*/}"
  done | sort | tr '\n' ' '
}

# The entries offered for the command line "$@", as they are, each ended by "|": a name with a
# space in it stays one entry.
offered_entries() {
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMPREPLY=()
  _vq7310ctl
  printf '%s|' "${COMPREPLY[@]}"
}

expect() {
  local name=$1 wanted=$2 got=$3
  if [ "$got" != "$wanted" ]; then
    echo "FAIL: $name: offered [$got], expected [$wanted]" >&2
    failures=$((failures + 1))
  fi
}

expect "the commands the program has" "$(help_commands)" "$(offered vq7310ctl '')"
expect "the program's own options" "$(help_options)" "$(offered vq7310ctl -)"
for command in list show upgrade help; do
  expect "the options of $command" "$(help_options "$command")" "$(offered vq7310ctl "$command" -)"
done
expect "a command from its first letters" "upgrade " "$(offered vq7310ctl up)"
expect "the commands help shows the help of" "list show upgrade " "$(offered vq7310ctl help '')"
expect "nothing after help's command" "" "$(offered vq7310ctl help show '')"
expect "an option from its first letters" "--reinstall " "$(offered vq7310ctl upgrade --re)"
expect "the command found past an option's value" "--json " \
  "$(offered vq7310ctl show --adapter eth0 --j)"
expect "interfaces after --adapter, without loopback" "$(interfaces)" \
  "$(offered vq7310ctl list --adapter '')"
expect "interfaces after --adapter=" "$(interfaces)" "$(offered vq7310ctl upgrade --adapter = '')"
expect "nothing after --jobs" "" "$(offered vq7310ctl upgrade --jobs '')"

directory=$(mktemp -d)
trap 'rm -rf "$directory"' EXIT
touch "$directory/password" "$directory/other"
expect "files after --password-file" "$directory/password " \
  "$(offered vq7310ctl upgrade --password-file "$directory/pa")"
touch "$directory/my password"
expect "a file whose name holds a space, as one file" "$directory/my password|" \
  "$(offered_entries vq7310ctl upgrade --password-file "$directory/my")"

if [ "$failures" -ne 0 ]; then
  exit 1
fi
echo "the completion offers what vq7310ctl takes"
