#!/usr/bin/env bash
# The check of the libraries' order finds what a made-up tree breaks (the fixture in
# tests/layers/against): each include against the line named with its file, the check failing,
# and the includes the line allows left unnamed.
#
#   check_layers_test.sh
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
output=$("$here/../scripts/check-layers.sh" "$here/layers/against")
status=$?
printf '%s\n' "$output"
failed=0
if [ "$status" -ne 1 ]; then
  echo "FAILED: the check ended with $status, not 1"
  failed=1
fi
expected=(
  "discovery/search.cpp includes wizard/wizard_pages.h: discovery may use only platform link discovery"
  "wizard/pages.cpp includes the Qt header QString: wizard is plain C++"
  "ctl/main.cpp includes wizard/navigation.h: ctl may use only platform link discovery upgrade ctl"
  "ctl/main.cpp includes the Qt header QtCore/QObject: ctl is plain C++"
  "discovery/listen.cpp includes ../wizard/wizard_pages.h (wizard/wizard_pages.h): discovery may use only platform link discovery"
  "discovery/answers/reader.cpp includes ../../app/main_window.h (app/main_window.h): discovery may use only platform link discovery"
  "link/frame.hpp includes upgrade/upgrade_sequence.h: link may use only platform link"
  "platform/clock.cc includes the Qt header qglobal.h: platform is plain C++"
  "8 include(s) against the order of the libraries"
)
for line in "${expected[@]}"; do
  if ! grep -qxF -- "$line" <<<"$output"; then
    echo "FAILED: not said: $line"
    failed=1
  fi
done
# The includes that the line allows are not named, nor is the file that has only those.
allowed=(
  "upgrade/preflight.h"
  "discovery/device_record.h"
  "link/run_journal.h"
  "includes string"
  "upgrade/fine.cpp"
  "listen.h"
  "device_record.h"
  "quadmath.h"
)
for include in "${allowed[@]}"; do
  if grep -qF -- "$include" <<<"$output"; then
    echo "FAILED: an include the line allows was named: $include"
    failed=1
  fi
done
exit "$failed"
