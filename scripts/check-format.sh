#!/usr/bin/env bash
# Checks that every C++ file of the project is laid out as its .clang-format says: prints each file
# whose layout differs, with the lines clang-format would change, and exits 1 when there is one. Run
# `clang-format -i FILE` to lay a file out so.
set -euo pipefail
cd "$(dirname "$0")/.."
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files '*.cpp' '*.h')
else
  mapfile -t files < <(find src tests bench -name '*.cpp' -o -name '*.h' | sort)
fi
clang-format --dry-run --Werror "${files[@]}"
