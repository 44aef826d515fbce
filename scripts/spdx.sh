#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The licence identifier as the first line (after a "#!" line) of every source
# file git tracks: C++, CMake, shell and manual-page sources. Ours are under
# GPL-2.0-or-later; a file taken from another project keeps its own identifier.
#   bash scripts/spdx.sh [--check] [DIR]     (DIR: a git work tree, default this one)
# Without --check it adds the line where it is missing and leaves the rest of
# each file as it was; running it again changes nothing. With --check it
# changes nothing, lists the files without the line and exits 1 if there are any.
set -euo pipefail
licence="SPDX-License-Identifier: GPL-2.0-or-later"
check=0
if [[ ${1:-} == --check ]]; then
  check=1
  shift
fi
dir=${1:-$(dirname "$0")/..}
cd "$dir"

# Sets `comment` to what carries the identifier in FILE, whose first two lines
# are `first` and `second`; empty for a file that is not source.
choose_comment() {
  local name=${1##*/}
  comment=""
  case $name in
    *.cpp | *.cc | *.h | *.hpp | *.inc | *.h.in) comment="//" ;;
    CMakeLists.txt | *.cmake | *.cmake.in | *.sh | *.bash) comment="#" ;;
    *.[1-8] | *.[1-8].in) comment='.\"' ;;
    *.*) ;;
    *) if [[ $first == "#!"* ]]; then comment="#"; fi ;;
  esac
}

missing=()
while IFS= read -r -d '' file; do
  [[ -f $file && ! -L $file ]] || continue
  first="" second=""
  { IFS= read -r first || true; IFS= read -r second || true; } <"$file" 2>/dev/null
  choose_comment "$file"
  [[ -n $comment ]] || continue
  # Already there: in the first line, or the second after a "#!" line. A file
  # taken from another project keeps the identifier of its own licence.
  if [[ $first == *"SPDX-License-Identifier:"* ||
    ($first == "#!"* && $second == *"SPDX-License-Identifier:"*) ]]; then
    continue
  fi
  missing+=("$file")
  ((check)) && continue
  line="$comment $licence"
  tmp=$(mktemp "$file.XXXXXX")
  if [[ $first == "#!"* ]]; then
    { printf '%s\n%s\n' "$first" "$line"; tail -n +2 "$file"; } >"$tmp"
  else
    { printf '%s\n' "$line"; cat "$file"; } >"$tmp"
  fi
  chmod --reference="$file" "$tmp"
  mv "$tmp" "$file"
done < <(git ls-files -z)

if ((check)); then
  if ((${#missing[@]})); then
    echo "without \"$licence\":"
    printf '  %s\n' "${missing[@]}"
    exit 1
  fi
  echo "every source file has its licence identifier"
elif ((${#missing[@]})); then
  echo "added \"$licence\" to ${#missing[@]} files"
fi
