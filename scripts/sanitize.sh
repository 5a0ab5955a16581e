#!/bin/sh
# Builds the drive-link tests with ThreadSanitizer (build-tsan/) and with AddressSanitizer
# and UndefinedBehaviorSanitizer (build-asan/), and runs them. Not part of the CI run: the
# instrumented builds take a while.
#   scripts/sanitize.sh            both
#   scripts/sanitize.sh tsan|asan  one of them
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
targets="tst_linkunits tst_hubclient tst_hubstress tst_mainwindowlink"
which=${1:-all}

run() {
  dir=$1 flags=$2
  cmake -S "$root" -B "$root/$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS="$flags -fno-omit-frame-pointer" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags"
  cmake --build "$root/$dir" --target $targets
  (cd "$root/$dir" && QT_QPA_PLATFORM=offscreen ctest -R 'tst_(linkunits|hubclient|hubstress|mainwindowlink)$' \
    --output-on-failure)
}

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
    run build-tsan "-fsanitize=thread"
fi
if [ "$which" = all ] || [ "$which" = asan ]; then
  ASAN_OPTIONS="detect_leaks=0" UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1" \
    run build-asan "-fsanitize=address,undefined -fno-sanitize-recover=undefined"
fi

# CAN switch-off and switch-on in quick succession, under ThreadSanitizer: the receive thread,
# the adapter lock and the sample queue against the GUI thread.
if [ "$which" = all ] || [ "$which" = tsan ]; then
  cmake --build "$root/build-tsan" --target tst_canlink
  (cd "$root/build-tsan" && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/build-tsan/tsan.supp" \
    QT_QPA_PLATFORM=offscreen ctest -R '^tst_canlink$' --output-on-failure)
fi
