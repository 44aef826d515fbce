#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the packages of one commit (quadrion, quadrion-cli and their -dbgsym)
# twice, from two copies of its files in different folders and at different
# times, and compares them byte for byte.
#   bash scripts/reproducible_deb.sh [COMMIT]     (default HEAD; about two full builds)
set -euo pipefail
cd "$(dirname "$0")/.."
commit=${1:-HEAD}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
targets=(quadrion quadrion-cli quadrion_man quadrion_cli_man quadrion_changelog)

for copy in one two; do
  mkdir -p "$scratch/$copy/src"
  git archive "$commit" | tar -x -C "$scratch/$copy/src"
  cmake -S "$scratch/$copy/src" -B "$scratch/$copy/build-$copy" -G Ninja \
    -DQUADRION_TESTS=OFF -DQUADRION_BENCH=OFF >/dev/null
  cmake --build "$scratch/$copy/build-$copy" -j2 --target "${targets[@]}" >/dev/null
  cpack --config "$scratch/$copy/build-$copy/CPackConfig.cmake" -G DEB -B "$scratch/$copy/deb" >/dev/null
  sleep 1  # the second copy's files are newer
done

status=0
# Both packages and their debug symbols, from each copy.
for name in quadrion quadrion-cli quadrion-dbgsym quadrion-cli-dbgsym; do
  for copy in one two; do
    if ! compgen -G "$scratch/$copy/deb/${name}_*.*deb" >/dev/null; then
      echo "MISSING: $name from copy $copy"
      status=1
    fi
  done
done
for package in "$scratch"/one/deb/*.deb "$scratch"/one/deb/*.ddeb; do
  name=$(basename "$package")
  if cmp -s "$package" "$scratch/two/deb/$name"; then
    echo "same: $name $(sha256sum <"$package" | cut -d' ' -f1)"
  else
    echo "DIFFERENT: $name"
    status=1
  fi
done
exit $status
