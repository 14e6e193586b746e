#!/usr/bin/env bash
# Sets the project up on a Debian machine, builds it and runs it.
#   ./run.sh demo   the built-in emulated machine, running and answering
#   ./run.sh test   every test, then again under AddressSanitizer + UBSan, then
#                   each fuzz harness for a bounded time (docs/fuzzing.md)
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(cmake ninja-build g++ libgtest-dev libgmock-dev libbenchmark-dev libsqlite3-dev
          nlohmann-json3-dev qt6-base-dev qt6-base-dev-tools libgl1-mesa-dev pkg-config ccache
          libx11-dev libxtst-dev libxrandr-dev libevdev-dev qt6-qpa-plugins xvfb x11-utils xdotool openbox
          clang libclang-rt-14-dev)
JOBS=${JOBS:-$(nproc)}
# ccache (when installed) shares compilations between clones and between
# the build folders: paths inside the tree are hashed relative to it, and
# precompiled headers are cached too.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(pwd)} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}
TEST_TIMEOUT=${TEST_TIMEOUT:-300}

usage() {
  echo "usage: ./run.sh demo | test" >&2
  exit 2
}

install_missing_packages() {
  local missing=() p
  for p in "${PACKAGES[@]}"; do
    dpkg -s "$p" 2>/dev/null | grep -q '^Status: install ok installed' || missing+=("$p")
  done
  ((${#missing[@]} == 0)) && return
  echo "==> Installing ${missing[*]}"
  local as_root=()
  [[ $(id -u) -ne 0 ]] && as_root=(sudo)
  "${as_root[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# build DIR [cmake options...]
build() {
  local dir=$1
  shift
  echo "==> Building in $dir"
  # Line tables only: enough for sanitizer reports and backtraces, and a
  # quarter less compile time than full debug information.
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
    "$@" >/dev/null
  cmake --build "$dir" -j"$JOBS"
}

# run_tests DIR
run_tests() {
  echo "==> Testing in $1"
  ctest --test-dir "$1" --output-on-failure --no-tests=error -j2 --timeout "$TEST_TIMEOUT"
}

# The desktop tests run on X servers of their own (Xvfb, one per test, each
# the size it needs). Checks here that one starts, and makes the tests fail
# rather than skip when it cannot.
prepare_desktop_tests() {
  echo "==> Checking that Xvfb starts for the desktop tests"
  local out pid
  out=$(mktemp)
  Xvfb -displayfd 1 -screen 0 640x480x24 -nolisten tcp >"$out" 2>/dev/null &
  pid=$!
  for _ in $(seq 50); do [[ -s $out ]] && break; sleep 0.1; done
  if [[ ! -s $out ]] || ! xdpyinfo -display ":$(head -n1 "$out")" >/dev/null 2>&1; then
    kill "$pid" 2>/dev/null || true
    rm -f "$out"
    echo "Xvfb does not start; the desktop tests cannot run" >&2
    return 1
  fi
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  rm -f "$out"
  export KELC_REQUIRE_XVFB=1
}

# With a reachable X server the demo machine runs on the real desktop: its
# monitors are the displays and touches move the real pointer.
demo_description() {
  [[ -n ${DISPLAY:-} ]] && xdpyinfo >/dev/null 2>&1 || return 0
  local file=build/demo-desktop.json
  cat >"$file" <<'JSON'
{
  "pointer": "x11",
  "desktop": "x11",
  "controllers": [
    { "name": "USB_DEVICE0", "interface": "usb", "attach": "linked",
      "pid": "1000", "model": "QXRB7200", "firmware": "V32110", "capability": 4 },
    { "name": "RS232_DEVICE0", "interface": "rs232", "attach": "serial", "com": 1,
      "model": "QXRB7200", "firmware": "V30100", "capability": 4 }
  ],
  "companion": "window",
  "suite_installed": true
}
JSON
  echo "$file"
}

# The libFuzzer harnesses (fuzz/), built with clang in a folder of their own,
# each run over its seed corpus for FUZZ_SECONDS (a minute in all by
# default). Any finding fails the run; the input that found it is kept in
# build-fuzz/findings/.
FUZZ_SECONDS=${FUZZ_SECONDS:-15}
fuzz() {
  local dir=build-fuzz harness
  echo "==> Building the fuzz harnesses in $dir"
  CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG=-g1 \
    -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DKELC_FUZZ=ON -DKELC_BUILD_TESTS=OFF -DKELC_BUILD_BENCH=OFF -DKELC_BUILD_GUI=OFF \
    >/dev/null
  cmake --build "$dir" -j"$JOBS" --target fuzzers
  mkdir -p "$dir/findings"
  for harness in inf description requests files; do
    echo "==> Fuzzing $harness for ${FUZZ_SECONDS} s"
    # A scratch copy of the corpus: what the run adds stays out of the tree.
    rm -rf "$dir/corpus/$harness"
    mkdir -p "$dir/corpus/$harness"
    cp fuzz/corpus/"$harness"/* "$dir/corpus/$harness/"
    local log="$dir/findings/$harness.log" status=0
    ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1} \
      UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
      "$dir/bin/fuzz_$harness" -max_total_time="$FUZZ_SECONDS" -max_len=8192 -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$dir/findings/$harness-" "$dir/corpus/$harness" >"$log" 2>&1 || status=$?
    grep -E '^stat::(number_of_executed_units|peak_rss_mb)' "$log" || true
    if ((status != 0)); then
      tail -n 60 "$log" >&2
      echo "fuzz_$harness found a fault (exit $status); its input is in $dir/findings/" >&2
      return 1
    fi
  done
}

demo() {
  local bin=build/bin root description
  root=$(pwd)/build/demo-root
  DEMO_KELC=("$bin/kelc" --root "$root")
  "${DEMO_KELC[@]}" machine down >/dev/null
  trap '"${DEMO_KELC[@]}" machine down' EXIT
  description=$(demo_description)
  echo "==> kelc machine up ${description:-(built-in machine)}"
  "${DEMO_KELC[@]}" machine up ${description:+"$description"}
  echo "==> kelc machine status"
  "${DEMO_KELC[@]}" machine status
  [[ -n $description ]] && xdotool mousemove 0 0 && echo "pointer before the tap: $(xdotool getmouselocation)"
  echo "==> kelc touch USB_DEVICE0 2048 2048 --tap, then its frame log"
  "${DEMO_KELC[@]}" touch USB_DEVICE0 2048 2048 --tap
  [[ -n $description ]] && sleep 0.2 && echo "pointer after the tap (the panel's centre): $(xdotool getmouselocation)"
  "${DEMO_KELC[@]}" frames USB_DEVICE0
  if [[ -x $bin/Panelora ]]; then
    # Panelora keeps its loose files (backups, pictures) in its working
    # folder; without a display it runs headless and saves each tab there.
    echo "==> Panelora on the machine"
    mkdir -p build/demo-work
    (cd build/demo-work && KELC_ROOT=$root ../bin/Panelora)
  fi
}

case ${1:-} in
  demo)
    install_missing_packages
    # Every option is given, so the folder the test command set up (or will
    # set up) is reconfigured rather than reused as it was left.
    build build -DKELC_SANITIZE=OFF -DKELC_BUILD_GUI=ON -DKELC_BUILD_TESTS=OFF -DKELC_BUILD_BENCH=OFF
    demo
    ;;
  test)
    install_missing_packages
    build build -DKELC_SANITIZE=OFF -DKELC_BUILD_GUI=ON -DKELC_BUILD_TESTS=ON -DKELC_BUILD_BENCH=ON
    prepare_desktop_tests
    run_tests build
    # Everything again under the sanitizers, the windows included; the
    # suppressions name the only leak let through, one of Qt's own.
    build build-asan -DKELC_SANITIZE=ON -DKELC_BUILD_GUI=ON -DKELC_BUILD_TESTS=ON -DKELC_BUILD_BENCH=OFF
    ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1} \
      UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
      LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$(pwd)/tests/lsan.supp:print_suppressions=0} \
      run_tests build-asan
    fuzz
    ;;
  *)
    usage
    ;;
esac
