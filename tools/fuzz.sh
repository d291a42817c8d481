#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz (clang, with AddressSanitizer
# and UndefinedBehaviorSanitizer) and runs each for SECONDS (default 60) from
# its seed corpus, tests/fuzz/corpus/<target>/. Every seed runs first, so a
# crashing input once added to a corpus is caught again at once.
#
#   tools/fuzz.sh [SECONDS] [TARGET...]
#
# FQ_JOBS=N        build jobs and targets run at once (default: all cores)
# FQ_FUZZ_BUILD=D  the build folder (default: build/fuzz)
# FQ_FUZZ_SEED=N   libFuzzer's random seed (default 1, so a run can be repeated)
#
# New inputs go to $FQ_FUZZ_BUILD/work/<target>/ (the corpora in the
# repository are not changed), crashing inputs to $FQ_FUZZ_BUILD/crashes/,
# each target's output to $FQ_FUZZ_BUILD/logs/<target>.log. A target listed
# in tests/fuzz/known_crashes.txt (a fault already reported, not yet mended)
# is run and reported but does not fail the run. Exit status 1 when any other
# target crashed.
#
# The build runs on the machine's network; the targets run in a network
# namespace of their own with only loopback (see .ci/loopback_only.sh), and
# every target answers its loads from memory (tests/fuzz/memory_network.cc).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
shift || true
jobs="${FQ_JOBS:-$(nproc)}"
build="${FQ_FUZZ_BUILD:-build/fuzz}"
if [ -z "${FQ_FUZZ_BUILT:-}" ]; then
  tools/deps.sh
  launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DFQ_FUZZ=ON -DCMAKE_BUILD_TYPE=Debug \
    "-DCMAKE_C_FLAGS_DEBUG=-g -O1" "-DCMAKE_CXX_FLAGS_DEBUG=-g -O1" "${launcher[@]}" >/dev/null
  # Targets that build are run even when others do not; the run fails then.
  build_failed=0
  cmake --build "$build" -j "$jobs" --target fq_fuzz -- -k 0 || build_failed=1
  # The runs: this script once more, without the build, in the namespace.
  . .ci/loopback_only.sh
  FQ_FUZZ_BUILT="$build_failed" loopback_only tools/fuzz.sh "$seconds" "$@"
  exit $?
fi
build_failed="$FQ_FUZZ_BUILT"

targets=("$@")
if [ "${#targets[@]}" -eq 0 ]; then
  for src in tests/fuzz/*_fuzz.cc; do
    name="$(basename "$src" _fuzz.cc)"
    if [ -x "$build/tests/fuzz/fuzz_$name" ]; then
      targets+=("$name")
    elif [ "$build_failed" = 1 ]; then
      echo "$name: not built" >&2
    else
      echo "warning: $src has no target (fq_fuzz_target in tests/fuzz/CMakeLists.txt); skipped" >&2
    fi
  done
fi

known() {  # the reason a target is listed in known_crashes.txt, if it is
  [ -f tests/fuzz/known_crashes.txt ] || return 1
  grep -E "^$1:" tests/fuzz/known_crashes.txt | head -1 | cut -d: -f2- | sed 's/^ *//'
}

mkdir -p "$build/logs" "$build/crashes"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
run_one() {
  local name="$1"
  mkdir -p "$build/work/$name"
  "$build/tests/fuzz/fuzz_$name" -seed="${FQ_FUZZ_SEED:-1}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2560 \
    -malloc_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/crashes/$name-" \
    "$build/work/$name" "tests/fuzz/corpus/$name" >"$build/logs/$name.log" 2>&1
}

declare -A status
running=0
for name in "${targets[@]}"; do
  if [ ! -x "$build/tests/fuzz/fuzz_$name" ]; then
    echo "no fuzz target \"$name\"" >&2
    exit 2
  fi
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  (run_one "$name" && echo 0 >"$build/logs/$name.rc" || echo $? >"$build/logs/$name.rc") &
  running=$((running + 1))
done
wait

failed=0
for name in "${targets[@]}"; do
  rc="$(cat "$build/logs/$name.rc" 2>/dev/null || echo "?")"
  runs="$(grep -ao 'stat::number_of_executed_units: *[0-9]*' "$build/logs/$name.log" | grep -o '[0-9]*$' || echo "?")"
  if [ "$rc" = 0 ]; then
    printf '%-16s ok (%s runs)\n' "$name" "$runs"
  elif reason="$(known "$name")" && [ -n "$reason" ]; then
    printf '%-16s CRASHED, known: %s (see %s)\n' "$name" "$reason" "$build/logs/$name.log"
  else
    printf '%-16s CRASHED (see %s)\n' "$name" "$build/logs/$name.log"
    # A target may end without a summary line (killed, out of memory, a
    # timeout): nothing matches then, and the other targets' lines follow.
    grep -aE '^(==[0-9]+==ERROR|SUMMARY|.*runtime error)' "$build/logs/$name.log" | head -5 | sed 's/^/    /' || true
    failed=1
  fi
done
if [ "$build_failed" = 1 ]; then
  echo "the fuzz build failed (see above): the run counts as failed" >&2
  failed=1
fi
exit "$failed"
