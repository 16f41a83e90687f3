#pragma once
// What the program's three Lab Streaming Layer outlets carry, apart from the library:
// their names and types, the channels' labels, units and types for the stream
// descriptions, the texts of a decision sample and of the markers, and the time stamps
// of a read's rows. Kept free of liblsl so that a build without it has the same texts.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/armband/columns.h"
#include "core/armband/frame.h"
#include "core/armband/link_figures.h"
#include "core/control/decision_filter.h"
#include "core/model/classification.h"

namespace vemora::lab_streams {

// The armband sends 50 frames of 20 samples a second: the rows' nominal rate.
inline constexpr double armband_sample_rate = 1000.0;
inline constexpr double sample_period = 1.0 / armband_sample_rate;

// The sample period a stream keeps: the slope of the reads' times over the rows handed
// out so far, fitted by least squares over every read of the stream (the nominal period
// for the first read's rows). A link paced faster or slower than the armband's nominal
// rate (the simulator's --rate) keeps its rows' stamps on its own clock instead of running
// ahead of the reads or falling behind them; the estimate steadies as the stream goes on.
// Every read counts alike, so one late read weighs little: a stream whose first read came
// 0.17 s after its rows (a loaded machine) would, measured from that read alone, give a
// period 17 % short one second later.
class PeriodEstimate {
 public:
  void restart() { *this = {}; }
  // Counts a read's rows and gives the period to stamp them with.
  double add(std::size_t rows, double read_at);

 private:
  std::optional<double> first_read_;  // the origin of the times, for their precision
  double rows_ = 0.0;                 // handed out so far
  // The running means and sums of products about them (Welford's update), of the rows
  // handed out up to each read (x) and the read's time (y).
  double reads_ = 0.0;
  double mean_x_ = 0.0;
  double mean_y_ = 0.0;
  double sum_xx_ = 0.0;
  double sum_xy_ = 0.0;
};

struct StreamName {
  std::string_view name;
  std::string_view type;
  std::string_view source_id;  // the same on every start, so a recorder picks it up again
};

inline constexpr StreamName rows_stream{"VemoraQuelto Armband", "FMG", "vemora-quelto-armband"};
inline constexpr StreamName decisions_stream{"VemoraQuelto Decisions", "Classifier",
                                             "vemora-quelto-decisions"};
inline constexpr StreamName markers_stream{"VemoraQuelto Markers", "Markers",
                                           "vemora-quelto-markers"};

// One channel as the stream description lists it (<channels><channel>...).
struct ChannelInfo {
  std::string label;
  std::string unit;
  std::string type;
};

// The 21 columns of the raw files, in their order, with the units the files have.
std::vector<ChannelInfo> row_channels();

// The decisions stream is a string stream of four channels, one sample per classified
// window: a recorder keeps class and gesture name side by side, and a lab's script reads
// the columns it needs. Numbers are written in their shortest exact form.
inline constexpr std::size_t decision_channel_count = 4;
std::vector<ChannelInfo> decision_channels();
// class, gesture name, confidence, and the post-processed decision: its class, "none"
// when post-processing decided nothing for the window, empty when it is off.
std::array<std::string, decision_channel_count> decision_sample(
    const Classification& answer, std::string_view gesture,
    const std::optional<Decision>& post_processed);

// The markers' texts.
std::string recording_started_marker(std::string_view gesture);
std::string recording_ended_marker(std::string_view gesture, std::size_t rows);
inline constexpr std::string_view live_test_started_marker = "Live test started";
inline constexpr std::string_view live_test_stopped_marker = "Live test stopped";
inline constexpr std::string_view motion_test_started_marker = "Motion Test started";
inline constexpr std::string_view motion_test_stopped_marker = "Motion Test stopped";
inline constexpr std::string_view train_model_marker = "Train Model";
// A stretch without rows while the stream ran (a stall, an outage, a dropped frame).
std::string gap_marker(double seconds);

// A stream whose link dropped bytes, stalled or failed: its link line (link_line) is a
// marker too, so the gap shows in the lab's recording.
inline bool link_damaged(const LinkFigures& figures) {
  return figures.bytes_dropped > 0 || figures.stalls > 0 || figures.outages > 0;
}

// A read's rows come this long or more after the rows before them: a gap (ten frames).
inline constexpr double gap_seconds = 10.0 * samples_per_frame * sample_period;

// The time stamps of `count` rows handed out by a read at `read_at` (LSL clock), spread
// back from the last at `period`. `frames_held` frames came in after these rows and before
// the read handed them out (the link holds a frame until the one behind it shows the
// stream in step), so the last row was taken that much earlier. Stamps always increase:
// after `previous_last` (the last stamp given so far, if any) the first comes at least
// half a period later, even when this read came earlier than the one before (a late read
// pushes its rows late; the stamps then close up by half a period a row until they are
// back on the reads' time).
std::vector<double> row_stamps(std::size_t count, double read_at, std::size_t frames_held,
                               std::optional<double> previous_last, double period = sample_period);

}  // namespace vemora::lab_streams
