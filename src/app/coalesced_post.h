#pragma once
// A widget value that a job changes far more often than a screen can show it (the
// recording's progress after every frame, 120 times a second): the changes are handed to
// the GUI thread at most once per `min_gap`, the last value winning, so the GUI thread
// repaints at the screen's pace instead of the armband's. A value kept back is handed on
// by the next change after the gap or by flush(); a value equal to the last one handed on
// is not handed on again, and drops a value kept back since. One job uses one object; not
// synchronised.
#include <chrono>
#include <functional>
#include <optional>
#include <utility>

namespace vemora {

// About the refresh rate of a screen: 30 changes a second look continuous.
inline constexpr std::chrono::milliseconds screen_pace{33};

template <typename T>
class CoalescedPost {
 public:
  using Clock = std::chrono::steady_clock;
  // `post` hands a change to the GUI thread in order with the job's other changes
  // (MainWindow::post_gui); `apply` runs there with the value.
  CoalescedPost(std::function<void(std::function<void()>)> post, std::function<void(T)> apply,
                std::chrono::milliseconds min_gap = screen_pace,
                std::function<Clock::time_point()> now = &Clock::now)
      : post_(std::move(post)), apply_(std::move(apply)), min_gap_(min_gap), now_(std::move(now)) {}

  void set(T value) {
    if (last_posted_ == value) {
      // Back to what the GUI thread shows (or will, in order): a change kept back
      // meanwhile would change nothing visible in the end.
      kept_back_.reset();
      return;
    }
    const Clock::time_point now = now_();
    if (last_post_at_ && now - *last_post_at_ < min_gap_) {
      kept_back_ = std::move(value);
      return;
    }
    hand_on(std::move(value), now);
  }

  // Hands on the value kept back, if any: call it before a change that must follow it
  // (the end of a gesture, the next step's widgets).
  void flush() {
    if (!kept_back_) return;
    T value = std::move(*kept_back_);
    hand_on(std::move(value), now_());
  }

 private:
  void hand_on(T value, Clock::time_point now) {
    kept_back_.reset();
    last_posted_ = value;
    last_post_at_ = now;
    post_([apply = apply_, value = std::move(value)] { apply(value); });
  }

  std::function<void(std::function<void()>)> post_;
  std::function<void(T)> apply_;
  std::chrono::milliseconds min_gap_;
  std::function<Clock::time_point()> now_;
  std::optional<T> last_posted_;
  std::optional<T> kept_back_;
  std::optional<Clock::time_point> last_post_at_;
};

}  // namespace vemora
