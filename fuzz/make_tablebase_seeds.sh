#!/usr/bin/env bash
# Writes seed inputs for the tablebase fuzz target: every table file of the
# shared tablebase folders up to a size limit, each prefixed with its file
# name on a line of its own (the input format of tablebase_fuzz.cpp).
# Usage: make_tablebase_seeds.sh OUTPUT_DIR [MAX_BYTES] [TABLE_ROOT]
set -euo pipefail
out=${1:?output directory}
max_bytes=${2:-65536}
root=${3:-"$(dirname "$0")/../../shared/tb"}
[ -d "$root" ] || { echo "no tablebase folder at $root" >&2; exit 1; }
mkdir -p "$out"
count=0
for table in "$root"/*/*.[rgsa]tb[wz]; do
  [ "$(stat -c %s "$table")" -le "$max_bytes" ] || continue
  name=$(basename "$table")
  family=$(basename "$(dirname "$table")")
  { printf '%s\n' "$name"; cat "$table"; } > "$out/$family-$name"
  count=$((count + 1))
done
echo "wrote $count seeds to $out" >&2
