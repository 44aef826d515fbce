#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs one of the packages in a clean Debian 12 root (mmdebstrap's "apt"
# variant, from the mirror) with apt, from its Depends alone, and checks it
# there: the program runs, the other package is not pulled in, purge leaves
# nothing. Prints "clean root: ..." lines; exits non-zero on a failure.
#   bash scripts/clean_install.sh PACKAGE.deb [APT_CACHE_DIR]
# Needs root and mmdebstrap; the cache keeps the downloads for the next run.
set -euo pipefail
deb=$(realpath "$1")
cache=$(realpath -m "${2:-${XDG_CACHE_HOME:-$HOME/.cache}/quadrion-clean-root}")
package=$(dpkg-deb -f "$deb" Package)
mkdir -p "$cache"
checks=$(mktemp)
trap 'rm -f "$checks"' EXIT

# Run inside the root as: bash /tmp/checks PACKAGE
cat >"$checks" <<'CHECKS'
set -euo pipefail
package=$1
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
echo "clean root: $(dpkg-query -W -f='${binary:Package}\n' | wc -l) packages installed"
case $package in
  quadrion-cli)
    quadrion-cli --version
    cd "$(mktemp -d)"
    quadrion-cli synth --seconds 1 -q tone.wav
    quadrion-cli demod -q --output-dir out tone.wav
    ls out | grep -q . || { echo "demod wrote nothing"; exit 1; }
    if dpkg-query -W -f='${binary:Package}\n' | grep -E '^(libqt6|quadrion$)'; then
      echo "quadrion-cli pulled in the above"; exit 1
    fi
    echo "clean root: quadrion-cli synth and demod run; no Qt installed"
    ;;
  quadrion)
    # Without a display: a message and status 1.
    status=0
    message=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM quadrion 2>&1) || status=$?
    if [[ $status != 1 || $message != *"graphical session"* ]]; then
      echo "without a display: status $status, '$message'"; exit 1
    fi
    # On the offscreen platform the window comes up and keeps running.
    status=0
    QT_QPA_PLATFORM=offscreen timeout 5 quadrion >/dev/null 2>&1 || status=$?
    [[ $status == 124 ]] || { echo "offscreen window ended with status $status"; exit 1; }
    font=/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed.ttf
    [[ -e $font ]] || { echo "the window's font is missing ($font)"; exit 1; }
    if installed quadrion-cli; then echo "quadrion pulled in quadrion-cli"; exit 1; fi
    echo "clean root: quadrion says it needs a graphical session (status 1), runs offscreen, has its font"
    ;;
esac
apt-get purge -y -qq "$package" >/dev/null
if installed "$package" || [[ -e /usr/bin/$package || -e /usr/share/doc/$package ]]; then
  echo "$package left files after purge"; exit 1
fi
echo "clean root: $package purged without a trace"
CHECKS

mmdebstrap --variant=apt --mode=root \
  --include="$deb" --hook-dir=/usr/share/mmdebstrap/hooks/file-mirror-automount \
  --skip=download/empty --skip=essential/unlink \
  --setup-hook='mkdir -p "$1"/var/cache/apt/archives' \
  --setup-hook="sync-in $cache /var/cache/apt/archives/" \
  --customize-hook="sync-out /var/cache/apt/archives $cache" \
  --customize-hook="copy-in $checks /tmp" \
  --customize-hook="chroot \"\$1\" bash /tmp/$(basename "$checks") $package" \
  bookworm /dev/null
