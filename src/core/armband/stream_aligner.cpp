#include "core/armband/stream_aligner.h"

#include <algorithm>

namespace vemora {

namespace {

// A lone last frame whose FSR steps cost no more than this is smooth: its bytes are
// sensor readings, in step.
constexpr double smooth_fsr_limit = FrameCost::item_cap;

}  // namespace

double StreamAligner::lone_frame_limit() const { return 2 * usual_cost_ + 2 * FrameCost::item_cap; }

std::size_t StreamAligner::bytes_wanted() const {
  return frame_size - pending_.size() % frame_size;
}

StreamAligner::Output StreamAligner::push(std::span<const std::uint8_t> bytes) {
  pending_.insert(pending_.end(), bytes.begin(), bytes.end());
  Output out;
  // A stream starts at a frame boundary: its first frame sets the first scale of its FSR
  // steps, so that a stream of rough readings is not judged by a smooth one's measure.
  if (!last_out_ && held_frames() >= 1 && !cost_.learnt()) cost_.learn(at(0), {});
  while (held_frames() >= 2) {
    const Verdict verdict = judge_first(false);
    if (verdict.wait) break;
    if (verdict.offset > 0) {
      drop(verdict.offset, out);
    } else {
      release_first(verdict.first_cost, out);
    }
  }
  return out;
}

StreamAligner::Output StreamAligner::finish() {
  Output out;
  while (held_frames() >= 1) {
    const Verdict verdict = judge_first(true);
    if (verdict.offset > 0) {
      drop(verdict.offset, out);
      continue;
    }
    if (held_frames() >= 2) {
      release_first(verdict.first_cost, out);
      continue;
    }
    // The last frame: judged by its predecessor alone, against what frames usually cost.
    const FrameCost::Parts parts = cost_.of(at(0), previous());
    if (parts.fsr <= smooth_fsr_limit || parts.total() <= lone_frame_limit()) {
      release_first(parts.total(), out);
    } else {
      drop(frame_size, out);
    }
  }
  pending_.clear();
  return out;
}

void StreamAligner::reset() {
  pending_.clear();
  last_out_.reset();
  cost_.reset();
  usual_cost_ = 0.0;
}

std::size_t StreamAligner::held_frames() const { return pending_.size() / frame_size; }

std::size_t StreamAligner::unfinished_bytes() const { return pending_.size() % frame_size; }

std::span<const std::uint8_t> StreamAligner::at(std::size_t offset) const {
  return std::span(pending_.data() + offset, frame_size);
}

std::span<const std::uint8_t> StreamAligner::previous() const {
  if (!last_out_) return {};
  return std::span(*last_out_);
}

double StreamAligner::cost_of(std::span<const std::uint8_t> frame,
                              std::span<const std::uint8_t> before) const {
  return cost_.of(frame, before).total();
}

// The best of the frames at `first`..`last` (offsets into the held bytes) after `before`:
// the lowest cost, the earliest offset on a tie. A new grid (`new_grid`) must be sound (at
// most `sound_limit` implausible floats) and is weighed with the frame behind it when that
// is in.
StreamAligner::Candidate StreamAligner::best_frame(std::size_t first, std::size_t last,
                                                   std::span<const std::uint8_t> before,
                                                   bool new_grid) const {
  Candidate best;
  for (std::size_t offset = first; offset <= last; ++offset) {
    const FrameCost::Parts parts = cost_.of(at(offset), before);
    if (new_grid && parts.implausible > sound_limit) continue;
    double cost = parts.total();
    if (cost >= best.cost) continue;  // costs only grow
    if (new_grid && offset + 2 * frame_size <= pending_.size())
      cost += cost_of(at(offset + frame_size), at(offset));
    if (cost < best.cost) best = {offset, cost};
  }
  return best;
}

StreamAligner::Verdict StreamAligner::judge_first(bool stream_ended) const {
  const std::span<const std::uint8_t> before = previous();
  const double first_cost = cost_of(at(0), before);
  const bool second_in = held_frames() >= 2;
  const double second_cost = second_in ? cost_of(at(frame_size), at(0)) : 0.0;
  // Frames in step cost about what frames usually cost: no other grid, paying for a loss,
  // can explain them better.
  const Verdict in_step_now{.first_cost = first_cost};
  if (first_cost + second_cost < loss_cost + 2 * usual_cost_) return in_step_now;
  // Both explanations are weighed on two frames: wait for the bytes they need, unless
  // no lost byte can explain even the first frame of its grid well enough (its cost only
  // grows with the second, while staying costs at most these two frames).
  if (!stream_ended && pending_.size() < max_search_bytes) {
    const Candidate first_only = best_frame(1, frame_size - 1, before, true);
    if (first_only.cost + loss_cost + realign_margin > first_cost + second_cost) return in_step_now;
    return {.wait = true};
  }

  // In step: the first held frame whole, and behind it the second, or, if bytes were lost
  // in that one, the frame the stream goes on with (judged when its turn comes).
  double in_step = first_cost;
  if (second_in) {
    Candidate behind;
    if (pending_.size() > 2 * frame_size) {
      const std::size_t last = std::min(frame_size - 1, pending_.size() - 2 * frame_size);
      behind = best_frame(frame_size + 1, frame_size + last, at(0), false);
    }
    in_step += std::min(second_cost, behind.cost + loss_cost);
  }
  // Bytes lost within the first held frame: the stream goes on at an offset into it.
  const std::size_t last_offset = std::min(frame_size - 1, pending_.size() - frame_size);
  const Candidate lost = best_frame(1, last_offset, before, true);
  if (lost.cost + loss_cost + realign_margin <= in_step) return {.offset = lost.offset};
  return in_step_now;
}

void StreamAligner::release_first(double cost, Output& out) {
  Frame& frame = out.frames.emplace_back();
  std::copy_n(pending_.begin(), frame_size, frame.begin());
  usual_cost_ += (cost - usual_cost_) / 16.0;
  cost_.learn(frame, previous());
  last_out_ = frame;
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(frame_size));
}

void StreamAligner::drop(std::size_t bytes, Output& out) {
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(bytes));
  out.realignments.push_back(bytes);
}

}  // namespace vemora
