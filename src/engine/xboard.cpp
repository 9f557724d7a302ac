#include "engine/xboard.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "board/rule_set.h"
#include "engine/identity.h"
#include "engine/notation.h"
#include "engine/options.h"
#include "engine/output.h"
#include "engine/search_options.h"
#include "engine/wdl_text.h"
#include "movegen/draw.h"
#include "movegen/movegen.h"
#include "position/placement.h"
#include "search/time.h"
#include "search/tt.h"
#include "tablebase/registry.h"

namespace tarvolen {

namespace {

// XBoard knows the rules of the first names; the others it learns from the
// "setup" line the engine sends in reply to "variant": the piece letters, the
// board size and pockets with the XBoard rule set whose moves they share, and
// the start position.
const XboardVariant XBOARD_VARIANTS[] = {
    {"normal", CHESS, false, nullptr, nullptr},
    {"fischerandom", CHESS, true, nullptr, nullptr},
    {"giveaway", GIVEAWAY, false, nullptr, nullptr},
    {"antichess", GIVEAWAY, false, clientRuleSetName("antichess")->startFen, "8x8+0_giveaway"},
    {"suicide", SUICIDE, false, nullptr, nullptr},
    {"atomic", ATOMIC, false, nullptr, nullptr},
    {"crazyhouse", CRAZYHOUSE, false, nullptr, nullptr},
    {"bughouse", BUGHOUSE, false, nullptr, nullptr},
    {"losers", LOSERS, false, nullptr, nullptr},
    {"kingofthehill", KING_OF_THE_HILL, false, nullptr, "8x8+0_fairy"},
    {"horde", HORDE, false, nullptr, "8x8+0_fairy"},
    {"racingkings", RACING_KINGS, false, nullptr, "8x8+0_fairy"},
    {"3check", THREE_CHECK, false, nullptr, nullptr},
    {"loop", LOOP, false, nullptr, "8x8+5_crazyhouse"},
};

// Names other engines and interfaces give the same rule sets; taken, never offered.
const std::pair<const char*, const char*> XBOARD_ALIASES[] = {
    {"king-of-the-hill", "kingofthehill"}, {"koth", "kingofthehill"},
    {"racing-kings", "racingkings"},       {"threecheck", "3check"},
    {"three-check", "3check"},             {"chess960", "fischerandom"},
    {"fischerrandom", "fischerandom"},     {"chess", "normal"},
    {"standard", "normal"},
};

// Mate scores: XBoard's mate offset, and the engine's values from which a score is a mate.
constexpr int XBOARD_MATE = 100000;

const char* colorName(Color c) { return c == WHITE ? "White" : "Black"; }

std::string trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Why a game that its rule set ended is over, for the winner (or a draw).
std::string ruleSetEndReason(const Board& board, Value value) {
  const Color us = board.toMove;
  const Color winner = value > 0 ? us : ~us;
  const std::string winnerName = colorName(winner), loserName = colorName(~winner);
  const GameEndWords& end = board.rules().endWords;
  if (value == 0 && end.drawn) return end.drawn;
  return (end.ofLoser ? loserName : winnerName) + end.words;
}

// A move word as a GUI may send it without "usermove".
bool looksLikeMove(const std::string& word) {
  if (word == "O-O" || word == "O-O-O" || word == "0-0" || word == "0-0-0") return true;
  // A drop such as "P@e4" or "p@e4". Only its shape is tested; xboardMoveFromText decides whether
  // it is legal.
  if (word.size() == 4 && word[1] == '@') return true;
  // Accepts "e2e4" and "e7e8q". The fifth character is not checked here, so a wrong promotion
  // letter is answered as an illegal move, not as an unknown command.
  return (word.size() == 4 || word.size() == 5) && word[0] >= 'a' && word[0] <= 'h' &&
         word[1] >= '1' && word[1] <= '8' && word[2] >= 'a' && word[2] <= 'h' &&
         word[3] >= '1' && word[3] <= '8';
}

// Commands that need nothing from the engine.
bool isIgnored(const std::string& command) {
  static const char* const IGNORED[] = {"xboard",  "rejected", "name",
                                        "rating",  "random",   "bk",       "ics",
                                        "pause",    "resume",   "."};
  for (const char* ignored : IGNORED)
    if (command == ignored) return true;
  return false;
}

// The deepest "sd" that means anything; a larger one searches as deep as the engine can.
constexpr int64_t MAX_DEPTH_LIMIT = 1000;

// A number of seconds, whole or with a fraction ("30", "0.05").
bool readSeconds(const std::string& text, double& seconds) {
  char* end = nullptr;
  seconds = std::strtod(text.c_str(), &end);
  // strtod also reads "inf", "nan" and negative numbers, so those are refused here. The empty text
  // needs its own test because its end pointer stands on the terminator as well. `seconds` is
  // overwritten even when the result is false.
  return !text.empty() && *end == '\0' && std::isfinite(seconds) && seconds >= 0;
}

// Options XBoard sets with commands of its own (variant, hard/easy, cores,
// memory, analyze, name), or that no XBoard user needs, are not offered.
bool offeredToXboard(const std::string& name) {
  static const char* const OWN_COMMANDS[] = {"UCI_Variant", "UCI_Chess960",    "Ponder",
                                             "Threads",     "Hash",            "UCI_AnalyseMode",
                                             "UCI_Opponent"};
  for (const char* own : OWN_COMMANDS)
    if (name == own) return false;
  return true;
}

// XBoard shows option names with blanks, but other clients read a name up to
// its first blank: names are offered with '_' for each blank ("Skill_Level").
std::string offeredName(std::string name) {
  std::replace(name.begin(), name.end(), ' ', '_');
  return name;
}

// The option a name sent back by the GUI means ("Skill_Level" or "Skill
// Level"), or an empty text.
std::string optionNamed(const OptionTable& options, const std::string& name) {
  if (options.contains(name)) return name;
  std::string spaced = name;
  std::replace(spaced.begin(), spaced.end(), '_', ' ');
  return options.contains(spaced) && offeredName(spaced) == name ? spaced : "";
}

// The value a string option shows: the "<empty>" of UCI is an empty text.
std::string shownText(const EngineOption& option) {
  return option.currentText == "<empty>" ? "" : option.currentText;
}

std::string optionFeature(const std::string& name, const EngineOption& option) {
  std::string text = "feature option=\"" + offeredName(name) + " -";
  if (option.kindName == "spin") {
    text += "spin " + option.currentText + " " + std::to_string(option.minimum) + " " +
            std::to_string(option.maximum);
  } else if (option.kindName == "check") {
    text += std::string("check ") + (option.currentText == "true" ? "1" : "0");
  } else if (option.kindName == "combo") {
    text += "combo";
    for (size_t i = 0; i < option.choices.size(); ++i) {
      const std::string& choice = option.choices[i];
      text += (i ? " /// " : " ") + std::string(choice == option.currentText ? "*" : "") + choice;
    }
  } else if (option.kindName == "button") {
    text += "button";
  } else {
    const char* kind = name == "SyzygyPath" ? "path" : name == "Debug Log File" ? "file" : "string";
    text += std::string(kind) + " " + shownText(option);
  }
  return text + "\"";
}

}  // namespace

bool findXboardVariant(const std::string& name, XboardVariant& found) {
  std::string wanted = name;
  for (const auto& [alias, canonical] : XBOARD_ALIASES)
    if (wanted == alias) wanted = canonical;
  for (const XboardVariant& entry : XBOARD_VARIANTS) {
    if (wanted != entry.name) continue;
    found = entry;
    if (!found.startFen) found.startFen = initialFens[entry.variant];
    return true;
  }
  return false;
}

std::string xboardSetupText(const XboardVariant& entry) {
  if (!entry.setupBoard) return "";
  // XBoard reads the start position without the pockets, which start empty.
  std::string fen = entry.startFen;
  const size_t open = fen.find('[');
  if (open != std::string::npos) fen.erase(open, fen.find(']') - open + 1);
  // Horde: White has no king, and XBoard takes a side without its royal
  // piece for a side in check; both kings are set up as non-royal kings.
  if (ruleSetOf(entry.variant).kings == KingCount::ONE_SIDE_ONLY)
    return std::string("setup (PNBRQ.....K.pnbrq.....k.) ") + entry.setupBoard + " " + fen +
           "\npiece K& KisO2";
  return std::string("setup (PNBRQKpnbrqk) ") + entry.setupBoard + " " + fen;
}

std::string featureText(const OptionTable& options) {
  const std::string identity = engineIdentity(false);
  std::string variants;
  for (const XboardVariant& entry : XBOARD_VARIANTS)
    variants += (variants.empty() ? "" : ",") + std::string(entry.name);
  std::string text = "feature done=0\nfeature myname=\"" + identity.substr(0, identity.find(" by ")) +
                     "\" setboard=1 usermove=1 ping=1 playother=1 sigint=0 san=0 "
                     "colors=0 draw=1 nps=1 analyze=1 memory=1 smp=1 egt=\"syzygy\" exclude=1 "
                     "variants=\"" + variants + "\"";
  for (unsigned index = 0; index < options.size(); ++index)
    for (const auto& [name, option] : options)
      if (option.listIndex == index && offeredToXboard(name))
        text += "\n" + optionFeature(name, option);
  return text + "\nfeature done=1";
}

int xboardScore(Value v) {
  if (v > -TB_WIN_VALUE && v < TB_WIN_VALUE) return v * 100 / PAWN_UNIT;
  const int moves = mateMoves(v);
  return v > 0 ? XBOARD_MATE + moves : -XBOARD_MATE + moves;
}

std::string thinkingText(const IterationReport& report, bool showWdl) {
  std::string text;
  for (const ReportedLine& line : report.lines) {
    if (!text.empty()) text += "\n";
    text += std::to_string(line.depth) + " " + std::to_string(xboardScore(line.value)) + " " +
            std::to_string(report.elapsed / 10) + " " + std::to_string(report.nodes);
    for (Move m : line.pv) text += " " + xboardMoveText(m, report.chess960);
    text += xboardWdlText(report, line.value, showWdl);
  }
  return text;
}

std::vector<ReportedLine> postedLines(const std::vector<ReportedLine>& lines,
                                      std::vector<ReportedLine>& lastPosted, bool dropRepeatedMates) {
  std::vector<ReportedLine> posted;
  for (const ReportedLine& line : lines) {
    if (line.bound != ScoreBound::EXACT || line.multiPv < 1) continue;
    const size_t slot = size_t(line.multiPv - 1);
    if (lastPosted.size() <= slot) lastPosted.resize(slot + 1);
    ReportedLine& last = lastPosted[slot];
    const bool mate = line.value >= TB_WIN_VALUE || line.value <= -TB_WIN_VALUE;
    if (dropRepeatedMates && mate && !last.pv.empty() && last.value == line.value &&
        last.pv == line.pv)
      continue;
    last = line;
    posted.push_back(line);
  }
  return posted;
}

std::string xboardMoveText(Move m, bool chess960) {
  // In Chess960 a king's from and to squares do not identify castling clearly, so the word is
  // sent. A target square above the origin means the king side.
  if (chess960 && isCastling(m)) return moveFrom(m) < moveTo(m) ? "O-O" : "O-O-O";
  return moveText(m, chess960);
}

// Reads a move as XBoard writes it and returns NO_MOVE when it does not fit the position. Castling
// words are matched against the legal moves by the same square comparison as in xboardMoveText;
// other texts go to moveFromText.
Move xboardMoveFromText(const Board& board, const std::string& text) {
  const bool kingSide = text == "O-O" || text == "0-0";
  if (kingSide || text == "O-O-O" || text == "0-0-0") {
    for (const ScoredMove& scored : LegalMoveList(board))
      if (isCastling(scored.move) && (moveFrom(scored.move) < moveTo(scored.move)) == kingSide)
        return scored.move;
    return NO_MOVE;
  }
  std::string word = text;
  // A drop may arrive with a small piece letter: "n@f3" is looked up as "N@f3".
  if (word.size() == 4 && word[1] == '@') word[0] = char(std::toupper((unsigned char)word[0]));
  return moveFromText(board, word);
}

std::string gameResultText(const Board& board) {
  const Color us = board.toMove;
  Value value = 0;
  std::string reason;
  switch (gameEnding(board, value)) {
    case GameEnding::NONE:
      return "";
    case GameEnding::RULE_SET:
      reason = ruleSetEndReason(board, value);
      break;
    case GameEnding::MATE:
      reason = value > 0 ? std::string(colorName(us)) + " is checkmated and wins"
                         : std::string(colorName(~us)) + " mates";
      break;
    case GameEnding::STALEMATE:
      reason = value == 0  ? "Stalemate"
               : value > 0 ? std::string(colorName(us)) + " is stalemated and wins"
                           : std::string(colorName(us)) + " is stalemated with more pieces";
      break;
    case GameEnding::FIFTY_MOVES:
      reason = "Fifty move rule";
      break;
    case GameEnding::REPETITION:
      reason = "Draw by repetition";
      break;
  }
  const char* score = value == 0 ? "1/2-1/2" : (value > 0) == (us == WHITE) ? "1-0" : "0-1";
  return std::string(score) + " {" + reason + "}";
}

bool xboardJudgesEnding(const Board& board) {
  if (board.ruleSetGameOver())
    return board.rules().gameEnd != GameEnd::KING_ON_HILL &&
           board.rules().gameEnd != GameEnd::HORDE_TAKEN && board.rules().gameEnd != GameEnd::KING_RACE;
  if (hasAnyLegalMove(board)) return true;
  // XBoard's atomic lets a king take a piece next to the other king, so it
  // may see a move where there is none; its losers takes a mate or a
  // stalemate for a loss of the side that cannot move; in horde it is told
  // that the kings are not royal (White has none), so a king may walk into
  // check there.
  return !board.rules().explosions && !board.rules().matedWins && !board.rules().pawnHorde;
}

// ---------------------------------------------------------------- reporter

// A stopped search shows nothing more: its last lines would be read as those
// of the next search. The lines of a ponder search start with the reply it
// expects, so that the GUI reads them from the position before that reply.
//
// Only lines a user should read are posted: XBoard has no mark for a score
// that an aspiration window cut off, so those lines (a re-search follows)
// are left out, and so is a mate line that repeats the last one shown with
// only a greater depth (a found mate is reported at every depth after) in a
// game; an analysing client may wait for a depth, and sees every one.
void XboardSession::Reporter::iteration(const IterationReport& report) {
  std::lock_guard<std::mutex> lock(session_.mutex_);
  const SearchKind kind = session_.searchKind_;
  if (kind == SearchKind::NONE || (kind != SearchKind::ANALYSIS && !session_.post_)) return;
  IterationReport shown = report;
  shown.lines = postedLines(report.lines, session_.lastPosted_, kind != SearchKind::ANALYSIS);
  if (shown.lines.empty()) return;
  if (kind == SearchKind::PONDER)
    for (ReportedLine& line : shown.lines) line.pv.insert(line.pv.begin(), session_.ponderMove_);
  writeBlock(thinkingText(shown, showWdl));
}

void XboardSession::Reporter::noMoves(Value value) {
  const SearchKind kind = session_.searchKind_;
  // The zeros are the depth, the time and the nodes. A ponder search stays silent.
  if (kind == SearchKind::ANALYSIS || (kind == SearchKind::PLAY && session_.post_))
    writeBlock("0 " + std::to_string(xboardScore(value)) + " 0 0");
}

void XboardSession::Reporter::bestMove(Move best, Move ponder, bool chess960) {
  std::lock_guard<std::mutex> lock(session_.mutex_);
  if (session_.searchKind_ != SearchKind::PLAY || best == NO_MOVE) return;
  session_.searchKind_ = SearchKind::NONE;
  session_.game_.play(best);
  session_.hintMove_ = ponder;
  const std::string result = gameResultText(session_.game_.board());
  const std::string claim = session_.claimText(result, ~session_.game_.board().toMove);
  // A draw offer is passed on with the move it comes before.
  if (claim == "offer draw")
    writeBlock("offer draw\nmove " + xboardMoveText(best, chess960));
  else
    writeBlock("move " + xboardMoveText(best, chess960) + (claim.empty() ? "" : "\n" + claim));
  if (session_.ponder_ && result.empty() && ponder != NO_MOVE) {
    session_.ponderRequest_ = ponder;
    session_.ponderWake_.notify_one();
  }
}

void XboardSession::Reporter::message(const std::string& text) { writeBlock("# " + text); }

// ---------------------------------------------------------------- session

XboardSession::XboardSession(Engine& engine, OptionTable& options)
    : engine_(engine), options_(options), reporter_(*this) {
  engine_.stopOpenEnded();
  engine_.wait();
  ponderThread_ = std::thread([this] { ponderLoop(); });
}

XboardSession::~XboardSession() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    ponderRequest_ = NO_MOVE;
  }
  ponderWake_.notify_one();
  ponderThread_.join();
  stopSearch();
}

std::string XboardSession::fen() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return game_.board().toFen();
}

// No new ponder search may start once the input is over, and a running one is stopped because no
// "usermove" can arrive to complete it. A game search goes on, and the command loop waits for it.
void XboardSession::inputEnded() {
  std::lock_guard<std::mutex> control(controlMutex_);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
  }
  ponderWake_.notify_one();
  stopPondering();
}

bool XboardSession::resetGame(const std::string& fen, bool chess960, Variant variant) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!game_.setPosition(fen, chess960, variant).empty()) return false;
  hintMove_ = NO_MOVE;
  return true;
}

bool XboardSession::resetGame(const std::string& fen) {
  return resetGame(fen, game_.chess960(), game_.ruleSet());
}

void XboardSession::reloadTablebases() {
  const std::string report =
      engine_.loadTablebases(options_["SyzygyPath"].currentText, game_.ruleSet());
  if (report.empty()) return;
  std::string text = "# ";
  for (char c : report) text += c == '\n' ? std::string("\n# ") : std::string(1, c);
  writeBlock(text);
}

// ---------------------------------------------------------------- searches

// Stops a running search; the engine's move of a game search is then not
// played, and a ponder search that was about to start does not.
void XboardSession::stopSearch() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ponderRequest_ = NO_MOVE;
  }
  searchKind_ = SearchKind::NONE;
  engine_.stop();
  engine_.wait();
}

// Lets a game search end now with its move played, and stops any other search.
void XboardSession::finishPlaySearch() {
  if (searchKind_ != SearchKind::PLAY) searchKind_ = SearchKind::NONE;
  engine_.stop();
  engine_.wait();
}

// Stops a ponder search unseen (or the one about to start); a game search goes on.
void XboardSession::stopPondering() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ponderRequest_ = NO_MOVE;
    if (searchKind_ != SearchKind::PONDER) return;
    searchKind_ = SearchKind::NONE;
  }
  engine_.stop();
  engine_.wait();
}

// What the engine playing `side` writes when the game on the board has
// ended with `result` (gameResultText of the board): the result line, except for a win of its own that XBoard would take
// for a false claim. Then the loser's claim ends the game (XBoard always
// takes a side's claim of its own loss, and the engine makes it when it
// loses so); a user playing the engine is told instead. A draw XBoard does
// not see is offered. To other clients every ending is announced. Under mutex_.
std::string XboardSession::claimText(const std::string& result, Color side) const {
  if (result.empty() || !readsSetup_ || xboardJudgesEnding(game_.board())) return result;
  // XBoard takes a drawn game the two sides agree on: the side whose move
  // draws offers it before the move, the other side takes the offer.
  if (result[1] == '/') return "offer draw";
  const Color winner = result[0] == '1' ? WHITE : BLACK;
  if (winner != side) return result;
  return opponentIsComputer_ ? "" : "telluser " + result;
}

// Announces the result when the game has ended; true then.
bool XboardSession::gameOverAnnounced() {
  std::string result, claim;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    result = gameResultText(game_.board());
    claim = claimText(result, game_.board().toMove);
  }
  if (!claim.empty()) writeBlock(claim);
  return !result.empty();
}

// The search runs on a copy of the game, its records its own.
void XboardSession::startGameSearch(SearchLimits& limits) {
  const Game searched = [this] {
    std::lock_guard<std::mutex> lock(mutex_);
    lastPosted_.clear();
    return game_;
  }();
  reporter_.showWdl = asInt(options_["UCI_ShowWDL"]) != 0;
  engine_.search(searched.board(), searched.records(), limits, searchSettings(), reporter_);
}

// The options' settings; after "nps N" the clocks count nodes, N a second.
SearchSettings XboardSession::searchSettings() const {
  SearchSettings settings = searchSettingsFrom(options_);
  if (nodesPerSecond_ > 0)
    settings.nodesPerMs = int(std::clamp<int64_t>(nodesPerSecond_ / 1000, 1, 1000000));
  return settings;
}

// The limits of the engine's search in the game after `plies` moves, with
// the engine's clock showing that much time.
SearchLimits XboardSession::clockLimits(size_t plies, int64_t engineClockMs) const {
  SearchLimits limits;
  limits.startTime = currentTimeMs();
  limits.depthLimit = depthLimit_;
  if (moveTimeMs_ > 0 && nodesPerSecond_ > 0) {
    // "nps": the time per move is a number of nodes.
    limits.nodeLimit = uint64_t(std::max<int64_t>(1, moveTimeMs_ * nodesPerSecond_ / 1000));
  } else if (moveTimeMs_ > 0) {
    limits.moveTime = int(moveTimeMs_);
  } else {
    const Color us = engineColor_;
    limits.timeLeft[us] = std::max<int64_t>(1, engineClockMs);
    limits.timeLeft[~us] = std::max<int64_t>(1, opponentClockCs_ * 10);
    limits.increment[WHITE] = limits.increment[BLACK] = int(incrementMs_);
    if (movesPerSession_ > 0)
      limits.movesToGo = movesPerSession_ - int((plies / 2) % size_t(movesPerSession_));
  }
  return limits;
}

void XboardSession::think() {
  if (gameOverAnnounced()) return;
  size_t plies = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    plies = game_.moves().size();
  }
  SearchLimits limits = clockLimits(plies, engineClockCs_ * 10);
  thinkStartMs_ = limits.startTime;
  searchKind_ = SearchKind::PLAY;
  startGameSearch(limits);
}

// The ponder thread: starts a ponder search each time the engine's move asks for one.
void XboardSession::ponderLoop() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    // The condition is tested before sleeping too, so a request raised while a ponder search was
    // being started is not lost.
    ponderWake_.wait(lock, [this] { return closed_ || ponderRequest_ != NO_MOVE; });
    if (closed_) return;
    // The control mutex is never awaited with mutex_ held: a command takes the two in the opposite
    // order, and both threads would wait for each other.
    lock.unlock();
    {
      std::lock_guard<std::mutex> control(controlMutex_);
      startPonder();
    }
    lock.lock();
  }
}

// Searches the position after the expected reply as a ponder search, with the
// clock the engine will have then (its time less what its last search took).
// Runs under the control mutex, so no command acts meanwhile.
void XboardSession::startPonder() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_ || ponderRequest_ == NO_MOVE) return;
  }
  // The search that sent the move is ending.
  engine_.wait();
  std::optional<Game> pondered;
  size_t plies = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const Move reply = ponderRequest_;
    ponderRequest_ = NO_MOVE;
    if (!ponder_ || mode_ != Mode::PLAYING || game_.board().toMove == engineColor_) return;
    pondered.emplace(game_);
    if (!pondered->play(reply) || !gameResultText(pondered->board()).empty()) return;
    plies = pondered->moves().size();
    ponderMove_ = reply;
    searchKind_ = SearchKind::PONDER;
  }
  const int64_t spentMs = currentTimeMs() - thinkStartMs_;
  SearchLimits limits = clockLimits(plies, engineClockCs_ * 10 - spentMs + incrementMs_);
  limits.ponder = 1;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    lastPosted_.clear();
  }
  reporter_.showWdl = asInt(options_["UCI_ShowWDL"]) != 0;
  engine_.search(pondered->board(), pondered->records(), limits, searchSettings(), reporter_);
}

// The user's move is the reply the running ponder search expected: the game
// takes it and the search goes on as the engine's own. False otherwise.
bool XboardSession::ponderHitOn(const std::string& text) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (searchKind_ != SearchKind::PONDER) return false;
    const Move m = xboardMoveFromText(game_.board(), text);
    if (m == NO_MOVE || m != ponderMove_) return false;
    game_.play(m);
    searchKind_ = SearchKind::PLAY;
  }
  excluded_.clear();
  engine_.ponderHit();
  return true;
}

void XboardSession::analyze() {
  SearchLimits limits;
  limits.startTime = currentTimeMs();
  limits.infinite = 1;
  if (!excluded_.empty()) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const ScoredMove& scored : LegalMoveList(game_.board()))
      if (std::find(excluded_.begin(), excluded_.end(), scored.move) == excluded_.end())
        limits.searchMoves.push_back(scored.move);
    // Every move excluded: nothing to analyse until a move is included again.
    if (limits.searchMoves.empty() && LegalMoveList(game_.board()).size() > 0) return;
  }
  searchKind_ = SearchKind::ANALYSIS;
  startGameSearch(limits);
}

// Commands that change the position or the excluded moves call this last, so the analysis follows
// the change; in the other modes it does nothing.
void XboardSession::restartAnalysis() {
  if (mode_ != Mode::ANALYZING) return;
  stopSearch();
  analyze();
}

// ---------------------------------------------------------------- commands

void XboardSession::userMove(const std::string& text) {
  if (text.empty()) {
    writeBlock("Error (no move given): usermove");
    return;
  }
  if (ponderHitOn(text)) return;
  // The engine's own search for the other side, if the GUI moves during it, is
  // dropped, and so is a ponder search on another reply.
  stopSearch();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A game that ended by a rule XBoard does not know goes on in XBoard.
    if (mode_ == Mode::PLAYING && !gameResultText(game_.board()).empty()) {
      writeBlock("Illegal move (the game is over): " + text);
      return;
    }
    if (!game_.play(xboardMoveFromText(game_.board(), text))) {
      writeBlock("Illegal move: " + text);
      return;
    }
    excluded_.clear();
  }
  if (mode_ == Mode::ANALYZING) {
    analyze();
  } else if (mode_ == Mode::PLAYING && game_.board().toMove == engineColor_) {
    think();
  }
}

void XboardSession::newGame() {
  stopSearch();
  const bool variantChanged = game_.ruleSet() != CHESS;
  resetGame(initialFens[CHESS], false, CHESS);
  mode_ = Mode::PLAYING;
  engineColor_ = BLACK;
  opponentIsComputer_ = false;
  nodesPerSecond_ = 0;
  depthLimit_ = 0;
  engineClockCs_ = opponentClockCs_ = baseMs_ / 10;
  excluded_.clear();
  engine_.newGame();
  if (variantChanged) reloadTablebases();
}

void XboardSession::setVariant(const std::string& name) {
  if (name.empty()) {
    writeBlock("Error (no variant named): variant");
    return;
  }
  XboardVariant entry;
  if (!findXboardVariant(name, entry)) {
    writeBlock("Error (unsupported variant): variant " + name);
    return;
  }
  const std::string setup = xboardSetupText(entry);
  if (readsSetup_ && !setup.empty()) writeBlock(setup);
  stopSearch();
  const bool variantChanged = game_.ruleSet() != entry.variant;
  resetGame(entry.startFen, entry.chess960, entry.variant);
  excluded_.clear();
  if (variantChanged) reloadTablebases();
  restartAnalysis();
}

void XboardSession::setBoard(const std::string& text) {
  // Fields may be parted by several blanks or tabs.
  std::istringstream fields(text);
  std::string fen, field;
  while (fields >> field) fen += (fen.empty() ? "" : " ") + field;
  const std::string reason = fenError(fen, game_.chess960(), game_.ruleSet());
  if (fen.empty() || !reason.empty()) {
    writeBlock("Error (illegal position): setboard " + fen +
               (reason.empty() ? "" : "\n# " + reason));
    return;
  }
  stopSearch();
  resetGame(fen);
  excluded_.clear();
  restartAnalysis();
}

void XboardSession::takeBack(size_t count, const std::string& command) {
  stopSearch();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!game_.takeBack(count)) {
      writeBlock("Error (no move to take back): " + command);
      return;
    }
  }
  excluded_.clear();
  restartAnalysis();
}

// "level MPS BASE INC": moves per session (0: the whole game), the base time
// in minutes or minutes:seconds, the increment in seconds.
void XboardSession::level(const std::string& line, std::istringstream& words) {
  std::string movesWord, baseWord, incrementWord;
  words >> movesWord >> baseWord >> incrementWord;
  char* end = nullptr;
  const long movesPerSession = std::strtol(movesWord.c_str(), &end, 10);
  const bool movesRead = !movesWord.empty() && *end == '\0' && movesPerSession >= 0;
  const size_t colon = baseWord.find(':');
  double minutes = 0, seconds = 0, increment = 0;
  // "40 5:30 2" gives 40 moves, (5 * 60 + 30) * 1000 = 330000 ms and an increment of 2000 ms, with
  // both clocks at 33000 hundredths. Without a colon the base is in minutes and may have a
  // fraction.
  const bool baseRead = colon == std::string::npos
                            ? readSeconds(baseWord, minutes)
                            : readSeconds(baseWord.substr(0, colon), minutes) &&
                                  readSeconds(baseWord.substr(colon + 1), seconds);
  // The upper bounds keep the conversions to whole milliseconds below within range.
  if (!movesRead || !baseRead || !readSeconds(incrementWord, increment) || minutes > 1e6 ||
      seconds > 1e6 || increment > 1e6) {
    writeBlock("Error (malformed time control): " + line);
    return;
  }
  movesPerSession_ = int(std::min(movesPerSession, 100000L));
  baseMs_ = int64_t((minutes * 60 + seconds) * 1000);
  incrementMs_ = int64_t(increment * 1000);
  // A new time control ends an earlier "st", which would otherwise keep overriding the clocks.
  moveTimeMs_ = 0;
  engineClockCs_ = opponentClockCs_ = baseMs_ / 10;
}

// "holding [PQ] [p]": the pieces in hand of white and black replace the
// pockets of the current position (crazyhouse family only).
void XboardSession::setHolding(const std::string& line, std::istringstream& words) {
  std::string white, black;
  words >> white >> black;
  auto inside = [](const std::string& word, std::string& pieces) {
    if (word.size() < 2 || word.front() != '[' || word.back() != ']') return false;
    pieces = word.substr(1, word.size() - 2);
    for (char c : pieces)
      if (!std::strchr("PNBRQpnbrq", c) || c == '\0') return false;
    return true;
  };
  std::string whitePieces, blackPieces;
  if (!inside(white, whitePieces) || !inside(black, blackPieces)) {
    writeBlock("Error (malformed holding): " + line);
    return;
  }
  if (!ruleSetOf(game_.ruleSet()).drops) return;
  std::string pocket;
  for (char c : whitePieces) pocket += char(std::toupper((unsigned char)c));
  for (char c : blackPieces) pocket += char(std::tolower((unsigned char)c));
  std::string fen = this->fen();
  const size_t open = fen.find('['), close = fen.find(']');
  if (open == std::string::npos || close == std::string::npos || close < open) {
    fen.insert(fen.find(' '), "[" + pocket + "]");
  } else {
    fen.replace(open, close - open + 1, "[" + pocket + "]");
  }
  if (!fenError(fen, game_.chess960(), game_.ruleSet()).empty()) {
    writeBlock("Error (illegal holding): " + line);
    return;
  }
  stopSearch();
  resetGame(fen);
  restartAnalysis();
}

// "white" and "black" of the first protocol: that side moves, the engine plays the other.
void XboardSession::setSideToMove(Color side) {
  stopSearch();
  std::string fen = this->fen();
  if (game_.board().toMove != side) {
    std::istringstream fields(fen);
    std::string placement, color, castling, enPassant, rest;
    fields >> placement >> color >> castling >> enPassant;
    std::getline(fields, rest);
    const std::string flipped =
        placement + (side == WHITE ? " w " : " b ") + castling + " -" + rest;
    resetGame(flipped);
  }
  engineColor_ = ~side;
  mode_ = Mode::PLAYING;
}

// A ponder search stops for the change and starts again after it.
void XboardSession::assignOption(const std::string& name, const std::string& value) {
  const bool analyzing = searchKind_ == SearchKind::ANALYSIS;
  Move pondered = NO_MOVE;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (searchKind_ == SearchKind::PONDER) pondered = ponderMove_;
  }
  finishPlaySearch();
  assignText(options_[name], value);
  if (analyzing) analyze();
  if (pondered != NO_MOVE) {
    std::lock_guard<std::mutex> lock(mutex_);
    ponderRequest_ = pondered;
    ponderWake_.notify_one();
  }
}

// "option NAME=VALUE", or "option NAME" for a button. A value the option
// does not take is refused in one line, and the option keeps its value.
void XboardSession::setOption(const std::string& line, const std::string& text) {
  const size_t equals = text.find('=');
  const std::string name = optionNamed(options_, trimmed(text.substr(0, equals)));
  std::string value = equals == std::string::npos ? "" : trimmed(text.substr(equals + 1));
  if (name.empty()) {
    writeBlock("Error (unknown option): " + line);
    return;
  }
  const EngineOption& option = options_[name];
  const std::string& kind = option.kindName;
  if (kind == "check") value = value == "1" ? "true" : value == "0" ? "false" : value;
  const bool text_kind = kind != "spin" && kind != "check" && kind != "combo" && kind != "button";
  // An emptied path field clears the path.
  if (text_kind && value.empty()) value = name == "SyzygyPath" ? "<empty>" : "";
  if (kind != "button" && !text_kind && value.empty()) {
    writeBlock("Error (missing value): " + line);
    return;
  }
  // XBoard sends a spin value as a whole number, nothing after it.
  int64_t whole = 0;
  if (kind != "button" && !text_kind && equals != std::string::npos &&
      (!valueRefusal(option, value).empty() || (kind == "spin" && !readWholeNumber(value, whole)))) {
    const std::string expected = kind == "spin" ? "a number from " + std::to_string(option.minimum) +
                                                      " to " + std::to_string(option.maximum)
                                 : kind == "check" ? "0 or 1"
                                                   : "one of the choices";
    writeBlock("Error (bad value, " + expected + "): " + line);
    return;
  }
  if (text_kind && value.empty() && name != "Debug Log File") {
    writeBlock("Error (missing value): " + line);
    return;
  }
  assignOption(name, value);
}

// "exclude MOVE", "include MOVE", "exclude all", "include all": the moves the analysis leaves out.
void XboardSession::includeMoves(bool include, const std::string& line, const std::string& text) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (text == "all") {
      excluded_.clear();
      if (!include)
        for (const ScoredMove& scored : LegalMoveList(game_.board())) excluded_.push_back(scored.move);
    } else {
      const Move m = xboardMoveFromText(game_.board(), text);
      if (m == NO_MOVE) {
        writeBlock("Illegal move: " + text);
        return;
      }
      excluded_.erase(std::remove(excluded_.begin(), excluded_.end(), m), excluded_.end());
      if (!include) excluded_.push_back(m);
    }
  }
  (void)line;
  restartAnalysis();
}

bool XboardSession::execute(const std::string& line) {
  std::istringstream words(line);
  std::string command, rest;
  words >> command;
  // Every command before a ping has been carried out when it is read (they run
  // one after another on this thread); only the ponder thread may still be
  // starting its search, which is no command of the GUI's. So the pong need
  // not wait for it: a GUI that pings after every move would otherwise see the
  // ponder start on its clock.
  if (command == "ping") {
    writeBlock("pong " + trimmed(line.substr(line.find("ping") + 4)));
    return true;
  }
  std::lock_guard<std::mutex> control(controlMutex_);
  {
    std::istringstream restWords(line);
    std::string skipped;
    restWords >> skipped;
    std::getline(restWords, rest);
    rest = trimmed(rest);
  }

  if (command.empty() || isIgnored(command)) {
  } else if (command == "quit") {
    stopSearch();
    return false;
  } else if (command == "protover") {
    writeBlock(featureText(options_));
  } else if (command == "new") {
    newGame();
  } else if (command == "accepted") {
    // A GUI that takes the variants feature reads the setup of a variant it
    // does not know, and tests the engine's claims by its own rules.
    if (rest == "variants") readsSetup_ = true;
  } else if (command == "computer") {
    opponentIsComputer_ = true;
  } else if (command == "draw") {
    // The opponent offers a draw: taken when the game is drawn by a rule.
    std::lock_guard<std::mutex> lock(mutex_);
    if (gameResultText(game_.board()).rfind("1/2-1/2", 0) == 0) writeBlock("offer draw");
  } else if (command == "variant") {
    setVariant(rest);
  } else if (command == "setboard") {
    setBoard(rest);
  } else if (command == "usermove") {
    userMove(rest);
  } else if (command == "force") {
    stopSearch();
    mode_ = Mode::FORCE;
  } else if (command == "go") {
    stopSearch();
    mode_ = Mode::PLAYING;
    engineColor_ = game_.board().toMove;
    think();
  } else if (command == "playother") {
    stopSearch();
    mode_ = Mode::PLAYING;
    engineColor_ = ~game_.board().toMove;
  } else if (command == "white" || command == "black") {
    setSideToMove(command == "white" ? WHITE : BLACK);
  } else if (command == "level") {
    level(line, words);
  } else if (command == "st") {
    double seconds = 0;
    if (!readSeconds(rest, seconds) || seconds > 1e6) {
      writeBlock("Error (malformed time): " + line);
    } else {
      moveTimeMs_ = std::max<int64_t>(1, int64_t(seconds * 1000));
    }
  } else if (command == "nps") {
    int64_t rate = 0;
    if (!readWholeNumber(rest, rate) || rate < 0 || rate > 1000000000LL)
      writeBlock("Error (malformed node rate): " + line);
    else
      nodesPerSecond_ = rate;
  } else if (command == "sd") {
    int64_t depth = 0;
    if (!readWholeNumber(rest, depth) || depth < 0)
      writeBlock("Error (malformed depth): " + line);
    else
      depthLimit_ = int(std::min<int64_t>(depth, MAX_DEPTH_LIMIT));
  } else if (command == "time" || command == "otim") {
    int64_t centiseconds = 0;
    if (!readWholeNumber(rest, centiseconds) || centiseconds < -1000000000LL ||
        centiseconds > 1000000000LL) {
      writeBlock("Error (malformed time): " + line);
    } else {
      (command == "time" ? engineClockCs_ : opponentClockCs_) = centiseconds;
    }
  } else if (command == "post" || command == "nopost") {
    post_ = command == "post";
  } else if (command == "analyze") {
    stopSearch();
    mode_ = Mode::ANALYZING;
    analyze();
  } else if (command == "exit") {
    if (mode_ == Mode::ANALYZING) {
      stopSearch();
      mode_ = Mode::FORCE;
    }
  } else if (command == "?") {
    if (searchKind_ == SearchKind::PLAY) engine_.stop();
  } else if (command == "undo" || command == "remove") {
    takeBack(command == "undo" ? 1 : 2, command);
  } else if (command == "result") {
    stopSearch();
    mode_ = Mode::FORCE;
  } else if (command == "hard" || command == "easy") {
    ponder_ = command == "hard";
    if (!ponder_) stopPondering();
  } else if (command == "memory" || command == "cores") {
    int64_t number = 0;
    const EngineOption& option = options_[command == "memory" ? "Hash" : "Threads"];
    if (!readWholeNumber(rest, number) || number < 0) {
      writeBlock("Error (malformed number): " + line);
      return true;
    }
    const int64_t clamped = std::clamp<int64_t>(number, option.minimum, option.maximum);
    assignOption(command == "memory" ? "Hash" : "Threads", std::to_string(clamped));
  } else if (command == "egtpath") {
    std::istringstream fields(rest);
    std::string kind, path;
    fields >> kind;
    std::getline(fields, path);
    if (kind != "syzygy") writeBlock("Error (unsupported tablebases): " + line);
    else assignOption("SyzygyPath", trimmed(path).empty() ? "<empty>" : trimmed(path));
  } else if (command == "option") {
    setOption(line, rest);
  } else if (command == "holding") {
    setHolding(line, words);
  } else if (command == "hint") {
    std::lock_guard<std::mutex> lock(mutex_);
    if (hintMove_ != NO_MOVE && LegalMoveList(game_.board()).contains(hintMove_))
      writeBlock("Hint: " + xboardMoveText(hintMove_, game_.chess960()));
  } else if (command == "exclude" || command == "include") {
    includeMoves(command == "include", line, rest);
  } else if (looksLikeMove(command)) {
    userMove(command);
  } else {
    writeBlock("Error (unknown command): " + line);
  }
  return true;
}

}  // namespace tarvolen
