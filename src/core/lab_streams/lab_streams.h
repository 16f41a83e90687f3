#pragma once
// The program's Lab Streaming Layer outlets: the armband's rows, the live decisions and
// the session's markers, so that a lab records them with its other instruments on one
// clock. Off until switched on; while off, every push is one atomic read and nothing
// else, so the program behaves as without them.
//
// Thread safety: switched on and off on any one thread (the GUI thread), pushed to from
// the reading jobs at the same time. A push copies the outlets' handle under a short lock
// and pushes outside it; liblsl's push only queues the sample for its own sending thread,
// so a push never waits on the network. Nothing is thrown: a failure gives one console
// line (the first of its kind while the outlets are on) and the sample is left out.
//
// Outlets switched off are closed a moment later on a thread of their own (closing_grace):
// liblsl drops what an outlet has not yet sent to its inlets when it closes, so the last
// rows and markers pushed before the switch (or before the program ends) would miss the
// lab's recording; and closing takes a while, which the GUI thread does not wait for.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/armband/sample_row.h"
#include "core/control/decision_filter.h"
#include "core/lab_streams/stream_layout.h"
#include "core/model/classification.h"

namespace vemora {

class LabStreams {
 public:
  using Clock = std::chrono::steady_clock;

  // Environment variable: "1" switches the outlets on at the program's start.
  static constexpr const char* environment_variable = "VEMORA_LSL";
  // Whether this build has liblsl at all.
  static bool available();

  LabStreams();
  ~LabStreams();
  LabStreams(const LabStreams&) = delete;
  LabStreams& operator=(const LabStreams&) = delete;

  // Opens or closes the three outlets, with a console line. Says whether they are on.
  // Outlets switched off go away once closed (finish_closing); switching on again first
  // waits for that, so a recorder never sees two of a stream.
  bool set_enabled(bool on) noexcept;
  // Waits until every outlet switched off has been closed (at most closing_grace and the
  // close itself after the switch).
  void finish_closing() noexcept;
  // How long outlets switched off stay open for what is still on its way to their inlets;
  // liblsl's sending threads need milliseconds.
  static constexpr std::chrono::milliseconds closing_grace{500};
  bool enabled() const { return outlets_on_.load(std::memory_order_relaxed); }

  // The rows one read handed out, read at `read_at`; `frames_held` frames came in behind
  // them before the read (see lab_streams::row_stamps).
  void push_rows(const SampleRows& rows, Clock::time_point read_at,
                 std::size_t frames_held) noexcept;
  // One classified window: its answer, the gesture's name, and the post-processed
  // decision when post-processing is on.
  void push_decision(const Classification& answer, std::string_view gesture,
                     const std::optional<Decision>& post_processed) noexcept;
  void push_marker(std::string_view text) noexcept;
  enum class Stream { rows, decisions, markers };
  // Whether an inlet takes the stream now. An inlet counts once its outlet serves it,
  // which comes a moment after the inlet's own open_stream returns: a script (or a test)
  // that must not push before a recorder listens waits on this.
  bool has_consumers(Stream stream) const noexcept;

  // A stream starts or ends: the gap watch starts over, so the pause between two streams
  // is no gap.
  void stream_boundary() noexcept;

 private:
  struct Outlets;
  std::shared_ptr<Outlets> outlets() const;
  void report_failure(const char* what, const char* error) noexcept;
  // Closes `outlets` after the grace, on a thread of its own (here, should none start).
  void close_later(std::shared_ptr<Outlets> outlets) noexcept;

  std::atomic<bool> outlets_on_{false};
  mutable std::mutex mutex_;  // guards outlets_ (the handle only) and the fields below
  std::shared_ptr<Outlets> outlets_;
  // The closes under way (only the switching thread touches them).
  std::vector<std::future<void>> closing_;
  lab_streams::PeriodEstimate period_;
  std::optional<double> last_row_stamp_;
  std::optional<Clock::time_point> last_rows_at_;
  bool failure_reported_ = false;
};

}  // namespace vemora
