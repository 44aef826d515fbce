#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# install_and_package_test.sh BUILD_DIR VERSION
# Installs the built tree into a scratch folder and checks what lands there:
# the file list, the version, the desktop entry and AppStream metadata (where
# their validators are present), the manual pages and the bash completion
# against the programs' own --help. Then builds the .deb and checks its files,
# its dependencies and lintian's verdict (where lintian is present), the
# separate debug symbols, and that packaging again gives the same bytes.
set -euo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
version=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# What each package holds (relative to /usr); the install tree holds both.
cli_files=$(
  cat <<'LIST'
bin/quadrion-cli
share/bash-completion/completions/quadrion-cli
share/doc/quadrion-cli/changelog.Debian.gz
share/doc/quadrion-cli/copyright
share/lintian/overrides/quadrion-cli
share/man/man1/quadrion-cli.1.gz
LIST
)
window_files=$(
  cat <<'LIST'
bin/quadrion
share/applications/quadrion.desktop
share/doc/quadrion/changelog.Debian.gz
share/doc/quadrion/copyright
share/icons/hicolor/scalable/apps/quadrion.svg
share/lintian/overrides/quadrion
share/man/man1/quadrion.1.gz
share/metainfo/quadrion.metainfo.xml
LIST
)
expected=$(LC_ALL=C sort <<<"$cli_files"$'\n'"$window_files")

prefix=$scratch/usr
cmake --install "$build" --prefix "$prefix" >/dev/null
installed=$(cd "$prefix" && find . -type f -printf '%P\n' | LC_ALL=C sort)
[[ $installed == "$expected" ]] || fail "install tree:"$'\n'"$(diff <(echo "$expected") <(echo "$installed"))"

cli=$prefix/bin/quadrion-cli
for flag in --version -V; do
  out=$("$cli" "$flag")
  [[ $out == "quadrion-cli $version" ]] || fail "$flag printed '$out'"
done

# The release as the changelog and the AppStream metadata give it: one version,
# a Debian revision, the distribution, a maintainer who can be written to.
changelog_top=$(zcat "$prefix/share/doc/quadrion/changelog.Debian.gz" 2>&1 | head -1) || true
[[ $changelog_top =~ ^quadrion\ \(("$version"-[0-9]+)\)\ bookworm\;\ urgency= ]] ||
  fail "changelog begins '$changelog_top'"
package_version=${BASH_REMATCH[1]:-}
grep -q "<release version=\"$version\" date=\"[0-9-]*\"" "$prefix/share/metainfo/quadrion.metainfo.xml" ||
  fail "AppStream metadata lack the release $version"

# "Open with" for the transfers the window reads, the files passed to it.
grep -q '^MimeType=.*audio/flac;.*audio/x-wav;' "$prefix/share/applications/quadrion.desktop" ||
  fail "the desktop entry names no sound-file types"
grep -q '^Exec=quadrion %F$' "$prefix/share/applications/quadrion.desktop" ||
  fail "the desktop entry passes no files"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$prefix/share/applications/quadrion.desktop" || fail "desktop entry"
fi
if command -v appstreamcli >/dev/null; then
  # Warnings are shown; an error fails.
  report=$(appstreamcli validate --no-net "$prefix/share/metainfo/quadrion.metainfo.xml" 2>&1) || true
  echo "$report"
  if grep -q '^E:' <<<"$report"; then fail "AppStream metadata"; fi
fi

# The commands and each one's options, as --help gives them.
commands=$("$cli" --help | sed -n '/^Subcommands:/,$p' | grep -oE '^  [a-z][a-z0-9-]*' | tr -d ' ')
[[ -n $commands ]] || fail "no commands in --help"
help_options() {
  "$cli" "$@" --help | grep -oE '^  -[^ ]+' | tr ',' '\n' | tr -d ' ' | LC_ALL=C sort
}

for command in $commands; do
  if ! zcat "$prefix/share/man/man1/quadrion-cli.1.gz" | grep -qx "\.SS $command"; then
    fail "manual page lacks '$command'"
  fi
done
if command -v groff >/dev/null; then
  for page in quadrion quadrion-cli; do
    warnings=$(zcat "$prefix/share/man/man1/$page.1.gz" | groff -man -Tutf8 -ww -z 2>&1) || true
    [[ -z $warnings ]] || fail "$page.1: $warnings"
  done
fi

# Read at 80 columns, no line is longer and no word is broken across lines.
if command -v man >/dev/null; then
  for page in quadrion quadrion-cli; do
    text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$prefix/share/man/man1/$page.1.gz" 2>&1)
    wrong=$(export LC_ALL=C.UTF-8; while IFS= read -r line; do
      if ((${#line} > 80)) || [[ $line =~ [[:alnum:]][-‐]$ ]]; then echo "$line"; fi
    done <<<"$text")
    [[ -z $wrong ]] || fail "$page.1 at 80 columns:"$'\n'"$wrong"
  done
fi

# The completion offers exactly the commands and options that --help lists.
complete_words() {
  bash -c 'source "$1"; shift
           COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _quadrion_cli
           printf "%s\n" "${COMPREPLY[@]}"' _ \
    "$prefix/share/bash-completion/completions/quadrion-cli" quadrion-cli "$@" | LC_ALL=C sort
}
[[ $(complete_words "") == "$(LC_ALL=C sort <<<"$commands")" ]] ||
  fail "completed commands: $(complete_words "" | tr '\n' ' ')"
[[ $(complete_words -) == "$(help_options)" ]] ||
  fail "completed options:"$'\n'"$(diff <(help_options) <(complete_words -))"
for command in $commands; do
  [[ $(complete_words "$command" -) == "$(help_options "$command")" ]] ||
    fail "completed options of $command:"$'\n'"$(diff <(help_options "$command") <(complete_words "$command" -))"
done
[[ $(complete_words demod --gate "") == $'off\non' ]] || fail "completed values of --gate"

# The Debian packages: quadrion-cli (no Qt) and quadrion (the window).
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/deb" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; fail "cpack"; }
# The font the window asks for, and the package that has it.
window_font_file=$(fc-match -f '%{file}' 'DejaVu Sans Condensed' 2>/dev/null) || true
window_font_package=$(dpkg -S "$window_font_file" 2>/dev/null | cut -d: -f1) || true
[[ $window_font_file == *DejaVuSansCondensed* && -n $window_font_package ]] ||
  fail "no package has the window's font here ('$window_font_file')"

for package in quadrion-cli quadrion; do
  deb=$(find "$scratch/deb" -maxdepth 1 -name "${package}_*.deb" | head -1)
  ddeb=$(find "$scratch/deb" -maxdepth 1 -name "${package}-dbgsym_*.ddeb" | head -1)
  if [[ -z $deb ]]; then
    fail "no $package .deb"
    continue
  fi
  echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"
  if [[ $package == quadrion-cli ]]; then
    files=$cli_files programs=quadrion-cli
    needs=(libc6 libsndfile1 libsoxr0)
    shuns='libqt6|fonts-'
  else
    files=$window_files programs=quadrion
    # libsndfile and libsoxr: File > Play transfer reads as the tool reads.
    needs=(libc6 libasound2 libqt6widgets6 libqt6svg6 libsndfile1 libsoxr0 "$window_font_package")
    shuns='quadrion-cli'
  fi
  packaged=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./usr/||' | LC_ALL=C sort)
  [[ $packaged == "$files" ]] || fail "$package files:"$'\n'"$(diff <(echo "$files") <(echo "$packaged"))"
  [[ $(dpkg-deb -f "$deb" Package) == "$package" ]] || fail "$deb is not $package"
  [[ $(dpkg-deb -f "$deb" Version) == "$package_version" ]] ||
    fail "$package version $(dpkg-deb -f "$deb" Version), changelog $package_version"
  maintainer=$(dpkg-deb -f "$deb" Maintainer)
  address='<[^@>]+@[^>]+>$' reserved='\.(invalid|test|localhost)>$'
  [[ $maintainer =~ $address && ! $maintainer =~ $reserved ]] ||
    fail "Maintainer '$maintainer' cannot be written to"
  zcat "$prefix/share/doc/$package/changelog.Debian.gz" | grep -qF -- " -- $maintainer  " ||
    fail "the changelog of $package is not signed by the Maintainer"
  depends=$(dpkg-deb -f "$deb" Depends)
  echo "  Depends: $depends"
  echo "  Recommends: $(dpkg-deb -f "$deb" Recommends)"
  for library in "${needs[@]}"; do
    grep -qE "(^|, )$library( |,|$)" <<<"$depends" || fail "$package: Depends lacks $library"
  done
  if grep -qE "(^|, )($shuns)" <<<"$depends"; then fail "$package depends on $shuns"; fi
  if command -v lintian >/dev/null; then
    # The hardening tags are only information: they are asked for by name.
    verdict=$(lintian --allow-root -I "$deb" 2>&1) || true
    echo "  lintian: ${verdict:-no tags}"
    if grep -qE '^[EW]:' <<<"$verdict"; then fail "lintian reports errors or warnings on $package"; fi
    if grep -q ' hardening-' <<<"$verdict"; then fail "lintian reports hardening tags on $package"; fi
  fi

  # The program is stripped; its symbols are in the -dbgsym package, under
  # the build-id it carries.
  if [[ -z $ddeb ]]; then
    fail "no $package-dbgsym package"
  else
    unpacked=$scratch/unpacked-$package
    dpkg-deb -x "$deb" "$unpacked"
    dpkg-deb -x "$ddeb" "$unpacked"
    for program in $programs; do
      binary=$unpacked/usr/bin/$program
      id=$(readelf -n "$binary" | sed -n 's/^ *Build ID: //p')
      debug=$unpacked/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug
      if readelf -S "$binary" | grep -qE '\.(symtab|debug_info)'; then fail "$program is not stripped"; fi
      if [[ -z $id ]] || ! readelf -S "$debug" 2>/dev/null | grep -q '\.debug_info'; then
        fail "no debug symbols of $program (build-id '$id')"
      fi
    done
  fi

  # Installed in a clean Debian 12 root from its Depends alone, where
  # mmdebstrap can build one (QUADRION_CLEAN_ROOT=0 leaves this out).
  if [[ ${QUADRION_CLEAN_ROOT:-1} != 0 ]] && command -v mmdebstrap >/dev/null; then
    if ! bash "$source_dir/scripts/clean_install.sh" "$deb" "$build/apt-cache" >"$scratch/root-$package.log" 2>&1; then
      tail -n 40 "$scratch/root-$package.log"
      fail "$package in a clean root"
    else
      grep '^clean root:' "$scratch/root-$package.log" | sed 's/^/  /'
    fi
  else
    echo "  (no clean-root install: mmdebstrap missing or QUADRION_CLEAN_ROOT=0)"
  fi
done

# Packaging the same build again, later, gives the same bytes.
sleep 1
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/again" >/dev/null 2>&1 || fail "cpack again"
for package in "$scratch"/deb/*.deb "$scratch"/deb/*.ddeb; do
  cmp -s "$package" "$scratch/again/$(basename "$package")" ||
    fail "$(basename "$package") differs when packaged again"
done

((failures == 0)) || exit 1
echo "install tree, manual pages, completion and packages: fine"
