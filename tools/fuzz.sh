#!/usr/bin/env bash
# Fuzzes the readers of outside input with libFuzzer: the card files (playlist file, name file,
# advanced string), settings text, the name plan, m:ss entry, --press, mount table lines, the
# rehearsal run, MP3 frame headers and spreadsheets to import.
#   tools/fuzz.sh short                        ~5 s per target, one after the other (what ./test runs)
#   tools/fuzz.sh long [seconds] [target...]   a longer run per target (default 600 s), all at
#                                              once at the lowest priority
# Builds a clang tree of its own in build-fuzz/; new inputs gather in build-fuzz/corpus/<target>,
# crash inputs in build-fuzz/crashes/. Fails when any target finds a crash.
set -euo pipefail
VELTRIO_ROOT=${VELTRIO_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
source "$VELTRIO_ROOT/tools/common.sh"
build="$VELTRIO_ROOT/build-fuzz"
targets=(fuzz_playlist fuzz_name_file fuzz_adv_string fuzz_settings_text fuzz_name_plan fuzz_time_entry
  fuzz_press fuzz_mountinfo fuzz_rehearsal fuzz_mp3_frames fuzz_csv)

case "${1:-}" in
  short) seconds=5 ;;
  long)
    seconds=${2:-600}
    [ $# -gt 2 ] && targets=("${@:3}")
    ;;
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

# One target's run; its log in build-fuzz/<target>.log.
fuzz_one() {
  local target=$1
  mkdir -p "$build/corpus/$target" "$build/crashes" "$VELTRIO_ROOT/tests/fuzz/corpus/$target"
  # The first folder takes new inputs; the seeds in the source tree stay as they are.
  "$build/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$build/crashes/$target-" \
    "$build/corpus/$target" "$VELTRIO_ROOT/tests/fuzz/corpus/$target" >"$build/$target.log" 2>&1
}

report() {
  local target=$1 code=$2 log="$build/$1.log" runs corpus
  if [ "$code" -eq 0 ]; then
    runs=$(grep -oE 'Done [0-9]+ runs' "$log" | tail -1 || true)
    corpus=$(find "$build/corpus/$target" -type f | wc -l)
    printf 'fuzz %-18s ok (%s in %s s; %s inputs in its corpus)\n' "$target" "${runs:-done}" "$seconds" "$corpus"
  else
    printf 'fuzz %-18s FAILED — see %s\n' "$target" "$log" >&2
    tail -n 40 "$log" >&2
  fi
}

status=0
if [ "$1" = short ]; then
  for target in "${targets[@]}"; do
    code=0
    fuzz_one "$target" || code=$?
    report "$target" "$code"
    [ "$code" -eq 0 ] || status=1
  done
else
  declare -A pids
  for target in "${targets[@]}"; do
    nice -n 19 bash -c "$(declare -f fuzz_one); build='$build' seconds='$seconds' VELTRIO_ROOT='$VELTRIO_ROOT' fuzz_one '$target'" &
    pids[$target]=$!
  done
  for target in "${targets[@]}"; do
    code=0
    wait "${pids[$target]}" || code=$?
    report "$target" "$code"
    [ "$code" -eq 0 ] || status=1
  done
fi
exit $status
