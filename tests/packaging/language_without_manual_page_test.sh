#!/usr/bin/env bash
# A language is added to the catalogs before its manual page is written (README.md, "To add a
# language"): a copy of the tree with one more language, and no page for it, still configures,
# leaving that language's page out; once the page is written, the next build takes it in.
# Usage: language_without_manual_page_test.sh SOURCE_DIR CMAKE GENERATOR
set -uo pipefail
source_dir=$1
cmake=$2
generator=$3
language=xx

copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
tar -C "$source_dir" --exclude=./build --exclude=./.git -cf - . | tar -C "$copy" -xf - || {
  echo "FAIL: the tree could not be copied" >&2
  exit 1
}
sed -i -E "s/^(set\(VQ7310_LANGUAGES [^)]*)\)/\1 $language)/" "$copy/cmake/Translations.cmake"
if ! grep -qE "^set\(VQ7310_LANGUAGES .* $language\)" "$copy/cmake/Translations.cmake"; then
  echo "FAIL: no VQ7310_LANGUAGES line in cmake/Translations.cmake to add $language to" >&2
  exit 1
fi
page=$copy/packaging/vq7310-upgrade.$language.1
if [ -e "$page" ]; then
  echo "FAIL: the tree already has $page" >&2
  exit 1
fi

build=$copy/build/check
output=$("$cmake" -S "$copy" -B "$build" -G "$generator" -DVQ7310_BUILD_TESTS=OFF \
  -DVQ7310_BUILD_BENCH=OFF 2>&1)
status=$?
printf '%s\n' "$output"
failures=0
if [ "$status" -ne 0 ]; then
  echo "FAIL: the tree with the language $language and no manual page for it does not configure" >&2
  exit 1
fi
if ! grep -qF "No manual page for the language $language yet" <<<"$output"; then
  echo "FAIL: the configuration does not say the page of $language is left out" >&2
  failures=$((failures + 1))
fi
if [ -e "$build/packaging/$language" ]; then
  echo "FAIL: a manual page was made for $language, which has none" >&2
  failures=$((failures + 1))
fi
if [ ! -e "$build/packaging/de/vq7310-upgrade.1" ]; then
  echo "FAIL: the German manual page is no longer taken in" >&2
  failures=$((failures + 1))
fi

# The page written afterwards: the build configures again and compresses it for the package.
cp "$copy/packaging/vq7310-upgrade.de.1" "$page"
if ! "$cmake" --build "$build" --target vq7310_package_docs; then
  echo "FAIL: the build with the page of $language written afterwards failed" >&2
  exit 1
fi
if [ ! -s "$build/packaging/$language/vq7310-upgrade.1.gz" ]; then
  echo "FAIL: the page of $language written afterwards is not taken in by the next build" >&2
  failures=$((failures + 1))
fi

if [ "$failures" -ne 0 ]; then
  exit 1
fi
echo "a language configures before its manual page is written, and takes the page in after"
