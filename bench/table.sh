#!/usr/bin/env bash
# Prints every row of the speed table in one run: the whole-command pairs over the set of
# databases (bench_set_commands) and the window's start-up against a bare page (bench_gui_startup,
# on a virtual display when there is no display). Usage: bench/table.sh [BUILD_DIR]
# CORVANE_BENCH_LARGE=1 adds the large sizes, CORVANE_BENCH_PAIRS the pairs per row (at least 7);
# CORVANE_BENCH_CORVANECTL and CORVANE_BENCH_GUI name other builds of the two programs measured.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build}
gui=${CORVANE_BENCH_GUI:-$build_dir/bench/bench_gui_startup}
log=$(mktemp)
trap 'rm -f "$log"' EXIT
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
"$build_dir/bench/bench_set_commands" >"$log" 2>&1 || true
sed -n '/^Same-run ratios/,$p' "$log"
if [[ -x $gui ]]; then
  if [[ -n "${DISPLAY:-}" ]]; then
    "$gui" >"$log" 2>&1 || true
  else
    xvfb-run -a "$gui" >"$log" 2>&1 || true
  fi
  sed -n '/^Same-run ratios/,$p' "$log"
fi
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
