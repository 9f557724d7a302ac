// The network trainer (see trainer.h for the loss, the threads and the schedule).
//
//   tarvolen_train convert TEXT [TEXT ...] -o RECORDS
//       text data of tools/datagen.py (FEN;score;result, White's view, .gz read
//       through gzip) to training records (appended to RECORDS)
//   tarvolen_train train --data RECORDS [--data ...] --output NET [options]
//   tarvolen_train bench [--threads N] [--positions N] [--passes N] [--batch N] [--data RECORDS]
//       training speed on synthetic positions (16 to 32 pieces) or on records, positions per second
//   tarvolen_train eval NET [--variant NAME] FEN
//       the network file's integer evaluation of a position, centipawns, side to move's view
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/uci.h"
#include "position/board.h"
#include "trainer.h"

namespace {

using namespace tarvolen;
using namespace tarvolen::train;

// The defaults quoted here are plain text. The values in force come from TrainOptions and from the
// locals of trainCommand(), so a changed default has to be changed here as well.
const char* const USAGE =
    "usage: tarvolen_train convert TEXT [TEXT ...] -o RECORDS\n"
    "       tarvolen_train train --data RECORDS [--data RECORDS ...] --output NET [options]\n"
    "       tarvolen_train bench [--threads N] [--positions N] [--passes N] [--batch N] [--data RECORDS]\n"
    "       tarvolen_train eval NET [--variant NAME] FEN\n"
    "train options:\n"
    "  --passes N           passes over the training positions (default 10)\n"
    "  --threads N          threads (default 1)\n"
    "  --batch N            positions per Adam step (default 16384)\n"
    "  --lr X               first learning rate (default 0.001)\n"
    "  --lr-end X           last learning rate as a fraction of the first (cosine, default 0.05)\n"
    "  --lambda X           weight of the game result in the target (default 0.5)\n"
    "  --k X                the sigmoid's scale in centipawns (default 200)\n"
    "  --weight-decay X     AdamW's decoupled weight decay (default 0, none)\n"
    "  --seed N             initial weights and shuffling (default 1)\n"
    "  --mirror 0|1         inputs mirrored left to right when a side's king is on files e-h (default 1)\n"
    "  --inputs SET         pieces (768 piece-square inputs, the default), pockets (and 80 for the\n"
    "                       pieces in hand: crazyhouse, bughouse, loop) or checks (and 4 for the\n"
    "                       checks given: threecheck); the file's architecture names the set\n"
    "  --holdout-every N    every N-th block of 256 positions is held out (default 20, 0 none)\n"
    "  --checkpoint FILE    float state written after every pass (default NET.ckpt)\n"
    "  --resume FILE        continue from a checkpoint\n"
    "  --init FILE          start from a checkpoint's weights, with a fresh optimiser and schedule\n"
    "                       (a network of one rule set fine-tuned on another's data; a checkpoint\n"
    "                       of the pieces alone starts a network with extras, their weights zero)\n"
    "  --data-command TEXT  how the data was made, for the network's header\n"
    "  --data-seed N        the data's seed, for the network's header\n";

// Prints the message, if there is one, and the help to stderr, and returns 2 so that a caller can
// write "return usage(...)". Exit status 2 means a wrong command line; failures with files or data
// return 1.
int usage(const std::string& message) {
  if (!message.empty()) std::fprintf(stderr, "tarvolen_train: %s\n", message.c_str());
  std::fputs(USAGE, stderr);
  return 2;
}

// Accepts the text when the whole of it is one finite number within [low, high], both ends
// included. On failure `out` keeps its old value, so a caller's default survives.
bool readNumber(const std::string& text, double low, double high, double& out) {
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // An empty text needs its own test, because strtod then stops at the terminating zero just as it
  // does after a good number. "nan" needs isfinite, since comparisons with NaN are false and would
  // let it through the range test.
  if (text.empty() || *end || !std::isfinite(v) || v < low || v > high) return false;
  out = v;
  return true;
}

// Has to run before the first FEN is read or the first position is set up; the commands below call
// it once their arguments have been accepted.
void initEngineTables() {
  // The engine's tables (keys, attacks) that the FEN reader needs.
  tarvolen::initEngine();
}

// Turns each text file into records at the end of one output file. Arguments other than -o and its
// value are inputs, in the order given, and a repeated -o replaces the earlier one.
int convert(const std::vector<std::string>& args) {
  std::vector<std::string> inputs;
  std::string output;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-o" || args[i] == "--output") {
      if (i + 1 >= args.size()) return usage("-o needs a file");
      output = args[++i];
    } else {
      inputs.push_back(args[i]);
    }
  }
  if (inputs.empty() || output.empty()) return usage("convert needs text files and -o RECORDS");
  initEngineTables();
  size_t total = 0;
  // Files are handled one after another and the first that fails ends the command; records
  // appended from the earlier files stay in the output. Refused lines are no failure, they are
  // counted and the first is shown.
  for (const std::string& input : inputs) {
    size_t written = 0, refused = 0;
    std::string firstRefusal, comments;
    if (std::string why = convertTextFile(input, output, written, refused, firstRefusal, comments); !why.empty()) {
      std::fprintf(stderr, "tarvolen_train: %s\n", why.c_str());
      return 1;
    }
    // The comments already end in a newline for every line, so the file's own summary starts on a
    // fresh line.
    std::printf("%s%s: %zu records written", comments.c_str(), input.c_str(), written);
    if (refused) std::printf(", %zu lines refused (first: %s)", refused, firstRefusal.c_str());
    std::printf("\n");
    total += written;
  }
  std::printf("%zu records appended to %s\n", total, output.c_str());
  return 0;
}

// Runs a whole training: parse the options, read and split the data, prepare the weights (random,
// from --init or from --resume), run the passes and write the quantised network with a header that
// records how it was made. Options are checked before the data is read, so a typing error costs no
// loading time.
int trainCommand(const std::vector<std::string>& args, const std::string& commandLine) {
  TrainOptions options;
  std::vector<std::string> dataFiles;
  std::string output, resume, init, dataCommand, dataSeed;
  bool checkpointGiven = false;
  bool mirror = true;
  InputSet inputs = InputSet::PIECES;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& name = args[i];
    // Every option of this command takes exactly one value, so a name at the end of the line is an
    // error and the value is consumed here for all branches below.
    if (i + 1 >= args.size()) return usage(name + " needs a value");
    const std::string value = args[++i];
    double v = 0;
    // Parses `value` into `v` and reports a failure itself, which is why the branches below return
    // a bare 2. Numbers are read as doubles and converted afterwards, so "1e6" works for a count,
    // and a seed of up to 1e15 is still held exactly by a double.
    auto number = [&](double low, double high) {
      if (!readNumber(value, low, high, v)) {
        char range[64];
        std::snprintf(range, sizeof range, "[%g, %g]", low, high);
        usage(name + " " + value + ": not a number in " + range);
        return false;
      }
      return true;
    };
    // --data may be given several times and adds up; for the other options the last one wins.
    if (name == "--data") dataFiles.push_back(value);
    else if (name == "--output") output = value;
    else if (name == "--resume") resume = value;
    else if (name == "--init") init = value;
    else if (name == "--checkpoint") options.checkpoint = value, checkpointGiven = true;
    else if (name == "--data-command") dataCommand = value;
    else if (name == "--data-seed") dataSeed = value;
    else if (name == "--inputs") { if (!inputSetNamed(value, inputs)) return usage("--inputs " + value + ": not pieces, pockets or checks"); }
    else if (name == "--passes") { if (!number(1, 100000)) return 2; options.passes = int(v); }
    else if (name == "--threads") { if (!number(1, 256)) return 2; options.threads = int(v); }
    else if (name == "--batch") { if (!number(1, 1 << 24)) return 2; options.batch = int(v); }
    else if (name == "--lr") { if (!number(1e-9, 10)) return 2; options.lr = float(v); }
    else if (name == "--lr-end") { if (!number(0, 1)) return 2; options.lrEnd = float(v); }
    else if (name == "--lambda") { if (!number(0, 1)) return 2; options.lambda = float(v); }
    else if (name == "--weight-decay") { if (!number(0, 1000)) return 2; options.weightDecay = float(v); }
    else if (name == "--k") { if (!number(1, 100000)) return 2; options.k = float(v); }
    else if (name == "--seed") { if (!number(0, 1e15)) return 2; options.seed = uint64_t(v); }
    else if (name == "--holdout-every") { if (!number(0, 1e9)) return 2; options.holdoutEvery = int(v); }
    else if (name == "--mirror") { if (!number(0, 1) || (v != 0 && v != 1)) return usage("--mirror is 0 or 1"); mirror = v == 1; }
    else return usage("unknown option " + name);
  }
  if (dataFiles.empty() || output.empty()) return usage("train needs --data and --output");
  if (!init.empty() && !resume.empty()) return usage("--init and --resume exclude each other");
  // With N = 1 each block number modulo 1 is 0, which equals N - 1, so splitHoldout() would send
  // every position to the validation set.
  if (options.holdoutEvery == 1) return usage("--holdout-every 1 would hold out everything");
  // Decided after the loop, because --output may come later on the command line than the other
  // options. An explicit empty --checkpoint is kept and turns checkpoints off.
  if (!checkpointGiven) options.checkpoint = output + ".ckpt";
  initEngineTables();

  DataSet all;
  // Positions per rule set, summed over the data files by readRecordFile() and written to the
  // network's header below.
  std::vector<size_t> ruleSets(VARIANT_COUNT);
  for (const std::string& file : dataFiles)
    if (std::string why = readRecordFile(file, all, ruleSets, inputs); !why.empty()) {
      std::fprintf(stderr, "tarvolen_train: %s\n", why.c_str());
      return 1;
    }
  DataSet train, validation;
  // The split depends on the positions' order in `all`, so a resumed run needs the same files in
  // the same order to hold out the same positions.
  splitHoldout(all, options.holdoutEvery, train, validation);
  if (train.size() == 0) {
    std::fprintf(stderr, "tarvolen_train: no training positions\n");
    return 1;
  }
  std::printf("%zu positions: %zu for training, %zu held out\n", all.size(), train.size(), validation.size());

  Network net;
  // The input set decides how many parameters there are, so it comes before the random weights and
  // before a Trainer, which sizes its moments from the network.
  net.setInputs(inputs);
  net.randomise(options.seed);
  net.mirrored = mirror;
  if (!init.empty()) {
    // The weights alone: the optimiser and the schedule start afresh.
    Trainer discarded(options, net);
    // The last argument allows a checkpoint of the pieces alone to start a network with extra
    // inputs. The loaded step and moments end up in `discarded`, while `net` keeps the weights.
    if (std::string why = loadCheckpoint(init, net, discarded, true); !why.empty()) {
      std::fprintf(stderr, "tarvolen_train: %s\n", why.c_str());
      return 1;
    }
    std::printf("starting from the weights of %s\n", init.c_str());
  }
  // Built after --init has filled the network, with zero moments of its own. It trains `net` in
  // place, so `net` holds the result after run().
  Trainer trainer(options, net);
  int firstPass = 0;
  if (!resume.empty()) {
    // No widening here: the checkpoint must have this run's parameter count, since its moments go
    // on being used together with the weights.
    if (std::string why = loadCheckpoint(resume, net, trainer); !why.empty()) {
      std::fprintf(stderr, "tarvolen_train: %s\n", why.c_str());
      return 1;
    }
    // Passes count from 0 inside run(), so the number of passes done is also the index of the next
    // one. After 3 passes (0, 1 and 2) training goes on with pass 3.
    firstPass = trainer.passesDone;
    std::printf("resumed from %s after pass %d\n", resume.c_str(), firstPass);
  }
  if (validation.size()) {
    // A yardstick: the held-out loss of the search scores themselves taken as the prediction.
    double sum = 0;
    for (size_t i = 0; i < validation.size(); ++i) {
      // The error of sigmoid(score / k) against the blended target. With lambda 0.5, a score of 0
      // and a win for the mover, the prediction is 0.5 and the target 0.75, which adds 0.0625.
      // With lambda 0 both are the same and the loss is about 0.
      const double e = 1.0 / (1.0 + std::exp(-validation.scores[i] / double(options.k))) -
                       trainer.target(validation.scores[i], validation.results[i]);
      sum += e * e;
    }
    std::printf("held-out loss of the search scores themselves: %.6f\n", sum / double(validation.size()));
  }
  const std::vector<PassReport> reports = trainer.run(train, validation, firstPass);
  // There are no reports when the checkpoint had already reached --passes; the loss is then
  // computed from the loaded weights. Otherwise it is the last pass's running average, taken while
  // the weights were still changing.
  const double trainLoss = reports.empty() ? trainer.loss(train) : reports.back().trainLoss;
  const double validationLoss = validation.size() ? trainer.loss(validation) : 0.0;

  std::ostringstream header;
  // readNetwork() finds the input set and the mirroring by the text "architecture=NAME" with the
  // newline right after it, so this line must keep its form.
  header << "architecture=" << net.architecture() << "\nqa=" << QA << "\nqb=" << QB << "\nscale=" << SCALE << "\n";
  // The data files by name only: a network file carries no folders of the
  // machine it was trained on.
  header << "data=";
  // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole name is kept:
  // "runs/a.rec" and "a.rec" both give "a.rec".
  for (size_t i = 0; i < dataFiles.size(); ++i)
    header << (i ? "," : "") << dataFiles[i].substr(dataFiles[i].find_last_of('/') + 1);
  header << "\npositions=" << all.size() << "\ntraining_positions=" << train.size()
         << "\nvalidation_positions=" << validation.size() << "\nrule_set=";
  bool first = true;
  // Written as name:count pairs, leaving out rule sets without positions. The counts cover the
  // data before the split, held-out positions included.
  for (int v = 0; v < VARIANT_COUNT; ++v)
    if (ruleSets[v]) header << (first ? "" : ",") << variantNames[v] << ":" << ruleSets[v], first = false;
  header << "\ndata_command=" << dataCommand << "\ndata_seed=" << dataSeed << "\npasses=" << trainer.passesDone
         << "\ntrain_loss=" << trainLoss << "\nvalidation_loss=" << validationLoss << "\nlambda=" << options.lambda
         << "\nk=" << options.k << "\nweight_decay=" << options.weightDecay << "\nlr=" << options.lr << "\nlr_end=" << options.lrEnd << "\nbatch=" << options.batch
         << "\nseed=" << options.seed << "\ncommand=" << commandLine << "\n";
  char date[32];
  const std::time_t now = std::time(nullptr);
  // gmtime gives UTC, which the Z in the format states.
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&now));
  header << "date=" << date << "\n";
  if (std::string why = writeNetwork(output, net, header.str()); !why.empty()) {
    std::fprintf(stderr, "tarvolen_train: %s\n", why.c_str());
    return 1;
  }
  std::printf("network written to %s (train loss %.6f, validation loss %.6f)\n", output.c_str(), trainLoss,
              validationLoss);
  return 0;
}

// Measures the speed of Trainer::run() itself, so threads, batches and barriers work as in real
// training. No network is written.
int bench(const std::vector<std::string>& args) {
  TrainOptions options;
  options.quiet = true;
  options.holdoutEvery = 0;
  double positions = 1000000, passes = 5, threads = 1, batch = options.batch;
  std::string dataFile;
  // Options come in pairs of name and value, hence the step of two, which also applies after the
  // `continue` for --data.
  for (size_t i = 0; i < args.size(); i += 2) {
    if (i + 1 >= args.size()) return usage(args[i] + " needs a value");
    if (args[i] == "--data") {
      dataFile = args[i + 1];
      continue;
    }
    // The four numeric options share one range check through a pointer to their variable; a null
    // pointer marks an unknown name.
    double* target = args[i] == "--threads" ? &threads : args[i] == "--positions" ? &positions
                   : args[i] == "--passes" ? &passes : args[i] == "--batch" ? &batch : nullptr;
    if (!target) return usage("unknown option " + args[i]);
    if (!readNumber(args[i + 1], 1, 1e8, *target))
      return usage(args[i] + " " + args[i + 1] + ": not a number from 1 to 100000000");
  }
  // The shared range goes up to 100000000, so the tighter bound on threads is checked apart,
  // before the thread count is used.
  if (threads > 256) return usage("--threads: at most 256");
  options.threads = int(threads);
  options.passes = int(passes);
  options.batch = int(batch);
  initEngineTables();
  DataSet data;
  if (dataFile.empty()) {
    // 16 to 32 pieces on each board and a fixed seed of 7, so that runs with the same build
    // measure the same positions.
    data = syntheticData(size_t(positions), 16, 32, 7);
  } else {
    // May start empty: readRecordFile() resizes it to the number of rule sets. The counts are not
    // used here.
    std::vector<size_t> ruleSets;
    if (std::string why = readRecordFile(dataFile, data, ruleSets); !why.empty()) {
      std::fprintf(stderr, "tarvolen_train: %s\n", why.c_str());
      return 1;
    }
    // The file decides the number of positions; --positions matters for synthetic data alone.
    positions = double(data.size());
  }
  const double pieces = data.size() ? double(data.features.size()) / double(data.size()) : 0.0;
  Network net;
  net.randomise(1);
  Trainer trainer(options, net);
  const std::vector<PassReport> reports = trainer.run(data, DataSet(), 0);
  double sum = 0, squares = 0;
  for (const PassReport& r : reports) {
    std::printf("pass %d: %.0f positions/s (%.2f s)\n", r.pass, r.positionsPerSecond, r.seconds);
    sum += r.positionsPerSecond;
    squares += r.positionsPerSecond * r.positionsPerSecond;
  }
  const double n = double(reports.size()), mean = sum / n;
  // The sample standard deviation from the sums. Speeds of 90 and 110 give a mean of 100, squares
  // 20200 - 20000 = 200, divided by 1, so about 14.1. The max() guards the root against a slightly
  // negative difference from rounding; one pass has no spread and gives 0.
  const double spread = n > 1 ? std::sqrt(std::max(0.0, (squares - n * mean * mean) / (n - 1))) : 0.0;
  std::printf("threads %d  batch %d  positions %.0f (%s, %.1f pieces on average)  %.0f +- %.0f positions/s "
              "(mean +- sd of %d passes)\n",
              options.threads, options.batch, positions, dataFile.empty() ? "synthetic" : dataFile.c_str(), pieces,
              mean, spread, int(n));
  return 0;
}

// The first argument that is not --variant is the network file and the remaining ones are joined
// with spaces to the FEN, so the FEN may be given with or without quotes.
int evalCommand(const std::vector<std::string>& args) {
  std::string path, fen;
  int variant = CHESS;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--variant" && i + 1 < args.size()) {
      const std::string name = args[++i];
      // -1 marks "not found", so that an unknown name is reported instead of falling back to
      // chess.
      variant = -1;
      for (int v = 0; v < VARIANT_COUNT; ++v)
        if (name == variantNames[v]) variant = v;
      if (variant < 0) return usage("unknown rule set " + name);
    } else if (path.empty()) {
      path = args[i];
    } else {
      fen += (fen.empty() ? "" : " ") + args[i];
    }
  }
  if (path.empty() || fen.empty()) return usage("eval needs a network file and a FEN");
  initEngineTables();
  QuantisedNetwork net;
  if (std::string why = readNetwork(path, net); !why.empty()) {
    std::fprintf(stderr, "tarvolen_train: %s\n", why.c_str());
    return 1;
  }
  // The FEN is checked under the chosen rule set first, because setFromFen() below reports nothing
  // back here.
  if (std::string why = fenError(fen, false, variant); !why.empty()) {
    std::fprintf(stderr, "tarvolen_train: %s\n", why.c_str());
    return 1;
  }
  Board board;
  UndoRecord undo;
  board.setFromFen(fen, false, variant, &undo);
  // The features are built for the input set named in the file, not for an option, since their
  // indexes must match the rows of that network's first layer.
  const std::vector<int> features = boardFeatures(board, net.inputs);
  std::vector<uint16_t> list(features.begin(), features.end());
  // The number alone goes to stdout and errors go to stderr, so a script can read the output
  // directly.
  std::printf("%d\n", net.evaluate(list.data(), int(list.size()), board.toMove == BLACK, boardMirrors(board)));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage("");
  const std::string command = argv[1];
  const std::vector<std::string> args(argv + 2, argv + argc);
  // The command as the header shows it, the program by its name alone.
  std::string commandLine = "tarvolen_train";
  // The arguments are joined with single spaces; the shell's quotes are gone by then, so the line
  // records the words and not their grouping.
  for (int i = 1; i < argc; ++i) commandLine += " " + std::string(argv[i]);
  if (command == "convert") return convert(args);
  if (command == "train") return trainCommand(args, commandLine);
  if (command == "bench") return bench(args);
  if (command == "eval") return evalCommand(args);
  return usage("unknown command " + command);
}
