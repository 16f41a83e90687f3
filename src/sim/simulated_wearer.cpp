#include "sim/simulated_wearer.h"

#include <stdexcept>
#include <string>

namespace vemora::sim {

SimulatedWearer::SimulatedWearer(const SimulatorOptions& options)
    : reaction_time_(options.reaction_time),
      error_share_(options.error_share),
      gesture_count_(options.gesture_count),
      performs_(static_cast<std::size_t>(options.gesture_count), true),
      random_(options.seed) {
  for (const int gesture : options.never_performs)
    performs_.at(static_cast<std::size_t>(gesture)) = false;
}

void SimulatedWearer::prompt(int gesture, Clock::time_point now, int scheduled) {
  if (gesture < 0 || gesture >= gesture_count_) {
    throw std::invalid_argument("armband simulator: gesture " + std::to_string(gesture) +
                                " is out of range 0.." + std::to_string(gesture_count_ - 1));
  }
  const int held = holding(now, scheduled);
  held_ = held;
  pending_ = Answer{answer(gesture, held), now + reaction_time_};
}

void SimulatedWearer::release() {
  held_.reset();
  pending_.reset();
}

int SimulatedWearer::holding(Clock::time_point now, int scheduled) const {
  if (pending_ && now >= pending_->from) return pending_->gesture;
  return held_.value_or(scheduled);
}

int SimulatedWearer::answer(int prompted, int held) {
  // Drawn for every prompt, an ignored one too: one draw a prompt decides whether it errs.
  const double draw = std::uniform_real_distribution<double>(0.0, 1.0)(random_);
  if (!performs_[static_cast<std::size_t>(prompted)]) return held;
  // A share of 1 errs always, even were the draw to reach 1.
  const bool errs = error_share_ >= 1.0 || draw < error_share_;
  return errs ? wrong_gesture(prompted) : prompted;
}

// Another gesture the wearer performs; validate() makes sure there is one when it errs.
int SimulatedWearer::wrong_gesture(int prompted) {
  std::vector<int> others;
  for (int g = 0; g < gesture_count_; ++g)
    if (g != prompted && performs_[static_cast<std::size_t>(g)]) others.push_back(g);
  if (others.empty()) return prompted;
  std::uniform_int_distribution<std::size_t> pick(0, others.size() - 1);
  return others[pick(random_)];
}

}  // namespace vemora::sim
