// The square-table tuner's working parts, kept apart from its command line so
// that the tests can drive them: the training data format, the capture search
// that settles each position, the fit of the logistic's scale and the local
// search over square-table entries.
//
// Data format (written by tools/datagen.py): text, one position per line,
// "FEN;score;result", score in centipawns and result 1 / 0.5 / 0, both from
// White's point of view; lines starting with "#" are comments, the first of
// them "# variant <name>". The tuner reads only the FEN and the result.
//
// The error of a set of positions is the mean of (result - sigmoid(K * e))^2,
// e being the evaluation of the settled position from White's point of view
// in internal units. A square-table entry moves the placement sum of a
// position linearly, by (white pieces - black pieces of the kind on the
// entry's squares) per unit; the evaluation follows the middlegame half by
// the phase and the endgame half by the phase and the scale factor. The
// tuner measures those two slopes per position by moving the placement sum
// itself, and searches on that linear model between exact re-evaluations.
// Header-only: included once by tools/tune.cpp and once by its test.
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <istream>
#include <map>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <memory>
#include <vector>

#include "board/types.h"
#include "eval/eval_caches.h"
#include "eval/evaluate.h"
#include "movegen/movegen.h"
#include "position/board.h"
#include "position/placement.h"

namespace tarvolen::tune {

// ---------------------------------------------------------------- data

struct DataRecord {
  std::string fen;
  int score = 0;
  double result = 0.5;
};

struct DataFile {
  std::string variantName;
  std::vector<std::string> comments;  // the other "#" lines, without the "# "
  std::vector<DataRecord> records;
  int rejectedLines = 0;
};

inline std::string formatRecord(const DataRecord& record) {
  std::ostringstream line;
  line << record.fen << ';' << record.score << ';'
       << (record.result == 0.5  ? "0.5"
           : record.result > 0.5 ? "1"
                                 : "0");
  return line.str();
}

// False, with `out` unchanged, when the line is no record.
inline bool parseRecord(const std::string& line, DataRecord& out) {
  const size_t first = line.find(';');
  const size_t second = first == std::string::npos ? first : line.find(';', first + 1);
  if (first == 0 || second == std::string::npos || line.find(';', second + 1) != std::string::npos)
    return false;
  std::string resultText = line.substr(second + 1);
  while (!resultText.empty() && (resultText.back() == '\r' || resultText.back() == ' '))
    resultText.pop_back();
  if (resultText != "1" && resultText != "0" && resultText != "0.5") return false;
  try {
    size_t used = 0;
    const std::string scoreText = line.substr(first + 1, second - first - 1);
    const int score = std::stoi(scoreText, &used);
    if (used != scoreText.size()) return false;
    out = {line.substr(0, first), score, std::stod(resultText)};
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

inline void writeDataFile(std::ostream& out, const std::string& variantName,
                          const std::vector<DataRecord>& records) {
  out << "# variant " << variantName << '\n';
  for (const DataRecord& record : records) out << formatRecord(record) << '\n';
}

inline DataFile readDataFile(std::istream& in) {
  DataFile data;
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) continue;
    if (line[0] == '#') {
      std::istringstream words(line.substr(1));
      std::string word, name, rest;
      if (data.variantName.empty() && words >> word >> name && word == "variant" &&
          !(words >> rest)) {
        data.variantName = name;
      } else {
        const size_t start = line.find_first_not_of("# ");
        if (start != std::string::npos) data.comments.push_back(line.substr(start));
      }
      continue;
    }
    DataRecord record;
    if (parseRecord(line, record))
      data.records.push_back(record);
    else
      ++data.rejectedLines;
  }
  return data;
}

// A file by name; one ending in ".gz" is read through gzip. A folder or
// anything else that is not a regular file is refused.
inline DataFile readDataPath(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) throw std::runtime_error("cannot open " + path);
  if (!S_ISREG(status.st_mode)) throw std::runtime_error(path + " is not a regular file");
  if (path.size() > 3 && path.compare(path.size() - 3, 3, ".gz") == 0) {
    // The name goes to the shell between single quotes.
    if (path.find('\'') != std::string::npos)
      throw std::runtime_error("cannot read a gzipped file whose name holds a quote: " + path);
    FILE* pipe = popen(("gzip -dc '" + path + "'").c_str(), "r");
    if (!pipe) throw std::runtime_error("cannot run gzip for " + path);
    std::string text;
    char buffer[1 << 16];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    if (pclose(pipe) != 0) throw std::runtime_error("cannot read " + path);
    std::istringstream in(text);
    return readDataFile(in);
  }
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot open " + path);
  DataFile data = readDataFile(in);
  if (in.bad()) throw std::runtime_error("cannot read " + path);
  return data;
}

// ---------------------------------------------------------------- settling

// The evaluation's material and pawn caches of the tuner's thread. They hold
// nothing the square tables change, so one set serves every evaluation.
inline EvalCaches& tuneCaches() {
  static thread_local std::unique_ptr<EvalCaches> caches = std::make_unique<EvalCaches>();
  return *caches;
}

constexpr int SETTLE_PLY_LIMIT = 12;

// Captures-only alpha-beta from the side to move's point of view, standing
// pat on the static value; `line` receives the best capture line.
inline Value captureSearch(Board& board, Value alpha, Value beta, int ply, UndoRecord* records,
                           std::vector<Move>& line) {
  line.clear();
  const Value standPat = evaluate(board, tuneCaches());
  if (standPat >= beta || ply >= SETTLE_PLY_LIMIT || board.ruleSetGameOver()) return standPat;
  alpha = std::max(alpha, standPat);
  Value best = standPat;
  std::vector<Move> childLine;
  for (const ScoredMove& scored : LegalMoveList(board)) {
    const Move m = scored.move;
    if (!board.isCapture(m)) continue;
    board.doMove(m, records[ply], board.givesCheck(m));
    const Value value = -captureSearch(board, -beta, -alpha, ply + 1, records, childLine);
    board.undoMove(m);
    if (value > best) {
      best = value;
      line.assign(1, m);
      line.insert(line.end(), childLine.begin(), childLine.end());
      if (value > alpha) alpha = value;
      if (value >= beta) break;
    }
  }
  return best;
}

// The FEN at the end of the best capture line of the position.
inline std::string settledFen(const std::string& fen, int variant) {
  UndoRecord records[SETTLE_PLY_LIMIT + 1];
  Board board;
  board.setFromFen(fen, false, variant, &records[SETTLE_PLY_LIMIT]);
  std::vector<Move> line;
  captureSearch(board, -INFINITE_VALUE, INFINITE_VALUE, 0, records, line);
  for (size_t i = 0; i < line.size(); ++i)
    board.doMove(line[i], records[i], board.givesCheck(line[i]));
  return board.toFen();
}

// ---------------------------------------------------------------- logistic

inline double sigmoid(double k, double e) { return 1.0 / (1.0 + std::exp(-k * e)); }

inline double meanSquaredError(const std::vector<double>& evals, const std::vector<double>& results,
                               double k) {
  double sum = 0;
  for (size_t i = 0; i < evals.size(); ++i) {
    const double miss = results[i] - sigmoid(k, evals[i]);
    sum += miss * miss;
  }
  return evals.empty() ? 0 : sum / double(evals.size());
}

// The K in [1e-5, 1] that minimises the error: a scan in steps of a tenth of
// a decade, then a golden-section search around the best point of the scan.
inline double fitScale(const std::vector<double>& evals, const std::vector<double>& results) {
  double bestLog = -5, bestError = 1e300;
  for (double lg = -5; lg <= 0.0001; lg += 0.1) {
    const double error = meanSquaredError(evals, results, std::pow(10.0, lg));
    if (error < bestError) bestError = error, bestLog = lg;
  }
  const double ratio = (std::sqrt(5.0) - 1) / 2;
  double low = bestLog - 0.1, high = bestLog + 0.1;
  for (int step = 0; step < 60; ++step) {
    const double a = high - ratio * (high - low), b = low + ratio * (high - low);
    if (meanSquaredError(evals, results, std::pow(10.0, a)) <
        meanSquaredError(evals, results, std::pow(10.0, b)))
      high = b;
    else
      low = a;
  }
  return std::pow(10.0, (low + high) / 2);
}

// ---------------------------------------------------------------- tables

// One square table of one rule set as the tuner sees it: the cells
// [rank seen from White][file index a/h .. d/e][middlegame, endgame] and
// which of them must keep their values.
struct TunedTable {
  int variant = CHESS;
  int kind = NO_KIND;
  std::string name;          // the drawing's name in the engine
  std::vector<int> sharers;  // every rule set that uses this drawing
  bool fixed[8][4][2] = {};
  // A shape the rules ask of the table, kept by every move of the search.
  enum Shape { ANY, RISES_WITH_RANK, HILL_NEIGHBOURS_LARGE } shape = ANY;
};

// Whether cells [rank][file index][half] keep the table's shape: the racing
// king gains on every rank forward in both halves; the squares around the hill
// stay worth at least 150 in both halves.
inline bool shapeHolds(TunedTable::Shape shape, const int (&value)[8][4][2]) {
  switch (shape) {
    case TunedTable::RISES_WITH_RANK:
      for (int r = 1; r < 8; ++r)
        for (int f = 0; f < 4; ++f)
          for (int half = 0; half < 2; ++half)
            if (value[r][f][half] <= value[r - 1][f][half]) return false;
      return true;
    case TunedTable::HILL_NEIGHBOURS_LARGE: {
      const int cells[][2] = {{2, 2}, {2, 3}, {3, 2}, {4, 2}, {5, 2}, {5, 3}};
      for (const auto& cell : cells)
        for (int half = 0; half < 2; ++half)
          if (value[cell[0]][cell[1]][half] < 150) return false;
      return true;
    }
    default: return true;
  }
}

inline void fixRank(TunedTable& table, int rank) {
  for (int f = 0; f < 4; ++f) table.fixed[rank][f][0] = table.fixed[rank][f][1] = true;
}

// The table of the kind in the rule set, or an empty name with the reason in
// `refusal` when it may not be tuned (chess, and every table equal to chess's).
inline TunedTable tunedTableOf(int variant, int kind, std::string& refusal) {
  TunedTable table;
  table.variant = variant;
  table.kind = kind;
  auto refuse = [&](const std::string& why) {
    refusal = why;
    table.name.clear();
    return table;
  };
  if (variant == CHESS) return refuse("the chess tables are given and never tuned");
  if (variant < 0 || variant >= MAIN_VARIANT_COUNT) return refuse("no such main rule set");
  if (kind < PAWN || kind > KING) return refuse("no such piece kind");
  // The rule sets that share the drawing, read from the engine's own choice of tables.
  const uint32_t sharers = squareTableSharers(variant, kind);
  for (int v = 0; v < MAIN_VARIANT_COUNT; ++v)
    if ((sharers >> v) & 1) table.sharers.push_back(v);
  switch (kind) {
    case PAWN:
      if (variant == ATOMIC) {
        table.name = "ATOMIC_PAWN";
        for (int rank : {0, 1, 6, 7}) fixRank(table, rank);
      } else if (variant == HORDE) {
        table.name = "HORDE_PAWN";
        for (int rank : {0, 6, 7}) fixRank(table, rank);
      } else {
        return refuse(variant == RACING_KINGS ? "racingkings has no pawns"
                                              : "this pawn table is the chess table");
      }
      break;
    case KNIGHT:
      if (variant == CRAZYHOUSE || variant == RACING_KINGS) {
        table.name = variant == CRAZYHOUSE ? "CRAZYHOUSE_KNIGHT" : "RACING_KNIGHT";
      } else {
        return refuse("the shared knight table stays within a point or two of the chess table");
      }
      break;
    case BISHOP:
    case QUEEN:
      if (variant == RACING_KINGS) {
        table.name = kind == BISHOP ? "RACING_BISHOP" : "RACING_QUEEN";
      } else if (kind == BISHOP) {
        return refuse("the shared bishop table stays the chess table lowered by about ten");
      } else {
        table.name = "SHARED_QUEEN";
      }
      break;
    case ROOK:
      if (variant != RACING_KINGS) return refuse("this rook table is the chess table");
      table.name = "RACING_ROOK";
      // The endgame half rises by exactly ten per rank.
      for (int r = 0; r < 8; ++r)
        for (int f = 0; f < 4; ++f) table.fixed[r][f][1] = true;
      break;
    case KING:
      if (table.sharers.size() > 1) {
        table.name = "SHARED_KING";
      } else if (variant == GIVEAWAY) {
        table.name = "GIVEAWAY_KING";
      } else if (variant == HORDE) {
        table.name = "HORDE_KING";
      } else if (variant == KING_OF_THE_HILL) {
        // The centre squares stay empty and their rank-4 neighbours keep their values.
        table.name = "HILL_KING";
        fixRank(table, 3);
        table.fixed[4][3][0] = table.fixed[4][3][1] = true;
        table.shape = TunedTable::HILL_NEIGHBOURS_LARGE;
      } else if (variant == CRAZYHOUSE) {
        table.name = "CRAZYHOUSE_KING";
        fixRank(table, 0);
      } else {
        table.name = "RACING_KING";
        fixRank(table, 0);
        fixRank(table, 7);
        table.shape = TunedTable::RISES_WITH_RANK;
      }
      break;
    default: return refuse("no such piece kind");
  }
  return table;
}

// Rewrites the placement entries of every square of cell (rank, file index)
// for the kind in the rule set: worth plus bonus for White, the negated
// mirror for Black (mirrored left to right in racingkings), as at start-up.
inline void writePlacementCell(int variant, int kind, int rank, int fileIndex, Score bonus) {
  const Score worth =
      makeScore(PieceWorth[variant][MIDDLEGAME][kind], PieceWorth[variant][ENDGAME][kind]);
  const int blackMirror = ruleSetOf(variant).blackMirror;
  for (int file : {fileIndex, 7 - fileIndex}) {
    const Square s = makeSquare(file, rank);
    PlacementTable[variant][makePiece(WHITE, kind)][s] = worth + bonus;
    PlacementTable[variant][makePiece(BLACK, kind)][s ^ blackMirror] = -(worth + bonus);
  }
}

// ---------------------------------------------------------------- the tuner

struct TunerSettings {
  int maxChange = 50;  // no entry moves further than this from its start
  int maxPasses = 12;  // passes over the entries per step size
  std::vector<int> steps = {8, 4, 2, 1};
  int holdoutEvery = 10;     // every tenth game is held out (0: none)
  size_t minPositions = 50;  // an entry seen in fewer training positions stays as it is
  // Weight of the pull towards the start values: the objective is the mean
  // squared error plus ridge * (sum of squared moves of the entries).
  double ridge = 0;
};

// The data of one rule set: its main rule set and its records, whole games
// one after another.
struct RuleSetData {
  int variant = CHESS;
  std::vector<DataRecord> records;
};

class Tuner {
 public:
  // The settled positions of the rule set, and the tables to tune.
  Tuner(int variant, const std::vector<DataRecord>& records, const std::vector<TunedTable>& tables,
        const TunerSettings& settings)
      : Tuner(std::vector<RuleSetData>{{variant, records}}, tables, settings) {}

  // Positions of several rule sets, for tables that they share.
  Tuner(const std::vector<RuleSetData>& data, const std::vector<TunedTable>& tables,
        const TunerSettings& settings)
      : tables_(tables), settings_(settings) {
    const int firstVariant = data.empty() ? CHESS : data.front().variant;
    for (const TunedTable& table : tables_) {
      Cells start{};
      for (int r = 0; r < 8; ++r)
        for (int f = 0; f < 4; ++f) {
          const Score s = PlacementBonus[firstVariant][table.kind][r][f];
          start.value[r][f][0] = mgPart(s);
          start.value[r][f][1] = egPart(s);
        }
      start_.push_back(start);
    }
    values_ = start_;
    for (const RuleSetData& set : data) {
      // The data holds whole games one after another: a new game begins where
      // the result changes or the move number falls.
      int game = 0, lastMoveNumber = 0;
      const std::vector<DataRecord>& records = set.records;
      for (size_t i = 0; i < records.size(); ++i) {
        const int moveNumber = moveNumberOf(records[i].fen);
        if (i > 0 && (moveNumber < lastMoveNumber || records[i].result != records[i - 1].result))
          ++game;
        lastMoveNumber = moveNumber;
        Position p;
        p.variant = set.variant;
        p.fen = settledFen(records[i].fen, set.variant);
        p.result = records[i].result;
        p.heldOut = settings.holdoutEvery > 0 && game % settings.holdoutEvery == 1;
        positions_.push_back(p);
      }
    }
    refresh();
    // Decided positions (a finished game or a known win) say nothing about the tables.
    std::vector<Position> kept;
    for (const Position& p : positions_)
      if (std::abs(p.eval) < KNOWN_WIN_VALUE) kept.push_back(p);
    positions_.swap(kept);
    trainingCount_ = std::max<size_t>(1, positionCount(false));
    buildCellIndex();
  }

  // The values of the table `t`'s cell: [rank][file index][half].
  int value(size_t t, int rank, int fileIndex, int half) const {
    return values_[t].value[rank][fileIndex][half];
  }
  void setValue(size_t t, int rank, int fileIndex, int half, int v) {
    values_[t].value[rank][fileIndex][half] = v;
  }
  int startValue(size_t t, int rank, int fileIndex, int half) const {
    return start_[t].value[rank][fileIndex][half];
  }
  size_t positionCount(bool heldOut) const {
    return size_t(std::count_if(positions_.begin(), positions_.end(),
                                [&](const Position& p) { return p.heldOut == heldOut; }));
  }

  // Writes the current values into the engine's placement table and
  // re-evaluates every settled position exactly.
  void refresh() {
    applyTables();
    UndoRecord record;
    Board board;
    for (Position& p : positions_) {
      board.setFromFen(p.fen, false, p.variant, &record);
      const int sign = board.toMove == WHITE ? 1 : -1;
      p.eval = sign * evaluate(board, tuneCaches());
      const Score placement = record.placementScore;
      record.placementScore = Score(uint32_t(placement) + uint32_t(makeScore(SLOPE_PROBE, 0)));
      p.slope[0] = (sign * evaluate(board, tuneCaches()) - p.eval) / SLOPE_PROBE;
      record.placementScore = Score(uint32_t(placement) + uint32_t(makeScore(0, SLOPE_PROBE)));
      p.slope[1] = (sign * evaluate(board, tuneCaches()) - p.eval) / SLOPE_PROBE;
      record.placementScore = placement;
      p.counts = cellCounts(board, p.variant);
      p.model = p.eval;
    }
  }

  // Replaces every result by sigmoid(k * e) of the current evaluation: a
  // fixture whose best tables are the current ones.
  void relabel(double k) {
    for (Position& p : positions_) p.result = sigmoid(k, p.eval);
  }

  // The exact error of the training or held-out positions (after refresh()).
  double error(double k, bool heldOut) const {
    std::vector<double> evals, results;
    for (const Position& p : positions_)
      if (p.heldOut == heldOut) evals.push_back(p.eval), results.push_back(p.result);
    return meanSquaredError(evals, results, k);
  }
  double fitScale() const {
    std::vector<double> evals, results;
    for (const Position& p : positions_)
      if (!p.heldOut) evals.push_back(p.eval), results.push_back(p.result);
    return tune::fitScale(evals, results);
  }

  // Local search on the training positions: every free entry is moved by
  // +step or -step while that lowers the model's error, for each step size in
  // turn. After every pass the positions are re-evaluated exactly; a pass
  // that did not lower the exact error is taken back and ends its step size.
  // Returns the passes kept.
  int run(double k, std::ostream* log) {
    int kept = 0;
    double current = objective(k);
    for (int step : settings_.steps) {
      for (int pass = 0; pass < settings_.maxPasses; ++pass) {
        const std::vector<Cells> before = values_;
        int changed = 0;
        for (size_t t = 0; t < tables_.size(); ++t)
          for (int r = 0; r < 8; ++r)
            for (int f = 0; f < 4; ++f)
              for (int half = 0; half < 2; ++half)
                if (!tables_[t].fixed[r][f][half]) changed += tryEntry(k, t, r, f, half, step);
        if (changed == 0) break;
        refresh();
        const double exact = objective(k);
        const bool better = exact < current - 1e-12;
        if (log)
          *log << "step " << step << " pass " << pass + 1 << ": " << changed
               << " entries moved, error " << std::setprecision(7) << exact
               << (better ? "" : " (taken back)") << std::endl;
        if (!better) {
          values_ = before;
          refresh();
          break;
        }
        current = exact;
        ++kept;
      }
    }
    return kept;
  }

  // The training error plus the ridge's pull towards the start values.
  double objective(double k) const {
    double moved = 0;
    for (size_t t = 0; t < tables_.size(); ++t)
      for (int r = 0; r < 8; ++r)
        for (int f = 0; f < 4; ++f)
          for (int half = 0; half < 2; ++half) {
            const double d = values_[t].value[r][f][half] - start_[t].value[r][f][half];
            moved += d * d;
          }
    return error(k, false) + settings_.ridge * moved;
  }

 private:
  static constexpr int SLOPE_PROBE = 64;
  struct Cells {
    int value[8][4][2];
  };
  struct Position {
    int variant = CHESS;
    std::string fen;
    double result = 0.5;
    bool heldOut = false;
    double eval = 0;                          // exact, White's point of view, at the last refresh
    double model = 0;                         // the linear model's value since then
    double slope[2] = {};                     // evaluation change per unit of placement, by half
    std::vector<std::pair<int, int>> counts;  // (cell index, white minus black pieces)
  };

  static int moveNumberOf(const std::string& fen) {
    const size_t last = fen.find_last_of(' ');
    return last == std::string::npos ? 0 : std::atoi(fen.c_str() + last + 1);
  }

  static int cellIndex(size_t t, int rank, int fileIndex) {
    return int(t) * 32 + rank * 4 + fileIndex;
  }

  std::vector<std::pair<int, int>> cellCounts(const Board& board, int variant) const {
    std::map<int, int> counts;
    const int blackMirror = ruleSetOf(variant).blackMirror;
    for (size_t t = 0; t < tables_.size(); ++t)
      for (Color c : {WHITE, BLACK}) {
        const Piece piece = makePiece(c, tables_[t].kind);
        for (int i = 0; i < board.pieceTally[piece]; ++i) {
          const Square s =
              c == WHITE ? board.locations[piece][i] : board.locations[piece][i] ^ blackMirror;
          const int fileIndex = std::min(fileOf(s), 7 - fileOf(s));
          counts[cellIndex(t, rankOf(s), fileIndex)] += c == WHITE ? 1 : -1;
        }
      }
    std::vector<std::pair<int, int>> list;
    for (const auto& [cell, count] : counts)
      if (count != 0) list.emplace_back(cell, count);
    return list;
  }

  void buildCellIndex() {
    touching_.assign(tables_.size() * 32, {});
    for (size_t i = 0; i < positions_.size(); ++i)
      if (!positions_[i].heldOut)
        for (const auto& [cell, count] : positions_[i].counts)
          touching_[cell].emplace_back(i, count);
  }

  // A shared table is written for every rule set that shares it.
  void applyTables() const {
    for (size_t t = 0; t < tables_.size(); ++t)
      for (int variant : tables_[t].sharers)
        for (int r = 0; r < 8; ++r)
          for (int f = 0; f < 4; ++f)
            writePlacementCell(variant, tables_[t].kind, r, f,
                               makeScore(values_[t].value[r][f][0], values_[t].value[r][f][1]));
  }

  // Moves one entry by +step or -step when the model's error falls; 1 if moved.
  int tryEntry(double k, size_t t, int r, int f, int half, int step) {
    const auto& touching = touching_[cellIndex(t, r, f)];
    if (touching.empty() || touching.size() < settings_.minPositions) return 0;
    int& v = values_[t].value[r][f][half];
    for (int delta : {step, -step}) {
      if (std::abs(v + delta - start_[t].value[r][f][half]) > settings_.maxChange) continue;
      v += delta;
      const bool keepsShape = shapeHolds(tables_[t].shape, values_[t].value);
      v -= delta;
      if (!keepsShape) continue;
      const int start = start_[t].value[r][f][half];
      const double movedBefore = v - start, movedAfter = v + delta - start;
      double change = 0;
      for (const auto& [i, count] : touching) {
        const Position& p = positions_[i];
        const double moved = p.model + count * delta * p.slope[half];
        const double before = p.result - sigmoid(k, p.model), after = p.result - sigmoid(k, moved);
        change += after * after - before * before;
      }
      // The model's error is a mean over the training positions.
      change = change / double(trainingCount_) +
               settings_.ridge * (movedAfter * movedAfter - movedBefore * movedBefore);
      if (change < -1e-15) {
        v += delta;
        for (const auto& [i, count] : touching)
          positions_[i].model += count * delta * positions_[i].slope[half];
        return 1;
      }
    }
    return 0;
  }

  std::vector<TunedTable> tables_;
  TunerSettings settings_;
  std::vector<Cells> start_, values_;
  std::vector<Position> positions_;
  std::vector<std::vector<std::pair<size_t, int>>> touching_;
  size_t trainingCount_ = 1;
};

// The tuned tables as C++ drawings (rank 8 first, files a/h .. d/e), under a
// header that says how they were made.
inline void writeTunedTables(std::ostream& out, const Tuner& tuner,
                             const std::vector<TunedTable>& tables,
                             const std::vector<std::string>& headerLines) {
  out << "// Generated by tarvolen_tune; do not edit by hand.\n";
  for (const std::string& line : headerLines) out << "// " << line << '\n';
  for (size_t t = 0; t < tables.size(); ++t) {
    out << "\n// " << tables[t].name << " tuned, used by";
    for (int v : tables[t].sharers) out << ' ' << variantNames[v];
    out << ".\nconstexpr SquareTable TUNED_" << tables[t].name << " = {{\n";
    out << "  //    a/h         b/g         c/f         d/e\n";
    for (int r = 7; r >= 0; --r) {
      out << "  {";
      for (int f = 0; f < 4; ++f) {
        char cell[32];
        std::snprintf(cell, sizeof cell, " S(%3d,%3d)", tuner.value(t, r, f, 0),
                      tuner.value(t, r, f, 1));
        out << cell << (f < 3 ? "," : " ");
      }
      out << "},  // " << r + 1 << '\n';
    }
    out << "}};\n";
  }
}

}  // namespace tarvolen::tune
