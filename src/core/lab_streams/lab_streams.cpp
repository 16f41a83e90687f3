/*
 * Publishes the armband's rows, the classifier's decisions and text markers through three liblsl
 * outlets held behind one shared_ptr. Switching swaps that handle under mutex_; a push copies it
 * under the same lock and calls liblsl outside it, so the outlets outlive a push that is still
 * using them. Row pushes also carry timing state from read to read: the last stamp, the last
 * read's instant and the period estimate. Outlets taken out of use are destroyed by a background
 * task, which is waited for before new ones open or the object goes. Without liblsl the same
 * methods are stubs that leave everything off.
 */
#include "core/lab_streams/lab_streams.h"

#include <exception>
#include <thread>
#include <utility>
#include <vector>

#include "core/console.h"
#include "core/lab_streams/stream_layout.h"

#if VEMORA_HAS_LSL
#include <lsl_cpp.h>
#endif

namespace vemora {

using namespace lab_streams;

#if VEMORA_HAS_LSL

namespace {

lsl::stream_info make_info(const StreamName& name, const std::vector<ChannelInfo>& channels,
                           double rate, lsl::channel_format_t format) {
  lsl::stream_info info(std::string(name.name), std::string(name.type),
                        static_cast<int32_t>(channels.size()), rate, format,
                        std::string(name.source_id));
  // desc is a handle into info's own XML tree, so what is appended here travels with the returned
  // info. It has to be complete before an outlet is built from it.
  lsl::xml_element desc = info.desc();
  desc.append_child("acquisition")
      .append_child_value("manufacturer", "Vemora")
      .append_child_value("model", "Quelto armband");
  lsl::xml_element list = desc.append_child("channels");
  for (const ChannelInfo& channel : channels) {
    list.append_child("channel")
        .append_child_value("label", channel.label)
        .append_child_value("unit", channel.unit)
        .append_child_value("type", channel.type);
  }
  return info;
}

// Converts a steady_clock instant to liblsl's time: a read made 5 ms ago while local_clock() says
// 100.000 gives 99.995.
double lsl_time_of(LabStreams::Clock::time_point at) {
  // liblsl's clock is its own; the read's instant is carried over by its age.
  return lsl::local_clock() - std::chrono::duration<double>(LabStreams::Clock::now() - at).count();
}

}  // namespace

struct LabStreams::Outlets {
  // The rows as doubles: `t` (seconds since 1970) needs the precision.
  static_assert(sizeof(SampleRow) == column_count * sizeof(double), "rows lie back to back");
  lsl::stream_outlet rows{
      make_info(rows_stream, row_channels(), armband_sample_rate, lsl::cf_double64),
      int32_t(samples_per_frame)};
  lsl::stream_outlet decisions{
      make_info(decisions_stream, decision_channels(), lsl::IRREGULAR_RATE, lsl::cf_string)};
  lsl::stream_outlet markers{
      make_info(markers_stream, {{"marker", "", "Marker"}}, lsl::IRREGULAR_RATE, lsl::cf_string)};
};

bool LabStreams::available() { return true; }

bool LabStreams::set_enabled(bool on) noexcept {
  if (on == enabled()) return on;
  try {
    std::shared_ptr<Outlets> made;
    if (on) {
      finish_closing();
      // Built before the lock is taken, so pushes are not held up while the outlets open, and a
      // constructor that throws leaves the handle, the flag and the timing state as they were.
      made = std::make_shared<Outlets>();
    }
    std::shared_ptr<Outlets> gone;
    {
      std::lock_guard lock(mutex_);
      gone = std::exchange(outlets_, made);
      // New outlets start without a previous stamp or read, so the time spent switched off is
      // neither a gap nor a bound on the first stamps.
      last_row_stamp_.reset();
      last_rows_at_.reset();
      period_.restart();
      failure_reported_ = false;
      outlets_on_ = on;
    }
    // Done after the lock is released, because the outlets may be destroyed right here when no
    // thread can be started.
    if (gone) close_later(std::move(gone));
    if (on) {
      console::print("Lab Streaming Layer outlets on: '{}', '{}', '{}'.", rows_stream.name,
                     decisions_stream.name, markers_stream.name);
    } else {
      console::line("Lab Streaming Layer outlets off.");
    }
    return on;
  } catch (const std::exception& error) {
    console::print("Lab Streaming Layer outlets could not be opened: {}", error.what());
    // The flag changes only together with the handle, so after a failed opening this is still
    // false.
    return enabled();
  }
}

void LabStreams::push_rows(const SampleRows& rows, Clock::time_point read_at,
                           std::size_t frames_held) noexcept {
  // At least one row is needed below, for stamps.back() and rows.front().
  if (!enabled() || rows.empty()) return;
  try {
    const double read_time = lsl_time_of(read_at);
    std::shared_ptr<Outlets> held;
    std::vector<double> stamps;
    std::optional<double> gap_from;
    double gap = 0.0;
    {
      std::lock_guard lock(mutex_);
      held = outlets_;
      // The flag was read without the lock, so the outlets may have been switched off since.
      if (!held) return;
      if (last_rows_at_) {
        gap = std::chrono::duration<double>(read_at - *last_rows_at_).count();
        // The gap runs from read to read and counts from 0.2 s on: reads 0.25 s apart give a
        // marker, stamped with the last row before the pause.
        if (gap >= gap_seconds) gap_from = last_row_stamp_;
      }
      // The estimate takes in this read first, so its rows are already stamped with the updated
      // period.
      const double period = period_.add(rows.size(), read_time);
      stamps = row_stamps(rows.size(), read_time, frames_held, last_row_stamp_, period);
      last_row_stamp_ = stamps.back();
      last_rows_at_ = read_at;
    }
    if (gap_from) held->markers.push_sample(std::vector<std::string>{gap_marker(gap)}, *gap_from);
    // liblsl counts single values here, not rows: 20 rows of 21 columns are 420 values with 20
    // stamps. The final true asks for them to be sent without waiting for a fuller chunk.
    held->rows.push_chunk_multiplexed(rows.front().data(), stamps.data(),
                                      rows.size() * column_count, true);
  } catch (const std::exception& error) {
    report_failure("rows", error.what());
  }
}

void LabStreams::push_decision(const Classification& answer, std::string_view gesture,
                               const std::optional<Decision>& post_processed) noexcept {
  if (!enabled()) return;
  try {
    // This copy raises the use count that close_later watches, so the outlets stay open until the
    // push returns.
    const std::shared_ptr<Outlets> held = outlets();
    if (!held) return;
    const auto sample = decision_sample(answer, gesture, post_processed);
    // No stamp is given, so liblsl stamps the sample with its clock at the moment of the push.
    held->decisions.push_sample(std::vector<std::string>(sample.begin(), sample.end()));
  } catch (const std::exception& error) {
    report_failure("a decision", error.what());
  }
}

void LabStreams::push_marker(std::string_view text) noexcept {
  if (!enabled()) return;
  try {
    const std::shared_ptr<Outlets> held = outlets();
    if (!held) return;
    held->markers.push_sample(std::vector<std::string>{std::string(text)});
  } catch (const std::exception& error) {
    report_failure("a marker", error.what());
  }
}

bool LabStreams::has_consumers(Stream stream) const noexcept {
  try {
    const std::shared_ptr<Outlets> held = outlets();
    if (!held) return false;
    switch (stream) {
      case Stream::rows:
        return held->rows.have_consumers();
      case Stream::decisions:
        return held->decisions.have_consumers();
      case Stream::markers:
        return held->markers.have_consumers();
    }
  } catch (const std::exception&) {
    // An outlet that cannot tell has no one to serve.
  }
  return false;
}

#else  // a build without liblsl: the outlets cannot be switched on

struct LabStreams::Outlets {};

bool LabStreams::available() { return false; }

bool LabStreams::set_enabled(bool on) noexcept {
  if (on) console::line("This build has no LSL: the Lab Streaming Layer outlets cannot be opened.");
  return false;
}

void LabStreams::push_rows(const SampleRows&, Clock::time_point, std::size_t) noexcept {}
void LabStreams::push_decision(const Classification&, std::string_view,
                               const std::optional<Decision>&) noexcept {}
void LabStreams::push_marker(std::string_view) noexcept {}
bool LabStreams::has_consumers(Stream) const noexcept { return false; }

#endif

LabStreams::LabStreams() = default;

// Threads that push must have finished before this runs, since a push uses mutex_. With outlets
// still open it normally blocks for closing_grace and the close itself.
LabStreams::~LabStreams() {
  // Outlets still on close as when switched off: what was pushed last gets out first.
  std::shared_ptr<Outlets> open;
  {
    std::lock_guard lock(mutex_);
    open = std::exchange(outlets_, nullptr);
    outlets_on_ = false;
  }
  if (open) close_later(std::move(open));
  finish_closing();
}

void LabStreams::close_later(std::shared_ptr<Outlets> outlets) noexcept {
  // Only finished closes are dropped: destroying a future from std::async waits for its task,
  // which would block the switching thread.
  std::erase_if(closing_, [](const std::future<void>& close) {
    return close.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  });
  auto close = [outlets = std::move(outlets)]() mutable noexcept {
    // A push that took the outlets before the switch ends first (no push takes them
    // since); then the grace lets its sample reach the inlets.
    while (outlets.use_count() > 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(closing_grace);
    outlets.reset();
  };
  try {
    // The future has to be kept; as a discarded temporary it would wait for the whole close on
    // this line.
    closing_.push_back(std::async(std::launch::async, std::move(close)));
  } catch (const std::exception&) {
    // No thread for it: the outlets closed with the task that could not start, at once.
  }
}

void LabStreams::finish_closing() noexcept {
  for (const std::future<void>& close : closing_) close.wait();
  closing_.clear();
}

std::shared_ptr<LabStreams::Outlets> LabStreams::outlets() const {
  std::lock_guard lock(mutex_);
  return outlets_;
}

// last_row_stamp_ is kept, so stamps go on increasing from one stream into the next while the
// outlets stay open.
void LabStreams::stream_boundary() noexcept {
  std::lock_guard lock(mutex_);
  last_rows_at_.reset();
  period_.restart();
}

void LabStreams::report_failure(const char* what, const char* error) noexcept {
  try {
    {
      std::lock_guard lock(mutex_);
      // One flag serves rows, decisions and markers: the first failure prints, and later ones stay
      // silent until the outlets are switched again.
      if (std::exchange(failure_reported_, true)) return;
    }
    console::print("Lab Streaming Layer: pushing {} failed ({}); the outlets leave it out.", what,
                   error);
  } catch (...) {
    // The console itself failed: nothing more to say.
  }
}

}  // namespace vemora
