// What a majority vote over the last N live decisions costs in delay, and what it buys in
// steadiness: the real DecisionFilter fed a step change of predictions (gesture A held,
// then gesture B held), clean and with a share of flicker (decisions replaced by a random
// wrong gesture, from a fixed seed). The delay is counted in decisions after the step
// until the output is B (the step's first B decision is 1); what the vote adds beyond that
// first decision is turned into milliseconds at the armband's top rate. Prints a table; no assertions.
//
//   bench_decision_delay [--flicker SHARE] [--steps N] [--seed S]   (defaults 0.1, 2000, 7)
#include <fmt/format.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "core/control/control_settings.h"
#include "core/control/decision_filter.h"
#include "core/control/instability.h"
#include "sim/armband_simulator.h"

namespace {

using namespace vemora;

// The armband's top rate in decisions a second: each frame carries 20 rows, and the live
// test classifies a window every 50 rows (its window step, mainwindow_testing.cpp).
constexpr double rows_per_frame = 20.0;
constexpr double rows_per_decision = 50.0;
constexpr double decisions_per_second =
    sim::link_frames_per_second_limit * rows_per_frame / rows_per_decision;

constexpr int gestures = 4;       // as many as the live test measurement records
constexpr int hold_before = 60;   // decisions of A before each step: the vote is warm
constexpr int hold_after = 60;    // decisions of B after it: more than any delay

struct Options {
  double flicker = 0.1;
  int steps = 2000;
  unsigned seed = 7;
};

// One decision of a wearer holding `gesture`: now and then a wrong gesture instead.
class FlickeringClassifier {
 public:
  FlickeringClassifier(double flicker, unsigned seed) : flicker_(flicker), random_(seed) {}

  Classification decide(int gesture) {
    if (!std::bernoulli_distribution(flicker_)(random_)) return {gesture, 1.0};
    const int other = std::uniform_int_distribution<int>(1, gestures - 1)(random_);
    return {(gesture + other) % gestures, 1.0};
  }

 private:
  double flicker_;
  std::mt19937 random_;
};

struct StepFigures {
  std::vector<double> delays;  // decisions after each step until the output was B
  // The output's changes while a gesture was held (the steps excluded), over the
  // decisions that followed another in the same hold.
  std::size_t steady_changes = 0;
  std::size_t steady_followers = 0;

  double steady_instability() const {
    return steady_followers == 0 ? 0.0
                                 : static_cast<double>(steady_changes) /
                                       static_cast<double>(steady_followers);
  }
};

// `steps` steps from gesture A to gesture B (a new pair each time) through one filter.
StepFigures run_steps(std::size_t vote_length, double flicker, int steps, unsigned seed) {
  DecisionFilter filter(ControlSettings{vote_length, {}});
  FlickeringClassifier classifier(flicker, seed);
  StepFigures figures;
  int held = 0;
  for (int step = 0; step < steps; ++step) {
    Instability steady;
    for (int i = 0; i < hold_before; ++i) {
      const Decision out = filter.add(classifier.decide(held));
      // The first decisions after the last step are still the step's; the rest is steady.
      if (i >= hold_before / 2) steady.add(out);
    }
    figures.steady_changes += steady.changes();
    figures.steady_followers += steady.followers();
    const int next = (held + 1 + step % (gestures - 1)) % gestures;
    int delay = 0;
    for (int i = 1; i <= hold_after; ++i) {
      if (filter.add(classifier.decide(next)) == Decision{next}) {
        delay = i;
        break;
      }
    }
    // Never reached B within the hold (cannot happen at these shares): counted as the hold.
    figures.delays.push_back(delay > 0 ? delay : hold_after);
    held = next;
  }
  return figures;
}

double percentile(std::vector<double> values, double share) {
  std::sort(values.begin(), values.end());
  const auto index =
      static_cast<std::size_t>(share * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

double to_ms(double decisions) { return 1e3 * decisions / decisions_per_second; }

Options parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--flicker" && i + 1 < argc) {
      options.flicker = std::atof(argv[++i]);
    } else if (argument == "--steps" && i + 1 < argc) {
      options.steps = std::atoi(argv[++i]);
    } else if (argument == "--seed" && i + 1 < argc) {
      options.seed = static_cast<unsigned>(std::atoi(argv[++i]));
    } else {
      fmt::print(stderr, "usage: {} [--flicker SHARE] [--steps N] [--seed S]\n", argv[0]);
      std::exit(2);
    }
  }
  if (options.flicker < 0.0 || options.flicker >= 1.0 || options.steps <= 0) {
    fmt::print(stderr, "decision_delay: --flicker must be in [0, 1), --steps positive\n");
    std::exit(2);
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parse(argc, argv);
  fmt::print("Top rate: {:.2f} frames/s x {} rows / {} rows a window = {:.2f} decisions/s "
             "({:.2f} ms a decision)\n\n",
             sim::link_frames_per_second_limit, rows_per_frame, rows_per_decision,
             decisions_per_second, to_ms(1.0));

  fmt::print("Clean step (A...A then B...B):\n");
  fmt::print("| vote N | decisions until B | added by the vote | added ms |\n");
  fmt::print("|---|---|---|---|\n");
  for (const std::size_t n : vote_lengths) {
    const double delay = run_steps(n, 0.0, 1, options.seed).delays.front();
    fmt::print("| {} | {} | {} | {:.1f} |\n", n, delay, delay - 1, to_ms(delay - 1));
  }

  fmt::print("\nNoisy step: {:.0f} % of decisions a random wrong gesture of {}, {} steps, "
             "seed {}:\n",
             100 * options.flicker, gestures, options.steps, options.seed);
  fmt::print("| vote N | decisions until B: median | p95 | added ms: median | p95 | "
             "output changes while held |\n");
  fmt::print("|---|---|---|---|---|---|\n");
  for (const std::size_t n : vote_lengths) {
    const StepFigures figures = run_steps(n, options.flicker, options.steps, options.seed);
    const double median = percentile(figures.delays, 0.5);
    const double p95 = percentile(figures.delays, 0.95);
    fmt::print("| {} | {} | {} | {:.1f} | {:.1f} | {:.2f} % |\n", n, median, p95,
               to_ms(median - 1), to_ms(p95 - 1), 100 * figures.steady_instability());
  }
  return 0;
}
