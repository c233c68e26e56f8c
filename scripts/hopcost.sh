#!/usr/bin/env bash
# Instructions per frame hop inside advanceTo, counted by callgrind on the
# broadcast through the 200-switch tree (release build). Prints the figure;
# never fails on its value.
set -euo pipefail
cd "$(dirname "$0")/.."
bench=build/release/bench/velicora_bench
[[ -x $bench ]] || { echo "hopcost: build the release preset first" >&2; exit 2; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
valgrind --tool=callgrind --callgrind-out-file="$out/cg" \
  --toggle-collect='velicora::engine::advanceTo(double)' \
  "$bench" --benchmark_filter='^BM_BroadcastHopCost' >"$out/log" 2>/dev/null
hops=$(sed -n 's/.*hops=\([0-9.]*\)\(k\?\).*/\1 \2/p' "$out/log" | head -1)
iters=$(sed -n 's/^BM_BroadcastHopCost\/iterations:\([0-9]*\).*/\1/p' "$out/log" | head -1)
ir=$(callgrind_annotate "$out/cg" | awk '/PROGRAM TOTALS/ {gsub(",", "", $1); print $1}')
read -r h unit <<<"$hops"
[[ $unit == k ]] && h=$(awk -v h="$h" 'BEGIN {print h * 1000}')
awk -v ir="$ir" -v h="$h" -v n="$iters" \
  'BEGIN {printf "%d hops, %d instructions inside advanceTo: %.0f per hop\n", h * n, ir, ir / (h * n)}'
