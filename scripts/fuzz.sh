#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ (clang, address and undefined-behaviour
# sanitizers) in build-fuzz/ and runs each for SECONDS on top of its seed corpus.
# Fails when a target crashes, a sanitizer reports, or a target's check breaks; the
# input that did it is kept in build-fuzz/artifacts/ and the target's log is shown.
#
#   scripts/fuzz.sh SECONDS [TARGET...]     e.g. scripts/fuzz.sh 20 (CI), 3600 (a long run)
#
# What a run finds beyond the seeds stays in build-fuzz/corpus/TARGET, so the next run
# starts from there; the seeds in fuzz/corpus/ are not changed. FUZZ_SEED=N fixes
# libFuzzer's random seed, so that a short run (CI's) goes the same way every time and
# its result is the code's, not the draw's; unset, each run draws its own.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:?usage: scripts/fuzz.sh SECONDS [TARGET...]}"
shift
case "$seconds" in '' | *[!0-9]*) echo "fuzz.sh: SECONDS must be a whole number, not '$seconds'" >&2; exit 2 ;; esac
build="$here/build-fuzz"
jobs="${FUZZ_JOBS:-$(nproc)}"

"$here/scripts/deps.sh"
mkdir -p "$build/logs"
CC=clang-14 CXX=clang++-14 cmake -S "$here" -B "$build" -DHVDOS_FUZZ=ON -DHVDOS_TESTS=OFF \
  -DHVDOS_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo > "$build/logs/configure.log" 2>&1 ||
  { cat "$build/logs/configure.log" >&2; exit 1; }
cmake --build "$build" -j"$(nproc)" --target fuzz_targets > "$build/logs/build.log" 2>&1 ||
  { tail -50 "$build/logs/build.log" >&2; exit 1; }

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in "$here"/fuzz/*.cc; do targets+=("$(basename "$f" .cc)"); done
fi
for t in "${targets[@]}"; do
  [ -x "$build/fuzz/fuzz_$t" ] || { echo "fuzz.sh: no target '$t'" >&2; exit 2; }
done
mkdir -p "$build/artifacts"
: > "$build/logs/summary"

run_one() {
  local t="$1" seconds="$2" build="$3" here="$4"
  mkdir -p "$build/corpus/$t" "$build/artifacts/$t"
  local start=$SECONDS
  local seed=()
  if [ -n "${FUZZ_SEED:-}" ]; then seed=(-seed="$FUZZ_SEED"); fi
  if UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ASAN_OPTIONS=detect_leaks=1 \
    "$build/fuzz/fuzz_$t" "${seed[@]}" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/$t/" \
    "$build/corpus/$t" "$here/fuzz/corpus/$t" < /dev/null > "$build/logs/$t.log" 2>&1; then
    local runs
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/logs/$t.log")
    echo "fuzz $t: passed (${runs:-?} inputs in $((SECONDS - start)) s, corpus $(ls "$build/corpus/$t" | wc -l) files)" |
      tee -a "$build/logs/summary"
  else
    echo "fuzz $t: FAILED (log: $build/logs/$t.log, input: $build/artifacts/$t/)" |
      tee -a "$build/logs/summary"
    grep -E "broken:|ERROR:|runtime error|SUMMARY" "$build/logs/$t.log" | head -20
    tail -40 "$build/logs/$t.log"
    return 1
  fi
}
export -f run_one
status=0
printf '%s\n' "${targets[@]}" |
  xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {} "$seconds" "$build" "$here" || status=1
failed=$(grep -c "^fuzz .*: FAILED" "$build/logs/summary" 2>/dev/null || true)
echo "fuzz.sh: ${#targets[@]} targets ran ${seconds} s each"
echo "fuzz: $((${#targets[@]} - ${failed:-0})) passed, ${failed:-0} failed"
exit $status
