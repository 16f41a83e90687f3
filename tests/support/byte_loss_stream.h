#pragma once
// Streams of the simulator's frames that lose bytes, and how what an aligner handed out
// compares with what was sent. Shared by the aligner's tests and the byte-loss table's
// benchmark, so that both judge the same streams the same way.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/armband/stream_aligner.h"
#include "sim/frame_synthesizer.h"

namespace vemora::testing {

struct ByteLossStream {
  std::vector<StreamAligner::Frame> sent;  // every frame sent, whole
  std::vector<bool> whole;                 // whether it reached the link whole
  std::vector<std::uint8_t> bytes;         // what reached the link
};

// `frames` frames of gesture 0 with every sensor at `level` (with the simulator's noise
// and drift) and the simulator's IMU values. Three frames lose `lost` bytes (1..207): the
// one a quarter in at its end (a frame cut short), the one half-way at its start, the one
// three quarters in in its middle.
inline ByteLossStream byte_loss_stream(std::size_t lost, int level, std::uint32_t seed,
                                       std::size_t frames) {
  sim::FrameSynthesizer synthesizer(seed, 120.0);
  synthesizer.hold_fsr_level(level);
  ByteLossStream stream;
  for (std::size_t n = 1; n <= frames; ++n) {
    const StreamAligner::Frame frame = synthesizer.next_frame(0);
    std::size_t cut_from = frame_size;  // the lost bytes: [cut_from, cut_from + lost)
    if (n == frames / 4) cut_from = frame_size - lost;
    if (n == frames / 2) cut_from = 0;
    if (n == 3 * frames / 4) cut_from = (frame_size - lost) / 2;
    const bool cut = cut_from < frame_size;
    stream.bytes.insert(stream.bytes.end(), frame.begin(),
                        frame.begin() + static_cast<long>(cut_from));
    if (cut) {
      stream.bytes.insert(stream.bytes.end(), frame.begin() + static_cast<long>(cut_from + lost),
                          frame.end());
    }
    stream.sent.push_back(frame);
    stream.whole.push_back(!cut);
  }
  return stream;
}

struct LossOutcome {
  std::size_t misaligned = 0;      // frames handed out that are no whole frame sent
  std::size_t whole_sent = 0;      // frames sent whole
  std::size_t whole_recorded = 0;  // of those, handed out, in order and once
};

inline LossOutcome loss_outcome(const ByteLossStream& stream,
                                const std::vector<StreamAligner::Frame>& handed_out) {
  LossOutcome outcome;
  std::size_t next = 0;
  for (const StreamAligner::Frame& frame : handed_out) {
    const auto found =
        std::find(stream.sent.begin() + static_cast<long>(next), stream.sent.end(), frame);
    const auto index = static_cast<std::size_t>(found - stream.sent.begin());
    if (found == stream.sent.end() || !stream.whole[index]) {
      ++outcome.misaligned;
      continue;
    }
    ++outcome.whole_recorded;
    next = index + 1;
  }
  outcome.whole_sent =
      static_cast<std::size_t>(std::count(stream.whole.begin(), stream.whole.end(), true));
  return outcome;
}

}  // namespace vemora::testing
