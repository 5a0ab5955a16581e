#!/bin/sh
# Builds the drive-link, hub socket-server and workbook tests with ThreadSanitizer (build-tsan/)
# and with AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/), and runs them; or
# builds the workbook reader's fuzz target with clang under both sanitizers (build-fuzz/) and
# runs it. Not part of the CI run: the instrumented builds take a while. Every step runs even
# when an earlier one failed; the failures are listed at the end, and the exit status is 1 then.
#   scripts/sanitize.sh                 tsan and asan
#   scripts/sanitize.sh tsan|asan       one of them
#   scripts/sanitize.sh fuzz [seconds]  the workbook fuzz target (default 300 s)
set -u
cd "$(dirname "$0")/.."
root=$(pwd)
failures=""

# Notes a failed step; with a build directory, also the tests its last ctest run failed.
# (Shell functions share their variables: each one's names are its own.)
failed() {
  f_what=$1 f_dir=${2:-}
  failures="$failures
  $f_what"
  f_log="$f_dir/Testing/Temporary/LastTestsFailed.log"
  if [ -n "$f_dir" ] && [ -s "$f_log" ]; then
    failures="$failures: $(cut -d: -f2 "$f_log" | tr '\n' ' ')"
  fi
}

# Runs ctest with the given arguments in `dir`; a failure is noted under `what`.
run_tests() {
  t_what=$1 t_dir=$2
  shift 2
  rm -f "$t_dir/Testing/Temporary/LastTestsFailed.log"
  (cd "$t_dir" && QT_QPA_PLATFORM=offscreen ctest "$@" --output-on-failure) || failed "$t_what" "$t_dir"
}
targets="tst_linkunits tst_hubclient tst_hubstress tst_mainwindowlink tst_hubclient_single tst_singlelink tst_statusdecoders tst_usbsim_single"
tests='tst_(linkunits|hubclient|hubstress|mainwindowlink|hubclient_single|singlelink|statusdecoders|usbsim_single)$'
which=${1:-all}
launcher=""
command -v ccache >/dev/null && launcher="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache"
asan="-fsanitize=address,undefined -fno-sanitize-recover=undefined"
asan_env() {
  export ASAN_OPTIONS="detect_leaks=0" UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1"
}

configure() {
  dir=$1 flags=$2
  shift 2
  # shellcheck disable=SC2086
  cmake -S "$root" -B "$root/$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $launcher \
    -DCMAKE_CXX_FLAGS="$flags -fno-omit-frame-pointer" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags" "$@"
}

# extra: further targets to build and run (all tests of their directories are run).
run() {
  dir=$1 flags=$2 extra_dirs=$3
  if ! configure "$dir" "$flags"; then
    failed "$dir: configure"
    return
  fi
  extra_targets=""
  for d in $extra_dirs; do
    extra_targets="$extra_targets $d/all"
  done
  # What builds is run even when another target does not: its tests then show as not run.
  # shellcheck disable=SC2086
  cmake --build "$root/$dir" --target $targets $extra_targets -- -k 0 || failed "$dir: build"
  run_tests "$dir: drive-link tests" "$root/$dir" -R "$tests"
  for d in $extra_dirs; do
    run_tests "$dir: $d" "$root/$dir/$d"
  done
}

fuzz() {
  seconds=$1
  CC=clang CXX=clang++ configure build-fuzz "$asan" -DSUITE_FUZZ=ON
  cmake --build "$root/build-fuzz" --target fuzz_workbook || { failed "build-fuzz: build"; return; }
  # New inputs go to build-fuzz/corpus; the seeds in the tree stay as they are. A finding is
  # written to build-fuzz/findings/ and ends the run with a failure.
  mkdir -p "$root/build-fuzz/corpus" "$root/build-fuzz/findings"
  asan_env
  export ASAN_OPTIONS="detect_leaks=1"
  "$root/build-fuzz/tests/workbook/fuzz/fuzz_workbook" \
    -max_total_time="$seconds" -timeout=30 -rss_limit_mb=3072 -max_len=65536 -print_final_stats=1 \
    -dict="$root/tests/workbook/fuzz/workbook.dict" -artifact_prefix="$root/build-fuzz/findings/" \
    "$root/build-fuzz/corpus" "$root/tests/workbook/fuzz-corpus" || failed "fuzz_workbook"
}

# Lists every failure noted; 1 when there was any.
report() {
  if [ -n "$failures" ]; then
    echo "sanitize.sh: failed:$failures" >&2
    exit 1
  fi
  echo "sanitize.sh: all passed"
}

if [ "$which" = fuzz ]; then
  fuzz "${2:-300}"
  report
fi
if [ "$which" = all ] || [ "$which" = tsan ]; then
  mkdir -p "$root/build-tsan"
  # Qt's libraries (and QtTest's watchdog thread) and GLib, which runs Qt's event loops, are
  # not built with ThreadSanitizer: what their own locks order (queued signal delivery,
  # thread start and finish) is invisible to it. Races inside them are
  # not ours to fix; races with our frames only are still reported.
  cat > "$root/build-tsan/tsan.supp" <<'SUPP'
called_from_lib:libQt5Core.so.5
race:libQt5Core.so.5
race:libQt5Test.so.5
race:libglib-2.0.so.0
SUPP
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/build-tsan/tsan.supp" \
    run build-tsan "-fsanitize=thread" ""
fi
if [ "$which" = all ] || [ "$which" = asan ]; then
  # The hub's socket server faces hostile local clients and the workbook reader hostile files.
  # Not in a subshell: the failures it notes are reported at the end.
  asan_env
  run build-asan "$asan" "tests/hubserver tests/workbook"
fi

# CAN switch-off and switch-on in quick succession, under ThreadSanitizer: the receive thread,
# the adapter lock and the sample queue against the GUI thread.
if [ "$which" = all ] || [ "$which" = tsan ]; then
  if cmake --build "$root/build-tsan" --target tst_canlink; then
    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/build-tsan/tsan.supp" \
      run_tests "build-tsan: tst_canlink" "$root/build-tsan" -R '^tst_canlink$'
  else
    failed "build-tsan: build tst_canlink"
  fi
fi
report
