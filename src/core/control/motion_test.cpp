/*
 * Draws a reproducible order of prompts, judges a trial's decisions as they arrive and condenses
 * the finished trials into figures and console lines. The order comes from weighted draws, each
 * checked so that the remaining prompts can still be placed. A MotionTrial gathers counts and
 * times until it is over; its results are then grouped by class, and the text is made from those
 * summaries.
 */
#include "core/control/motion_test.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <random>
#include <utility>

#include "core/model/model_report.h"

namespace vemora {
namespace {

// A whole number below `bound` (> 0), the same for the same generator everywhere:
// std::uniform_int_distribution may differ between standard libraries, mt19937 does not.
std::size_t draw_below(std::mt19937& generator, std::size_t bound) {
  // The generator has 4294967296 values, a count that needs more than 32 bits. For a bound of 10
  // the top 6 values are drawn again, which leaves 4294967290, a multiple of 10.
  const std::uint64_t range = std::uint64_t{std::mt19937::max()} + 1;
  const std::uint64_t accepted = range - range % bound;  // keeps every remainder equally likely
  std::uint64_t value;
  do {
    value = generator();
  } while (value >= accepted);
  return static_cast<std::size_t>(value % bound);
}

// Whether `left` prompts (left[i] of class i) can still follow `last` (an index, or
// `none`) with no class twice in a row: no class may need more places than the others
// leave between and around its own, one fewer when it was the last.
constexpr std::size_t none = static_cast<std::size_t>(-1);
bool arrangeable(const std::vector<std::size_t>& left, std::size_t last) {
  std::size_t total = 0;
  for (std::size_t count : left) total += count;
  for (std::size_t i = 0; i < left.size(); ++i) {
    const std::size_t others = total - left[i];
    // With three prompts of A and two others left, A b A c A fits. If A was also the last prompt,
    // only b A c A does, so two is then the most.
    if (left[i] > others + (i == last ? 0 : 1)) return false;
  }
  return true;
}

// Needs at least one value, or it divides zero by zero; summary_of() checks for that before
// calling.
double mean(const std::vector<double>& values) {
  double sum = 0.0;
  for (double value : values) sum += value;
  return sum / static_cast<double>(values.size());
}

double share(std::size_t part, std::size_t whole) {
  return whole == 0 ? 0.0 : static_cast<double>(part) / static_cast<double>(whole);
}

// Counts are summed over the trials before any share is taken, so trials with more decisions weigh
// more: 9 of 10 and 10 of 40 give 19 of 50, or 38 %, not the 57.5 % that averaging the two shares
// would give.
MotionSummary summary_of(std::string gesture, const std::vector<const TrialResult*>& trials) {
  MotionSummary summary;
  summary.gesture = std::move(gesture);
  std::vector<double> selections;
  std::vector<double> completions;
  for (const TrialResult* trial : trials) {
    ++summary.trials;
    if (trial->completed) ++summary.completed;
    summary.decisions += trial->decisions;
    summary.correct += trial->correct;
    if (trial->selection_seconds) selections.push_back(*trial->selection_seconds);
    if (trial->completed && trial->completion_seconds) {
      completions.push_back(*trial->completion_seconds);
    }
  }
  if (!selections.empty()) summary.mean_selection_seconds = mean(selections);
  if (!completions.empty()) summary.mean_completion_seconds = mean(completions);
  return summary;
}

std::string seconds_or_dash(const std::optional<double>& seconds) {
  return seconds ? fmt::format("{:.2f} s", *seconds) : "-";
}

std::string summary_line(const std::string& who, const MotionSummary& summary) {
  return fmt::format(
      "Motion Test {}: {} of {} completed ({}), selection {}, completion {}, real-time "
      "accuracy {}",
      who, summary.completed, summary.trials, percent(summary.completion_rate()),
      seconds_or_dash(summary.mean_selection_seconds),
      seconds_or_dash(summary.mean_completion_seconds), percent(summary.realtime_accuracy()));
}

}  // namespace

std::vector<int> motion_test_order(const std::vector<int>& classes, std::size_t trials_per_gesture,
                                   std::uint32_t seed) {
  // First-seen order is kept because the draw works on positions: the same classes listed in
  // another order can give another sequence for the same seed.
  std::vector<int> distinct;
  for (int gesture_class : classes) {
    if (std::find(distinct.begin(), distinct.end(), gesture_class) == distinct.end()) {
      distinct.push_back(gesture_class);
    }
  }
  // Drawn one prompt at a time, each class as likely as the prompts it has left, among
  // the classes that differ from the last and leave an arrangement without repeats. With
  // one class there is none: it is simply prompted each time.
  std::mt19937 generator(seed);
  std::vector<std::size_t> left(distinct.size(), trials_per_gesture);
  std::vector<int> order;
  order.reserve(distinct.size() * trials_per_gesture);
  std::size_t last = none;
  // With no classes or no trials the target is 0 and the loop is skipped, so draw_below() gets no
  // bound of 0 from that case.
  while (order.size() < distinct.size() * trials_per_gesture) {
    std::vector<std::size_t> weights(distinct.size(), 0);
    std::size_t total = 0;
    for (std::size_t i = 0; i < distinct.size(); ++i) {
      if (left[i] == 0 || (i == last && distinct.size() > 1)) continue;
      // Takes the prompt away on trial, asks whether the rest can still follow class i, then puts
      // it back. The weight is the count before the removal, hence the added one.
      --left[i];
      if (distinct.size() == 1 || arrangeable(left, i)) weights[i] = left[i] + 1;
      ++left[i];
      total += weights[i];
    }
    std::size_t pick = draw_below(generator, total);
    // Walks the weights to find the class the pick falls in. With weights 2, 0, 3 and a pick of 3,
    // the first takes off 2, the second nothing, and the remaining 1 is below 3, so index 2 is
    // chosen. A class of weight 0 cannot be chosen.
    std::size_t chosen = 0;
    while (pick >= weights[chosen]) pick -= weights[chosen++];
    --left[chosen];
    order.push_back(distinct[chosen]);
    last = chosen;
  }
  return order;
}

double TrialResult::accuracy() const { return share(correct, decisions); }

// A completion count of 0 is raised to 1, because add() counts a correct decision before comparing
// and would never meet 0.
MotionTrial::MotionTrial(std::size_t number, int gesture_class, std::string gesture,
                         MotionTestSettings settings)
    : limit_seconds_(std::chrono::duration<double>(settings.time_limit).count()),
      needed_(std::max<std::size_t>(settings.completion_decisions, 1)) {
  result_.number = number;
  result_.gesture_class = gesture_class;
  result_.gesture = std::move(gesture);
}

bool MotionTrial::add(const Decision& decision, double elapsed_seconds) {
  if (over_) return true;
  // The limit is tested before anything is counted: with a limit of 5 s, a correct decision at
  // exactly 5.0 s ends the trial uncompleted.
  if (timed_out(elapsed_seconds)) {
    over_ = true;
    return true;
  }
  ++result_.decisions;
  // An empty decision is unequal to any class, so it has been counted above but is not correct.
  if (decision != result_.gesture_class) return false;
  ++result_.correct;
  if (result_.correct == 1) result_.selection_seconds = elapsed_seconds;
  // The correct decisions need not follow one another. When one is enough, selection and
  // completion get the same time.
  if (result_.correct == needed_) {
    result_.completion_seconds = elapsed_seconds;
    result_.completed = true;
    over_ = true;
  }
  return over_;
}

// Only answers the question; the trial is marked over in add() alone.
bool MotionTrial::timed_out(double elapsed_seconds) const {
  return elapsed_seconds >= limit_seconds_;
}

double MotionSummary::completion_rate() const { return share(completed, trials); }

double MotionSummary::realtime_accuracy() const { return share(correct, decisions); }

MotionTestResult summarize_motion_test(std::vector<TrialResult> trials, MotionTestSettings settings,
                                       bool stopped) {
  MotionTestResult result;
  // Moved in before the grouping below, which keeps pointers to these elements; the vector must
  // not change while they are in use.
  result.trials = std::move(trials);
  result.settings = settings;
  result.stopped = stopped;
  // Each class with the name of its first trial (all of a class's trials carry one name).
  std::map<int, std::pair<std::string, std::vector<const TrialResult*>>> by_class;
  std::vector<const TrialResult*> all;
  for (const TrialResult& trial : result.trials) {
    auto& [name, its_trials] = by_class[trial.gesture_class];
    if (its_trials.empty()) name = trial.gesture;
    its_trials.push_back(&trial);
    all.push_back(&trial);
  }
  // The map runs in ascending class number, which gives per_gesture its order.
  for (const auto& [gesture_class, named] : by_class) {
    result.per_gesture.push_back(summary_of(named.first, named.second));
  }
  result.overall = summary_of("overall", all);
  return result;
}

std::vector<std::string> motion_test_lines(const MotionTestResult& result) {
  const MotionTestSettings& settings = result.settings;
  const std::size_t count = result.trials.size();
  std::vector<std::string> lines;
  // The count is raised to at least 1 as in MotionTrial, so the line names the number that was
  // really applied.
  lines.push_back(fmt::format(
      "Motion Test: {} trial{} ran{} (a trial completes with {} correct decisions within {} s)",
      count, count == 1 ? "" : "s", result.stopped ? " before Stop ended it early" : "",
      std::max<std::size_t>(settings.completion_decisions, 1),
      std::chrono::duration<double>(settings.time_limit).count()));
  if (count == 0) return lines;
  for (const MotionSummary& gesture : result.per_gesture) {
    lines.push_back(summary_line(fmt::format("'{}'", gesture.gesture), gesture));
  }
  lines.push_back(summary_line("overall", result.overall));
  return lines;
}

}  // namespace vemora
