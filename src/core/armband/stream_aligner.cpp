#include "core/armband/stream_aligner.h"

#include <algorithm>
#include <limits>
#include <tuple>

#include "core/armband/frame_plausibility.h"

namespace vemora {

std::size_t StreamAligner::bytes_wanted() const {
  return frame_size - pending_.size() % frame_size;
}

StreamAligner::Output StreamAligner::push(std::span<const std::uint8_t> bytes) {
  pending_.insert(pending_.end(), bytes.begin(), bytes.end());
  Output out;
  judge_frames(out);
  return out;
}

void StreamAligner::drop_unfinished_frame() { pending_.resize(held_frames() * frame_size); }

void StreamAligner::reset() { pending_.clear(); }

std::size_t StreamAligner::held_frames() const { return pending_.size() / frame_size; }

std::size_t StreamAligner::implausible_at(std::size_t frame) const {
  return implausible_imu_floats(std::span(pending_.data() + frame * frame_size, frame_size));
}

bool StreamAligner::in_step_at(std::size_t frame) const {
  return implausible_at(frame) <= in_step_limit;
}

void StreamAligner::judge_frames(Output& out) {
  for (;;) {
    const std::size_t frames = held_frames();
    if (frames == 0) return;
    if (in_step_at(0)) {
      release(1, out);
      continue;
    }
    // An odd frame: judged by up to confirm_run frames behind it.
    std::size_t seen = 0;
    std::size_t implausible = 0;
    bool in_step_behind = false;
    for (std::size_t f = 1; f < frames && seen < confirm_run; ++f, ++seen) {
      if (in_step_at(f)) {
        in_step_behind = true;
        break;
      }
      implausible += implausible_at(f);
    }
    const std::size_t unseen_at_worst = imu_count * (confirm_run - seen);
    if (in_step_behind || implausible + unseen_at_worst < confirm_run * suspect_threshold) {
      release(1, out);
      continue;
    }
    if (seen < confirm_run) return;  // not judged yet
    realign_or_release(out);
  }
}

void StreamAligner::realign_or_release(Output& out) {
  std::size_t offset = best_offset();
  if (offset == 0) {
    // No alignment is better: the odd frame is the armband's own.
    release(1, out);
    return;
  }
  // A boundary beyond the first held frame leaves that frame whole on the old grid.
  if (offset >= frame_size) {
    release(1, out);
    offset -= frame_size;
  }
  if (offset == 0) return;
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(offset));
  out.realignments.push_back(offset);
}

void StreamAligner::release(std::size_t frames, Output& out) {
  for (std::size_t f = 0; f < frames; ++f) {
    Frame& frame = out.frames.emplace_back();
    std::copy_n(pending_.begin() + static_cast<std::ptrdiff_t>(f * frame_size), frame_size,
                frame.begin());
  }
  pending_.erase(pending_.begin(),
                 pending_.begin() + static_cast<std::ptrdiff_t>(frames * frame_size));
}

std::size_t StreamAligner::best_offset() const {
  // The earliest boundary first: a sound grid seen in the first held frame is the same
  // grid a frame later, and the frame it cuts through is the one the bytes were lost in.
  if (const std::size_t offset = best_offset_in(1, frame_size); offset > 0) return offset;
  return best_offset_in(frame_size + 1, 2 * frame_size);
}

std::size_t StreamAligner::best_offset_in(std::size_t first, std::size_t end) const {
  // Every offset of the range is judged on as many frames as fit behind the last one: the
  // more frames, the less likely a grid one float off ties with the true one.
  if (end - 1 + min_candidate_frames * frame_size > pending_.size()) return 0;
  const std::size_t frames = (pending_.size() - (end - 1)) / frame_size;
  using Score = std::tuple<std::size_t, std::size_t>;  // implausible floats, FSR roughness
  Score best{std::numeric_limits<std::size_t>::max(), 0};
  std::size_t best_at = 0;
  for (std::size_t offset = first; offset < end; ++offset) {
    Score score{0, 0};
    bool sound = true;
    for (std::size_t f = 0; f < frames && sound; ++f) {
      const std::span<const std::uint8_t> frame(pending_.data() + offset + f * frame_size,
                                                frame_size);
      const std::size_t implausible = implausible_imu_floats(frame);
      sound = implausible <= sound_limit;
      std::get<0>(score) += implausible;
      std::get<1>(score) += fsr_roughness(frame);
    }
    if (sound && score < best) {
      best = score;
      best_at = offset;
    }
  }
  return best_at;
}

}  // namespace vemora
