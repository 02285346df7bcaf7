#!/usr/bin/env bash
# A guard against speed regressions, not a measurement: runs each benchmark beside its baseline
# briefly (a few short repetitions, medians) and fails when a ratio passes its limit by more than
# half (limit x 1.5). The figures for a note still come from full runs by hand (README).
# Usage: tools/bench_check.sh [build dir]   (default: build)
# A row whose binary or benchmark is not built is skipped, and said so.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build}
bench_dir=$build/bench
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
repetitions=3
min_time=0.05
# One binary's short runs; longer is a regression in itself (or a machine far too busy).
run_limit=${VELTRIO_BENCH_SECONDS:-60}

# binary (* for whichever offers both)  benchmark  baseline  limit  clock
# clock: cpu for work on the calling thread (steadier on a busy machine), real where the work
# runs on other threads or processes.
table="
bench_card     BM_LibraryFile        BM_LibraryFile_Baseline   1.5  cpu
bench_card     BM_ListLibrary        BM_ListLibrary_Baseline   1.5  cpu
bench_card     BM_OpenPlaylist       BM_OpenPlaylist_Baseline  1.5  cpu
bench_card     BM_RoundTrip          BM_RoundTrip_Baseline     2.6  cpu
bench_scan     BM_ScanEnvelope       BM_DecodeMono_Baseline    1.5  cpu
bench_scan     BM_ScanLength         BM_Mpg123Scan_Baseline    1.2  cpu
bench_scan     BM_ScanLoudness       BM_ScanEnvelope           2.2  cpu
bench_check    BM_CheckCardScanned   BM_ScanAlone              4.5  real
bench_check    BM_CheckCard          BM_ProbeAlone             4.0  real
bench_editing  BM_UndoAddAll         BM_AddAll                 1.5  cpu
bench_editing  BM_RedoAddAll         BM_AddAll                 1.5  cpu
bench_editor   BM_WindowListing      BM_CoreListing            1.8  cpu
bench_editor   BM_WindowAddAll       BM_CoreAddAll             3.0  cpu
bench_editor   BM_WindowOpen         BM_CoreOpen               2.6  cpu
*              BM_StartupMainWindow  BM_StartupBareWindow      1.8  cpu
bench_cue_sheet BM_CueSheetPdf100    BM_PlainTextPdf_Baseline  2.4  cpu
bench_cue_sheet BM_CsvExport10k      BM_CsvWrite10k_Baseline   1.5  cpu
bench_cue_sheet BM_CsvImport10k      BM_CsvSplit10k_Baseline   1.5  cpu
bench_playlist_marks BM_MarkPlaylistCached BM_OpenPlaylistModel 10.0 cpu
"
# Left out: bench_copy (200 MB to disk in five fixed rounds: too long for a guard, and ruled by
# the disk), bench_preview's sound timings (they need the audio server), and the figures whose
# targets are absolute rather than ratios (bench_rehearsal, bench_rehearse_window, bench_timeline).
# BM_RoundTrip and BM_CheckCard carry their measured ratios, which miss their targets (1.5x and
# 1.2x, see the notes; round trip 2.3x to 2.8x on a quiet machine, 3.5x to 3.8x in two short runs):
# the guard keeps them from getting worse. So do the main window's rows (target 1.3x each). Over
# whole runs (default times, five repetitions, load about 1) they now measure: listing 0.9x to 1.5x (median 1.26x; the window's thread runs 0.59x of the core's
# instructions, and the core itself runs 1.2x to 1.5x slower in a process where a window has
# listed the card); Add All 0.75x to 1.1x; Open 0.8x to 1.3x. The guard's short runs time the first
# iteration or two, each after a fresh listing, and measure listing 1.1x to 1.4x, Add All 2.4x to
# 3.6x and Open 2.1x to 2.5x at load 1: a first Add All or Open after a listing also finds each
# entry's file and length once for the playlist's total and its loudness marks (later ones reuse
# them), and times the core's reading in the window's process. The limits sit there.
# Start-up: 1.3x to 1.6x in CPU time (1.33x in instructions) beside a bare window of the same
# controls by class with the same menus (bench_startup.cpp; beside the earlier baseline of labels
# and buttons only, BM_StartupLabelsWindow, 1.8x to 1.9x), heap 1.03x; what remains before the
# first frame is mostly Qt's own: the models on the three lists, real captions to lay out and paint. Under heavier load the bare window waits longer to be exposed and the
# wall ratio falls below 1x: the CPU ratio is the steadier figure, and the row's clock.
# The check's baselines became many times faster when track lengths came to be read from the frame
# headers (1,000 files scanned in about 5 ms): the pair now weighs the check's own ~12 ms of work
# against almost nothing, 3.5x to 4.2x on a quiet machine. The guard keeps that from growing.
# The cue sheet's PDF row carries its measured ratio (target 1.5x): 1.7x to 2.6x in CPU time at load
# 4 to 5, 1.9x to 2.4x (one run 3.0x) in the guard's short runs, 1.81x in instructions (callgrind,
# a warm rendering each); earlier 2.1x to 2.7x at load 6 to 8, and 4.7x to 6.2x before its strips
# were written lean. The sheet draws 1.5 times the baseline's glyphs (a header, footer, lengths,
# pauses and lane labels the baseline leaves out), each written shorter (advances on the 1/1200
# inch grid), and a strip per entry: without the strips it measures 1.31x in instructions. The
# strips' share is what the PDF engine writes and compresses for them (some 75 rectangles each for
# waveform, lanes and bars, and the state it writes around each fill) plus the drawing calls.
# The CSV rows stand at the target: export 1.1x to 1.3x (bytes written straight as UTF-8), import
# 0.8x to 1.1x (records read as views into the decoded text) at load 6 to 8.
# The playlist's loudness marks: the window's thread's share of marking 10,000 entries from the scan
# cache (each entry asked for, the results taken in) beside the model opening them, 5.6x to 8.3x at
# load 5 to 7 (about 2.4 ms), and up to 10.8x in the guard's short runs.

say() { printf '%s\n' "$*"; }

# The benchmarks a binary offers, by their base names (without "/real_time" and the like).
offered() { "$1" --benchmark_list_tests=true 2>/dev/null | sed 's|/.*||' || true; }

# Runs the named benchmarks of one binary once; prints "name cpu_ns real_ns" per median.
medians() {
  local binary=$1
  shift
  local filter
  filter="^($(IFS='|'; echo "$*"))(/|\$)"
  # The console form: the CSV one stops at counters that only some of the benchmarks have.
  timeout "$run_limit" "$binary" --benchmark_filter="$filter" --benchmark_min_time=$min_time \
    --benchmark_repetitions=$repetitions --benchmark_report_aggregates_only=true \
    --benchmark_color=false 2>/dev/null |
    awk '
      BEGIN { scale["ns"] = 1; scale["us"] = 1000; scale["ms"] = 1000000; scale["s"] = 1000000000 }
      $1 ~ /_median$/ && ($3 in scale) && ($5 in scale) {
        name = $1
        sub(/_median$/, "", name); sub(/\/.*/, "", name)
        printf "%s %.0f %.0f\n", name, $4 * scale[$5], $2 * scale[$3]
      }' || true
}

# Which binary each row runs in, and what each binary must run.
rows=()
declare -A wanted
while read -r binary numerator denominator limit clock; do
  [ -n "$binary" ] || continue
  candidates=()
  if [ "$binary" = "*" ]; then
    for b in "$bench_dir"/bench_*; do [ -f "$b" ] && [ -x "$b" ] && candidates+=("$b"); done
  elif [ -x "$bench_dir/$binary" ]; then
    candidates=("$bench_dir/$binary")
  else
    say "skipped: $binary is not built ($numerator / $denominator)"
    continue
  fi
  found=
  for b in "${candidates[@]}"; do
    list=$(offered "$b")
    if grep -qx "$numerator" <<<"$list" && grep -qx "$denominator" <<<"$list"; then
      found=$b
      break
    fi
  done
  if [ -z "$found" ]; then
    if [ "$binary" = "*" ]; then
      say "skipped: no bench binary offers $numerator and $denominator"
    else
      say "skipped: $binary does not offer $numerator and $denominator"
    fi
    continue
  fi
  rows+=("$found $numerator $denominator $limit $clock")
  wanted[$found]="${wanted[$found]:-} $numerator $denominator"
done <<<"$table"

declare -A cpu real
for binary in "${!wanted[@]}"; do
  # shellcheck disable=SC2086 # the names are single words
  names=$(tr ' ' '\n' <<<"${wanted[$binary]}" | sort -u | xargs)
  # shellcheck disable=SC2086
  while read -r name c r; do
    [ -n "$name" ] || continue
    cpu[$binary:$name]=$c
    real[$binary:$name]=$r
  done < <(medians "$binary" $names)
done

status=0
for row in "${rows[@]}"; do
  read -r binary numerator denominator limit clock <<<"$row"
  if [ "$clock" = real ]; then
    top=${real[$binary:$numerator]:-}
    base=${real[$binary:$denominator]:-}
  else
    top=${cpu[$binary:$numerator]:-}
    base=${cpu[$binary:$denominator]:-}
  fi
  label="$(basename "$binary") $numerator / $denominator ($clock)"
  if [ -z "$top" ] || [ -z "$base" ] || [ "$base" = 0 ]; then
    say "FAILED: $label gave no time (over ${run_limit} s for its binary, or it failed)"
    status=1
    continue
  fi
  if verdict=$(awk -v t="$top" -v b="$base" -v l="$limit" 'BEGIN {
      r = t / b; printf "%.2fx (limit %sx, fails above %.2fx)", r, l, l * 1.5; exit (r > l * 1.5) }'); then
    say "ok: $label = $verdict"
  else
    say "FAILED: $label = $verdict"
    status=1
  fi
done
exit $status
