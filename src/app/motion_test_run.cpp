/*
 * Steps a test through three states held in two optionals: idle when both are empty, count-in when
 * go_at_ alone is set, trial when trial_ is set too. on_pass takes at most one step per call,
 * through get_ready and go; end_trial is reached from on_pass when time runs out or from
 * on_decision when the trial completes, and leads back to idle. Ended trials gather in done_,
 * which result() summarizes.
 */
#include "motion_test_run.h"

#include <fmt/format.h>

#include <QString>
#include <utility>

#include "core/console.h"
#include "core/model/model_report.h"
#include "mainwindow.h"

namespace vemora {

MotionTestRun::MotionTestRun(MainWindow& window, std::vector<int> order,
                             std::map<int, std::string> gestures, const MotionTestChoice& choice)
    : window_(window),
      order_(std::move(order)),
      gestures_(std::move(gestures)),
      settings_(choice.settings),
      count_in_(choice.count_in) {}

void MotionTestRun::on_pass(Clock::time_point now) {
  if (finished()) return;
  if (trial_) {
    if (trial_->timed_out(seconds_since_go(now))) end_trial();
    return;
  }
  if (!go_at_) {
    get_ready(now);
    return;
  }
  if (now >= *go_at_) go(now);
}

void MotionTestRun::on_decision(const Decision& decision, Clock::time_point at) {
  if (!trial_) return;
  if (trial_->add(decision, seconds_since_go(at))) end_trial();
}

// A trial's line is a marker of the Lab Streaming Layer too, with the same text.
void MotionTestRun::prompt(const std::string& line) {
  console::line(line);
  window_.lab_streams->push_marker(line);
}

void MotionTestRun::get_ready(Clock::time_point now) {
  // From here on next_ is the current trial's number counted from 1, so its class sits one lower:
  // for the second trial next_ is 2 and order_[1] is read. trial_name relies on this and must not
  // run before the first get_ready.
  ++next_;
  const int gesture_class = order_[next_ - 1];
  prompt(fmt::format("Motion Test: {}: get ready", trial_name()));
  const QString picture = picture_of(window_.gestures, gestures_[gesture_class]);
  // The change may run after this run is gone: it holds the window, never the run.
  window_.post_gui([&window = window_, picture] { window.set_image(picture); });
  go_at_ = now + count_in_;
}

void MotionTestRun::go(Clock::time_point now) {
  const int gesture_class = order_[next_ - 1];
  // The trial's clock starts at this pass, not at the planned end of the count-in: when the pass
  // comes 30 ms late, those 30 ms do not count against the trial.
  go_at_ = now;
  trial_.emplace(next_, gesture_class, gestures_[gesture_class], settings_);
  prompt(fmt::format("Motion Test: {}: go", trial_name()));
  if (window_.live_test_probe != nullptr) window_.live_test_probe->motion_trial_started(gesture_class);
}

void MotionTestRun::end_trial() {
  const TrialResult& trial = trial_->result();
  const std::string selection =
      trial.selection_seconds ? fmt::format("first correct after {:.2f} s", *trial.selection_seconds)
                              : std::string("no correct decision");
  const std::string figures = fmt::format("{}, {} decisions, {} correct", selection,
                                          trial.decisions, percent(trial.accuracy()));
  if (trial.completed) {
    prompt(fmt::format("Motion Test: {}: completed in {:.2f} s ({})", trial_name(),
                       trial.completion_seconds.value_or(0.0), figures));
  } else {
    prompt(fmt::format("Motion Test: {}: not completed within {} s ({})", trial_name(),
                       std::chrono::duration<double>(settings_.time_limit).count(), figures));
  }
  // `trial` refers into trial_, so the copy has to come before the reset. Clearing go_at_ then
  // lets on_pass prepare the next trial or, after the last one, makes finished() true.
  done_.push_back(trial);
  trial_.reset();
  go_at_.reset();
}

std::string MotionTestRun::trial_name() const {
  const int gesture_class = order_[next_ - 1];
  const auto name = gestures_.find(gesture_class);
  return fmt::format("trial {} of {}, class {} '{}'", next_, order_.size(), gesture_class,
                     name != gestures_.end() ? name->second : std::string());
}

double MotionTestRun::seconds_since_go(Clock::time_point at) const {
  return std::chrono::duration<double>(at - go_at_.value_or(at)).count();
}

MotionTestResult MotionTestRun::result() const {
  return summarize_motion_test(done_, settings_, !finished());
}

}  // namespace vemora
