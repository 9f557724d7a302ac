// The network's inference: the file loader and its refusals, the output
// layer's integer arithmetic against hand-worked figures and the float network
// it quantises, the vector paths against the scalar one, the incremental
// accumulator against a full refresh through random games of every rule set,
// and the built-in network.
#include "eval/nnue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "board/bitboard.h"
#include "engine/notation.h"
#include "movegen/movegen.h"
#include "position/board.h"
#include "test_support.h"

namespace tarvolen {
namespace {

using nnue::Accumulator;
using nnue::Network;
using nnue::Path;
using nnue::PieceChanges;
using nnue::Weights;

const std::string STANDARD_HEADER =
    "architecture=768x256x2x1-screlu\nqa=255\nqb=64\nscale=400\ndata=test\n";

// A network file written from weights, in the file's own layout.
std::vector<unsigned char> networkFile(const Weights& w,
                                       const std::string& header = STANDARD_HEADER,
                                       uint32_t inputs = nnue::INPUTS,
                                       uint32_t hidden = nnue::HIDDEN) {
  return testing::networkFile(w, header, inputs, hidden);
}

void resign(std::vector<unsigned char>& file) {
  const uint32_t sum = nnue::fnv1a(file.data(), file.size() - 4);
  for (int i = 0; i < 4; ++i) file[file.size() - 4 + i] = (sum >> (8 * i)) & 0xFF;
}

// Weights drawn at random: feature weights within +-limit, output weights within +-outputLimit.
// Rows past `inputs` stay zero.
std::unique_ptr<Weights> randomWeights(std::mt19937& random, int limit, int outputLimit,
                                       int inputs = nnue::INPUTS) {
  auto w = std::make_unique<Weights>();
  std::uniform_int_distribution<int> feature(-limit, limit), output(-outputLimit, outputLimit);
  for (int i = 0; i < inputs * nnue::HIDDEN; ++i) w->featureWeights[i] = int16_t(feature(random));
  for (int16_t& v : w->featureBias) v = int16_t(feature(random) + 2 * limit);
  for (int16_t& v : w->outputWeights) v = int16_t(output(random));
  w->outputBias = std::uniform_int_distribution<int>(-50000, 50000)(random);
  return w;
}

Network loaded(const std::vector<unsigned char>& file) {
  Network n;
  const std::string refusal = n.load(file.data(), file.size());
  EXPECT_EQ(refusal, "");
  return n;
}

Accumulator randomAccumulator(std::mt19937& random) {
  Accumulator acc;
  std::uniform_int_distribution<int> any(-32768, 32767), near(-40, 300);
  for (auto& line : acc.values)
    for (int16_t& v : line) v = int16_t(random() % 4 == 0 ? any(random) : near(random));
  return acc;
}

bool sameAccumulator(const Accumulator& a, const Accumulator& b) { return a == b; }

// The built-in network's weights under the other input layout: with the
// mirror by the king's wing when it has none, without it when it has.
Network otherLayoutOf(const Network& n) { return testing::networkInLayout(n, !n.mirrors()); }

struct Position {
  Position(const std::string& fen, int variant) { board.setFromFen(fen, false, variant, &record); }
  Board board;
  UndoRecord record;
};

class NnueTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::initTables(); }
};

// ------------------------------------------------------------------ loading

TEST_F(NnueTest, BuiltInNetworkLoadsWithItsHeader) {
  const Network& n = nnue::builtinNetwork();
  const std::string architecture = n.headerValue("architecture");
  EXPECT_TRUE(architecture == nnue::ARCHITECTURE || architecture == nnue::ARCHITECTURE_MIRRORED)
      << architecture;
  EXPECT_EQ(n.mirrors(), architecture == nnue::ARCHITECTURE_MIRRORED);
  EXPECT_EQ(n.headerValue("qa"), "255");
  EXPECT_NE(n.headerText().find("data="), std::string::npos);
  Network copy;
  EXPECT_EQ(copy.load(nnue::builtinNetworkData(), nnue::builtinNetworkSize()), "");
  EXPECT_EQ(std::memcmp(&copy.weights(), &n.weights(), sizeof(Weights)), 0);
  // A stand-in with all weights zero would pass everything else.
  Position start(initialFens[CHESS], CHESS);
  Accumulator acc;
  n.refresh(start.board, acc);
  EXPECT_FALSE(std::all_of(&acc.values[0][0], &acc.values[0][0] + nnue::HIDDEN,
                           [](int16_t v) { return v == 0; }));
}

TEST_F(NnueTest, EveryBuiltInNetworkPlaysAKnownRuleSetAndLoads) {
  size_t count = 0;
  const nnue::EmbeddedNetwork* files = nnue::builtinNetworkFiles(count);
  ASSERT_GE(count, 1u);
  EXPECT_STREQ(files[0].ruleSet, "chess");
  for (size_t i = 0; i < count; ++i) {
    const auto known = std::find_if(variantNames.begin(), variantNames.end(), [&](const char* name) {
      return std::string(name) == files[i].ruleSet;
    });
    ASSERT_NE(known, variantNames.end()) << files[i].ruleSet << " names no rule set";
    const Variant ruleSet = Variant(known - variantNames.begin());
    const Network* built = nnue::builtinNetwork(ruleSet);
    ASSERT_NE(built, nullptr) << files[i].ruleSet;
    Network copy;
    EXPECT_EQ(copy.load(files[i].data, files[i].size), "") << files[i].ruleSet;
    EXPECT_EQ(std::memcmp(&copy.weights(), &built->weights(), sizeof(Weights)), 0);
    // Trained on that rule set's own games.
    EXPECT_EQ(nnue::trainedRuleSet(*built), ruleSet) << built->headerValue("rule_set");
  }
}

TEST_F(NnueTest, TrainedRuleSetIsTheOneOfMostOfTheData) {
  const struct {
    const char* ruleSet;  // the header's line, or null for none
    int expected;
  } cases[] = {
      {nullptr, CHESS},
      {"chess:40700000", CHESS},
      {"atomic:3000000", ATOMIC},
      {"chess:20,racingkings:1500", RACING_KINGS},
      {"horde:900,chess:20", HORDE},
      {"xiangqi:5000,chess:10", -1},
      {"", CHESS},
  };
  for (const auto& c : cases) {
    std::string header = "architecture=" + std::string(nnue::ARCHITECTURE) + "\nqa=255\nqb=64\nscale=400\n";
    if (c.ruleSet) header += "rule_set=" + std::string(c.ruleSet) + "\n";
    const std::vector<unsigned char> file = testing::networkFile(nnue::builtinNetwork().weights(), header);
    Network n;
    ASSERT_EQ(n.load(file.data(), file.size()), "");
    EXPECT_EQ(nnue::trainedRuleSet(n), c.expected) << (c.ruleSet ? c.ruleSet : "(none)");
  }
}

TEST_F(NnueTest, WrittenNetworkReloadsToTheSameWeightsAndOutputs) {
  std::mt19937 random(7);
  auto w = randomWeights(random, 30, 100);
  Network n = loaded(networkFile(*w));
  EXPECT_EQ(std::memcmp(&n.weights(), w.get(), sizeof(Weights)), 0);
  EXPECT_EQ(n.headerValue("data"), "test");
  EXPECT_EQ(n.headerValue("missing"), "");
  const std::string path = ::testing::TempDir() + "nnue_reload.tvnn";
  {
    const auto bytes = networkFile(*w);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  Network fromFile;
  ASSERT_EQ(fromFile.loadFile(path), "");
  Position p("r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4", CHESS);
  Accumulator a, b;
  n.refresh(p.board, a);
  fromFile.refresh(p.board, b);
  EXPECT_TRUE(sameAccumulator(a, b));
  EXPECT_EQ(n.evaluate(a, WHITE), fromFile.evaluate(b, WHITE));
  std::remove(path.c_str());
}

// Networks with the extras of pockets or checks: each reloads to the same
// weights and outputs, reads its input set and mirror from the architecture,
// and its evaluation follows the pockets (or checks given) alone, on every
// arithmetic path, while the pieces' network ignores them.
TEST_F(NnueTest, ExtraInputsReloadAndFollowPocketsAndChecks) {
  struct Case {
    nnue::InputSet set;
    int ruleSet;
    const char* fen;
    const char* sameButState;  // only the pocket or a check counter differs
  };
  const Case cases[] = {
      {nnue::InputSet::POCKETS, CRAZYHOUSE,
       "r1bqk2r/pppp1ppp/2n2n2/2b5/2B5/5N2/PPPP1PPP/RNBQK2R[Pn] w KQkq - 4 4",
       "r1bqk2r/pppp1ppp/2n2n2/2b5/2B5/5N2/PPPP1PPP/RNBQK2R[PPn] w KQkq - 4 4"},
      {nnue::InputSet::POCKETS, LOOP,
       "4k3/8/8/8/8/8/8/4K3[QPPPPPPPPPPn] b - - 0 40",
       "4k3/8/8/8/8/8/8/4K3[QPPPPPPPPPPnn] b - - 0 40"},
      {nnue::InputSet::CHECKS, THREE_CHECK,
       "rnbqkbnr/ppp2ppp/8/3pp3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 3+2 0 3",
       "rnbqkbnr/ppp2ppp/8/3pp3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2+2 0 3"},
  };
  const Network& pieces = nnue::builtinNetwork();
  for (const Case& c : cases)
    for (bool mirrored : {false, true}) {
      const Network n = testing::networkWithInputs(pieces, c.set, mirrored, 5, 200);
      EXPECT_EQ(n.inputSet(), c.set);
      EXPECT_EQ(n.mirrors(), mirrored);
      EXPECT_EQ(n.headerValue("architecture"), nnue::ARCHITECTURES[int(c.set)][mirrored]);
      // Saved and read back: the same weights.
      const std::vector<unsigned char> file =
          testing::networkFile(n.weights(), n.headerText(), uint32_t(nnue::inputsOf(c.set)));
      const Network again = loaded(file);
      EXPECT_EQ(std::memcmp(&again.weights(), &n.weights(), sizeof(Weights)), 0);
      EXPECT_EQ(again.inputSet(), c.set);
      ASSERT_EQ(fenError(c.fen, false, c.ruleSet), "");
      ASSERT_EQ(fenError(c.sameButState, false, c.ruleSet), "");
      const Position p(c.fen, c.ruleSet), q(c.sameButState, c.ruleSet);
      Accumulator a, b;
      n.refresh(p.board, a);
      n.refresh(q.board, b);
      ASSERT_TRUE(sameAccumulator(a, b)) << "the accumulator holds the pieces alone";
      const int cp = n.evaluate(a, p.board);
      EXPECT_EQ(again.evaluate(a, p.board), cp);
      EXPECT_NE(n.evaluate(b, q.board), cp) << c.sameButState;
      // Extras of +-200 over a few rows: the pieces-only reading differs.
      EXPECT_NE(n.evaluate(a, p.board.toMove), cp) << c.fen;
      for (Path path : {Path::SCALAR, Path::AVX2, Path::AVX512})
        EXPECT_EQ(n.evaluate(a, p.board, path), cp) << pathName(path);
      Accumulator plain;
      pieces.refresh(p.board, plain);
      pieces.refresh(q.board, b);
      EXPECT_EQ(pieces.evaluate(plain, p.board), pieces.evaluate(b, q.board));
      EXPECT_EQ(pieces.evaluate(plain, p.board), pieces.evaluate(plain, p.board.toMove));
    }
  // Hands above eight count as eight: nine pawns and ten read alike, seven and eight not.
  const Network n = testing::networkWithInputs(pieces, nnue::InputSet::POCKETS, true, 5, 200);
  auto handOf = [&](int pawns) {
    const Position p("4k3/8/8/8/8/8/8/4K3[" + std::string(pawns, 'P') + "n] w - - 0 40", CRAZYHOUSE);
    Accumulator a;
    n.refresh(p.board, a);
    return n.evaluate(a, p.board);
  };
  EXPECT_EQ(handOf(9), handOf(10));
  EXPECT_EQ(handOf(8), handOf(9));
  EXPECT_NE(handOf(7), handOf(8));
}

// Rows of the extras whose sum leaves int16 (40 rows of 1000 a perspective:
// wrapped round, 40000 would read as -25536): the sum saturates, and the
// activation's clamp reads it as it reads the true sum. Rows of 5000 make a
// count's sum of rows leave 16 bits too (the sums are then kept in 32); rows
// of 100 on a bias of 32000 are summed in 16 bits and saturated once.
TEST_F(NnueTest, ExtrasSumWithoutWrapping) {
  Position p("4k3/8/8/8/8/8/8/4K3[PPPPPPPPNNNNNNNNBBBBBBBBRRRRRRRRQQQQQQQQ] w - - 0 1", CRAZYHOUSE);
  const std::pair<int, int> cases[] = {{0, 1000},   {0, -1000},    {0, 5000},
                                       {0, -5000}, {32000, 100}, {-32000, -100}};
  for (const auto& [bias, weight] : cases) {
    const int sign = weight > 0 ? 1 : -1;
    auto w = std::make_unique<Weights>();
    for (int16_t& b : w->featureBias) b = int16_t(bias);
    for (int i = nnue::INPUTS * nnue::HIDDEN; i < nnue::MAX_INPUTS * nnue::HIDDEN; ++i)
      w->featureWeights[i] = int16_t(weight);
    for (int16_t& v : w->outputWeights) v = 10;
    const Network n = loaded(networkFile(
        *w, "architecture=768+80x256x2x1-screlu\nqa=255\nqb=64\nscale=400\n", 848));
    Accumulator acc, with;
    n.refresh(p.board, acc);
    n.addExtras(acc, p.board, with);
    // White's pocket is "own" for White and "other" for Black: 40 rows each.
    for (Color side : {WHITE, BLACK})
      EXPECT_EQ(with.values[side][0], sign > 0 ? 32767 : -32768);
    // Every unit at the ceiling: 2 * 256 * 255^2 * 10 / 255 * 400 / (255 * 64) = 32000.
    for (Path path : {Path::SCALAR, Path::BEST})
      EXPECT_EQ(n.evaluate(acc, p.board, path), sign > 0 ? 32000 : 0);
  }
}

// Every refusal names its reason on one line and leaves the network in use as it was.
TEST_F(NnueTest, BadFilesAreRefusedAndTheNetworkStays) {
  std::mt19937 random(11);
  auto w = randomWeights(random, 30, 100);
  const std::vector<unsigned char> good = networkFile(*w);
  const size_t bodyStart = nnue::PREAMBLE_BYTES + STANDARD_HEADER.size();
  struct Case {
    const char* what;
    std::vector<unsigned char> file;
    const char* reasonHas;
  };
  auto edited = [&](auto edit, bool resigned = true) {
    std::vector<unsigned char> f = good;
    edit(f);
    if (resigned) resign(f);
    return f;
  };
  auto otherHeader = [&](const std::string& header) { return networkFile(*w, header); };
  const std::vector<Case> cases = {
      {"empty", {}, "not a network file"},
      {"magic", edited([](auto& f) { f[0] = 'X'; }), "not a network file"},
      {"only magic", std::vector<unsigned char>(good.begin(), good.begin() + 6), "too short"},
      {"version", edited([](auto& f) { f[4] = 2; }), "version 2"},
      {"header longer than the file", edited([](auto& f) { f[10] = 0x7F; }, false), "too short"},
      {"inputs", networkFile(*w, STANDARD_HEADER, 769), "769 inputs"},
      {"hidden", networkFile(*w, STANDARD_HEADER, 768, 512), "512 hidden"},
      {"architecture", otherHeader("architecture=768x512x2x1-screlu\nqa=255\nqb=64\nscale=400\n"),
       "architecture"},
      {"no architecture", otherHeader("qa=255\nqb=64\nscale=400\n"), "architecture"},
      {"extra inputs of no known set",
       networkFile(*w, "architecture=768+8x256x2x1-screlu\nqa=255\nqb=64\nscale=400\n", 776),
       "architecture '768+8x256x2x1-screlu'"},
      {"pockets' architecture, the pieces' inputs",
       otherHeader("architecture=768+80x256x2x1-screlu-hm\nqa=255\nqb=64\nscale=400\n"),
       "768 inputs"},
      {"checks' architecture, the pockets' inputs",
       networkFile(*w, "architecture=768+4x256x2x1-screlu\nqa=255\nqb=64\nscale=400\n", 848),
       "848 inputs"},
      {"pieces' architecture, the checks' inputs", networkFile(*w, STANDARD_HEADER, 772),
       "772 inputs"},
      {"qa", otherHeader("architecture=768x256x2x1-screlu\nqa=127\nqb=64\nscale=400\n"), "qa"},
      {"scale", otherHeader("architecture=768x256x2x1-screlu\nqa=255\nqb=64\n"), "scale"},
      {"architecture with a line break inside",
       otherHeader("architecture=768x256\rx2x1\nqa=255\nqb=64\nscale=400\n"), "768x256?x2x1"},
      {"truncated", std::vector<unsigned char>(good.begin(), good.end() - 100), "too short"},
      {"one byte more", edited([](auto& f) { f.push_back(0); }), "too long"},
      {"flipped weight bit", edited([&](auto& f) { f[bodyStart + 1000] ^= 4; }, false), "checksum"},
      {"flipped checksum bit", edited([](auto& f) { f.back() ^= 1; }, false), "checksum"},
  };
  // Lines ending in CRLF read as well.
  loaded(networkFile(*w, "architecture=768x256x2x1-screlu\r\nqa=255\r\nqb=64\r\nscale=400\r\n"));
  Network n = loaded(networkFile(*w));
  Network before = n;
  for (const Case& c : cases) {
    const std::string reason = n.load(c.file.data(), c.file.size());
    EXPECT_NE(reason.find(c.reasonHas), std::string::npos) << c.what << ": " << reason;
    EXPECT_EQ(reason.find('\n'), std::string::npos) << c.what;
    EXPECT_EQ(std::memcmp(&n.weights(), &before.weights(), sizeof(Weights)), 0) << c.what;
    EXPECT_EQ(n.headerText(), before.headerText()) << c.what;
  }
  const std::string missing = n.loadFile("/nonexistent/net.tvnn");
  EXPECT_NE(missing.find("cannot open"), std::string::npos) << missing;
  // The built-in network, corrupted in one byte, is refused.
  std::vector<unsigned char> builtin(nnue::builtinNetworkData(),
                                     nnue::builtinNetworkData() + nnue::builtinNetworkSize());
  builtin[builtin.size() / 2] ^= 0x10;
  Network other;
  EXPECT_NE(other.load(builtin.data(), builtin.size()).find("checksum"), std::string::npos);
}

// Random damage to the preamble, the header and the sizes, with the checksum
// made to match: the loader never reads outside the file, and it either
// refuses the file or takes one whose header still names the architecture.
TEST_F(NnueTest, DamagedHeadersAreRefusedOrReadSafely) {
  std::mt19937 random(13);
  auto w = randomWeights(random, 30, 100);
  const std::vector<unsigned char> good = networkFile(*w);
  const size_t bodyStart = nnue::PREAMBLE_BYTES + STANDARD_HEADER.size();
  int refused = 0;
  for (int trial = 0; trial < 400; ++trial) {
    std::vector<unsigned char> file = good;
    for (int edits = 1 + random() % 3; edits > 0; --edits) {
      const size_t at = random() % (bodyStart + 8);
      switch (random() % 3) {
        case 0: file[at] = static_cast<unsigned char>(random()); break;
        case 1: file.erase(file.begin() + at); break;
        default: file.insert(file.begin() + at, static_cast<unsigned char>(random()));
      }
    }
    if (random() % 2) resign(file);
    Network n;
    const std::string reason = n.load(file.data(), file.size());
    if (reason.empty()) {
      EXPECT_EQ(n.headerValue("architecture"), nnue::ARCHITECTURE);
    } else {
      ++refused;
      EXPECT_EQ(reason.find('\n'), std::string::npos) << reason;
      EXPECT_TRUE(n.headerText().empty());
    }
  }
  EXPECT_GT(refused, 300);
}

// ------------------------------------------------------------------ output layer

// Worked by hand: every accumulator entry is the bias 100 (no pieces), so each
// half sums 256 * 100^2 * w; s / 255 and then * 400 / (255 * 64), toward zero.
TEST_F(NnueTest, OutputMatchesHandWorkedFigures) {
  struct Case {
    int stmWeight, otherWeight, outputBias, expected;
  };
  const Case cases[] = {
      {2, -1, 0, 246},       // 2,560,000 / 255 = 10039; * 400 / 16320 = 246.05
      {-2, 1, 0, -246},      // toward zero on the negative side too
      {2, -1, 16320, 646},   // a bias of one pawn-unit: (10039 + 16320) * 400 / 16320
      {0, 0, -16319, -399},  // the bias alone, just short of -400
      {128, 128, 0, 62991},  // the largest narrow weights: 655,360,000 / 255 * 400 / 16320
  };
  for (const Case& c : cases) {
    auto w = std::make_unique<Weights>();
    std::memset(w.get(), 0, sizeof(Weights));
    for (int i = 0; i < nnue::HIDDEN; ++i) {
      w->featureBias[i] = 100;
      w->outputWeights[i] = int16_t(c.stmWeight);
      w->outputWeights[nnue::HIDDEN + i] = int16_t(c.otherWeight);
    }
    w->outputBias = c.outputBias;
    Network n = loaded(networkFile(*w));
    Position empty("8/8/8/8/8/8/8/8 w - - 0 1", HORDE);
    Accumulator acc;
    n.refresh(empty.board, acc);
    for (Path path : {Path::SCALAR, Path::AVX2, Path::AVX512}) {
      EXPECT_EQ(n.evaluate(acc, WHITE, path), c.expected)
          << c.stmWeight << " " << nnue::pathName(path);
      EXPECT_EQ(n.evaluate(acc, BLACK, path), c.expected)
          << c.stmWeight << " " << nnue::pathName(path);
    }
  }
}

// The integers follow the float network they quantise: clamp(a / QA, 0, 1)^2
// times w / QB summed with b / (QA * QB), times 400, within the two
// truncations: s / QA (at most 400 / (QA * QB) cp) and the final one (under 1 cp).
TEST_F(NnueTest, OutputFollowsTheFloatNetwork) {
  std::mt19937 random(3);
  Network n = loaded(networkFile(*randomWeights(random, 60, 120)));
  const Weights& w = n.weights();
  for (int trial = 0; trial < 200; ++trial) {
    const Accumulator acc = randomAccumulator(random);
    for (Color stm : {WHITE, BLACK}) {
      double out = double(w.outputBias) / (nnue::QA * nnue::QB);
      for (int half = 0; half < 2; ++half)
        for (int i = 0; i < nnue::HIDDEN; ++i) {
          const double v = std::clamp(acc.values[half == 0 ? stm : ~stm][i] / 255.0, 0.0, 1.0);
          out += v * v * w.outputWeights[half * nnue::HIDDEN + i] / nnue::QB;
        }
      EXPECT_NEAR(n.evaluate(acc, stm), out * nnue::SCALE,
                  1.0 + double(nnue::SCALE) / (nnue::QA * nnue::QB))
          << trial;
    }
  }
}

// Every vector path gives the scalar path's integers, for narrow output weights
// (formed in 16 bits) and wide ones (which the vector paths leave to scalar),
// and so does every path of the accumulator update.
TEST_F(NnueTest, VectorPathsEqualTheScalarPath) {
  std::mt19937 random(5);
  for (int outputLimit : {128, 3000}) {
    Network n = loaded(networkFile(*randomWeights(random, 500, outputLimit)));
    for (int trial = 0; trial < 300; ++trial) {
      const Accumulator acc = randomAccumulator(random);
      for (Color stm : {WHITE, BLACK}) {
        const int scalar = n.evaluate(acc, stm, Path::SCALAR);
        for (Path path : {Path::BEST, Path::AVX2, Path::AVX512})
          ASSERT_EQ(n.evaluate(acc, stm, path), scalar)
              << nnue::pathName(path) << " limit " << outputLimit;
      }
      PieceChanges changes;
      // Half of the lists as short as a move's, which have paths of their own.
      const int count = random() % 2 ? 1 + random() % 3 : 1 + random() % 12;
      for (int k = 0; k < count; ++k) {
        const Piece piece = ALL_PIECES[random() % 12];
        const Square a = random() % 64, b = random() % 64;
        switch (random() % 3) {
          case 0: changes.put(piece, a); break;
          case 1: changes.remove(piece, a); break;
          default: changes.move(piece, a, b);
        }
      }
      Accumulator scalarOut;
      n.update(acc, changes, scalarOut, Path::SCALAR);
      for (Path path : {Path::BEST, Path::AVX2, Path::AVX512}) {
        Accumulator out = acc;
        n.update(out, changes, out, path);  // in place
        ASSERT_TRUE(sameAccumulator(out, scalarOut)) << nnue::pathName(path);
      }
    }
  }
}

// ------------------------------------------------------------------ accumulators

// The single-change primitives compose each kind of move; the result equals
// a refresh of the position after the move.
TEST_F(NnueTest, MovesAsPieceChangesEqualARefresh) {
  const Network& n = nnue::builtinNetwork();
  struct Case {
    const char* what;
    int variant;
    const char* before;
    const char* after;
    std::vector<PieceChanges::Change> changes;
  };
  const Case cases[] = {
      {"quiet",
       CHESS,
       "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
       "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1",
       {{WHITE_PAWN, SQ_E2, SQ_E4}}},
      {"capture",
       CHESS,
       "rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2",
       "rnbqkbnr/ppp1pppp/8/3P4/8/8/PPPP1PPP/RNBQKBNR b KQkq - 0 2",
       {{BLACK_PAWN, SQ_D5, NO_SQUARE}, {WHITE_PAWN, SQ_E4, SQ_D5}}},
      {"castling",
       CHESS,
       "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1",
       "r3k2r/8/8/8/8/8/8/R4RK1 b kq - 1 1",
       {{WHITE_KING, SQ_E1, SQ_G1}, {WHITE_ROOK, SQ_H1, SQ_F1}}},
      {"capture promotion",
       CHESS,
       "1n2k3/P7/8/8/8/8/8/4K3 w - - 0 1",
       "1Q2k3/8/8/8/8/8/8/4K3 b - - 0 1",
       {{BLACK_KNIGHT, SQ_B8, NO_SQUARE},
        {WHITE_PAWN, SQ_A7, NO_SQUARE},
        {WHITE_QUEEN, NO_SQUARE, SQ_B8}}},
      {"en passant",
       CHESS,
       "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1",
       "4k3/8/3P4/8/8/8/8/4K3 b - - 0 1",
       {{BLACK_PAWN, SQ_D5, NO_SQUARE}, {WHITE_PAWN, SQ_E5, SQ_D6}}},
      {"drop",
       CRAZYHOUSE,
       "4k3/8/8/8/8/8/8/4K3[N] w - - 0 1",
       "4k3/8/8/8/4N3/8/8/4K3 b - - 0 1",
       {{WHITE_KNIGHT, NO_SQUARE, SQ_E4}}},
      {"atomic explosion",
       ATOMIC,
       "4k3/8/8/2nbr3/3N4/8/8/4K3 w - - 0 1",
       "4k3/8/8/8/8/8/8/4K3 b - - 0 1",
       {{BLACK_BISHOP, SQ_D5, NO_SQUARE},
        {WHITE_KNIGHT, SQ_D4, NO_SQUARE},
        {BLACK_KNIGHT, SQ_C5, NO_SQUARE},
        {BLACK_ROOK, SQ_E5, NO_SQUARE}}},
  };
  for (const Case& c : cases) {
    Position before(c.before, c.variant), after(c.after, c.variant);
    Accumulator expected, viaList, viaSingles, viaDiff;
    n.refresh(after.board, expected);
    n.refresh(before.board, viaList);
    viaSingles = viaDiff = viaList;
    PieceChanges list;
    for (const auto& change : c.changes) {
      list.entries[list.count++] = change;
      const Piece piece = Piece(change.piece);
      if (change.from == NO_SQUARE)
        n.addPiece(viaSingles, piece, change.to);
      else if (change.to == NO_SQUARE)
        n.removePiece(viaSingles, piece, change.from);
      else
        n.movePiece(viaSingles, piece, change.from, change.to);
    }
    n.update(viaList, list, viaList);
    n.applyMove(viaDiff, before.board, after.board);
    EXPECT_TRUE(sameAccumulator(viaList, expected)) << c.what;
    EXPECT_TRUE(sameAccumulator(viaSingles, expected)) << c.what;
    EXPECT_TRUE(sameAccumulator(viaDiff, expected)) << c.what;
  }
}

// Random games in every rule set, made with the engine's own moves: the
// accumulator kept from move to move equals a refresh after every move, and
// the stack of accumulators and an in-place one taken back move by move equal
// a refresh after every undo; with and without the mirror by the king's wing
// (where a king crossing the middle makes its perspective afresh).
TEST_F(NnueTest, IncrementalAccumulatorEqualsRefreshThroughRandomGames) {
  const Network& builtin = nnue::builtinNetwork();
  const Network other = otherLayoutOf(builtin);
  // With the extras of pockets and of checks too, in both layouts: their
  // accumulator is the pieces' alone, their evaluation adds the board's state.
  const Network pockets = testing::networkWithInputs(builtin, nnue::InputSet::POCKETS, true);
  const Network checks = testing::networkWithInputs(builtin, nnue::InputSet::CHECKS, false);
  for (const Network* network : {&builtin, &other, &pockets, &checks}) {
    const Network& n = *network;
    std::mt19937 random(2027);
    constexpr int PLIES = 120;
    int checked = 0, mirroringChanges = 0;
    for (int variant = 0; variant < VARIANT_COUNT; ++variant) {
      for (int game = 0; game < 3; ++game) {
        std::vector<UndoRecord> records(PLIES + 1);
        std::vector<Accumulator> stack(PLIES + 1);
        std::vector<Board> boards;
        std::vector<Move> moves;
        Board board;
        board.setFromFen(initialFens[variant], false, variant, &records[0]);
        n.refresh(board, stack[0]);
        Accumulator running = stack[0], fresh;
        boards.push_back(board);
        for (int ply = 1; ply <= PLIES && !board.ruleSetGameOver(); ++ply) {
          LegalMoveList legal(board);
          if (legal.size() == 0) break;
          const Move m = legal.moves[random() % legal.size()].move;
          board.doMove(m, records[ply], board.givesCheck(m));
          moves.push_back(m);
          const PieceChanges changes = nnue::changesBetween(boards.back(), board);
          if (n.changesMirroring(changes)) {
            ++mirroringChanges;
            stack[ply] = stack[ply - 1];
            n.applyMove(stack[ply], boards.back(), board);
          } else {
            n.update(stack[ply - 1], changes, stack[ply]);
          }
          n.applyMove(running, boards.back(), board);
          boards.push_back(board);
          n.refresh(board, fresh);
          ASSERT_TRUE(sameAccumulator(stack[ply], fresh))
              << variantNames[variant] << " ply " << ply << " " << board.toFen();
          ASSERT_TRUE(sameAccumulator(running, fresh)) << variantNames[variant] << " ply " << ply;
          ASSERT_EQ(n.evaluate(stack[ply], board.toMove),
                    n.evaluate(fresh, board.toMove, Path::SCALAR));
          ASSERT_EQ(n.evaluate(running, board), n.evaluate(fresh, board, Path::SCALAR));
          ++checked;
        }
        // The whole game as one difference from the start.
        Accumulator whole = stack[0];
        n.applyMove(whole, boards.front(), board);
        ASSERT_TRUE(sameAccumulator(whole, stack[moves.size()])) << variantNames[variant];
        for (int ply = int(moves.size()); ply > 0; --ply) {
          const Board after = board;
          board.undoMove(moves[ply - 1]);
          n.applyMove(running, after, board);
          n.refresh(board, fresh);
          ASSERT_TRUE(sameAccumulator(stack[ply - 1], fresh))
              << variantNames[variant] << " undo to ply " << ply - 1;
          ASSERT_TRUE(sameAccumulator(running, fresh))
              << variantNames[variant] << " undo to ply " << ply - 1;
        }
      }
    }
    EXPECT_GT(checked, VARIANT_COUNT * 3 * 30);  // the games were played, not over at once
    // The mirrored layout met kings crossing the middle; the plain one never does.
    EXPECT_EQ(mirroringChanges > 0, n.mirrors()) << mirroringChanges;
  }
}

// A king across the middle flips every feature of its side's perspective, and
// only that one: the other side's accumulator is the plain one.
TEST_F(NnueTest, MirroredPerspectiveFollowsItsKingsWing) {
  const Network& builtin = nnue::builtinNetwork();
  const Network mirrored = builtin.mirrors() ? builtin : otherLayoutOf(builtin);
  const Network plain = builtin.mirrors() ? otherLayoutOf(builtin) : builtin;
  ASSERT_TRUE(mirrored.mirrors());
  ASSERT_FALSE(plain.mirrors());
  // The same position with the white king on d1 and on e1, and the
  // left-to-right mirror image of the e1 one.
  Position queenside("r3k2r/pp3ppp/2n5/8/8/5N2/PP3PPP/R2K3R b kq - 0 1", CHESS);
  Position kingside("r3k2r/pp3ppp/2n5/8/8/5N2/PP3PPP/R3K2R b kq - 0 1", CHESS);
  Position image("r2k3r/ppp3pp/5n2/8/8/2N5/PPP3PP/R2K3R b - - 0 1", CHESS);
  Accumulator a, b, c;
  mirrored.refresh(queenside.board, a);
  mirrored.refresh(kingside.board, b);
  mirrored.refresh(image.board, c);
  EXPECT_FALSE(a.mirrored[WHITE]);
  EXPECT_TRUE(b.mirrored[WHITE]);
  EXPECT_TRUE(a.mirrored[BLACK] && b.mirrored[BLACK]);   // black king on e8
  EXPECT_FALSE(c.mirrored[WHITE] || c.mirrored[BLACK]);  // both kings on d-file
  // White's view of the e1 position is the plain view of its image.
  Accumulator plainImage;
  plain.refresh(image.board, plainImage);
  EXPECT_EQ(std::memcmp(b.values[WHITE], plainImage.values[WHITE], sizeof b.values[WHITE]), 0);
  // A king move across the line made incrementally equals a refresh.
  UndoRecord record;
  Board board = queenside.board;
  board.doMove(moveFromText(board, "e8d8"), record, false);
  Accumulator moved = a;
  mirrored.applyMove(moved, queenside.board, board);
  Accumulator fresh;
  mirrored.refresh(board, fresh);
  EXPECT_TRUE(sameAccumulator(moved, fresh));
  EXPECT_FALSE(moved.mirrored[BLACK]);
  EXPECT_TRUE(mirrored.changesMirroring(nnue::changesBetween(queenside.board, board)));
  // Sides with no king or two are never mirrored.
  Position horde(initialFens[HORDE], HORDE);
  Position twoKings("4k2k/8/8/8/8/8/8/4K2K w - - 0 1", GIVEAWAY);
  mirrored.refresh(horde.board, a);
  mirrored.refresh(twoKings.board, b);
  EXPECT_FALSE(a.mirrored[WHITE]);
  EXPECT_TRUE(a.mirrored[BLACK]);
  EXPECT_FALSE(b.mirrored[WHITE] || b.mirrored[BLACK]);
}

// Two boards that differ on every square: the difference fills the change list.
TEST_F(NnueTest, DifferenceOfUnrelatedBoardsEqualsARefresh) {
  const Network& n = nnue::builtinNetwork();
  Position a("nnnnnnnn/nnnnnnnn/nnnnnnnn/nnnnnnnn/nnnnnnnn/nnnnnnnn/nnnnnnnn/nnnnnnnn w - - 0 1",
             GIVEAWAY);
  Position b("QQQQQQQQ/QQQQQQQQ/QQQQQQQQ/QQQQQQQQ/QQQQQQQQ/QQQQQQQQ/QQQQQQQQ/QQQQQQQQ w - - 0 1",
             GIVEAWAY);
  ASSERT_EQ(countSquares(a.board.occupied() & b.board.occupied()), 64);
  const PieceChanges changes = nnue::changesBetween(a.board, b.board);
  EXPECT_EQ(changes.count, PieceChanges::CAPACITY);
  Accumulator acc, expected;
  n.refresh(a.board, acc);
  n.update(acc, changes, acc);
  n.refresh(b.board, expected);
  EXPECT_TRUE(sameAccumulator(acc, expected));
}

// The network sees each side from its own perspective: a position and its
// colour-mirrored copy (the other side to move) score the same.
TEST_F(NnueTest, ColourMirroredPositionsScoreTheSame) {
  const Network& n = nnue::builtinNetwork();
  std::mt19937 random(99);
  for (int variant = 0; variant < VARIANT_COUNT; ++variant) {
    std::vector<UndoRecord> records(41);
    Board board;
    board.setFromFen(initialFens[variant], false, variant, &records[0]);
    for (int ply = 0; ply <= 40 && !board.ruleSetGameOver(); ++ply) {
      if (ply % 8 == 0) {
        Position mirror(board.toFen(), variant);
        mirror.board.flipBoard();
        Accumulator a, b;
        n.refresh(board, a);
        n.refresh(mirror.board, b);
        ASSERT_NE(board.toMove, mirror.board.toMove);
        EXPECT_EQ(n.evaluate(a, board.toMove), n.evaluate(b, mirror.board.toMove))
            << variantNames[variant] << " " << board.toFen();
        EXPECT_TRUE(std::memcmp(a.values[WHITE], b.values[BLACK], sizeof a.values[0]) == 0);
      }
      LegalMoveList legal(board);
      if (legal.size() == 0 || ply == 40) break;
      const Move m = legal.moves[random() % legal.size()].move;
      board.doMove(m, records[ply + 1], board.givesCheck(m));
    }
  }
}

}  // namespace
}  // namespace tarvolen
