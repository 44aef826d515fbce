#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs the Debian 12 packages that are missing: `setup.sh run` what building
# and running the window and the command-line tool need; `setup.sh` (or
# `setup.sh test`) that and everything the tests need besides (the JACK and
# PipeWire servers, Xvfb, clang for the fuzzers, the packaging checks, the
# Windows cross compiler and Wine, a decimal-comma locale).
set -euo pipefail
run_packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libsndfile1-dev libsoxr-dev libasound2-dev libasound2-plugins libcli11-dev
  libfftw3-dev libpipewire-0.3-dev
  fonts-dejavu-extra libqt6svg6 help2man
)
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  jackd2 libjack-jackd2-dev xvfb xauth
  pipewire pipewire-bin wireplumber
  clang libclang-rt-14-dev
  dpkg-dev lintian desktop-file-utils appstream mmdebstrap
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix wine64 zip
  locales
)
mode=${1:-test}
case "$mode" in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *)
    echo "usage: setup.sh [run|test]" >&2
    exit 2
    ;;
esac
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
[ "$mode" = run ] && exit 0
# A locale that writes a decimal comma, for the tests that numbers in files keep their point.
if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
  $sudo localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
