#!/usr/bin/env python3
"""Games between our UCI engine and an XBoard engine (such as Sjeng).

Our engine is driven through UCI by the self-play tool's driver; the XBoard
engine through protocol 2 in force mode: every move is sent in coordinate
notation ("e2e4", "e7e8q", "e1g1" for castling, "P@e4" for a drop), and on its
turn it gets "time", "otim" and "go", answers "move ...", and is put back in
force mode. A third process of our engine is the referee: "perft 1" lists the
legal moves, "d" gives the FEN for repetitions and the fifty-move counter, and
a finished game is scored from the last move's value (see selfplay.py). This
is how rule sets that python-chess has no board for (losers) are checked.

Openings are random short move sequences that our engine, after a short
search, scores within --balance centipawns; each is played twice with the
colours swapped. The opponent's forfeits (illegal moves, false result claims,
crashes, hangs, time losses) are counted apart from the real results, and the
pentanomial score is given over pairs with two real results. Every game is
written as soon as it ends: one line to <out>.log, one game to <out>.pgn, and
the summary in <out>.summary is rewritten, so a run that is stopped loses
nothing it measured.

  tools/xboard_match.py build/tarvolen /usr/games/sjeng --variant losers \\
      --tc 10+0.1 --games 200 --concurrency 6 --out /work/results/losers-sjeng
  tools/xboard_match.py --report /work/results/losers-sjeng.log
"""

import argparse
import datetime
import math
import os
import random
import re
import shutil
import sys
import tempfile
import threading
import time
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import engine_process  # noqa: E402
import selfplay  # noqa: E402
import sprt  # noqa: E402

# The XBoard names of each of our rule sets that such engines play, the
# commonest first: an opponent is sent the first of them that its
# "feature variants" offers (Sjaak II offers "kingofthehill" and Fairy-Max
# "king-of-the-hill"). Tried against Debian's engines: Sjeng plays losers,
# giveaway, suicide and crazyhouse; Sjaak II threecheck, kingofthehill and
# crazyhouse; Fairy-Max kingofthehill.
XBOARD_VARIANTS = {"chess": ["normal"], "losers": ["losers"], "giveaway": ["giveaway"],
                   "suicide": ["suicide"], "crazyhouse": ["crazyhouse"],
                   "threecheck": ["3check"],
                   "kingofthehill": ["kingofthehill", "king-of-the-hill"]}
CLAIM = re.compile(r"^(1-0|0-1|1/2-1/2)\s*(\{.*\})?\s*$")

# Ways a game can end that are the opponent's fault and not a result of play.
FORFEITS = ("illegal", "claim", "crash", "hang", "time")


class OpponentRefused(Exception):
    """The opponent does not play the rule set asked for."""


def offered_variants(lines):
    """The names of the opponent's "feature variants", or None when it names none."""
    for line in lines:
        match = re.search(r'variants="([^"]*)"', line)
        if match:
            return [name.strip() for name in match.group(1).split(",")]
    return None


def xboard_variant_name(variant, feature_lines):
    """The XBoard name to send for our rule set, or None when the opponent
    offers none of its names. An opponent without a list gets the first name;
    chess needs no name."""
    offered = offered_variants(feature_lines)
    names = XBOARD_VARIANTS[variant]
    if offered is None or variant == "chess":
        return names[0]
    return next((name for name in names if name in offered), None)


class XBoardEngine(engine_process.EngineProcess):
    """One XBoard engine process in force mode; its own home folder keeps
    what it learns or writes apart from the other games."""

    def __init__(self, path, variant, base, inc, transcript=None):
        self.transcript = open(transcript, "w") if transcript else None
        self.home = tempfile.mkdtemp(prefix="xboard-")
        self.said = []  # the last lines, for reports
        try:
            super().__init__(path, "opponent", cwd=self.home,
                             env=dict(os.environ, HOME=self.home))
        except engine_process.EngineDied:
            shutil.rmtree(self.home, ignore_errors=True)
            if self.transcript:
                self.transcript.close()
            raise
        self.pings = 0
        self.send("xboard")
        self.send("protover 2")
        features = self.read_until(lambda line: "done=1" in line, 10)
        if features is None:
            raise engine_process.EngineDied("opponent")
        self.variant_name = xboard_variant_name(variant, features)
        if self.variant_name is None:
            self.close()
            raise OpponentRefused(f"the opponent does not offer {variant} (as "
                                  f"{' or '.join(XBOARD_VARIANTS[variant])})")
        self.send("new")
        if variant != "chess":
            self.send(f"variant {self.variant_name}")
        self.send("easy")  # no pondering on our time
        self.send("force")
        self.send(f"level 0 {int(base // 60)}:{base % 60:02g} {inc:g}")
        self.ping()

    def heard(self, line):
        self.note("<< " + line)
        self.said.append(line)
        del self.said[:-50]

    def note(self, text):
        if self.transcript:
            self.transcript.write(f"{time.monotonic():.3f} {text}\n")
            self.transcript.flush()

    def send(self, line):
        self.note(">> " + line)
        super().send(line)

    def ping(self, timeout=10):
        """Waits until every earlier command is handled; returns the lines said meanwhile."""
        self.pings += 1
        self.send(f"ping {self.pings}")
        lines = self.read_until(lambda line: line == f"pong {self.pings}", timeout)
        if lines is None:
            raise engine_process.EngineDied("opponent")
        return lines

    def close(self):
        super().close()
        if self.transcript:
            self.transcript.close()
        shutil.rmtree(self.home, ignore_errors=True)


def claims_in(lines):
    """Result claims ("1-0", "0-1", "1/2-1/2") and resignations among lines."""
    found = []
    for line in lines:
        match = CLAIM.match(line)
        if match:
            found.append(match.group(1))
        elif line.split()[:1] == ["resign"] or line.startswith("tellics resign"):
            found.append("resign")
    return found


def coordinate_move(move, fen, legal):
    """The opponent's move in our notation: some engines (Phalanx) write castling
    as O-O or O-O-O (0-0, 0-0-0) even in coordinate mode; that is the king's
    move of two files. Any other text is returned as it is."""
    castling = move.replace("0", "O")
    if castling not in ("O-O", "O-O-O"):
        return move
    rank = "1" if fen.split()[1] == "w" else "8"
    king = "K" if rank == "1" else "k"
    row = fen.split()[0].split("/")[0 if rank == "8" else 7]
    file_index = 0
    for char in row:
        if char.isdigit():
            file_index += int(char)
            continue
        if char == king:
            origin = "abcdefgh"[file_index] + rank
            target = ("g" if castling == "O-O" else "c") + rank
            return origin + target if origin + target in legal else move
        file_index += 1
    return move


def rejected(lines):
    """True when the engine called the move it was given illegal."""
    return any(line.startswith("Illegal move") or line.startswith("Error") for line in lines)


def insufficient_material(fen):
    """True when no sequence of chess moves can mate: bare kings, a single minor
    piece, or bishops that all stand on squares of one colour."""
    others = []
    for rank_index, row in enumerate(fen.split()[0].split("/")):
        file_index = 0
        for char in row:
            if char.isdigit():
                file_index += int(char)
                continue
            if char not in "Kk":
                others.append((char, (rank_index + file_index) % 2))
            file_index += 1
    if len(others) <= 1:
        return all(piece in "NnBb" for piece, _ in others)
    return (all(piece in "Bb" for piece, _ in others)
            and len({colour for _, colour in others}) == 1)


def game_state(referee, moves, seen, max_plies, variant="chess"):
    """(points for white, reason) when the game is over, else None and the legal moves."""
    legal = referee.legal_moves(moves)
    fen = referee.fen(moves)
    white_to_move = fen.split()[1] == "w"
    if not legal:
        outcome = referee.outcome_of_last_move(moves) if moves else 0
        if outcome == 0:
            return (0.5, "no moves: draw"), legal
        mover_won = outcome > 0  # the side that made the last move
        white_won = mover_won != white_to_move
        return ((1.0 if white_won else 0.0), "no moves: decided"), legal
    if seen.get(engine_process.position_key(fen), 0) >= 3:
        return (0.5, "repetition"), legal
    if engine_process.halfmove_clock(fen) >= 100:
        return (0.5, "fifty moves"), legal
    if variant == "chess" and insufficient_material(fen):
        return (0.5, "insufficient material"), legal
    if len(moves) >= max_plies:
        return (0.5, "length limit"), legal
    return None, legal


def judge_claim(claim, ours_white):
    """Reason and forfeit of a claim made while the game goes on: resigning, or
    claiming our win, gives the game up; a claimed draw or own win is false."""
    if claim == "resign" or claim == ("1-0" if ours_white else "0-1"):
        return {"reason": f"opponent resigned ({claim})", "forfeit": None}
    return {"reason": f"opponent claimed {claim} falsely", "forfeit": "claim"}


def claim_matches(claim, white_points):
    return {"1-0": 1.0, "0-1": 0.0, "1/2-1/2": 0.5}.get(claim) == white_points


def play_game(args, opening, ours_white, game_id=0):
    """One game. Returns a dict: points (ours), reason, forfeit (None or a kind,
    the opponent's), fault (ours, or None) and the moves."""
    moves = list(opening)
    result = {"points": 0.5, "reason": "", "forfeit": None, "fault": None, "moves": moves}
    ours = opponent = referee = None
    try:
        referee = engine_process.Referee(args.engine, "referee", [("UCI_Variant", args.variant)])
        options = [("Threads", 1), ("Hash", args.hash), ("UCI_Variant", args.variant)]
        options += args.option
        ours = engine_process.Engine(args.engine, "ours", options)
        ours.send("ucinewgame")
        try:
            transcript = (os.path.join(args.transcripts, f"game{game_id}.txt")
                          if args.transcripts else None)
            opponent = XBoardEngine(args.opponent, args.variant, args.base, args.inc, transcript)
            for move in opening:
                opponent.send(move)
            if rejected(opponent.ping()):
                result.update(reason="opponent refused an opening move", forfeit="dispute")
                return result
        except (engine_process.EngineDied, OpponentRefused):
            result.update(points=1.0, reason="opponent did not start", forfeit="crash")
            return result

        clock = {"ours": our_clock(args)[0], "opponent": args.base}
        seen = {engine_process.position_key(referee.fen(moves)): 1}
        pending_claims = []
        while True:
            over, legal = game_state(referee, moves, seen, args.max_plies, args.variant)
            white_to_move = len(moves) % 2 == 0
            if over is not None:
                white_points, reason = over
                result["points"] = white_points if ours_white else 1.0 - white_points
                result["reason"] = reason
                return result
            for claim in pending_claims:
                # A claim in a game that goes on is false unless it gives up the game.
                result.update(points=1.0, **judge_claim(claim, ours_white))
                return result
            ours_to_move = white_to_move == ours_white
            if ours_to_move:
                move, fault, text, used = our_move(args, ours, moves, clock, ours_white)
                if fault:
                    result.update(points=0.0, reason=text, fault=fault)
                    return result
                if move not in legal:
                    result.update(points=0.0, reason=f"we played illegal {move!r}",
                                  fault="illegal")
                    return result
                clock["ours"] += our_clock(args)[1] - used
                moves.append(move)
                try:
                    opponent.send(move)
                    answer = opponent.ping()
                except engine_process.EngineDied:
                    result.update(points=1.0, reason="opponent crashed", forfeit="crash")
                    return result
                if rejected(answer):
                    result.update(points=0.5, reason=f"opponent refused our legal {move}",
                                  forfeit="dispute")
                    return result
                pending_claims = claims_in(answer)
            else:
                outcome = opponent_move(args, opponent, clock, ours_white)
                if "forfeit" in outcome:
                    result.update(points=1.0, reason=outcome["reason"],
                                  forfeit=outcome["forfeit"])
                    return result
                move = outcome["move"]
                if move is not None:
                    move = coordinate_move(move, referee.fen(moves), legal)
                if move is None:
                    result.update(points=1.0, **judge_claim(outcome["claims"][0], ours_white))
                    result["reason"] += " instead of moving"
                    return result
                if move not in legal:
                    result.update(points=1.0, forfeit="illegal",
                                  reason=f"opponent played illegal {move!r}")
                    return result
                moves.append(move)
                pending_claims = outcome["claims"]
            fen = referee.fen(moves)
            seen[engine_process.position_key(fen)] = seen.get(engine_process.position_key(fen), 0) + 1
            if pending_claims:
                # The claim is right when the position after the move ends the game so.
                over, _ = game_state(referee, moves, seen, args.max_plies, args.variant)
                if over is not None:
                    claim = pending_claims[0]
                    white_points, reason = over
                    if claim != "resign" and not claim_matches(claim, white_points):
                        result.update(points=1.0, forfeit="claim",
                                      reason=f"opponent claimed {claim} falsely ({reason})")
                        return result
                    pending_claims = []
    except engine_process.EngineDied as died:
        if str(died) == "opponent":
            result.update(points=1.0, reason="opponent crashed", forfeit="crash")
        else:
            result.update(points=0.0, reason=f"{died} crashed", fault="crash")
        return result
    finally:
        for engine in (ours, opponent, referee):
            if engine is not None:
                engine.close()


def our_clock(args):
    """(seconds, increment) of our engine: --our-tc when given (time odds), else --tc."""
    base = getattr(args, "our_base", None)
    return (args.base, args.inc) if base is None else (base, args.our_inc)


def our_move(args, ours, moves, clock, ours_white):
    """(move, fault kind or None, fault text, seconds used) for our engine's turn."""
    ours.send("position startpos moves " + " ".join(moves) if moves else "position startpos")
    w, b = ((clock["ours"], clock["opponent"]) if ours_white
            else (clock["opponent"], clock["ours"]))
    ours_inc, opponent_inc = int(our_clock(args)[1] * 1000), int(args.inc * 1000)
    winc, binc = (ours_inc, opponent_inc) if ours_white else (opponent_inc, ours_inc)
    started = time.monotonic()
    ours.send(f"go wtime {int(w * 1000)} btime {int(b * 1000)} winc {winc} binc {binc}")
    lines = ours.read_until("bestmove", clock["ours"] + 5.0)
    used = time.monotonic() - started
    if lines is None:
        return None, "hang", "we did not answer", used
    if used > clock["ours"]:
        return None, "time", f"we lost on time ({used:.3f}s of {clock['ours']:.3f}s)", used
    words = lines[-1].split()
    return (words[1] if len(words) > 1 else ""), None, "", used


def opponent_move(args, opponent, clock, ours_white):
    """{"move", "claims"} or {"forfeit", "reason"} for the opponent's turn."""
    try:
        opponent.send(f"time {max(1, int(clock['opponent'] * 100))}")
        opponent.send(f"otim {max(1, int(clock['ours'] * 100))}")
        started = time.monotonic()
        opponent.send("go")
        lines = opponent.read_until(
            lambda line: line.startswith("move ") or bool(claims_in([line])),
            clock["opponent"] + 5.0)
        used = time.monotonic() - started
        if lines is None:
            said = [line for line in opponent.said if line.startswith("tellics")]
            return {"forfeit": "hang", "reason": "opponent did not move"
                    + (f" (last said {said[-1]!r})" if said else "")}
        opponent.send("force")
        after = opponent.ping()
    except engine_process.EngineDied:
        return {"forfeit": "crash", "reason": "opponent crashed"}
    if used > clock["opponent"]:
        return {"forfeit": "time",
                "reason": f"opponent lost on time ({used:.3f}s of {clock['opponent']:.3f}s)"}
    clock["opponent"] += args.inc - used
    last = lines[-1]
    claims = claims_in(lines + after)
    if last.startswith("move "):
        return {"move": last.split()[1], "claims": claims}
    return {"move": None, "claims": claims}


def balanced_opening(referee, args, rng):
    """Random plies that our engine scores within args.balance after a short search."""
    for _ in range(200):
        moves = []
        for _ in range(rng.randint(args.opening_min, args.opening_max)):
            legal = referee.legal_moves(moves)
            if not legal:
                break
            moves.append(rng.choice(legal))
        if not referee.legal_moves(moves):
            continue
        referee.position(moves)
        referee.send(f"go nodes {args.balance_nodes}")
        lines = referee.read_until("bestmove", 60)
        if lines is None:
            raise engine_process.EngineDied("referee")
        score = None
        for line in lines:
            if " score " in line:
                score = line.split(" score ")[1].split()[:2]
        if score and score[0] == "cp" and abs(int(score[1])) <= args.balance:
            return moves, int(score[1])
    raise RuntimeError("no balanced opening found")


def san_moves(variant, moves):
    """The moves in SAN where python-chess has a board with the same legal moves."""
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                    "shared", "clients", "python-chess"))
    try:
        import chess
        import chess.variant
    except ImportError:
        return None
    # Losers allows exactly the chess moves that are also legal under its capture rule.
    boards = {"chess": chess.Board, "losers": chess.Board, "crazyhouse":
              chess.variant.CrazyhouseBoard, "giveaway": chess.variant.GiveawayBoard,
              "suicide": chess.variant.SuicideBoard,
              "threecheck": chess.variant.ThreeCheckBoard,
              "kingofthehill": chess.variant.KingOfTheHillBoard}
    if variant not in boards:
        return None
    board = boards[variant]()
    text = []
    try:
        for ply, uci in enumerate(moves):
            move = chess.Move.from_uci(uci)
            prefix = f"{ply // 2 + 1}. " if ply % 2 == 0 else ""
            text.append(prefix + board.san(move))
            board.push(move)
    except Exception:
        return None
    return text


def pgn_text(args, game_id, ours_white, record):
    white, black = ("Tarvolen", "Opponent") if ours_white else ("Opponent", "Tarvolen")
    points = record["points"] if ours_white else 1.0 - record["points"]
    result = {1.0: "1-0", 0.0: "0-1", 0.5: "1/2-1/2"}[points]
    if record["forfeit"] == "dispute":
        result = "*"
    headers = [("Event", f"{args.variant} match"), ("Site", "local"),
               ("Date", datetime.date.today().strftime("%Y.%m.%d")), ("Round", str(game_id)),
               ("White", white), ("Black", black), ("Result", result),
               ("Variant", args.variant), ("TimeControl", f"{args.base:g}+{args.inc:g}"),
               ("Opening", " ".join(record["opening"])), ("Termination", record["reason"])]
    ours = our_clock(args)
    if ours != (args.base, args.inc):  # time odds: each side's own clock
        opponent_tc, ours_tc = f"{args.base:g}+{args.inc:g}", f"{ours[0]:g}+{ours[1]:g}"
        headers.insert(9, ("WhiteTimeControl", ours_tc if ours_white else opponent_tc))
        headers.insert(10, ("BlackTimeControl", opponent_tc if ours_white else ours_tc))
    san = san_moves(args.variant, record["moves"])
    body = " ".join(san) if san is not None else "{" + " ".join(record["moves"]) + "}"
    lines = [f'[{key} "{value}"]' for key, value in headers]
    return "\n".join(lines) + "\n\n" + wrap(body + " " + result) + "\n\n"


def wrap(text, width=79):
    lines, current = [], ""
    for word in text.split():
        if current and len(current) + 1 + len(word) > width:
            lines.append(current)
            current = word
        else:
            current = f"{current} {word}" if current else word
    return "\n".join(lines + [current])


def log_line(game_id, pair, ours_white, record):
    return (f"game {game_id} pair {pair} ours={'white' if ours_white else 'black'} "
            f"points={record['points']} forfeit={record['forfeit'] or '-'} "
            f"fault={record['fault'] or '-'} plies={len(record['moves'])} "
            f"opening={','.join(record['opening']) or '-'} ({record['reason']}) "
            f"moves {' '.join(record['moves'])}")


LOG_LINE = re.compile(r"^game (\d+) pair (\d+) ours=(\w+) points=([\d.]+) forfeit=(\S+) "
                      r"fault=(\S+) plies=(\d+) opening=(\S+) \((.*)\) moves ?(.*)$")


def parse_log_line(line):
    match = LOG_LINE.match(line.strip())
    if not match:
        return None
    game, pair, colour, points, forfeit, fault, plies, opening, reason, moves = match.groups()
    claimed = re.search(r"claimed \['(1-0|0-1)'\]", reason)
    if forfeit == "claim" and claimed and claimed.group(1) == ("1-0" if colour == "white"
                                                               else "0-1"):
        forfeit = "-"  # written before such claims counted as resignations
        reason = f"opponent resigned ({claimed.group(1)}) instead of moving"
    return {"game": int(game), "pair": int(pair), "ours_white": colour == "white",
            "points": float(points), "forfeit": None if forfeit == "-" else forfeit,
            "fault": None if fault == "-" else fault, "plies": int(plies),
            "opening": [] if opening == "-" else opening.split(","), "reason": reason,
            "moves": moves.split()}


def colour_pairs_line(by_pair, losses):
    """How many pairs one colour won twice (a win and a loss for us, the same
    colour winning both: the opening decided them for both engines), and how
    many of our losses fell elsewhere."""
    won_twice = {"white": 0, "black": 0}
    losses_in_them = 0
    for games in by_pair.values():
        if len(games) != 2 or sorted(g["points"] for g in games) != [0.0, 1.0]:
            continue
        ours_won = next(g for g in games if g["points"] == 1.0)
        won_twice["white" if ours_won["ours_white"] else "black"] += 1
        losses_in_them += 1
    total = won_twice["white"] + won_twice["black"]
    complete = sum(1 for games in by_pair.values() if len(games) == 2)
    return (f"pairs one colour won twice: {total} of {complete} (white {won_twice['white']}, "
            f"black {won_twice['black']}); our losses in other pairs: {losses - losses_in_them}")


def summary(records, title=""):
    """Text that sums up game records (dicts as parse_log_line gives)."""
    real = [r for r in records if r["forfeit"] is None]
    forfeits = {kind: 0 for kind in FORFEITS + ("dispute",)}
    for r in records:
        if r["forfeit"]:
            forfeits[r["forfeit"]] = forfeits.get(r["forfeit"], 0) + 1
    faults = {}
    for r in records:
        if r["fault"]:
            faults[r["fault"]] = faults.get(r["fault"], 0) + 1
    wins = sum(1 for r in real if r["points"] == 1.0)
    losses = sum(1 for r in real if r["points"] == 0.0)
    draws = len(real) - wins - losses
    lines = [title] if title else []
    lines.append(f"games {len(records)}: real results {len(real)} "
                 f"(ours +{wins} ={draws} -{losses})")
    for colour, flag in (("white", True), ("black", False)):
        side = [r for r in real if r["ours_white"] == flag]
        if side:
            lines.append(f"  as {colour}: {len(side)} games, "
                         f"{100 * sum(r['points'] for r in side) / len(side):.1f}%")
    lines.append("opponent forfeits: " + ", ".join(f"{k} {v}" for k, v in forfeits.items()))
    lines.append("our faults: " + (", ".join(f"{k} {v}" for k, v in faults.items()) or "none"))
    by_pair = {}
    for r in real:
        by_pair.setdefault(r["pair"], []).append(r)
    pairs = [sum(g["points"] for g in p) for p in by_pair.values() if len(p) == 2]
    if pairs:
        lines += sprt.report(sprt.pentanomial(pairs), sprt.Sprt())
        lines.append(colour_pairs_line(by_pair, losses))
    if real:
        mean = sum(r["points"] for r in real) / len(real)
        elo = sprt.format_elo(sprt.elo_of_score(mean))
        lines.append(f"per game: score {100 * mean:.1f}%, elo {elo}")
    return "\n".join(lines)


def check_opponent(args):
    """Starts our engine and the opponent once before any game: None when both
    answer and the opponent offers the rule set, else the reason."""
    try:
        engine_process.Engine(args.engine, "our engine", [("UCI_Variant", args.variant)]).close()
    except engine_process.EngineDied as died:
        return f"cannot start {died}"
    opponent = None
    try:
        opponent = XBoardEngine(args.opponent, args.variant, args.base, args.inc)
    except engine_process.EngineDied as died:
        return f"cannot start the {died}" + ("" if args.opponent in str(died)
                                             else f" ({args.opponent})")
    except OpponentRefused as refused:
        return str(refused)
    finally:
        if opponent is not None:
            opponent.close()
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("engine", nargs="?", help="our UCI engine")
    parser.add_argument("opponent", nargs="?", help="the XBoard engine")
    parser.add_argument("--variant", default="losers", choices=sorted(XBOARD_VARIANTS))
    parser.add_argument("--games", type=selfplay.count_at_least(1), default=20,
                        help="games, played in pairs from one opening with the colours swapped")
    parser.add_argument("--tc", default="10+0.1", help="seconds per game + increment per move")
    parser.add_argument("--our-tc", help="our engine's own clock, BASE+INCREMENT (time odds); "
                        "default the --tc of both")
    parser.add_argument("--hash", type=selfplay.count_at_least(1), default=16)
    parser.add_argument("--option", action="append", default=[], type=selfplay.option_pair,
                        help="NAME=VALUE for ours")
    parser.add_argument("--concurrency", type=selfplay.count_at_least(1), default=4,
                        help="pairs at once")
    parser.add_argument("--opening-min", type=int, default=4)
    parser.add_argument("--opening-max", type=int, default=8)
    parser.add_argument("--balance", type=int, default=150, help="centipawns")
    parser.add_argument("--balance-nodes", type=int, default=1000000,
                        help="nodes of the balance search (losers openings hide long wins)")
    parser.add_argument("--max-plies", type=int, default=400)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--out", help="file stem for .log, .pgn and .summary")
    parser.add_argument("--report", help="only sum up this log file")
    parser.add_argument("--transcripts", help="folder for each game's XBoard conversation")
    args = parser.parse_args()
    if args.report:
        with open(args.report) as log:
            records = [r for r in map(parse_log_line, log) if r]
        print(summary(records, f"{args.report}"))
        return 0
    if not args.engine or not args.opponent or not args.out:
        parser.error("give our engine, the opponent and --out (or --report LOG)")
    # The opponent runs in a home folder of its own: a path is made absolute
    # here, and a bare name is looked up on PATH.
    for name in ("engine", "opponent"):
        path = getattr(args, name)
        found = path if os.sep in path else shutil.which(path)
        setattr(args, name, os.path.abspath(found) if found else path)
    args.base, args.inc = selfplay.clock_argument(parser, "--tc", args.tc)
    args.our_base, args.our_inc = selfplay.clock_argument(parser, "--our-tc", args.our_tc)
    problem = check_opponent(args)
    if problem:
        print(f"{parser.prog}: {problem}; no game played", file=sys.stderr)
        return 1
    os.makedirs(os.path.dirname(os.path.abspath(args.out)), exist_ok=True)
    if args.transcripts:
        os.makedirs(args.transcripts, exist_ok=True)
    log = open(args.out + ".log", "a")
    pgn = open(args.out + ".pgn", "a")
    lock = threading.Lock()
    records = []
    odds = f" (ours {args.our_tc} s)" if args.our_tc else ""
    title = (f"{args.engine} against {args.opponent}, {args.variant}, {args.tc} s{odds}, "
             f"openings within {args.balance} cp, seed {args.seed}")

    def play_pair(pair):
        rng = random.Random(args.seed * 1000003 + pair)
        referee = engine_process.Referee(args.engine, "referee", [("UCI_Variant", args.variant)])
        try:
            opening, score = balanced_opening(referee, args, rng)
        finally:
            referee.close()
        for ours_white in (True, False):
            game_id = 2 * pair + (1 if ours_white else 2)
            if game_id > args.games:
                break
            record = play_game(args, opening, ours_white, game_id)
            record.update(opening=opening, pair=pair, ours_white=ours_white)
            with lock:
                records.append(record)
                log.write(log_line(game_id, pair, ours_white, record) + "\n")
                log.flush()
                pgn.write(pgn_text(args, game_id, ours_white, record))
                pgn.flush()
                with open(args.out + ".summary", "w") as out:
                    out.write(summary(records, title) + "\n")
                print(f"{len(records)}/{args.games} games; last: {record['reason']}",
                      file=sys.stderr, flush=True)

    with ThreadPoolExecutor(max_workers=args.concurrency) as pool:
        list(pool.map(play_pair, range((args.games + 1) // 2)))
    print(summary(records, title))
    return 0


if __name__ == "__main__":
    sys.exit(main())
