#!/bin/sh
# Builds the drive-link, hub socket-server and workbook tests with ThreadSanitizer (build-tsan/)
# and, with them the tests of whatever parses line, socket or file input (the hub's framing
# and engine with drive-sim, MODBUS text, the console's replies, table files), with
# AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer (build-asan/), and runs them;
# or builds the parsers' libFuzzer targets with clang under the same sanitizers (build-fuzz/)
# and runs each: the hub's line framing and reply gate, the console's reading of the hub's
# replies, the workbook reader and updater. Not part of the CI run: the instrumented builds
# take a while (CMAKE_BUILD_PARALLEL_LEVEL bounds their jobs). Every step runs even when an
# earlier one failed; the failures are listed at the end, and the exit status is 1 then.
#   scripts/sanitize.sh                 tsan and asan
#   scripts/sanitize.sh tsan|asan       one of them
#   scripts/sanitize.sh fuzz [seconds]  every fuzz target, each for `seconds` (default 120)
set -u
cd "$(dirname "$0")/.." || exit 1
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
# What parses the line (the hub's framing and engine, drive-sim, MODBUS text), the console's
# replies, and table files: run under AddressSanitizer only.
asan_targets="tst_hubframing tst_hubengine tst_hubline tst_replydispatch tst_replyfaults tst_modbus tst_tablefiles tst_tablefiles_single tst_tableload drive-sim"
asan_tests='tst_(hubframing|hubengine|hubline|replydispatch|replyfaults|modbus|tablefiles|tablefiles_single|tableload)$'
which=${1:-all}
launcher=""
command -v ccache >/dev/null && launcher="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache"
asan="-fsanitize=address,undefined -fno-sanitize-recover=undefined"
# Leaks are reported; only Qt's own one-time allocations are suppressed (scripts/lsan.supp).
asan_env() {
  export ASAN_OPTIONS="detect_leaks=1" UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1" \
    LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp print_suppressions=0"
}

configure() {
  dir=$1 flags=$2
  shift 2
  # shellcheck disable=SC2086
  cmake -S "$root" -B "$root/$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $launcher \
    -DCMAKE_CXX_FLAGS="$flags -fno-omit-frame-pointer" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags" "$@"
}

# extra_dirs: further directories to build and run (all of their tests); more_targets and
# more_tests: further test programs and the ctest pattern that runs them.
run() {
  dir=$1 flags=$2 extra_dirs=$3 more_targets=${4:-} more_tests=${5:-}
  if ! configure "$dir" "$flags"; then
    failed "$dir: configure"
    return
  fi
  extra_targets=""
  for d in $extra_dirs; do
    extra_targets="$extra_targets $d/all"
  done
  # What builds is run even when another target does not: its tests then show as not run.
  # The build runs instrumented tools of its own (the console's pictures are drawn by one): no
  # parser of outside input, and Qt's one-time allocations would fail them.
  # shellcheck disable=SC2086
  ASAN_OPTIONS="detect_leaks=0" \
    cmake --build "$root/$dir" --target $targets $more_targets $extra_targets -- -k 0 || failed "$dir: build"
  run_tests "$dir: drive-link tests" "$root/$dir" -R "$tests"
  if [ -n "$more_tests" ]; then
    run_tests "$dir: line, reply and file parsers" "$root/$dir" -R "$more_tests"
  fi
  for d in $extra_dirs; do
    run_tests "$dir: $d" "$root/$dir/$d"
  done
}

# Each fuzz target: its build path, its seeds in the tree, and libFuzzer options of its own.
fuzz_targets="
fuzz_lineframing tests/hub/fuzz tests/hub/fuzz-corpus/lineframing
fuzz_replygate tests/hub/fuzz tests/hub/fuzz-corpus/replygate
fuzz_hubreplies tests/link/fuzz tests/link/fuzz-corpus
fuzz_workbook tests/workbook/fuzz tests/workbook/fuzz-corpus
fuzz_workbookupdater tests/workbook/fuzz tests/workbook/fuzz-corpus-updater+tests/workbook/fuzz-corpus
"

fuzz() {
  seconds=$1
  if ! CC=clang CXX=clang++ configure build-fuzz "$asan" -DSUITE_FUZZ=ON; then
    failed "build-fuzz: configure"
    return
  fi
  names=$(echo "$fuzz_targets" | cut -d' ' -f1 | tr '\n' ' ')
  # shellcheck disable=SC2086
  cmake --build "$root/build-fuzz" --target $names -- -k 0 || failed "build-fuzz: build"
  asan_env
  mkdir -p "$root/build-fuzz/findings"
  echo "$fuzz_targets" | while read -r name dir seeds; do
    [ -n "$name" ] || continue
    binary="$root/build-fuzz/$dir/$name"
    if [ ! -x "$binary" ]; then
      echo "$name" >> "$root/build-fuzz/findings/failed"
      continue
    fi
    # New inputs go to build-fuzz/corpus-<target>; the seeds in the tree stay as they are. A
    # finding is written to build-fuzz/findings/ and ends that target's run with a failure.
    corpus="$root/build-fuzz/corpus-$name"
    mkdir -p "$corpus"
    set -- "$corpus"
    for seed in $(echo "$seeds" | tr '+' ' '); do
      set -- "$@" "$root/$seed"
    done
    extra=""
    case $name in
      fuzz_workbook*) extra="-max_len=65536 -dict=$root/tests/workbook/fuzz/workbook.dict" ;;
    esac
    echo "sanitize.sh: $name for $seconds s"
    # shellcheck disable=SC2086
    "$binary" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=3072 -print_final_stats=1 \
      -artifact_prefix="$root/build-fuzz/findings/$name-" $extra "$@" \
      || echo "$name" >> "$root/build-fuzz/findings/failed"
  done
  # The loop runs in a subshell of the pipe: what failed comes back through the file.
  if [ -s "$root/build-fuzz/findings/failed" ]; then
    while read -r name; do
      failed "$name"
    done < "$root/build-fuzz/findings/failed"
  fi
  rm -f "$root/build-fuzz/findings/failed"
}

# Lists every failure noted; 1 when there was any.
report() {
  if [ -n "$failures" ]; then
    echo "sanitize.sh: failed:$failures" >&2
    exit 1
  fi
  echo "sanitize.sh: all passed"
  exit 0
}

if [ "$which" = fuzz ]; then
  fuzz "${2:-120}"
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
  # Reports go to files, so that the programs the tests start (drive-sim), whose output no
  # one reads, are heard too.
  reports="$root/build-asan/sanitizer-reports"
  rm -rf "$reports"
  mkdir -p "$reports"
  ASAN_OPTIONS="$ASAN_OPTIONS log_path=$reports/asan"
  UBSAN_OPTIONS="$UBSAN_OPTIONS log_path=$reports/ubsan"
  run build-asan "$asan" "tests/hubserver tests/workbook" "$asan_targets" "$asan_tests"
  for report in "$reports"/*; do
    [ -e "$report" ] || continue
    failed "build-asan: sanitizer report $report"
    sed -n 1,60p "$report" >&2
  done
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
