#!/usr/bin/env bash
# Every C++ source and header of the tree is in the format that .clang-format gives it. Each
# file that differs is named and the check fails; `clang-format -i FILE` puts it right. In a
# git checkout the files are those git tracks (a clean clone has no others); elsewhere, a tree
# unpacked from an archive, every *.cpp and *.h outside build/. A hand-aligned table that the
# format would break stands between `// clang-format off` and `// clang-format on`.
#
# Usage: check-format.sh [ROOT]   (the source tree; its own by default)
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

# The tree is formatted with clang-format 14; another version may place a few things otherwise.
format=
for candidate in clang-format-14 clang-format; do
  if command -v "$candidate" >/dev/null; then
    format=$candidate
    break
  fi
done
if [ -z "$format" ]; then
  echo "check-format: neither clang-format-14 nor clang-format is installed" \
    "(scripts/install-deps.sh installs the package clang-format-14)" >&2
  exit 2
fi

files=()
if [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$(pwd -P)" ]; then
  while IFS= read -r -d '' file; do
    # A tracked file deleted in the working tree is not there to check.
    [ -f "$file" ] && files+=("$file")
  done < <(git ls-files -z -- '*.cpp' '*.h')
else
  while IFS= read -r -d '' file; do
    files+=("${file#./}")
  done < <(find . \( -path ./build -o -path ./.git \) -prune -o \
    -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
fi

differing=0
for file in "${files[@]}"; do
  if ! "$format" --dry-run -Werror "$file" >/dev/null 2>&1; then
    echo "$file differs from the format (clang-format -i $file)"
    differing=$((differing + 1))
  fi
done
if [ "$differing" -ne 0 ]; then
  echo "$differing of ${#files[@]} file(s) differ from the format of .clang-format" >&2
  exit 1
fi
echo "format: all ${#files[@]} C++ files as .clang-format has them"
