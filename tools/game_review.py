#!/usr/bin/env python3
"""Replays a finished game and shows, ply by ply, what our engine thinks of it.

For every position of the game our engine searches a fixed number of nodes
and reports its score, its best move and, when that differs from the move
played, marks the ply with "*". Every score is from the point of view of
the side to move before the ply (the player of the move on that line): "cp
40" is 0.4 pawns in its favour, "mate 3" a mate it gives in three moves,
"mate -2" one it receives in two. With --transcript (a game's
XBoard conversation written by xboard_match.py --transcripts) the
opponent's own score and main line at each of its moves are shown beside.
Games are taken from a match log (xboard_match.py or selfplay.py lines).

  tools/game_review.py build/tarvolen /work/results/losers-sjeng-10s.log --game 10 \\
      --variant losers --nodes 300000 \\
      --transcript /work/results/losers-sjeng-10s-transcripts/game10.txt
"""

import argparse
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import engine_process  # noqa: E402

THINKING = re.compile(r"^\s*(\d+)\s+(-?\d+)\s+(\d+)\s+(\d+)\s+(.*)$")


def moves_of_game(log_path, game):
    """(moves, rule set) of the game; the rule set is None unless the line
    names it (selfplay.py lines do: "game 3 atomic first=white ...")."""
    try:
        with open(log_path) as log:
            for line in log:
                if line.startswith(f"game {game} ") and ") moves" in line:
                    words = line.split()
                    variant = words[2] if words[2] in engine_process.VARIANTS else None
                    return line.rsplit(") moves", 1)[1].split(), variant
    except OSError as error:
        raise SystemExit(f"game_review.py: cannot read {log_path}: {error.strerror}") from None
    raise SystemExit(f"game {game} is not in {log_path}")


def opponent_thoughts(transcript_path):
    """The opponent's last reported (depth, score, line) before each of its moves, by move."""
    thoughts = []
    last = None
    with open(transcript_path) as transcript:
        for line in transcript:
            text = line.split(" ", 1)[1].rstrip("\n") if " " in line else line
            if not text.startswith("<< "):
                continue
            text = text[3:]
            match = THINKING.match(text)
            if match:
                last = (int(match.group(1)), int(match.group(2)), match.group(5).strip())
            elif text.startswith("move "):
                thoughts.append((text.split()[1], last))
                last = None
    return thoughts


def search(referee, moves, nodes):
    """(score text, best move) of our engine for the position after moves."""
    referee.position(moves)
    referee.send(f"go nodes {nodes}")
    lines = referee.read_until("bestmove", 300)
    if lines is None:
        raise engine_process.EngineDied("engine")
    score, pv = "?", ""
    for line in lines:
        if " score " in line:
            words = line.split(" score ")[1].split()
            score = f"{words[0]} {words[1]}"
        if " pv " in line:
            pv = line.split(" pv ")[1]
    return score, lines[-1].split()[1] if len(lines[-1].split()) > 1 else "", pv


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("engine")
    parser.add_argument("log")
    parser.add_argument("--game", type=int, required=True)
    parser.add_argument("--variant", choices=engine_process.VARIANTS,
                        help="the rule set (default: the one the log line names, else losers)")
    parser.add_argument("--nodes", type=int, default=200000)
    parser.add_argument("--transcript", help="the game's XBoard conversation")
    parser.add_argument("--from-ply", type=int, default=0)
    args = parser.parse_args()

    if args.nodes < 1:
        parser.error("--nodes must be at least 1")
    moves, logged_variant = moves_of_game(args.log, args.game)
    if args.variant is None:
        args.variant = logged_variant or "losers"
    elif logged_variant and logged_variant != args.variant:
        parser.error(f"game {args.game} of the log is {logged_variant}, not {args.variant}")
    thoughts = iter(opponent_thoughts(args.transcript)) if args.transcript else None
    opponent = {}
    if thoughts:
        # Match the opponent's moves to plies in order of play.
        pending = list(thoughts)
        for ply, move in enumerate(moves):
            if pending and pending[0][0] == move:
                opponent[ply] = pending.pop(0)[1]
    try:
        referee = engine_process.Referee(args.engine, "engine", [("UCI_Variant", args.variant)])
    except engine_process.EngineDied as died:
        print(f"game_review.py: cannot start the {died}", file=sys.stderr)
        return 1
    print(f"game {args.game}, {args.variant}, {args.nodes} nodes a position. Scores are our "
          "engine's, from the view of the side to move before each ply (cp: centipawns; mate N: "
          "mate in N moves, negative when received); * marks a move that is not our engine's "
          "best move" + ("; the opponent's scores are its own, for itself" if opponent else "")
          + ".", flush=True)
    try:
        for ply, move in enumerate(moves):
            if ply < args.from_ply:
                continue
            score, best, pv = search(referee, moves[:ply], args.nodes)
            side = "w" if ply % 2 == 0 else "b"
            mark = "  " if best == move else "* "
            text = (f"{ply // 2 + 1:3}{'.' if side == 'w' else '...'} {move:6} {mark}"
                    f"ours: {score:10} best {best:6} pv {' '.join(pv.split()[:8])}")
            if ply in opponent and opponent[ply]:
                depth, value, line = opponent[ply]
                text += f" | opponent d{depth} {value:+d} {line[:60]}"
            print(text, flush=True)
    finally:
        referee.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
