#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Cross-builds quadrion-cli and the window quadrion.exe for 64-bit Windows with
# Debian's MinGW-w64:
#   bash scripts/build-windows.sh [BUILD_DIR]      (default build-windows)
# The libraries it links (libsndfile with FLAC, Ogg Vorbis and Opus, libsoxr,
# FFTW, and glibc's cosf for libFLAC) are built from Debian's own source packages, fetched through an apt
# configuration of this script's own (a deb-src entry for the mirror the
# machine already uses), and linked statically, so that the program needs no
# DLL beyond Windows' own. They are kept in BUILD_DIR/deps: a second run
# rebuilds only the programs. Makes BUILD_DIR/quadrion-cli.exe, BUILD_DIR/quadrion.exe
# and BUILD_DIR/quadrion-VERSION-windows-x86_64.zip with both, and the checks
# BUILD_DIR/quadrion-sound-check.exe (tests/windows/sound_check.cpp) and
# BUILD_DIR/quadrion-window-check.exe (tests/windows/window_check.cpp).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "${1:-$root/build-windows}" && cd "${1:-$root/build-windows}" && pwd)
host=x86_64-w64-mingw32
deps=$out/deps
prefix=$deps/prefix
jobs=${QUADRION_JOBS:-$(nproc)}
# Debian's source packages, and how each is configured: a change to either
# rebuilds that library.
# libsndfile builds FLAC only together with Vorbis and Opus; glibc gives
# libFLAC its cosf (packaging/windows/glibc-cosf/cosf.c).
packages=(libogg glibc flac libvorbis opus libsndfile libsoxr fftw3)
recipe_version=2
# A package whose recipe changed since: only it is built again.
declare -A recipe_of=([glibc]=3 [flac]=3)
# The few glibc sources cosf is made of (and its licence), out of its 19 MB
# tarball: unpacking and patching all of glibc would take minutes. Debian's
# patches leave these files alone, but for a part of math_config.h that cosf
# does not use.
glibc_files=(sysdeps/ieee754/flt-32/s_cosf.c sysdeps/ieee754/flt-32/s_sincosf.h
  sysdeps/ieee754/flt-32/math_config.h sysdeps/x86/fpu/sincosf_poly.h
  sysdeps/x86/fpu/s_sincosf_data.c COPYING.LIB)

for tool in $host-g++-posix $host-gcc-posix apt-get dpkg-source zip; do
  command -v "$tool" >/dev/null || {
    echo "build-windows: $tool is missing (bash scripts/setup.sh installs it)" >&2
    exit 1
  }
done

# --- Debian's sources, through an apt configuration of our own -------------
mirror() {
  local uri
  uri=$(grep -h -E '^URIs:' /etc/apt/sources.list.d/*.sources 2>/dev/null |
    awk '{print $2}' | grep -v security | head -n1 || true)
  if [ -z "$uri" ]; then
    uri=$(grep -h -E '^deb ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
      grep -v security | awk '{for (i = 2; i <= NF; ++i) if ($i ~ /^[a-z]+:\/\//) {print $i; exit}}' |
      head -n1 || true)
  fi
  echo "${uri:-http://deb.debian.org/debian}"
}

apt_dir=$deps/apt
apt_options=(
  -o Dir::Etc::SourceList="$apt_dir/sources.list" -o Dir::Etc::SourceParts="$apt_dir/parts"
  -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache"
  -o Dir::Etc::Preferences="$apt_dir/preferences" -o Dir::Etc::PreferencesParts="$apt_dir/parts"
  -o Debug::NoLocking=1 -o APT::Sandbox::User=root
)
apt_ready=0
apt_update() {
  ((apt_ready)) && return
  mkdir -p "$apt_dir/parts" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
  : >"$apt_dir/preferences"
  echo "deb-src $(mirror) bookworm main" >"$apt_dir/sources.list"
  apt-get "${apt_options[@]}" update -qq
  apt_ready=1
}

# Unpacks Debian's source package $1 (with Debian's patches) into $deps/src/$1.
fetch() {
  local package=$1 dir=$deps/src/$1
  [ -e "$dir/.unpacked" ] && return
  apt_update
  rm -rf "$dir" && mkdir -p "$dir"
  local only=()
  [ "$package" = glibc ] && only=(--download-only)
  (cd "$dir" && apt-get "${apt_options[@]}" source -qq "${only[@]}" "$package" >fetch.log 2>&1 &&
    if ((${#only[@]})); then
      tar -xJf ./*.orig.tar.xz --wildcards "${glibc_files[@]/#/*/}" &&
        tar -xJf ./*.debian.tar.xz -C "$(find . -mindepth 1 -maxdepth 1 -type d)" debian/copyright &&
        rm -f ./*.tar.xz
    fi) || {
    cat "$dir/fetch.log" >&2
    echo "build-windows: cannot fetch Debian's source of $package" >&2
    exit 1
  }
  touch "$dir/.unpacked"
}

src() { find "$deps/src/$1" -mindepth 1 -maxdepth 1 -type d | head -n1; }

export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig
export PKG_CONFIG_PATH=
toolchain=$root/packaging/windows/mingw-w64.cmake
glue=$root/packaging/windows/glibc-cosf
cmake_dep() {
  cmake -S "$1" -B "$2" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DQUADRION_WINDOWS_DEPS="$prefix" -DBUILD_SHARED_LIBS=OFF \
    -DBUILD_TESTING=OFF "${@:3}" >"$2.log" 2>&1 &&
    cmake --build "$2" -j"$jobs" >>"$2.log" 2>&1 && cmake --install "$2" >>"$2.log" 2>&1
}
autotools_dep() {
  (cd "$1" && ./configure --host=$host --prefix="$prefix" --enable-static --disable-shared \
    CC=$host-gcc-posix CXX=$host-g++-posix CFLAGS=-O2 "${@:3}" &&
    make -j"$jobs" && make install) >"$2.log" 2>&1
}

build_dep() {
  local package=$1 s b
  s=$(src "$package")
  b=$deps/build/$package
  rm -rf "$b"
  mkdir -p "$deps/build"
  case $package in
    libogg) cmake_dep "$s" "$b" -DINSTALL_DOCS=OFF ;;
    glibc)
      # As glibc builds its libm for x86-64 without FMA: no contraction.
      glibc_cc() {
        $host-gcc-posix -O2 -ffp-contract=off -std=gnu11 -include "$glue/glue.h" -I"$glue/include" \
          -I"$s" -I"$s/sysdeps/x86/fpu" -I"$s/sysdeps/ieee754/flt-32" -c "$glue/$1.c" -o "$b/$1.o"
      }
      mkdir -p "$b" && { glibc_cc cosf && glibc_cc cosf_data; } >"$b.log" 2>&1
      ;;
    flac)
      # Debian's amd64 libFLAC is built at -O2 -funroll-loops (its configure's
      # -O3 comes before dpkg's -O2); at CMake's -O3 the encoder picks other
      # predictors, so the same audio would give other FLAC bytes than Linux's.
      # Its window's cosf is glibc's, put into the library.
      cmake_dep "$s" "$b" "-DCMAKE_C_FLAGS_RELEASE=-O2 -funroll-loops -DNDEBUG -Dcosf=quadrion_glibc_cosf" \
        -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOCS=OFF \
        -DBUILD_CXXLIBS=OFF -DINSTALL_MANPAGES=OFF -DWITH_STACK_PROTECTOR=OFF -DWITH_FORTIFY_SOURCE=OFF &&
        $host-ar rs "$prefix/lib/libFLAC.a" "$deps/build/glibc/cosf.o" "$deps/build/glibc/cosf_data.o" \
          >>"$b.log" 2>&1
      ;;
    libvorbis) cmake_dep "$s" "$b" ;;
    opus)
      # Its release tarball lacks part of its CMake build: the configure script.
      cp -a "$s" "$b" && autotools_dep "$b" "$b" --disable-doc --disable-extra-programs \
        --disable-stack-protector
      ;;
    libsndfile)
      # FLAC, Ogg Vorbis and Opus; MPEG (mpg123, LAME) stays out.
      # libFLAC is static: its functions are not a DLL's imports.
      cmake_dep "$s" "$b" -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DENABLE_CPACK=OFF \
        -DCMAKE_C_FLAGS=-DFLAC__NO_DLL -DENABLE_EXTERNAL_LIBS=ON -DENABLE_MPEG=OFF -DCMAKE_DISABLE_FIND_PACKAGE_mpg123=ON \
        -DCMAKE_DISABLE_FIND_PACKAGE_mp3lame=ON -DCMAKE_DISABLE_FIND_PACKAGE_Speex=ON \
        -DCMAKE_DISABLE_FIND_PACKAGE_SQLite3=ON \
        -DINSTALL_MANPAGES=OFF -DINSTALL_PKGCONFIG_MODULE=ON
      ;;
    libsoxr)
      cmake_dep "$s" "$b" -DWITH_OPENMP=OFF -DWITH_LSR_BINDINGS=OFF -DBUILD_EXAMPLES=OFF \
        -DBUILD_TESTS=OFF -DWITH_DEV_TRACE=OFF
      ;;
    fftw3)
      # Double precision with the vector kernels Debian's amd64 build has; one thread.
      cp -a "$s" "$b" && autotools_dep "$b" "$b" --disable-fortran --disable-doc \
        --enable-sse2 --enable-avx --enable-avx2 --with-our-malloc
      ;;
  esac || {
    tail -n 40 "$b.log" >&2
    echo "build-windows: building $package for Windows failed (log: $b.log)" >&2
    exit 1
  }
}

mkdir -p "$deps/stamps"
for package in "${packages[@]}"; do
  stamp=$deps/stamps/$package
  want="$package recipe ${recipe_of[$package]:-$recipe_version} $(sha256sum <"$toolchain" | cut -c1-16)"
  [ -e "$stamp" ] && [ "$(cat "$stamp")" = "$want" ] && continue
  echo "build-windows: $package from Debian's source"
  fetch "$package"
  build_dep "$package"
  echo "$want" >"$stamp"
done

# CLI11 is one header, Debian's libcli11-dev as on Linux.
if [ ! -e "$prefix/include/CLI/CLI.hpp" ] || ! cmp -s /usr/include/CLI/CLI.hpp "$prefix/include/CLI/CLI.hpp"; then
  mkdir -p "$prefix/include" "$prefix/share/cmake"
  rm -rf "$prefix/include/CLI" "$prefix/share/cmake/CLI11"
  cp -a /usr/include/CLI "$prefix/include/"
  cp -a /usr/share/cmake/CLI11 "$prefix/share/cmake/"
fi

# libsoxr installs no pkg-config file on Windows.
if [ ! -e "$prefix/lib/pkgconfig/soxr.pc" ]; then
  cat >"$prefix/lib/pkgconfig/soxr.pc" <<PC
prefix=$prefix
Name: soxr
Description: High quality, one-dimensional sample-rate conversion library
Version: $(sed -n 's/^Version: //p' "$(src libsoxr)/debian/changelog" 2>/dev/null | head -n1)
Libs: -L\${prefix}/lib -lsoxr
Cflags: -I\${prefix}/include
PC
fi
# Static libraries need their own dependencies named too (libsndfile's codecs).
mkdir -p "$deps/bin"
printf '#!/bin/sh\nexec pkg-config --static "$@"\n' >"$deps/bin/pkg-config"
chmod +x "$deps/bin/pkg-config"

# --- the program ---------------------------------------------------------------
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$out/tree" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release -DQUADRION_WINDOWS_DEPS="$prefix" "${launcher[@]}" \
  -DPKG_CONFIG_EXECUTABLE="$deps/bin/pkg-config" \
  -DQUADRION_GUI=OFF -DQUADRION_AUDIO=ON -DQUADRION_TESTS=OFF -DQUADRION_BENCH=OFF \
  -DQUADRION_DEBIAN_FLAGS=OFF >"$out/configure.log" || {
  cat "$out/configure.log" >&2
  exit 1
}
cmake --build "$out/tree" -j"$jobs" --target quadrion-cli quadrion quadrion-sound-check \
  quadrion-window-check
$host-strip -o "$out/quadrion-cli.exe" "$out/tree/cli/quadrion-cli.exe"
$host-strip -o "$out/quadrion.exe" "$out/tree/app/win32/quadrion.exe"
# The sound layer's and the window's checks, for the tests under Wine and on a
# Windows machine (not in the zip).
$host-strip -o "$out/quadrion-sound-check.exe" "$out/tree/tests/windows/quadrion-sound-check.exe"
$host-strip -o "$out/quadrion-window-check.exe" "$out/tree/tests/windows/quadrion-window-check.exe"

# --- the zip: the programs, README and its pages, LICENSE and the licences of what they link ---
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$out/tree/CMakeCache.txt")
name=quadrion-$version-windows-x86_64
stage=$out/zip/$name
rm -rf "$out/zip" && mkdir -p "$stage/licences" "$stage/docs"
cp "$out/quadrion-cli.exe" "$out/quadrion.exe" "$stage/"
cp "$root/README.md" "$root/LICENSE" "$stage/"
cp "$root"/docs/*.md "$root"/docs/*.png "$stage/docs/"
for package in "${packages[@]}"; do
  cp "$(src "$package")/debian/copyright" "$stage/licences/$package.txt"
done
cp /usr/share/doc/libcli11-dev/copyright "$stage/licences/cli11.txt"
# The C++ runtime, winpthreads and the C runtime's start-up code, linked in.
cp /usr/share/doc/gcc-mingw-w64-base/copyright "$stage/licences/gcc-runtime.txt"
cp /usr/share/doc/mingw-w64-x86-64-dev/copyright "$stage/licences/mingw-w64.txt"
# One time on every file, so that the zip depends on the sources alone.
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || date +%s)}
find "$stage" -exec touch -h -d "@$epoch" {} +
rm -f "$out/$name.zip"
(cd "$out/zip" && find "$name" -print | LC_ALL=C sort | zip -q -X -D -9 "$out/$name.zip" -@)
echo "$out/quadrion-cli.exe"
echo "$out/quadrion.exe"
echo "$out/$name.zip ($(stat -c %s "$out/$name.zip") bytes)"
