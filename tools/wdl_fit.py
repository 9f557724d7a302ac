#!/usr/bin/python3
"""Fits the win/draw/loss model of UCI_ShowWDL on self-play data.

The data are the files of tools/datagen.py (tools/wdl_data.sh makes one per
rule set): "FEN;score;result" lines, score in centipawns and result from
White's side. Every position is turned to the side to move's view, so that
the model is the same for both colours: a score s (centipawns) and the
material m on the board give

    P(win)  = sigmoid((s - a) / b)
    P(loss) = sigmoid((-s - a) / b)
    P(draw) = 1 - P(win) - P(loss)

where the centre a = exp(A(x)) and the scale b = exp(B(x)) are exponentials of
polynomials (degree --degree) of x = m / 78, m clamped to the range the data
cover (its 0.5 and 99.5 percentiles); 78 is the material of the chess start.
Material counts the pieces on the board (not those in hand): pawn 1, knight 3,
bishop 3, rook 5, queen 9, king 0. A positive centre keeps P(draw) positive;
as a goes to 0 draws vanish. Mate scores are left out (the engine gives them
1000/0/0 or 0/0/1000), and so are the games that datagen stopped at its ply
cap and scored as draws: they were not played out.

The fit maximises the likelihood of the game results (BFGS on the exact
gradient). Every 10th game is held out; the held-out log-loss is reported
beside that of a constant model (the result frequencies of the training
games) and of the model without material (degree 0), with standard errors
taken over held-out games (the positions of one game share its result).

Rule sets share a model where the data do not tell them apart: starting from
one model per rule set, the two groups whose coefficients are closest (a Wald
test of their difference, with covariances robust to the positions of a game
sharing its result) are merged and refitted, while that test's p-value is
above --level (0.05).

  /usr/bin/python3 tools/wdl_fit.py /work/wdl-data -o src/search/wdl_model.inc

The output is a C++ include for src/search/wdl.cpp: one row of coefficients
per rule set, in the engine's rule-set order, with a header saying how it was
made, and a few values the engine's tests compare against.

--evaluate INCLUDE FILE tells how an include's model predicts another data
file (self-play at another node count, say): its held-out log-loss against a
model fitted on that file and against a constant one.

  /usr/bin/python3 tools/wdl_fit.py --evaluate src/search/wdl_model.inc chess-30k.txt.gz
"""

import argparse
import datetime
import gzip
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

VARIANTS = ["chess", "giveaway", "atomic", "crazyhouse", "horde", "kingofthehill", "losers",
            "racingkings", "threecheck", "suicide", "bughouse", "loop"]
# The engine's names of the rule sets, which label the rows of the include.
ENUM_NAMES = dict(zip(VARIANTS, ["CHESS", "GIVEAWAY", "ATOMIC", "CRAZYHOUSE", "HORDE", "KING_OF_THE_HILL",
                                 "LOSERS", "RACING_KINGS", "THREE_CHECK", "SUICIDE", "BUGHOUSE", "LOOP"]))
PIECE_WORTH = {"p": 1, "n": 3, "b": 3, "r": 5, "q": 9, "k": 0}
MATERIAL_SCALE = 78.0
DEGREE_SLOTS = 4  # coefficients per polynomial in the include (degree 3 at most)
MATE_THRESHOLD = 20000  # |score| at or above: a mate score


# ---------------------------------------------------------------- the model (plain Python)

def material_of_fen(fen):
    """Material on the board: pawns 1, minor pieces 3, rooks 5, queens 9, both colours.
    Only the eight ranks of the placement count; pockets ("[...]" or a ninth
    group) and promotion marks ("~") do not."""
    placement = fen.split()[0].split("[")[0]
    total = 0
    for rank in placement.split("/")[:8]:
        for char in rank:
            total += PIECE_WORTH.get(char.lower(), 0)
    return total


def polynomial(coefficients, x):
    value = 0.0
    for c in reversed(coefficients):
        value = value * x + c
    return value


def sigmoid(u):
    if u >= 0:
        return 1.0 / (1.0 + math.exp(-u))
    e = math.exp(u)
    return e / (1.0 + e)


def probabilities(model, score, material):
    """(P(win), P(draw), P(loss)) of a score in centipawns (side to move's view)."""
    low, high, centre, scale = model
    x = min(max(material, low), high) / MATERIAL_SCALE
    a = math.exp(polynomial(centre, x))
    b = math.exp(polynomial(scale, x))
    win = sigmoid((score - a) / b)
    loss = sigmoid((-score - a) / b)
    return win, 1.0 - win - loss, loss


def per_mille(model, score, material):
    """(W, D, L) per mille, summing to 1000, as the engine rounds them: the
    side the score favours keeps its rounded share, the other is cut so that
    the draw share is never negative."""
    win, _, loss = probabilities(model, score, material)
    w, l = int(math.floor(1000 * win + 0.5)), int(math.floor(1000 * loss + 0.5))
    if score >= 0:
        l = min(l, 1000 - w)
    else:
        w = min(w, 1000 - l)
    return w, 1000 - w - l, l


# ---------------------------------------------------------------- data

def read_games(path, ply_cap=400):
    """(positions, header lines, games cut off) of a datagen file; a position
    is (score, outcome, material, game), from the side to move's view, outcome
    2 win, 1 draw, 0 loss. A new game starts where the ply count does not grow.
    A drawn game whose last position stands within 10 plies of datagen's ply
    cap (--max-plies, 400) was cut off there, not drawn: it is left out."""
    opener = gzip.open if path.endswith(".gz") else open
    games, header = [], []
    last_ply = None
    with opener(path, "rt", encoding="ascii") as data:
        for line in data:
            if line.startswith("#"):
                header.append(line[1:].strip())
                continue
            fields = line.rstrip("\r\n").split(";")
            if len(fields) != 3:
                continue
            fen, score, result = fields[0], int(fields[1]), float(fields[2])
            words = fen.split()
            white = words[1] == "w"
            full_move = int(words[-1]) if words[-1].isdigit() else 1
            ply = 2 * (full_move - 1) + (0 if white else 1)
            if last_ply is None or ply <= last_ply:
                games.append({"result": result, "rows": []})
            last_ply = ply
            games[-1]["last_ply"] = ply
            if abs(score) >= MATE_THRESHOLD:
                continue
            if not white:
                score, result = -score, 1 - result
            games[-1]["rows"].append((score, int(round(2 * result)), material_of_fen(fen)))
    rows, cut = [], 0
    for number, game in enumerate(games):
        if game["result"] == 0.5 and game["last_ply"] >= ply_cap - 10:
            cut += 1
            continue
        rows.extend(row + (number,) for row in game["rows"])
    return rows, header, cut


# ---------------------------------------------------------------- fitting (numpy)

class Data:
    def __init__(self, rows, np):
        array = np.array(rows, dtype=float).reshape(-1, 4)
        self.score = array[:, 0]
        self.outcome = array[:, 1].astype(int)
        self.material = array[:, 2]
        self.game = array[:, 3].astype(int)

    def select(self, mask):
        part = Data.__new__(Data)
        part.score, part.outcome = self.score[mask], self.outcome[mask]
        part.material, part.game = self.material[mask], self.game[mask]
        return part

    def join(self, other, np):
        both = Data.__new__(Data)
        both.score = np.concatenate([self.score, other.score])
        both.outcome = np.concatenate([self.outcome, other.outcome])
        both.material = np.concatenate([self.material, other.material])
        # Game numbers stay apart: the other's are shifted past ours.
        both.game = np.concatenate([self.game, other.game + self.game.max() + 1])
        return both


def design(material, low, high, degree, np):
    x = np.clip(material, low, high) / MATERIAL_SCALE
    return np.stack([x ** k for k in range(degree + 1)], axis=1)


def log_probabilities(params, data, low, high, degree, np, gradient=False):
    """Per-position log P(observed result) and, with gradient, its derivative."""
    X = design(data.material, low, high, degree, np)
    n = degree + 1
    a = np.exp(X @ params[:n])
    b = np.exp(X @ params[n:])
    s = data.score
    u, v = np.clip((s - a) / b, -35, 35), np.clip((-s - a) / b, -35, 35)
    pw, pl = 1 / (1 + np.exp(-u)), 1 / (1 + np.exp(-v))
    # P(draw) = sigmoid(-u) - sigmoid(v), computed without the cancellation of 1 - pw - pl.
    pd = np.maximum(1 / (1 + np.exp(u)) - pl, 1e-15)
    p = np.where(data.outcome == 2, pw, np.where(data.outcome == 0, pl, pd))
    logp = np.log(np.maximum(p, 1e-15))
    if not gradient:
        return logp
    # d pw / d centre = -pw (1 - pw) a / b, d pw / d scale = -pw (1 - pw) u (per log-coefficient);
    # likewise pl with v.
    dw_a, dw_b = -pw * (1 - pw) * a / b, -pw * (1 - pw) * u
    dl_a, dl_b = -pl * (1 - pl) * a / b, -pl * (1 - pl) * v
    da = np.where(data.outcome == 2, dw_a, np.where(data.outcome == 0, dl_a, -(dw_a + dl_a))) / p
    db = np.where(data.outcome == 2, dw_b, np.where(data.outcome == 0, dl_b, -(dw_b + dl_b))) / p
    grad = np.concatenate([X.T @ da, X.T @ db])
    return logp, grad, da, db


def per_position_gradient(params, data, low, high, degree, np):
    """d log p / d (centre exponent), d log p / d (scale exponent), per position."""
    _, _, da, db = log_probabilities(params, data, low, high, degree, np, gradient=True)
    return da, db


def bfgs(f, x0, np, iterations=300, tolerance=1e-9):
    """Minimises f (returns value, gradient) from x0."""
    x = np.array(x0, dtype=float)
    fx, g = f(x)
    H = np.eye(len(x))
    for _ in range(iterations):
        direction = -H @ g
        if g @ direction >= 0:
            H = np.eye(len(x))
            direction = -g
        step = 1.0
        while True:
            x_new = x + step * direction
            f_new, g_new = f(x_new)
            if np.isfinite(f_new) and f_new <= fx + 1e-4 * step * (g @ direction):
                break
            step *= 0.5
            if step < 1e-12:
                return x
        s, y = x_new - x, g_new - g
        done = abs(fx - f_new) < tolerance * max(1.0, abs(fx))
        x, fx, g = x_new, f_new, g_new
        if done:
            break
        sy = s @ y
        if sy > 1e-12:
            rho = 1.0 / sy
            I = np.eye(len(x))
            H = (I - rho * np.outer(s, y)) @ H @ (I - rho * np.outer(y, s)) + rho * np.outer(s, s)
    return x


def material_range(data, np):
    return (float(np.percentile(data.material, 0.5)), float(np.percentile(data.material, 99.5)))


def fit(data, degree, np, bounds=None):
    """(low, high, centre coefficients, scale coefficients) by maximum likelihood."""
    low, high = bounds if bounds else material_range(data, np)
    n = len(data.score)

    def objective(params):
        logp, grad, _, _ = log_probabilities(params, data, low, high, degree, np, gradient=True)
        return -logp.sum() / n, -grad / n

    start = np.zeros(2 * (degree + 1))
    start[0], start[degree + 1] = math.log(100.0), math.log(100.0)
    params = bfgs(objective, start, np)
    return low, high, list(params[:degree + 1]), list(params[degree + 1:])


def model_log_probabilities(model, data, np):
    low, high, centre, scale = model
    degree = len(centre) - 1
    return log_probabilities(np.array(centre + scale), data, low, high, degree, np)


def per_game_totals(values, games, np):
    """Sums of values per game (games numbered 0..)."""
    _, index = np.unique(games, return_inverse=True)
    return np.bincount(index, weights=values)


def excess_loss(logp_a, logp_b, games, np):
    """How much more log-loss a has than b, per position (the same positions),
    and the standard error of that over games."""
    diff = per_game_totals(logp_b - logp_a, games, np)  # log-loss is -logp
    n_positions = len(logp_a)
    mean = diff.sum() / n_positions
    k = len(diff)
    se = math.sqrt(k / max(k - 1, 1) * ((diff - diff.mean()) ** 2).sum()) / n_positions
    return mean, se


def constant_log_probabilities(train, test, np):
    counts = np.bincount(train.outcome, minlength=3).astype(float)
    freq = (counts + 0.5) / (counts.sum() + 1.5)
    return np.log(freq[test.outcome])


# ---------------------------------------------------------------- grouping

class Group:
    def __init__(self, names, train, test):
        self.names, self.train, self.test = names, train, test
        self.model = None
        self.covariance = None


def split(data, np):
    held = data.game % 10 == 9
    return data.select(~held), data.select(held)


def covariance(model, data, np):
    """The sandwich estimate of the coefficients' covariance, robust to the
    positions of one game sharing its result: H^-1 (sum over games of the
    game's gradient, squared) H^-1, H the Hessian of the log-likelihood."""
    low, high, centre, scale = model
    degree = len(centre) - 1
    params = np.array(centre + scale)
    X = design(data.material, low, high, degree, np)

    def gradient(p):
        return log_probabilities(p, data, low, high, degree, np, gradient=True)[1]

    k = len(params)
    H = np.zeros((k, k))
    for i in range(k):
        step = np.zeros(k)
        step[i] = 1e-5
        H[:, i] = (gradient(params + step) - gradient(params - step)) / 2e-5
    H = (H + H.T) / 2
    da, db = per_position_gradient(params, data, low, high, degree, np)
    columns = np.concatenate([X * da[:, None], X * db[:, None]], axis=1)
    _, index = np.unique(data.game, return_inverse=True)
    per_game = np.stack([np.bincount(index, weights=columns[:, i]) for i in range(k)], axis=1)
    B = per_game.T @ per_game
    Hinv = np.linalg.inv(H)
    return Hinv @ B @ Hinv


def chi2_survival_even(x, df):
    """P(chi-square with an even df > x)."""
    half, term, total = x / 2, 1.0, 0.0
    for i in range(df // 2):
        if i:
            term *= half / i
        total += term
    return math.exp(-half) * total


def wald(first, second, np):
    """(statistic, p-value) of the test that two groups' coefficients are equal."""
    d = np.array(first.model[2] + first.model[3]) - np.array(second.model[2] + second.model[3])
    statistic = float(d @ np.linalg.solve(first.covariance + second.covariance, d))
    return statistic, chi2_survival_even(statistic, len(d))


def refit(group, degree, np):
    group.model = fit(group.train, degree, np)
    group.covariance = covariance(group.model, group.train, np)


def merge_groups(groups, degree, np, log, level):
    """Merges the two groups whose coefficients are closest (the largest Wald
    p-value) while that p-value is above level."""
    while len(groups) > 1:
        best = None
        for i in range(len(groups)):
            for j in range(i + 1, len(groups)):
                statistic, p = wald(groups[i], groups[j], np)
                if best is None or p > best[1]:
                    best = (statistic, p, i, j)
        statistic, p, i, j = best
        first, second = groups[i], groups[j]
        verdict = p > level
        log(f"closest: {'+'.join(first.names)} and {'+'.join(second.names)}: Wald "
            f"{statistic:.1f}, p {p:.3g} -> {'merged' if verdict else 'kept apart'}")
        if not verdict:
            break
        merged = Group(first.names + second.names, first.train.join(second.train, np),
                       first.test.join(second.test, np))
        refit(merged, degree, np)
        groups = [g for k, g in enumerate(groups) if k not in (i, j)] + [merged]
    return groups


# ---------------------------------------------------------------- output

def quality(group, degree, np):
    """Held-out log-loss of the model, of the constant model and of the model
    without material, with the standard errors of the differences."""
    model_lp = model_log_probabilities(group.model, group.test, np)
    constant_lp = constant_log_probabilities(group.train, group.test, np)
    plain = fit(group.train, 0, np)
    plain_lp = model_log_probabilities(plain, group.test, np)
    n = len(model_lp)
    gain, gain_se = excess_loss(constant_lp, model_lp, group.test.game, np)
    material_gain, material_se = excess_loss(plain_lp, model_lp, group.test.game, np)
    return {"model": -model_lp.sum() / n, "constant": -constant_lp.sum() / n,
            "plain": -plain_lp.sum() / n, "gain": gain, "gain_se": gain_se,
            "material_gain": material_gain, "material_se": material_se}


def padded(coefficients):
    return list(coefficients) + [0.0] * (DEGREE_SLOTS - len(coefficients))


def check_points(models):
    """Reference values for the engine's test: (rule set, score, material, W, D, L)."""
    points = []
    for v, name in enumerate(VARIANTS):
        model = models[name]
        for score, material in ((0, 78), (60, 60), (-150, 40), (400, 20), (35, 10)):
            w, d, l = per_mille(model, score, material)
            # A value next to a rounding edge would test the last bit of exp(), not the model.
            win, _, loss = probabilities(model, score, material)
            if min(abs(1000 * win % 1 - 0.5), abs(1000 * loss % 1 - 0.5)) < 0.01:
                continue
            points.append((v, score, material, w, d, l))
    return points


def write_include(path, models, groups, header_lines):
    lines = ["// Generated by tools/wdl_fit.py; do not edit by hand."]
    lines += ["// " + text for text in header_lines]
    lines += ["", "// Per rule set, each row labelled with its rule set: material clamp range,",
              "// then the coefficients of the centre and scale exponents in powers of material / 78."]
    lines.append("constexpr PerEachRuleSet<WdlModel> WDL_MODELS = perRuleSet<WdlModel>({")
    for name in VARIANTS:
        low, high, centre, scale = models[name]
        shared = next(g.names for g in groups if name in g.names)
        note = name if len(shared) == 1 else name + " (shared: " + ", ".join(shared) + ")"
        lines.append(f"    // {note}")
        # Seventeen digits: the engine reads back the very doubles the check values used.
        lines.append(f"    {{{ENUM_NAMES[name]}, {{{low:.17g}, {high:.17g}, {{{', '.join(f'{c:.17g}' for c in padded(centre))}}},")
        lines.append(f"     {{{', '.join(f'{c:.17g}' for c in padded(scale))}}}}}}},")
    lines.append("});")
    lines += ["", "// Values of the fitting tool's own computation: rule set, centipawns,",
              "// material, W, D, L (per mille).", "constexpr WdlCheck WDL_CHECKS[] = {"]
    for point in check_points(models):
        lines.append("    {" + ", ".join(str(v) for v in point) + "},")
    lines.append("};")
    with open(path, "w", encoding="ascii") as out:
        out.write("\n".join(lines) + "\n")


def read_include(path):
    """{rule set: model} of an include this tool wrote."""
    import re
    with open(path, encoding="ascii") as text:
        content = text.read()
    body = content[content.index("WDL_MODELS"):]
    body = body[:body.index("};")]
    number = r"[-+0-9.eE]+"
    rows = re.findall(r"\{(%s), (%s), \{([^}]*)\},\s*\{([^}]*)\}\}" % (number, number), body)
    if len(rows) != len(VARIANTS):
        raise ValueError(f"{path}: {len(rows)} model rows, not {len(VARIANTS)}")
    models = {}
    for name, (low, high, centre, scale) in zip(VARIANTS, rows):
        models[name] = (float(low), float(high), [float(c) for c in centre.split(",")],
                        [float(c) for c in scale.split(",")])
    return models


def evaluate(include, path, degree, np):
    """How the include's model predicts the games of another data file (of
    another node count, say), against a model fitted on that file's own
    training games and a constant one, on its held-out games."""
    rows, header, cut = read_games(path)
    variant = next((h.split()[1] for h in header if h.startswith("variant ")), None)
    if variant not in VARIANTS:
        sys.exit(f"{path}: no '# variant' line naming a rule set")
    model = read_include(include)[variant]
    data = Data(rows, np)
    train, test = split(data, np)
    ours = model_log_probabilities(model, test, np)
    refit = fit(train, degree, np)
    own = model_log_probabilities(refit, test, np)
    constant = constant_log_probabilities(train, test, np)
    n = len(ours)
    games = len(np.unique(data.game))
    excess, excess_se = excess_loss(ours, own, test.game, np)
    gain, gain_se = excess_loss(constant, ours, test.game, np)
    draws = float(np.mean(data.outcome == 1))
    print(f"{variant}: {len(rows)} positions, {games} games ({cut} cut off), draws {draws:.3f}")
    print(f"held-out log-loss: the include's model {-ours.sum() / n:.4f}, refitted "
          f"{-own.sum() / n:.4f}, constant {-constant.sum() / n:.4f}")
    print(f"the include's model: {excess:.4f} +- {excess_se:.4f} worse than the refit, "
          f"{gain:.4f} +- {gain_se:.4f} better than the constant")
    for score, material in ((0, 78), (100, 60), (300, 60), (100, 20)):
        print(f"  {score:+} cp, material {material}: the include's {per_mille(model, score, material)}, "
              f"refitted {per_mille(refit, score, material)}")


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("data", help="folder of <variant>.txt.gz files (tools/wdl_data.sh), "
                        "or with --evaluate one data file")
    parser.add_argument("-o", "--output", help="the C++ include to write")
    parser.add_argument("--evaluate", metavar="INCLUDE",
                        help="instead of fitting: how this include's model predicts the data file")
    parser.add_argument("--degree", type=int, default=2, help="polynomial degree (0..3)")
    parser.add_argument("--level", type=float, default=0.05,
                        help="merge groups while the Wald test's p-value is above this")
    parser.add_argument("--ply-cap", type=int, default=400,
                        help="datagen's --max-plies: drawn games that reach it are left out")
    parser.add_argument("--no-sharing", action="store_true", help="one model per rule set")
    args = parser.parse_args(argv)
    if not 0 <= args.degree < DEGREE_SLOTS:
        parser.error(f"--degree must be 0..{DEGREE_SLOTS - 1}")
    if not args.evaluate and not args.output:
        parser.error("give --output (or --evaluate)")
    try:
        import numpy as np
    except ImportError:
        sys.exit("wdl_fit.py needs numpy (Debian: python3-numpy, run with /usr/bin/python3)")
    if args.evaluate:
        evaluate(args.evaluate, args.data, args.degree, np)
        return 0

    merges = []

    def log(text):
        print(text, file=sys.stderr, flush=True)
        if text.startswith("closest"):
            merges.append(text)

    groups, header, report = [], [], []
    for name in VARIANTS:
        path = os.path.join(args.data, name + ".txt.gz")
        if not os.path.exists(path):
            sys.exit(f"missing {path}")
        rows, file_header, cut = read_games(path, args.ply_cap)
        data = Data(rows, np)
        train, test = split(data, np)
        group = Group([name], train, test)
        refit(group, args.degree, np)
        groups.append(group)
        games = len(np.unique(data.game))
        made = next((h for h in file_header if h.startswith("tarvolen datagen")), "?")
        settings = next((h for h in file_header if h.startswith("nodes")), "?")
        header.append(f"{name}: {len(rows)} positions, {games} games, {cut} cut off at the ply cap "
                      f"left out ({made}; {settings})")
        log(f"{name}: {len(rows)} positions, {games} games, {cut} cut off")

    if not args.no_sharing:
        groups = merge_groups(groups, args.degree, np, log, args.level)
    models = {}
    for group in groups:
        for name in group.names:
            models[name] = group.model

    for group in groups:
        q = quality(group, args.degree, np)
        text = (f"{', '.join(group.names)}: held-out log-loss {q['model']:.4f} against "
                f"{q['constant']:.4f} constant (better by {q['gain']:.4f} +- {q['gain_se']:.4f}), "
                f"{q['plain']:.4f} without material (better by {q['material_gain']:.4f} +- "
                f"{q['material_se']:.4f})")
        report.append(text)
        log(text)

    stamp = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
    header_lines = ["Win/draw/loss model of UCI_ShowWDL, fitted by maximum likelihood on the game",
                    "results of self-play positions (every 10th game held out).",
                    f"Data: {os.path.basename(os.path.normpath(os.path.abspath(args.data)))}/"] + header + \
                   [f"Polynomial degree {args.degree}; groups merged while a Wald test of "
                    f"their coefficients gave p > {args.level}."] + merges + report + [f"Made {stamp}."]
    write_include(args.output, models, groups, header_lines)
    log(f"wrote {args.output}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
