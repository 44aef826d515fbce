#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs the Debian 12 packages the build and the tests need, where missing.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev libsndfile1-dev libsoxr-dev libasound2-dev libasound2-plugins libcli11-dev
  libfftw3-dev
  jackd2 libjack-jackd2-dev xvfb xauth fonts-dejavu-extra libqt6svg6
  libpipewire-0.3-dev pipewire pipewire-bin wireplumber
  clang libclang-rt-14-dev
  help2man dpkg-dev lintian desktop-file-utils appstream mmdebstrap
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix wine64 zip
  locales
)
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# A locale that writes a decimal comma, for the tests that numbers in files keep their point.
if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
  $sudo localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
