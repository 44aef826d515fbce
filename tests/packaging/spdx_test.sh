#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# spdx_test.sh SCRIPT: scripts/spdx.sh on a small git tree. --check lists the
# source files without the identifier and fails; the fix puts it first (after
# a "#!" line) in each one's comment syntax, keeps the rest byte for byte,
# leaves other files alone, and a second run changes nothing.
set -uo pipefail
spdx=$(realpath "$1")
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
id="SPDX-License-Identifier: GPL-2.0-or-later"

cd "$tree" && git init -q . && mkdir -p src tools
printf '#pragma once\nint f();\n' >src/f.h
printf '#include "f.h"\nint f() { return 1; }\n' >src/f.cpp
printf '// %s\nint g();\n' "$id" >src/g.h  # has it already
printf '#pragma once\n#define V "@V@"\n' >src/version.h.in
printf 'add_library(f src/f.cpp)\n' >CMakeLists.txt
printf 'set(X 1)\n' >tools/x.cmake
printf '#!/usr/bin/env bash\necho hi\n' >tools/run.sh
printf '#!/bin/sh\necho tool\n' >tools/tool
printf '.TH X 1\n.SH NAME\n' >tools/x.1.in
printf '# Title\n' >README.md
printf 'RIFF\0\0binary' >tools/sound.wav
printf 'no comment here\n' >tools/notes
chmod +x tools/run.sh tools/tool
git add -A
before=$(tar -c --sort=name --mtime=@0 --exclude=.git . | sha256sum)

# Case: file, the line it must begin with, the line after the identifier.
cases=(
  "src/f.h|// $id|#pragma once"
  "src/f.cpp|// $id|#include \"f.h\""
  "src/version.h.in|// $id|#pragma once"
  "CMakeLists.txt|# $id|add_library(f src/f.cpp)"
  "tools/x.cmake|# $id|set(X 1)"
  "tools/run.sh|#!/usr/bin/env bash|# $id"
  "tools/tool|#!/bin/sh|# $id"
  "tools/x.1.in|.\\\" $id|.TH X 1"
)

listed=$(bash "$spdx" --check "$tree")
status=$?
[[ $status == 1 ]] || fail "--check on a tree that lacks it: status $status"
for c in "${cases[@]}"; do
  file=${c%%|*}
  grep -qx "  $file" <<<"$listed" || fail "--check does not list $file"
done
for file in src/g.h README.md tools/sound.wav tools/notes; do
  if grep -qx "  $file" <<<"$listed"; then fail "--check lists $file"; fi
done
[[ $(tar -c --sort=name --mtime=@0 --exclude=.git . | sha256sum) == "$before" ]] || fail "--check changed files"

bash "$spdx" "$tree" >/dev/null || fail "the fix failed"
for c in "${cases[@]}"; do
  IFS='|' read -r file first second <<<"$c"
  [[ $(sed -n 1p "$file") == "$first" && $(sed -n 2p "$file") == "$second" ]] ||
    fail "$file begins:"$'\n'"$(head -n 3 "$file")"
  # Everything but the identifier is the file as it was.
  [[ $(grep -vxF -e "// $id" -e "# $id" -e ".\\\" $id" "$file") == "$(git show ":$file")" ]] ||
    fail "$file changed beyond the identifier"
done
[[ -x tools/run.sh && -x tools/tool ]] || fail "a script lost its mode"
for file in src/g.h README.md tools/sound.wav tools/notes; do
  cmp -s "$file" <(git show ":$file") || fail "$file was changed"
done

after=$(tar -c --sort=name --mtime=@0 --exclude=.git . | sha256sum)
bash "$spdx" "$tree" >/dev/null || fail "the second run failed"
[[ $(tar -c --sort=name --mtime=@0 --exclude=.git . | sha256sum) == "$after" ]] || fail "a second run changed files"
bash "$spdx" --check "$tree" >/dev/null || fail "--check after the fix"

((failures == 0)) && echo "spdx.sh: adds, checks, idempotent"
((failures == 0))
