// Training records: every position of random games in every rule set packs
// and unpacks to the same FEN and key, the score and result survive, and a
// record with a field out of range is refused with its reason.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "movegen/movegen.h"
#include "position/training_record.h"
#include "test_support.h"

namespace tarvolen {
namespace {

class TrainingRecordTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::initTables(); }
};

void expectRoundTrip(const Board& board, int score, int result) {
  TrainingRecord record;
  ASSERT_EQ(pack(board, score, result, record), "") << board.toFen();
  Board back;
  UndoRecord undo;
  ASSERT_EQ(unpack(record, back, undo), "") << board.toFen();
  EXPECT_EQ(back.toFen(), board.toFen());
  EXPECT_EQ(undo.positionHash, board.undoTop->positionHash) << board.toFen();
  EXPECT_EQ(back.subVariant(), board.subVariant());
  EXPECT_EQ(back.shuffleCastling, board.shuffleCastling);
  EXPECT_EQ(record.score(), score);
  EXPECT_EQ(record.result(), result);
  EXPECT_EQ(record.sideToMove(), board.toMove);
}

// Random games from the start position of every rule set and from Chess960
// starts (castling rights on unusual rook files): every position round-trips.
TEST_F(TrainingRecordTest, RandomGamesRoundTripInEveryRuleSet) {
  struct Start {
    std::string fen;
    int variant;
    bool chess960;
  };
  std::vector<Start> starts;
  for (int variant = 0; variant < VARIANT_COUNT; ++variant) starts.push_back({initialFens[variant], variant, false});
  starts.push_back({"bqnbrkrn/pppppppp/8/8/8/8/PPPPPPPP/BQNBRKRN w GEge - 0 1", CHESS, true});
  starts.push_back({"rkrnnqbb/pppppppp/8/8/8/8/PPPPPPPP/RKRNNQBB w CAca - 0 1", CRAZYHOUSE, true});
  starts.push_back({"nrkbbrqn/pppppppp/8/8/8/8/PPPPPPPP/NRKBBRQN w FBfb - 0 1", THREE_CHECK, true});
  std::mt19937 rng(97531);
  int positions = 0;
  for (const Start& start : starts) {
    SCOPED_TRACE(std::string(variantNames[start.variant]) + " " + start.fen);
    ASSERT_EQ(fenError(start.fen, start.chess960, start.variant), "");
    for (int game = 0; game < 6; ++game) {
      Board board;
      std::vector<UndoRecord> records(301);
      board.setFromFen(start.fen, start.chess960, start.variant, &records[0]);
      for (int ply = 1; ply <= 300; ++ply) {
        const int score = int(rng() % 65536) - 32768;
        expectRoundTrip(board, score, int(rng() % 3));
        ++positions;
        if (HasFailure()) return;
        if (board.ruleSetGameOver()) break;
        const LegalMoveList moves(board);
        if (moves.size() == 0) break;
        const Move m = moves.moves[rng() % moves.size()].move;
        board.doMove(m, records[ply], board.givesCheck(m));
      }
    }
  }
  EXPECT_GT(positions, 5000);
}

// Positions chosen for the fields random games reach rarely.
TEST_F(TrainingRecordTest, SpecialFieldsRoundTrip) {
  struct Case {
    const char* fen;
    int variant;
  };
  const Case cases[] = {
      // Promoted pieces on the board, full hands, a pocket at its limit.
      {"r1bQ~k2r/ppp2ppp/8/8/8/8/PPP2PPP/R3K2R~[QQNNNBBBRRRPqnbr] b KQ - 0 14", CRAZYHOUSE},
      {"4k3/8/8/8/8/8/8/4K3[PPPPPPPPPPPPPPPP] w - - 0 40", BUGHOUSE},
      // A capturable en passant square, a high clock and move number.
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 3000", CHESS},
      {"4k3/8/8/8/8/8/8/R3K2R w KQ - 99 60", CHESS},
      // Check counters in every state a game can be in.
      {"rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 1+2 0 5", THREE_CHECK},
      {"rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 3+3 0 5", THREE_CHECK},
      // No kings, or a king that is an ordinary piece.
      {"8/8/8/8/8/8/8/kK6 w - - 0 30", GIVEAWAY},
      {"8/8/p7/8/8/8/7P/8 b - - 0 30", SUICIDE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fen);
    ASSERT_EQ(fenError(c.fen, false, c.variant), "");
    Board board;
    UndoRecord undo;
    board.setFromFen(c.fen, false, c.variant, &undo);
    expectRoundTrip(board, -31990, RESULT_DRAW);
  }
}

// The bytes of one record, field by field as the layout documents them: files
// written by one build must read in the next.
TEST_F(TrainingRecordTest, LayoutOfARecord) {
  Board board;
  UndoRecord undo;
  board.setFromFen("r3k2r/8/8/8/8/8/8/R3K2R b Kq - 5 40", false, CHESS, &undo);
  TrainingRecord record;
  ASSERT_EQ(pack(board, -300, RESULT_WIN, record), "");
  const uint8_t expected[TRAINING_RECORD_SIZE] = {
      1, 0, 1 | (WHITE_SHORT | BLACK_LONG) << 2, 64,  // version, chess, black to move, rights, no en passant
      7, 0,                                            // rook files: white short h, black long a
      5, 0, 40, 0,                                     // halfmove clock, fullmove number
      0xD4, 0xFE, 2,                                   // score -300, win
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                    // pockets
      0, 0, 0, 0, 0, 0, 0,                             // promoted marks
      0x91, 0, 0, 0, 0, 0, 0, 0x91,                    // a1 e1 h1, a8 e8 h8
      0x64, 0xC4, 0xCE};                               // R K, R r, k r
  for (int i = 0; i < TRAINING_RECORD_SIZE; ++i) EXPECT_EQ(int(record.bytes[i]), int(expected[i])) << "byte " << i;
}

TEST_F(TrainingRecordTest, ScoreIsClampedToItsField) {
  Board board;
  UndoRecord undo;
  board.setFromFen(initialFens[CHESS], false, CHESS, &undo);
  TrainingRecord record;
  ASSERT_EQ(pack(board, 100000, RESULT_WIN, record), "");
  EXPECT_EQ(record.score(), 32767);
  ASSERT_EQ(pack(board, -100000, RESULT_LOSS, record), "");
  EXPECT_EQ(record.score(), -32768);
}

TEST_F(TrainingRecordTest, UnpackablePositionsAreRefused) {
  Board board;
  UndoRecord undo;
  TrainingRecord record;
  record.bytes[0] = 77;  // the record must stay as it was
  // The horde's 52 pieces and one more.
  board.setFromFen("rnbqkbnr/pppppppp/8/1PP2PP1/PPPPPPPP/PPPPPPPP/PPPPPPPP/PPPPPPPP w kq - 0 1", false,
                   HORDE, &undo);
  EXPECT_EQ(pack(board, 0, RESULT_DRAW, record), "");
  board.setFromFen("rnbqkbnr/pppppppp/3p4/1PP2PP1/PPPPPPPP/PPPPPPPP/PPPPPPPP/PPPPPPPP w kq - 0 1", false,
                   HORDE, &undo);
  TrainingRecord untouched;
  untouched.bytes[0] = 77;
  EXPECT_NE(pack(board, 0, RESULT_DRAW, untouched).find("more than 52"), std::string::npos);
  EXPECT_EQ(untouched.bytes[0], 77);
  EXPECT_NE(pack(board, 0, 3, untouched), "");
}

// One field at a time set out of range in a valid record: each is refused and
// the board is left as it was.
TEST_F(TrainingRecordTest, BadRecordsAreRefusedWithTheirReason) {
  Board board;
  UndoRecord undo;
  board.setFromFen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", false, CHESS, &undo);
  TrainingRecord good;
  ASSERT_EQ(pack(board, 12, RESULT_WIN, good), "");
  struct Edit {
    int offset;
    uint8_t value;
    const char* reason;
  };
  const Edit edits[] = {
      {0, 2, "version"},
      {1, 12, "rule set"},
      {2, 0x40 | 0x3C, "flag"},
      {3, 65, "en passant"},
      {5, 0x10, "check counts"},
      {8, 0, "fullmove"},
      {12, 3, "result"},
      {13, 1, "in hand"},
      {23, 1, "promoted"},
      {38, 0x07, "piece code"},
      {63, 0x10, "past the last"},
      {30, 0xFF, ""},  // more squares than codes: a code of 0 is no piece
      {3, 20, "en passant"},  // in range, but no pawn could have passed it
  };
  for (const Edit& e : edits) {
    TrainingRecord bad = good;
    bad.bytes[e.offset] = e.value;
    Board target;
    UndoRecord target_undo;
    target.setFromFen(initialFens[CHESS], false, CHESS, &target_undo);
    const std::string before = target.toFen();
    const std::string why = unpack(bad, target, target_undo);
    EXPECT_NE(why, "") << "offset " << e.offset;
    EXPECT_NE(why.find(e.reason), std::string::npos) << why;
    EXPECT_EQ(target.toFen(), before);
  }
}

}  // namespace
}  // namespace tarvolen
