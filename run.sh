#!/usr/bin/env bash
# Sets the project up on a Debian machine, builds it and runs it.
#   ./run.sh demo   the built-in emulated machine, running and answering
#   ./run.sh test   every test, then again under AddressSanitizer + UBSan, then
#                   each fuzz harness for a bounded time (docs/fuzzing.md)
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(cmake ninja-build g++ libgtest-dev libgmock-dev libbenchmark-dev libsqlite3-dev
          nlohmann-json3-dev qt6-base-dev qt6-base-dev-tools libgl1-mesa-dev pkg-config
          clang libclang-rt-14-dev)
JOBS=${JOBS:-$(nproc)}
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
  local bin=build/bin root
  root=$(pwd)/build/demo-root
  DEMO_KELC=("$bin/kelc" --root "$root")
  "${DEMO_KELC[@]}" machine down >/dev/null
  trap '"${DEMO_KELC[@]}" machine down' EXIT
  echo "==> kelc machine up"
  "${DEMO_KELC[@]}" machine up
  echo "==> kelc machine status"
  "${DEMO_KELC[@]}" machine status
  echo "==> kelc touch USB_DEVICE0 2048 2048 --tap, then its frame log"
  "${DEMO_KELC[@]}" touch USB_DEVICE0 2048 2048 --tap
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
    build build -DKELC_BUILD_TESTS=OFF -DKELC_BUILD_BENCH=OFF
    demo
    ;;
  test)
    install_missing_packages
    build build
    run_tests build
    # The sanitized pass covers everything below the windows (host, managers,
    # emulator, library, protocol, tools, installers); the Qt programs' tests
    # run in the plain pass, which keeps the whole run inside CI's budget.
    build build-asan -DKELC_SANITIZE=ON -DKELC_BUILD_BENCH=OFF -DKELC_BUILD_GUI=OFF
    ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1} \
      UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
      run_tests build-asan
    fuzz
    ;;
  *)
    usage
    ;;
esac
