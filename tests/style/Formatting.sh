#!/usr/bin/env bash
# The project's own C and C++ files as .clang-format lays them out: every tracked source of
# source/, tools/, tests/ and benchmarks/ (the framework and the SDK live outside the tree).
# A file that drifts is named with its lines; `clang-format -i FILE` mends it.
#     Formatting.sh SOURCE_DIR CLANG_FORMAT
set -euo pipefail
sourceDir="$1"
clangFormat="$2"

cd "$sourceDir"
mapfile -t files < <(git ls-files -- source tools tests benchmarks | grep -E '\.(c|cc|cpp|h|hpp|mm)$')

if [ "${#files[@]}" -eq 0 ]; then
    echo "no C or C++ files found under source/, tools/, tests/ and benchmarks/" >&2
    exit 1
fi

"$clangFormat" --style=file --dry-run --Werror "${files[@]}"
echo "${#files[@]} files as .clang-format lays them out"
