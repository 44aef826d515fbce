#!/usr/bin/env bash
# install_and_package_test.sh BUILD_DIR VERSION
# Installs the built tree into a scratch folder and checks what lands there:
# the file list, the version, the desktop entry and AppStream metadata (where
# their validators are present), the manual pages and the bash completion
# against the programs' own --help. Then builds the .deb and checks its files,
# its dependencies and lintian's verdict (where lintian is present), the
# separate debug symbols, and that packaging again gives the same bytes.
set -euo pipefail
build=$(cd "$1" && pwd)
version=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

expected=$(
  cat <<'LIST'
bin/quadrion
bin/quadrion-cli
share/applications/quadrion.desktop
share/bash-completion/completions/quadrion-cli
share/doc/quadrion/changelog.Debian.gz
share/doc/quadrion/copyright
share/icons/hicolor/scalable/apps/quadrion.svg
share/lintian/overrides/quadrion
share/man/man1/quadrion-cli.1.gz
share/man/man1/quadrion.1.gz
share/metainfo/quadrion.metainfo.xml
LIST
)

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

# The Debian package.
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/deb" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; fail "cpack"; }
deb=$(find "$scratch/deb" -maxdepth 1 -name 'quadrion_*.deb' | head -1)
if [[ -z $deb ]]; then
  fail "no .deb"
else
  echo "package: $(basename "$deb")"
  packaged=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./usr/||' | LC_ALL=C sort)
  [[ $packaged == "$expected" ]] || fail "package files:"$'\n'"$(diff <(echo "$expected") <(echo "$packaged"))"
  [[ $(dpkg-deb -f "$deb" Version) == "$package_version" ]] ||
    fail "package version $(dpkg-deb -f "$deb" Version), changelog $package_version"
  maintainer=$(dpkg-deb -f "$deb" Maintainer)
  address='<[^@>]+@[^>]+>$' reserved='\.(invalid|test|localhost)>$'
  [[ $maintainer =~ $address && ! $maintainer =~ $reserved ]] ||
    fail "Maintainer '$maintainer' cannot be written to"
  zcat "$prefix/share/doc/quadrion/changelog.Debian.gz" | grep -qF -- " -- $maintainer  " ||
    fail "the changelog is not signed by the Maintainer"
  depends=$(dpkg-deb -f "$deb" Depends)
  echo "Depends: $depends"
  for library in libc6 libasound2 libsndfile1 libqt6widgets6 libqt6svg6; do
    grep -qE "(^|, )$library( |,|$)" <<<"$depends" || fail "Depends lacks $library"
  done
  if command -v lintian >/dev/null; then
    # The hardening tags are only information: they are asked for by name.
    verdict=$(lintian --allow-root -I "$deb" 2>&1) || true
    echo "lintian: ${verdict:-no tags}"
    if grep -qE '^[EW]:' <<<"$verdict"; then fail "lintian reports errors or warnings"; fi
    if grep -q ' hardening-' <<<"$verdict"; then fail "lintian reports hardening tags"; fi
  fi

  # The programs are stripped; their symbols are in the -dbgsym package, under
  # the build-id each program carries.
  ddeb=$(find "$scratch/deb" -maxdepth 1 -name 'quadrion-dbgsym_*.ddeb' | head -1)
  if [[ -z $ddeb ]]; then
    fail "no -dbgsym package"
  else
    unpacked=$scratch/unpacked
    dpkg-deb -x "$deb" "$unpacked"
    dpkg-deb -x "$ddeb" "$unpacked"
    for program in quadrion quadrion-cli; do
      binary=$unpacked/usr/bin/$program
      id=$(readelf -n "$binary" | sed -n 's/^ *Build ID: //p')
      debug=$unpacked/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug
      if readelf -S "$binary" | grep -qE '\.(symtab|debug_info)'; then fail "$program is not stripped"; fi
      if [[ -z $id ]] || ! readelf -S "$debug" 2>/dev/null | grep -q '\.debug_info'; then
        fail "no debug symbols of $program (build-id '$id')"
      fi
    done
  fi

  # Packaging the same build again, later, gives the same bytes.
  sleep 1
  cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/again" >/dev/null 2>&1 || fail "cpack again"
  for package in "$deb" "$ddeb"; do
    [[ -n $package ]] || continue
    cmp -s "$package" "$scratch/again/$(basename "$package")" ||
      fail "$(basename "$package") differs when packaged again"
  done
fi

((failures == 0)) || exit 1
echo "install tree, manual pages, completion and package: fine"
