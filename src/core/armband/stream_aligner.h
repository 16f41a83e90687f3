#pragma once
// Keeps a continuous frame stream in step with its frame boundaries.
//
// A link that loses bytes (a frame cut short) shifts every later frame, and the frame has
// no marker to find its start by. A link that only delays bytes shifts nothing: the bytes
// of a frame that a read time-out cut are kept until the rest arrives (push takes reads
// of any length), so the aligner sees the stream exactly as sent, less the bytes really
// lost.
//
// The rule: two explanations of the held bytes are weighed, and the frame in which bytes
// were lost is never handed out.
// - Each whole frame is held until the frame behind it is in (a latency of one frame).
//   FrameCost (frame_cost.h) tells how badly 208 bytes fit as the frame after another:
//   implausible IMU floats, FSR steps within the frame and from the previous frame's last
//   sample, IMU changes from the previous frame, each beyond what this stream usually
//   shows, in units of evidence (about natural logarithms of likelihood ratios).
// - When the held frame and the one behind it cost less than `loss_cost` plus twice what a
//   frame usually costs, no grid that needs a lost byte can explain them better: the held
//   frame goes out. An intact stream goes this way, one frame per read.
// - Otherwise, when some grid that needs a lost byte explains even its first frame well
//   enough to compete, the frame waits for one more (a latency of two frames, around
//   suspect frames only; a grip or pose that changes between two frames costs no wait,
//   since no grid out of step explains it better), and two explanations are weighed on
//   two frames each:
//   in step: the held frame, then the frame behind it, or, if bytes were lost in that one,
//     the best frame starting within it (plus `loss_cost`: that is judged in its turn);
//   lost at p (1..207): the frame at offset p into the held frame, after the last frame
//     handed out (a frame period further away), and the frame behind it, plus
//     `loss_cost`; it must be sound (at most `sound_limit` implausible floats).
//   The stream is re-aligned at the best p when that explanation costs at least
//   `realign_margin` less than staying in step: the bytes before p are dropped and
//   reported, the held frame with them (it is the frame the loss cut into: no part of it
//   goes out). Otherwise the held frame goes out as the armband's own.
// - Bytes lost in the frame behind the held one are found when that frame is judged: a
//   loss is always found at the frame where it happens, whatever the offset. A grid one to
//   three bytes off reads nearly every float as implausible; one off by whole floats puts
//   4 to 48 float bytes into the FSR block (rough) and values into the wrong IMU columns
//   (discontinuous); one off by whole samples puts 48 float bytes into the FSR block.
// - FSR steps from one frame to the next cost together at most half an item (a hand that
//   changes its grip moves every sensor at once); bytes out of step show within a frame.
// - Odd values cost the same on every grid and the bytes out of step make the other grids
//   costlier still: NaN or edge values in any float (a frame's implausible floats cost at
//   most three items, and less the more often the stream sends them), all-zero IMU values
//   and constant FSR readings (nothing is rough or discontinuous: no search runs).
// - At the end of a stream (finish()), a frame with no frame behind it is judged by its
//   predecessor alone: it goes out when its FSR steps cost at most an item or it costs at
//   most twice the usual plus two items, and is dropped (reported) otherwise.
//
// Measured (bench/README.md): one loss of 1..207 bytes at a frame's end, start or middle,
// every sensor resting at any level of 0..255: no misaligned frame out, every whole frame
// out. What is not caught:
// - a loss that leaves bytes equal to those lost (the next frame's first FSR byte equal to
//   the lost top byte of the last float): the cut frame is whole by its bytes and goes
//   out, the frame behind it is lost;
// - a loss whose shifted frames read as plausible, continuous IMU values *and* whose FSR
//   block carries no form (uniformly random bytes, or every sensor at one constant level
//   with the float bytes moved into it equal to that level): no grid explains the bytes
//   better, and the frames go out as they are;
// - two losses within two frames: the second may be taken for part of the first;
// - FSR bytes without form (uniformly random) together with edge values in many frames:
//   an intact stream may then be re-aligned (no armband sends such data; the benchmark's
//   sweep of such streams shows how often).
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "core/armband/frame.h"
#include "core/armband/frame_cost.h"

namespace vemora {

class StreamAligner {
 public:
  using Frame = std::array<std::uint8_t, frame_size>;

  // Cost by which another grid must explain two frames' bytes better than the current one:
  // three quarters of an item of evidence (FrameCost::item_cap). Small, since a grid out of
  // step costs items in full, and every explanation that assumes bytes lost pays
  // `loss_cost` besides.
  static constexpr double realign_margin = 3 * FrameCost::item_cap / 4;
  // What assuming bytes lost costs an explanation: a lost byte is rare, so a grid that
  // needs a loss must explain at least one item better than one that needs none.
  static constexpr double loss_cost = FrameCost::item_cap;
  // Implausible floats a frame on a new grid may carry (the armband sends NaN now and then).
  static constexpr std::size_t sound_limit = 2;

  struct Output {
    std::vector<Frame> frames;              // whole frames judged in step, in stream order
    std::vector<std::size_t> realignments;  // bytes dropped by each re-alignment, in order
  };

  // How many bytes the next read should ask for: just enough to complete the next frame,
  // so that an aligned stream is read one whole frame per read.
  std::size_t bytes_wanted() const;

  // Takes the bytes of one read (of any length, an unfinished frame's included: its rest
  // comes with a later read) and hands out every frame that is judged by now.
  Output push(std::span<const std::uint8_t> bytes);

  // The stream ended: the held frames are judged by what came before them and handed out
  // or dropped (dropped whole frames are reported as a re-alignment); the bytes of an
  // unfinished frame go.
  Output finish();

  // A new transmission starts at a frame boundary: everything held goes.
  void reset();

  // Whole frames waiting for judgement.
  std::size_t held_frames() const;
  // Bytes of the unfinished frame after them.
  std::size_t unfinished_bytes() const;

 private:
  struct Verdict {
    std::size_t offset = 0;   // 0: in step; else the offset to re-align at
    bool wait = false;        // not judged before more bytes are in
    double first_cost = 0.0;  // what the first held frame costs after the last one out
  };
  struct Candidate {
    std::size_t offset = 0;
    double cost = std::numeric_limits<double>::infinity();
  };
  // Bytes that both explanations need to be weighed on two frames each.
  static constexpr std::size_t max_search_bytes = 3 * frame_size;
  std::span<const std::uint8_t> at(std::size_t offset) const;
  std::span<const std::uint8_t> previous() const;
  double cost_of(std::span<const std::uint8_t> frame, std::span<const std::uint8_t> before) const;
  Candidate best_frame(std::size_t first, std::size_t last, std::span<const std::uint8_t> before,
                       bool new_grid) const;
  // The grid for the first held frame; at the stream's end with the bytes there are.
  Verdict judge_first(bool stream_ended) const;
  // The most a last frame with no frame behind it may cost to go out.
  double lone_frame_limit() const;
  // Hands out the first held frame, which costs `cost` after the last one out.
  void release_first(double cost, Output& out);
  void drop(std::size_t bytes, Output& out);

  std::vector<std::uint8_t> pending_;  // starts at the current frame boundary
  std::optional<Frame> last_out_;      // the last frame handed out, for continuity
  FrameCost cost_;
  double usual_cost_ = 0.0;  // of a frame handed out, followed as the stream goes
};

}  // namespace vemora
