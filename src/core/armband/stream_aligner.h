#pragma once
// Keeps a continuous frame stream in step with its frame boundaries.
//
// A link that drops bytes (a frame cut short) shifts every later frame, and the frame has
// no marker to find its start by. The aligner takes the bytes of each read and hands back
// the whole frames it judges in step, holding back frames that may be out of step until
// the frames behind them settle the matter. The evidence is the IMU floats (see
// frame_plausibility.h); FSR bytes can be anything.
//
// - A frame whose floats are all plausible goes out at once: an intact stream of ordinary
//   frames is handed out one frame per read, without delay.
// - Any other frame is odd and waits. It goes out as soon as a frame in step follows it
//   within `confirm_run` frames, or as soon as the frames behind it can no longer average
//   `suspect_threshold` implausible floats: a NaN, an infinity, a subnormal or an extreme
//   value now and then, even in every float of a frame, is the armband's own.
// - When the `confirm_run` frames behind an odd frame average at least `suspect_threshold`
//   implausible floats, the stream may have slipped, in the odd frame or the one after.
//   The aligner looks for the byte offset into the held bytes at which the frames behind
//   it are sound (at least `min_candidate_frames` of them, at most `sound_limit`
//   implausible floats each): first within the odd frame (1..207), where the bytes were
//   most likely lost, then within the next (209..415), in which case the odd frame is
//   whole on the old grid and goes out first. The bytes before the offset are dropped and
//   reported: the stream is re-aligned there. When several offsets are sound (FSR bytes
//   that happen to read as sensor floats), the fewest implausible floats win, then the
//   smoothest FSR samples, then the smallest offset.
// - If no offset is sound, nothing better is in sight: the odd frame goes out as the
//   armband's own (an IMU that reports no values must not cost the FSR data).
//
// So an intact stream never loses a frame unless three frames in a row carry several
// implausible floats *and* some other offset reads as sound frames: for that the FSR
// bytes must read as sensor floats in at least ten floats of twelve, frame after frame,
// or the odd values must sit in whole floats at one end of the IMU part, every frame.
// What is not caught:
// - a shift by one to three whole floats (4, 8 or 12 bytes either way) when the FSR
//   bytes pulled into the IMU part read as implausible floats; more when they read as
//   plausible ones: such frames carry real floats in the wrong columns until a shift
//   shows or the next start of transmission;
// - the frame in which the cut happens, when all its floats still read as plausible (a
//   cut within the last float bytes): it goes out before the frames behind it show the
//   slip.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/armband/frame.h"

namespace vemora {

class StreamAligner {
 public:
  using Frame = std::array<std::uint8_t, frame_size>;

  static constexpr std::size_t in_step_limit = 0;         // implausible floats of an in-step frame
  static constexpr std::size_t suspect_threshold = 4;     // implausible floats of twelve
  static constexpr std::size_t confirm_run = 3;           // frames behind an odd frame judged
  static constexpr std::size_t min_candidate_frames = 2;  // frames an offset must explain
  static constexpr std::size_t sound_limit = 2;  // implausible floats a sound frame may have

  struct Output {
    std::vector<Frame> frames;              // whole frames judged in step, in stream order
    std::vector<std::size_t> realignments;  // bytes dropped by each re-alignment, in order
  };

  // How many bytes the next read should ask for: just enough to complete the next frame,
  // so that an aligned stream is read one whole frame per read.
  std::size_t bytes_wanted() const;

  // Takes the bytes of one read and hands out every frame that is judged by now.
  Output push(std::span<const std::uint8_t> bytes);

  // A read that ended short (the stream stopped or stalled): the unfinished frame is
  // dropped, as the next byte is taken to start a frame. Held whole frames stay held.
  void drop_unfinished_frame();

  // A new transmission starts at a frame boundary: everything held goes.
  void reset();

  // Whole frames waiting for judgement.
  std::size_t held_frames() const;

 private:
  std::size_t implausible_at(std::size_t frame) const;
  bool in_step_at(std::size_t frame) const;
  void judge_frames(Output& out);
  void realign_or_release(Output& out);
  void release(std::size_t frames, Output& out);
  // The offset (1..415) to re-align at, or 0 when none is sound.
  std::size_t best_offset() const;
  // The best sound offset in [first, end), or 0.
  std::size_t best_offset_in(std::size_t first, std::size_t end) const;

  std::vector<std::uint8_t> pending_;  // starts at the current frame boundary
};

}  // namespace vemora
