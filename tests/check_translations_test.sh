#!/usr/bin/env bash
# The check of the catalogs finds what a made-up program's catalog lacks (the fixture in
# tests/fixtures/translations): each fault named with its text, and the check failing.
#
#   check_translations_test.sh PYTHON LUPDATE
set -uo pipefail
python=$1
lupdate=$2
here=$(cd "$(dirname "$0")" && pwd)
root=$here/fixtures/translations
output=$("$python" "$here/../scripts/check-translations.py" --lupdate "$lupdate" --root "$root" \
  --option=-silent --option=-tr-function-alias --option=QT_TRANSLATE_NOOP+=USER_TEXT \
  --sources "$root/code" --catalogs "$root/resources/translations/vq7310-upgrade_de.ts")
status=$?
printf '%s\n' "$output"
failed=0
if [ "$status" -ne 1 ]; then
  echo "FAILED: the check ended with $status, not 1"
  failed=1
fi
expected=(
  "not translated: 'A text added after the catalog'"
  "no longer in the code (run update_translations): 'A text the code no longer has'"
  "conversions ['%d'] instead of ['%s']: \"Your computer's IP Address: %s\""
  "0 line breaks instead of 2: 'Upgrade Failed!\\n\\nError: no device'"
  "the keyboard mnemonic (&) is not kept: '&Close'"
  "the translation of 'Onward' is the English of another text, which the window would show as 'Weiter >'"
  "in the context 'Wizard', not 'VQ7310', so the program never finds it: 'Help'"
  "resources/help/de/page.html: placeholders ['\$\$HARDWARE\$\$'] instead of"
  "resources/vq7310-upgrade.desktop: no GenericName[de]"
  "packaging/vq7310-upgrade.de.1: the manual page is missing"
)
for line in "${expected[@]}"; do
  if ! grep -qF -- "$line" <<<"$output"; then
    echo "FAILED: not said: $line"
    failed=1
  fi
done
# The one text that is in order is not named.
if grep -qF "'Next >'" <<<"$output"; then
  echo "FAILED: a finished text was named"
  failed=1
fi
exit "$failed"
