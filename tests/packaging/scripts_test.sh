#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# scripts_test.sh SOURCE: the run command sets up only what running needs and,
# without a display, says what to run next; the test command sets up all.
# setup.sh and run.sh run in a copy of the scripts folder with stand-ins for
# dpkg-query (nothing installed), apt-get (records what it would install),
# the locale tools and the build, so that nothing is installed or built.
set -uo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

mkdir -p "$work/bin" "$work/repo/scripts" "$work/repo/build-run/cli"
cp "$source_dir/scripts/setup.sh" "$source_dir/scripts/run.sh" "$work/repo/scripts/"
printf '#!/usr/bin/env bash\nexit 1\n' >"$work/bin/dpkg-query"
printf '#!/usr/bin/env bash\n[ "$1" = install ] && shift 4 && echo "$@" >>"%s/installed"\nexit 0\n' \
  "$work" >"$work/bin/apt-get"
printf '#!/usr/bin/env bash\n"$@"\n' >"$work/bin/sudo"
printf '#!/usr/bin/env bash\necho de_DE.utf8\n' >"$work/bin/locale"
printf '#!/usr/bin/env bash\nexit 0\n' >"$work/bin/localedef"
chmod +x "$work/bin/"*
installs() {
  rm -f "$work/installed"
  PATH="$work/bin:$PATH" bash "$work/repo/scripts/setup.sh" "$@" >/dev/null 2>&1
  tr ' ' '\n' <"$work/installed" 2>/dev/null | sort
}
run_set=$(installs run)
test_set=$(installs)
for tool in g++-mingw-w64-x86-64-posix wine64 clang lintian mmdebstrap jackd2 xvfb libgtest-dev; do
  grep -qx "$tool" <<<"$run_set" && fail "setup.sh run installs $tool, a test tool"
  grep -qx "$tool" <<<"$test_set" || fail "setup.sh (the test command's) does not install $tool"
done
for need in cmake qt6-base-dev libsndfile1-dev libpipewire-0.3-dev fonts-dejavu-extra; do
  grep -qx "$need" <<<"$run_set" || fail "setup.sh run does not install $need"
done
[ -n "$(comm -23 <(echo "$run_set") <(echo "$test_set"))" ] &&
  fail "the test command's set lacks some of the run command's"
grep -q 'scripts/setup.sh$' "$source_dir/scripts/test.sh" ||
  fail "test.sh does not set up everything"

# Without a display: the measurement, then what to run next; its status kept.
printf '#!/usr/bin/env bash\nexit 0\n' >"$work/repo/scripts/build.sh"
printf '#!/usr/bin/env bash\necho "measurement table"\nexit ${MEASURE_STATUS:-0}\n' \
  >"$work/repo/build-run/cli/quadrion-cli"
chmod +x "$work/repo/build-run/cli/quadrion-cli"
for status in 0 3; do
  output=$(env -u DISPLAY -u WAYLAND_DISPLAY PATH="$work/bin:$PATH" MEASURE_STATUS=$status \
    bash "$work/repo/scripts/run.sh" 2>&1)
  got=$?
  [ "$got" = "$status" ] || fail "run.sh ended with $got after a measurement that ended with $status"
  [[ $output == *"measurement table"* ]] || fail "run.sh ran no measurement: $output"
  [[ $output == *"quadrion-cli demod IN.wav OUT.wav"* ]] || fail "run.sh says nothing to run next"
  [[ $output == *"quadrion-cli synth "* ]] || fail "run.sh gives no example"
done
((failures == 0)) && echo "run and test set-up: as they should be"
((failures == 0))
