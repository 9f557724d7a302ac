// The network trainer: it lowers the loss on a small synthetic set, its
// quantised file reloads and evaluates close to the float network, a resumed
// run equals an unbroken one, and bad files (records, networks) are refused
// with their reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

#include "../../tools/train/trainer.h"
#include "eval/nnue.h"
#include "movegen/movegen.h"
#include "position/board.h"
#include "position/training_record.h"
#include "test_support.h"

namespace tarvolen::train {
namespace {

class TrainerTest : public ::testing::Test {
 protected:
  void SetUp() override { tarvolen::testing::initTables(); }
  std::string temporary(const std::string& name) {
    return ::testing::TempDir() + "tarvolen_train_" + std::to_string(getpid()) + "_" + name;
  }
};

// The inputs as the network file's readers number them: a white pawn on e2 is
// input 12 for White and 436 for Black (the other side's pawn, square e7).
TEST_F(TrainerTest, FeaturesOfBothPerspectives) {
  EXPECT_EQ(featureIndex(WHITE, WHITE, PAWN, SQ_E2), 12);
  EXPECT_EQ(featureIndex(BLACK, WHITE, PAWN, SQ_E2), 6 * 64 + SQ_E7);
  EXPECT_EQ(featureIndex(BLACK, BLACK, KING, SQ_G8), 5 * 64 + SQ_G1);
  EXPECT_EQ(featureIndex(WHITE, BLACK, QUEEN, SQ_D8), (6 + 4) * 64 + SQ_D8);
  for (int color = WHITE; color <= BLACK; ++color)
    for (int kind = PAWN; kind <= KING; ++kind)
      for (Square s = 0; s < 64; ++s)
        ASSERT_EQ(otherPerspective(featureIndex(WHITE, color, kind, s)), featureIndex(BLACK, color, kind, s));
}

// Positions whose score is a fixed linear function of their features (the
// mover's pieces count for it, the other side's against it).
DataSet linearData(size_t positions, uint64_t seed) {
  std::mt19937_64 rng(99);
  std::vector<int> worth(INPUTS);
  for (int& w : worth) w = int(rng() % 121) - 60;
  DataSet random = syntheticData(positions, 6, 20, seed);
  DataSet data;
  for (size_t i = 0; i < random.size(); ++i) {
    std::vector<int> features(random.features.begin() + random.offsets[i],
                              random.features.begin() + random.offsets[i + 1]);
    const bool black = random.blackToMove[i];
    int score = 0;
    for (int f : features) score += worth[black ? otherPerspective(f) : f];
    data.add(features, black, score, 1);
  }
  return data;
}

TrainOptions smallRun(int threads, int passes) {
  TrainOptions options;
  options.threads = threads;
  options.passes = passes;
  options.batch = 128;
  options.lr = 0.003f;
  options.lambda = 0.0f;  // the target is the score alone
  options.quiet = true;
  return options;
}

// A position's White's-perspective features, as the trainer stores them.
std::vector<uint16_t> featuresOf(const Board& board) {
  const std::vector<int> list = boardFeatures(board);
  return std::vector<uint16_t>(list.begin(), list.end());
}

TEST_F(TrainerTest, TrainingLowersTheLossOnALinearTarget) {
  const DataSet train = linearData(3000, 5), validation = linearData(500, 6);
  Network net;
  net.randomise(3);
  const TrainOptions options = smallRun(2, 6);
  Trainer trainer(options, net);
  const double before = trainer.loss(validation);
  const std::vector<PassReport> reports = trainer.run(train, validation);
  ASSERT_EQ(reports.size(), 6u);
  EXPECT_LT(reports.back().validationLoss, 0.25 * before);
  EXPECT_LT(reports.back().trainLoss, reports.front().trainLoss);
  EXPECT_EQ(trainer.passesDone, 6);
}

TEST_F(TrainerTest, QuantisedFileEvaluatesLikeTheFloatNetwork) {
  const DataSet train = linearData(2000, 7);
  Network net;
  net.randomise(4);
  TrainOptions options = smallRun(1, 3);
  options.lr = 0.01f;  // larger weights than the start's, so that rounding is tested at scale
  Trainer(options, net).run(train, DataSet());
  const std::string path = temporary("quantised.nnue");
  ASSERT_EQ(writeNetwork(path, net, "architecture=768x256x2x1-screlu\nqa=255\nqb=64\nscale=400\n"), "");
  QuantisedNetwork q;
  ASSERT_EQ(readNetwork(path, q), "");
  EXPECT_NE(q.header.find("scale=400\n"), std::string::npos);
  // The layout: magic, version, header, sizes, then the weights in order.
  std::ifstream in(path, std::ios::binary);
  const std::string raw((std::istreambuf_iterator<char>(in)), {});
  const size_t body = 12 + q.header.size() + 8;
  ASSERT_EQ(raw.size(), body + (768 * 256 + 256 + 512) * 2 + 4 + 4);
  EXPECT_EQ(raw.substr(0, 8), std::string("TVNN\1\0\0\0", 8));
  EXPECT_EQ(uint8_t(raw[body - 8]) | uint8_t(raw[body - 7]) << 8, 768);
  EXPECT_EQ(uint8_t(raw[body - 4]) | uint8_t(raw[body - 3]) << 8, 256);
  auto int16At = [&](size_t at) { return int16_t(uint16_t(uint8_t(raw[at]) | uint8_t(raw[at + 1]) << 8)); };
  EXPECT_EQ(int16At(body + 2 * 777), std::lround(net.w1()[777] * QA));
  EXPECT_EQ(int16At(body + 2 * (768 * 256 + 5)), std::lround(net.b1()[5] * QA));
  EXPECT_EQ(int16At(body + 2 * (768 * 256 + 256 + 300)), std::lround(net.w2()[300] * QB));
  const char* fens[] = {
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
      "r1bq1rk1/pp2ppbp/2np1np1/8/3NP3/2N1BP2/PPPQ2PP/R3KB1R b KQ - 3 9",
      "8/5k2/3p4/1p1Pp2p/pP2Pp1P/P4P1K/8/8 b - - 99 50",
      "4k3/8/8/8/8/8/8/4K2R w K - 0 1",
  };
  // The integer evaluation equals the float evaluation of the file's own
  // weights but for its two divisions toward zero; against the trained float
  // network it differs by the rounding of the weights (the output weights in
  // steps of 1/64) only.
  auto dequantised = [&](const uint16_t* features, int count, bool black) {
    std::vector<double> white(q.b1.begin(), q.b1.end()), blackAcc(q.b1.begin(), q.b1.end());
    for (int n = 0; n < count; ++n)
      for (int i = 0; i < HIDDEN; ++i) {
        white[i] += q.w1[size_t(features[n]) * HIDDEN + i];
        blackAcc[i] += q.w1[size_t(otherPerspective(features[n])) * HIDDEN + i];
      }
    const std::vector<double>& mover = black ? blackAcc : white;
    const std::vector<double>& other = black ? white : blackAcc;
    double out = double(q.b2) / (QA * QB);
    for (int i = 0; i < HIDDEN; ++i) {
      const double cm = std::clamp(mover[i], 0.0, double(QA)) / QA, co = std::clamp(other[i], 0.0, double(QA)) / QA;
      out += (cm * cm * q.w2[i] + co * co * q.w2[HIDDEN + i]) / QB;
    }
    return out * SCALE;
  };
  auto compare = [&](const uint16_t* features, int count, bool black, const std::string& what) {
    const double floatCp = net.forward(features, count, black) * SCALE;
    const int integerCp = q.evaluate(features, count, black);
    EXPECT_NEAR(integerCp, dequantised(features, count, black), 1.1) << what;
    // Rounding 512 output weights to steps of 1/64 moves the sum by some
    // centipawns (about 3 typically here, 11 seen at most): a wrong scale, sign
    // or half would be off by far more.
    EXPECT_NEAR(integerCp, floatCp, 15 + 0.08 * std::fabs(floatCp)) << what;
  };
  int compared = 0;
  for (const char* fen : fens) {
    Board board;
    UndoRecord undo;
    board.setFromFen(fen, false, CHESS, &undo);
    const std::vector<uint16_t> features = featuresOf(board);
    for (bool black : {false, true}) {
      compare(features.data(), int(features.size()), black, std::string(fen) + (black ? " black" : " white"));
      ++compared;
    }
  }
  for (size_t i = 0; i < 50; ++i)
    compare(train.features.data() + train.offsets[i], int(train.offsets[i + 1] - train.offsets[i]),
            train.blackToMove[i], "synthetic " + std::to_string(i));
  EXPECT_EQ(compared, 8);
  std::remove(path.c_str());
}

// A file the trainer writes evaluates in the engine exactly as the trainer's
// own integer evaluation says, in both input layouts: the engine's features,
// its mirroring by the king's wing and its arithmetic are the trainer's.
TEST_F(TrainerTest, WrittenFileEvaluatesTheSameInTheEngine) {
  const char* fens[] = {
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",     // both kings on e: mirrored
      "r1bq1rk1/pp2ppbp/2np1np1/8/3NP3/2N1BP2/PPPQ2PP/2KR1B1R b - - 3 9",  // c1 and g8
      "2kr3r/ppp2ppp/2n5/8/8/5N2/PPP2PPP/R2K3R w - - 0 12",          // both on the queenside
      "8/5k2/3p4/1p1Pp2p/pP2Pp1P/P4P1K/8/8 b - - 99 50",
  };
  for (bool mirrored : {false, true}) {
    Network net;
    net.randomise(21);
    net.mirrored = mirrored;
    // Larger first-layer weights than the start's, so that the evaluations differ by the layout.
    for (size_t i = 0; i < size_t(INPUTS) * HIDDEN; ++i) net.params[W1_AT + i] *= 3;
    const std::string path = temporary(mirrored ? "mirrored.tvnn" : "plain.tvnn");
    const std::string header = std::string("architecture=") +
                               (mirrored ? nnue::ARCHITECTURE_MIRRORED : ARCHITECTURE) +
                               "\nqa=255\nqb=64\nscale=400\n";
    ASSERT_EQ(writeNetwork(path, net, header), "");
    QuantisedNetwork q;
    ASSERT_EQ(readNetwork(path, q), "");
    EXPECT_EQ(q.mirrored, mirrored);
    nnue::Network engine;
    ASSERT_EQ(engine.loadFile(path), "");
    EXPECT_EQ(engine.mirrors(), mirrored);
    int differingFromPlain = 0;
    for (const char* fen : fens) {
      Board board;
      UndoRecord undo;
      board.setFromFen(fen, false, CHESS, &undo);
      const std::vector<uint16_t> features = featuresOf(board);
      nnue::Accumulator acc;
      engine.refresh(board, acc);
      const int trainerCp = q.evaluate(features.data(), int(features.size()), board.toMove == BLACK,
                                       boardMirrors(board));
      EXPECT_EQ(engine.evaluate(acc, board.toMove), trainerCp) << fen << (mirrored ? " mirrored" : "");
      const int plainCp = q.evaluate(features.data(), int(features.size()), board.toMove == BLACK, 0);
      differingFromPlain += plainCp != trainerCp;
    }
    // Positions with a king on files e-h are seen otherwise by the mirrored layout.
    EXPECT_EQ(differingFromPlain > 0, mirrored);
    std::remove(path.c_str());
  }
}

// Positions of a rule set as training records written to a file: the FENs
// given, then those of random games from the start (a few plies each).
std::string recordFileOf(const std::string& path, int ruleSet, const std::vector<std::string>& fens, int games,
                         int (*score)(const Board&), uint64_t seed) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::mt19937_64 rng(seed);
  auto write = [&](const Board& board) {
    TrainingRecord record;
    if (!pack(board, score(board), int(rng() % 3), record).empty()) return;
    out.write(reinterpret_cast<const char*>(record.bytes.data()), TRAINING_RECORD_SIZE);
  };
  for (const std::string& fen : fens) {
    Board board;
    UndoRecord undo;
    board.setFromFen(fen, false, ruleSet, &undo);
    write(board);
  }
  for (int game = 0; game < games; ++game) {
    std::vector<UndoRecord> records(81);
    Board board;
    board.setFromFen(initialFens[ruleSet], false, ruleSet, &records[0]);
    for (int ply = 1; ply <= 80 && !board.ruleSetGameOver(); ++ply) {
      const LegalMoveList legal(board);
      if (legal.size() == 0) break;
      const Move m = legal.moves[rng() % legal.size()].move;
      board.doMove(m, records[ply], board.givesCheck(m));
      if (ply >= 6) write(board);
    }
  }
  return path;
}

int noScore(const Board&) { return 0; }

// The pockets' and the checks' inputs: read from training records, they are
// the features the engine forms from the Board (the record's fields and the
// Board's are read by separate code); a written network of each input set
// evaluates in the engine exactly as the trainer's integer evaluation says,
// and close to the float network, in both layouts.
TEST_F(TrainerTest, ExtraInputsFromRecordsEvaluateAsInTheEngine) {
  struct Case {
    InputSet set;
    int ruleSet;
    std::vector<std::string> fens;
  };
  const Case cases[] = {
      {InputSet::POCKETS, CRAZYHOUSE,
       {"r1bqk2r/pppp1ppp/2n2n2/2b5/2B5/5N2/PPPP1PPP/RNBQK2R[PPn] w KQkq - 4 4",
        "r3k2r/pp3ppp/8/8/8/8/PP3PPP/R3K2R[BBPPPNrq] b KQkq - 0 12",
        "4k3/8/8/8/8/8/8/4K3[QQRRBBNNPPPPPPPPPPqrbnpppppp] w - - 0 40"}},
      {InputSet::CHECKS, THREE_CHECK,
       {"rnbqkbnr/ppp2ppp/8/3pp3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 3+2 0 3",
        "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1+3 2 3",
        "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2+1 2 3"}},
  };
  for (const Case& c : cases) {
    const std::string records = recordFileOf(temporary("extras.bin"), c.ruleSet, c.fens, 6, noScore, 3);
    DataSet data;
    std::vector<size_t> ruleSets;
    ASSERT_EQ(readRecordFile(records, data, ruleSets, c.set), "");
    ASSERT_GT(data.size(), 100u);
    int withExtras = 0;
    for (bool mirrored : {false, true}) {
      Network net;
      net.setInputs(c.set);
      net.mirrored = mirrored;
      net.randomise(21);
      // First-layer rows larger than the start's (as above), so that the extras tell.
      for (int input = 0; input < nnue::inputsOf(c.set); ++input)
        for (int i = 0; i < HIDDEN; ++i) net.params[rowAt(input) + i] *= 3;
      // The output weights on the file's grid (steps of 1/64): the start's
      // small ones would lose a sixth in rounding, and the float network is
      // compared for the first layer's rounding.
      for (int i = 0; i < 2 * HIDDEN; ++i) net.w2()[i] = std::round(net.w2()[i] * QB) / QB;
      const std::string path = temporary("extras.tvnn");
      ASSERT_EQ(writeNetwork(path, net, std::string("architecture=") + net.architecture() +
                                            "\nqa=255\nqb=64\nscale=400\n"), "");
      QuantisedNetwork q;
      ASSERT_EQ(readNetwork(path, q), "");
      EXPECT_EQ(q.inputs, c.set);
      nnue::Network engine;
      ASSERT_EQ(engine.loadFile(path), "");
      EXPECT_EQ(engine.inputSet(), c.set);
      std::ifstream in(records, std::ios::binary);
      for (size_t i = 0; i < data.size(); ++i) {
        TrainingRecord record;
        in.read(reinterpret_cast<char*>(record.bytes.data()), TRAINING_RECORD_SIZE);
        Board board;
        UndoRecord undo;
        ASSERT_EQ(unpack(record, board, undo), "");
        std::vector<int> fromBoard = boardFeatures(board, c.set);
        std::vector<int> fromRecord(data.features.begin() + data.offsets[i],
                                    data.features.begin() + data.offsets[i + 1]);
        std::sort(fromBoard.begin(), fromBoard.end());
        std::sort(fromRecord.begin(), fromRecord.end());
        ASSERT_EQ(fromRecord, fromBoard) << board.toFen();
        withExtras += fromRecord.back() >= INPUTS;
        const uint16_t* features = data.features.data() + data.offsets[i];
        const int count = int(data.offsets[i + 1] - data.offsets[i]);
        nnue::Accumulator acc;
        engine.refresh(board, acc);
        const int cp = engine.evaluate(acc, board);
        ASSERT_EQ(cp, q.evaluate(features, count, data.blackToMove[i], data.mirrors[i])) << board.toFen();
        const double floatCp = net.forward(features, count, data.blackToMove[i], data.mirrors[i]) * SCALE;
        EXPECT_NEAR(cp, floatCp, 15 + 0.08 * std::fabs(floatCp)) << board.toFen();
      }
      std::remove(path.c_str());
    }
    EXPECT_GT(withExtras, 20) << "positions with pockets or checks given";
    std::remove(records.c_str());
  }
}

// A crazyhouse fixture whose score is the difference of the pieces in hand:
// the network with the pockets' inputs learns it, far better than the pieces
// alone can guess it from the board.
int handDifference(const Board& board) {
  static const int worth[] = {0, 90, 250, 270, 420, 800};
  int score = 0;
  for (int kind = PAWN; kind <= QUEEN; ++kind)
    score += worth[kind] * (board.pocket[makePiece(board.toMove, kind)] - board.pocket[makePiece(~board.toMove, kind)]);
  return score;
}

TEST_F(TrainerTest, PocketInputsLearnACrazyhouseFixture) {
  const std::string records = recordFileOf(temporary("pockets.bin"), CRAZYHOUSE, {}, 60, handDifference, 11);
  double validationLoss[2] = {0, 0};
  for (InputSet set : {InputSet::PIECES, InputSet::POCKETS}) {
    DataSet all, train, validation;
    std::vector<size_t> ruleSets;
    ASSERT_EQ(readRecordFile(records, all, ruleSets, set), "");
    ASSERT_GT(all.size(), 3000u);
    EXPECT_EQ(ruleSets[CRAZYHOUSE], all.size());
    splitHoldout(all, 5, train, validation);
    Network net;
    net.setInputs(set);
    net.randomise(3);
    Trainer trainer(smallRun(2, 6), net);
    const double before = trainer.loss(validation);
    const std::vector<PassReport> reports = trainer.run(train, validation);
    EXPECT_LT(reports.back().trainLoss, reports.front().trainLoss);
    if (set == InputSet::POCKETS) EXPECT_LT(reports.back().validationLoss, 0.25 * before);
    validationLoss[set == InputSet::POCKETS] = reports.back().validationLoss;
  }
  // Seen: 0.0500 for the pieces alone, 0.0033 with the pockets.
  EXPECT_LT(validationLoss[1], 0.5 * validationLoss[0]) << "pieces " << validationLoss[0];
  std::remove(records.c_str());
}

// A checkpoint of the pieces alone starts a network with extras (--init) as
// the network it was: the extras' rows zero, every other weight the same; a
// checkpoint of another input set is refused for a resumed run.
TEST_F(TrainerTest, PiecesCheckpointWidensToExtraInputs) {
  Network pieces;
  pieces.randomise(4);
  Trainer trainer(smallRun(1, 1), pieces);
  const std::string path = temporary("widen.ckpt");
  ASSERT_EQ(saveCheckpoint(path, pieces, trainer), "");
  for (InputSet set : {InputSet::POCKETS, InputSet::CHECKS}) {
    Network wide;
    wide.setInputs(set);
    Trainer scratch(smallRun(1, 1), wide);
    EXPECT_NE(loadCheckpoint(path, wide, scratch).find("input set"), std::string::npos);
    ASSERT_EQ(loadCheckpoint(path, wide, scratch, true), "");
    ASSERT_EQ(wide.params.size(), parametersOf(set));
    EXPECT_TRUE(std::equal(pieces.params.begin(), pieces.params.end(), wide.params.begin()));
    EXPECT_TRUE(std::all_of(wide.params.begin() + PARAMETERS, wide.params.end(), [](float w) { return w == 0; }));
    const uint16_t features[] = {12, 100, uint16_t(INPUTS), uint16_t(INPUTS + 1)};
    EXPECT_EQ(wide.forward(features, 4, false), pieces.forward(features, 2, false));
  }
  std::remove(path.c_str());
}

TEST_F(TrainerTest, WeightDecayShrinksTheWeights) {
  const DataSet train = linearData(1000, 9);
  auto size = [](const Network& net) {
    double sum = 0;
    for (float w : net.params) sum += std::fabs(w);
    return sum;
  };
  Network plain, decayed;
  plain.randomise(10);
  decayed.randomise(10);
  const double start = size(plain);
  TrainOptions options = smallRun(1, 2);
  Trainer(options, plain).run(train, DataSet());
  options.weightDecay = 20;
  Trainer(options, decayed).run(train, DataSet());
  EXPECT_LT(size(decayed), 0.9 * std::min(start, size(plain)));
}

// One thread is deterministic: two passes equal one pass, a checkpoint, and a resumed pass.
TEST_F(TrainerTest, ResumedRunEqualsAnUnbrokenOne) {
  const DataSet train = linearData(1000, 8);
  Network whole;
  whole.randomise(5);
  Trainer(smallRun(1, 2), whole).run(train, DataSet());

  const std::string path = temporary("resume.ckpt");
  Network broken;
  broken.randomise(5);
  TrainOptions first = smallRun(1, 2);
  first.checkpoint = path;
  Trainer(first, broken).run(train, DataSet(), 0, 1);  // stopped after its first pass
  Network resumed;
  Trainer second(smallRun(1, 2), resumed);
  ASSERT_EQ(loadCheckpoint(path, resumed, second), "");
  EXPECT_EQ(second.passesDone, 1);
  second.run(train, DataSet(), second.passesDone);
  EXPECT_EQ(resumed.params, whole.params);
  std::remove(path.c_str());
}

std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
void writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

TEST_F(TrainerTest, DamagedNetworkFilesAreRefused) {
  Network net;
  net.randomise(6);
  const std::string path = temporary("damaged.nnue");
  ASSERT_EQ(writeNetwork(path, net, "architecture=768x256x2x1-screlu\n"), "");
  const std::string good = fileBytes(path);
  struct Damage {
    const char* name;
    std::string bytes;
    const char* reason;
  };
  std::string wrongMagic = good, wrongVersion = good, flipped = good, otherArchitecture = good;
  wrongMagic[0] = 'X';
  wrongVersion[4] = 2;
  flipped[good.size() / 2] ^= 1;
  otherArchitecture[12 + std::string("architecture=768x").size()] = '5';
  const Damage damages[] = {
      {"magic", wrongMagic, "magic"},
      {"version", wrongVersion, "version"},
      {"one bit", flipped, "checksum"},
      {"architecture", otherArchitecture, "768x256x2x1-screlu"},
      {"short", good.substr(0, good.size() - 1), "truncated"},
      {"header only", good.substr(0, 40), "truncated"},
      {"long", good + '\0', "longer"},
      {"empty", "", "too short"},
  };
  for (const Damage& d : damages) {
    writeBytes(path, d.bytes);
    QuantisedNetwork q;
    q.b2 = 12345;
    const std::string why = readNetwork(path, q);
    EXPECT_NE(why.find(d.reason), std::string::npos) << d.name << ": " << why;
    EXPECT_EQ(q.b2, 12345) << d.name;
  }
  std::remove(path.c_str());
  QuantisedNetwork q;
  EXPECT_NE(readNetwork(path, q).find("cannot be read"), std::string::npos);
}

TEST_F(TrainerTest, RecordFilesAreReadOrRefusedWhole) {
  Board board;
  UndoRecord undo;
  board.setFromFen("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3", false, CHESS, &undo);
  TrainingRecord record;
  ASSERT_EQ(pack(board, -35, RESULT_WIN, record), "");
  const std::string one(reinterpret_cast<const char*>(record.bytes.data()), TRAINING_RECORD_SIZE);
  const std::string path = temporary("records.bin");
  writeBytes(path, one + one + one);
  DataSet data;
  std::vector<size_t> ruleSets;
  ASSERT_EQ(readRecordFile(path, data, ruleSets), "");
  ASSERT_EQ(data.size(), 3u);
  EXPECT_EQ(ruleSets[CHESS], 3u);
  EXPECT_EQ(data.offsets[1], 32u);
  EXPECT_EQ(data.scores[2], -35);
  EXPECT_EQ(data.results[2], RESULT_WIN);

  std::string badRecord = one + one;
  badRecord[TRAINING_RECORD_SIZE + 1] = 40;  // the second record's rule set
  const struct {
    std::string bytes;
    const char* reason;
  } bad[] = {{one + one.substr(0, 63), "not a whole number"}, {badRecord, "record 1: rule set 40"}};
  for (const auto& b : bad) {
    writeBytes(path, b.bytes);
    const std::string why = readRecordFile(path, data, ruleSets);
    EXPECT_NE(why.find(b.reason), std::string::npos) << why;
    EXPECT_EQ(data.size(), 3u);
  }
  std::remove(path.c_str());
}

// Text data is from White's view; records are from the side to move's.
TEST_F(TrainerTest, ConverterTurnsScoresToTheSideToMove) {
  const std::string text = temporary("data.txt"), out = temporary("data.bin");
  writeBytes(text,
             "# variant crazyhouse\n"
             "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R[] b KQkq - 2 3;120;1\n"
             "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR[] w KQkq - 0 1;-15;0.5\n"
             "not a fen;1;1\n"
             "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR[] w KQkq - 0 1;12;2\n"
             "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR[] w KQkq - 0 1;x;1\n");
  std::remove(out.c_str());
  size_t written = 0, refused = 0;
  std::string first, comments;
  ASSERT_EQ(convertTextFile(text, out, written, refused, first, comments), "");
  EXPECT_EQ(comments, "# variant crazyhouse\n");
  EXPECT_EQ(written, 2u);
  EXPECT_EQ(refused, 3u);
  EXPECT_NE(first.find(":4:"), std::string::npos) << first;
  DataSet data;
  std::vector<size_t> ruleSets;
  ASSERT_EQ(readRecordFile(out, data, ruleSets), "");
  ASSERT_EQ(data.size(), 2u);
  EXPECT_EQ(ruleSets[CRAZYHOUSE], 2u);
  EXPECT_TRUE(data.blackToMove[0]);
  EXPECT_EQ(data.scores[0], -120);
  EXPECT_EQ(data.results[0], RESULT_LOSS);
  EXPECT_EQ(data.scores[1], -15);
  EXPECT_EQ(data.results[1], RESULT_DRAW);
  writeBytes(text, "# variant nosuchgame\n");
  EXPECT_NE(convertTextFile(text, out, written, refused, first, comments).find("unknown rule set"), std::string::npos);
  std::remove(text.c_str());
  std::remove(out.c_str());
}

}  // namespace
}  // namespace tarvolen::train
