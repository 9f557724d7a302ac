#!/bin/bash
# Compares the output of two engine binaries, for a change that must not
# change behaviour: in every rule set (and the client names 3check and
# antichess), over a few positions each, the UCI loop's uci, d, eval and
# go depth 8, then flip, d, eval and go depth 6; and an XBoard session per
# XBoard variant name (setup line, a depth-5 move, refusals). Times and
# speeds are left out of the comparison; everything else must be identical.
#
#   tools/compare_binaries.sh OLD_BINARY NEW_BINARY [OUTPUT_DIR]
#
# Prints a DIFF line per case that differs (the outputs stay in OUTPUT_DIR)
# and exits with 1 when any did.
if [ $# -lt 2 ]; then echo "usage: $0 OLD_BINARY NEW_BINARY [OUTPUT_DIR]" >&2; exit 2; fi
REF=$1; NEW=$2; OUT=${3:-$(mktemp -d)}; mkdir -p "$OUT"
declare -A F
F[chess]="startpos|fen r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4|fen 8/5k2/8/3KP3/8/8/8/8 w - - 0 1|fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"
F[giveaway]="startpos|fen rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w - - 0 2|fen 8/8/8/3k4/8/8/4P3/8 w - - 0 1"
F[atomic]="startpos|fen rnbqkb1r/pppp1ppp/5n2/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3|fen 8/8/8/3k4/8/8/3KQ3/8 w - - 0 1"
F[crazyhouse]="startpos|fen r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R[Pp] w KQkq - 2 3|fen r1b1k2r/ppp2ppp/2n5/3q4/1b1P4/2N5/PP3PPP/R1BQKB1R[NPpn] w KQkq - 0 8"
F[horde]="startpos|fen rnbqkbnr/pppppppp/8/1PP2PP1/PPPPPPPP/PPPPPPPP/PPPP1PPP/PPPPPPPP b kq - 0 1|fen 4k3/8/8/8/8/1P6/PPP5/8 w - - 0 1"
F[kingofthehill]="startpos|fen rnbq1bnr/pppkpppp/8/3p4/4P3/8/PPPPKPPP/RNBQ1BNR w - - 2 3|fen 8/8/8/8/3K4/8/8/7k b - - 0 1"
F[losers]="startpos|fen rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2|fen 8/8/8/3k4/8/8/4P3/4K3 w - - 0 1"
F[racingkings]="startpos|fen 8/8/8/8/8/6K1/krbnNBR1/qrbnNBRQ b - - 1 1|fen 8/8/8/2k5/8/5K2/8/8 w - - 0 1"
F[threecheck]="startpos|fen rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 3+3 0 2|fen r1bqkbnr/pppp1ppp/2n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 1+3 3 3"
F[suicide]="startpos|fen rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w - - 0 2|fen 8/8/8/3k4/8/8/4P3/8 b - - 0 1"
F[bughouse]="startpos|fen r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R[QPpn] w KQkq - 2 3"
F[loop]="startpos|fen r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R[Pp] w KQkq - 2 3|fen r1bqk2r/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R[Qq] b KQkq - 2 3"
F[3check]="startpos"
F[antichess]="startpos|fen rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w - - 0 2"
fail=0
for v in "${!F[@]}"; do
  IFS='|' read -ra P <<< "${F[$v]}"
  i=0
  for pos in "${P[@]}"; do
    i=$((i+1))
    cmds="uci\nsetoption name UCI_Variant value $v\nposition $pos\nd\neval\ngo depth 8\nposition $pos moves\nflip\nd\neval\ngo depth 6\n"
    for b in REF NEW; do
      bin=${!b}
      printf "$cmds" | "$bin" 2>&1 | sed -E 's/ time [0-9]+//; s/ nps [0-9]+//; s/ hashfull [0-9]+//' > "$OUT/$v.$i.$b"
    done
    if ! cmp -s "$OUT/$v.$i.REF" "$OUT/$v.$i.NEW"; then echo "DIFF $v $i"; fail=1; fi
  done
done
# xboard session: variants and setup lines
for v in normal giveaway antichess suicide atomic crazyhouse bughouse losers kingofthehill horde racingkings 3check loop fischerandom; do
  cmds="xboard\nprotover 2\naccepted variants\nnew\nvariant $v\nsd 5\npost\ngo\n"
  for b in REF NEW; do bin=${!b}; (printf "$cmds"; sleep 1.5; printf "force\nundo\nundo\nsetboard 8/8/8/8/8/8/8/8 w - - 0 1\nquit\n") | timeout 60 "$bin" 2>&1 | sed -E 's/^( *[0-9]+ +-?[0-9]+ +)[0-9]+ /\1T /' > "$OUT/xb.$v.$b"; done
  if ! cmp -s "$OUT/xb.$v.REF" "$OUT/xb.$v.NEW"; then echo "DIFF xboard $v"; fail=1; fi
done
echo "outputs in $OUT; $([ $fail = 0 ] && echo identical || echo DIFFERENT)"
exit $fail
