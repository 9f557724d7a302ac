#!/usr/bin/env bash
# Self-play data for the win/draw/loss model: one datagen run per rule set, at
# most JOBS engine processes at a time, each MINUTES minutes at NODES nodes a
# move, seeded by the rule set's place in the list. Writes DIR/<variant>.txt.gz
# (and its progress log DIR/<variant>.log); tools/wdl_fit.py reads the folder.
#
#   tools/wdl_data.sh build/tarvolen /work/wdl-data [minutes=10] [jobs=6] [nodes=3000]
set -euo pipefail
engine=${1:?usage: wdl_data.sh ENGINE DIR [MINUTES] [JOBS] [NODES]}
dir=${2:?usage: wdl_data.sh ENGINE DIR [MINUTES] [JOBS] [NODES]}
minutes=${3:-10}
jobs=${4:-6}
nodes=${5:-3000}
datagen="$(dirname "$0")/datagen.py"
mkdir -p "$dir"
seed=0
for variant in chess giveaway atomic crazyhouse horde kingofthehill losers racingkings threecheck \
               suicide bughouse loop; do
    seed=$((seed + 1))
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
    python3 "$datagen" "$engine" --variant "$variant" --workers 1 --minutes "$minutes" \
        --nodes "$nodes" --seed "$seed" --report-seconds 60 \
        -o "$dir/$variant.txt.gz" 2>"$dir/$variant.log" &
done
wait
