#!/usr/bin/env bash
# Fuzzes the card readers (playlist file, name file, advanced string) with libFuzzer.
#   tools/fuzz.sh short            ~5 s per target (what ./test runs)
#   tools/fuzz.sh long [seconds]   a longer run per target (default 600 s)
# Builds a clang tree of its own in build-fuzz/; new inputs gather in build-fuzz/corpus/<target>,
# crash inputs in build-fuzz/crashes/. Fails when any target finds a crash.
set -euo pipefail
VELTRIO_ROOT=${VELTRIO_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
source "$VELTRIO_ROOT/tools/common.sh"
build="$VELTRIO_ROOT/build-fuzz"
targets=(fuzz_playlist fuzz_name_file fuzz_adv_string)

case "${1:-}" in
  short) seconds=5 ;;
  long) seconds=${2:-600} ;;
  *) echo "usage: $0 short | long [seconds]" >&2; exit 2 ;;
esac

# The build's output is kept out of the way; on failure the compiler's errors are shown.
mkdir -p "$build"
if ! VELTRIO_SOURCE="$VELTRIO_ROOT/tests/fuzz" veltrio_build "$build" -DCMAKE_CXX_COMPILER=clang++ \
    >"$build/build.log" 2>&1; then
  if grep -q '^FAILED:' "$build/build.log"; then
    sed -n '/^FAILED:/,$p' "$build/build.log" | head -n 100 >&2
  else
    tail -n 40 "$build/build.log" >&2
  fi
  echo "fuzz: the fuzz targets did not build; the whole log: $build/build.log" >&2
  exit 1
fi

status=0
for target in "${targets[@]}"; do
  mkdir -p "$build/corpus/$target" "$build/crashes"
  log="$build/$target.log"
  # The first folder takes new inputs; the seeds in the source tree stay as they are.
  if "$build/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$build/crashes/$target-" \
      "$build/corpus/$target" "$VELTRIO_ROOT/tests/fuzz/corpus/$target" >"$log" 2>&1; then
    runs=$(grep -oE 'Done [0-9]+ runs' "$log" | tail -1 || true)
    printf 'fuzz %-16s ok (%s in %s s)\n' "$target" "${runs:-done}" "$seconds"
  else
    printf 'fuzz %-16s FAILED — see %s\n' "$target" "$log" >&2
    tail -n 40 "$log" >&2
    status=1
  fi
done
exit $status
