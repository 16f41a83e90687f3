// BDF+ export: the file read back through libbiosig's own reader gives the channels,
// units, rate, start, annotations and values that went in; a file that cannot be
// written leaves nothing behind and says why.
#include "core/session/bdf_export.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "core/armband/frame.h"
#include "session_test_files.h"

#if VEMORA_BDF_EXPORT
#include <biosig.h>
#undef isfinite
#endif

namespace vemora {
namespace {

using testing::TemporaryDirectory;

constexpr double bdf_frames_per_second = 50.0;  // 1000 rows a second, as the armband

// `frames` frames of a gesture as the armband gives them: 20 rows per frame sharing
// their IMU values and, nearly, their time stamp; the first frame read at `t0`.
SampleRows bdf_gesture_rows(int gesture, std::size_t frames, double t0) {
  SampleRows rows;
  for (std::size_t f = 0; f < frames; ++f) {
    const double t = t0 + double(f) / bdf_frames_per_second;
    for (std::size_t s = 0; s < samples_per_frame; ++s) {
      SampleRow row{};
      for (std::size_t k = 0; k < fsr_count; ++k)
        row[k] = fsr_volts(std::uint8_t((50 * gesture + 13 * k + 7 * s + f) % 256));
      for (std::size_t i = 0; i < imu_count; ++i)
        row[fsr_count + i] = double(float(std::sin(0.01 * double(f) + double(i)) * (i + 1) * 3.7 -
                                          gesture));
      row[t_column] = t + 1e-6 * double(s);
      rows.push_back(row);
    }
  }
  return rows;
}

OrderedMap<SampleRows> bdf_session() {
  OrderedMap<SampleRows> recordings;
  // Gaps between the recordings, as between a session's gestures; sizes that do not
  // fill whole seconds.
  recordings["fist"] = bdf_gesture_rows(0, 77, 1'765'000'000.25);
  recordings["open hand"] = bdf_gesture_rows(1, 51, 1'765'000'010.0);
  recordings["no rows"] = {};
  recordings["pinch"] = bdf_gesture_rows(2, 30, 1'765'000'020.5);
  return recordings;
}

TEST(BdfExportNames, LabelsFitBdfAndStayDistinct) {
  std::set<std::string> labels;
  for (std::size_t c = 0; c < t_column; ++c) {
    const std::string label = bdf_label(header[c]);
    EXPECT_LE(label.size(), 16u) << label;
    labels.insert(label);
  }
  EXPECT_EQ(labels.size(), std::size_t(t_column));
  EXPECT_EQ(bdf_label("FSR_3"), "FSR_3");
  EXPECT_EQ(bdf_label("ANGULAR_VELOCITY_Y"), "ANG_VELOCITY_Y");
  EXPECT_EQ(bdf_label("LINEAR_ACCELERATION_Z"), "LIN_ACCEL_Z");
  EXPECT_EQ(bdf_label("EULER_ANGLE_X"), "EULER_ANGLE_X");
}

TEST(BdfExportRate, EstimatedFromTheTimeStampsOfWholeFrames) {
  EXPECT_EQ(estimated_sample_rate(bdf_session()), 1000u);
  // Single frames carry no time span; with nothing else the rate is unknown.
  OrderedMap<SampleRows> single;
  single["a"] = bdf_gesture_rows(0, 1, 100.0);
  EXPECT_THROW(estimated_sample_rate(single), BdfExportError);
  single["b"] = bdf_gesture_rows(0, 11, 200.0);
  EXPECT_EQ(estimated_sample_rate(single), 1000u);
}

#if VEMORA_BDF_EXPORT

struct BiosigFile {
  explicit BiosigFile(const std::filesystem::path& path)
      : hdr(sopen(path.string().c_str(), "r", nullptr)) {}
  ~BiosigFile() {
    sclose(hdr);
    destructHDR(hdr);
  }
  HDRTYPE* hdr;
};

std::string header_field(const std::filesystem::path& path, std::size_t offset, std::size_t size) {
  std::ifstream in(path, std::ios::binary);
  std::string field(size, ' ');
  in.seekg(std::streamoff(offset));
  in.read(field.data(), std::streamsize(size));
  return field;
}

TEST(BdfExportFile, ReadsBackThroughLibbiosig) {
  TemporaryDirectory dir;
  const auto path = dir.path() / "session.bdf";
  const OrderedMap<SampleRows> recordings = bdf_session();
  const BdfExportSummary summary = export_bdf(recordings, path);
  EXPECT_EQ(summary.channels, 20u);
  EXPECT_EQ(summary.gestures, 3u);
  EXPECT_EQ(summary.samples, (77u + 51u + 30u) * 20u);
  EXPECT_EQ(summary.sample_rate, 1000u);
  EXPECT_EQ(bdf_exported_line(path, summary),
            "BDF+ exported to " + path.string() + ": 20 channels, 3 gestures, 3.16 s");

  BiosigFile file(path);
  HDRTYPE* hdr = file.hdr;
  ASSERT_EQ(biosig_check_error(hdr), 0);
  EXPECT_EQ(hdr->TYPE, BDF);
  EXPECT_DOUBLE_EQ(hdr->SampleRate, 1000.0);
  ASSERT_EQ(hdr->NS, 21u);
  EXPECT_EQ(hdr->NRec, 4);  // 3160 samples in 1-second records
  EXPECT_EQ(header_field(path, 192, 5), "BDF+C");

  // The start: the first row's local time, whole seconds, as the header's text gives it.
  const std::time_t first = 1'765'000'000;
  struct tm local {};
  localtime_r(&first, &local);
  char start[17];
  std::strftime(start, sizeof start, "%d.%m.%y%H.%M.%S", &local);
  EXPECT_EQ(header_field(path, 168, 16), start);

  const char* units[] = {"V", "V", "V", "V", "V", "V", "V", "V", "m s-2", "m s-2", "m s-2", "?",
                         "?", "?", "m s-2", "m s-2", "m s-2", "degree", "degree", "degree"};
  for (std::size_t c = 0; c < 20; ++c) {
    EXPECT_EQ(std::string(hdr->CHANNEL[c].Label), bdf_label(header[c]));
    EXPECT_STREQ(PhysDim3(hdr->CHANNEL[c].PhysDimCode), units[c]) << header[c];
  }
  // The one unit without a code is in the header as text.
  for (std::size_t c = 11; c < 14; ++c)
    EXPECT_EQ(header_field(path, 256 + 21 * 96 + c * 8, 8), "rad/s   ");

  // Annotations: one per gesture with rows, at its first sample, lasting its rows.
  ASSERT_EQ(hdr->EVENT.N, 3u);
  const std::vector<std::pair<std::string, std::uint32_t>> events = {
      {"fist", 0}, {"open hand", 1540}, {"pinch", 2560}};
  const std::uint32_t durations[] = {1540, 1020, 600};
  for (std::size_t e = 0; e < 3; ++e) {
    EXPECT_STREQ(GetEventDescription(hdr, e), events[e].first.c_str());
    EXPECT_EQ(std::lround(hdr->EVENT.POS[e] * 1000.0 / hdr->EVENT.SampleRate), events[e].second);
    EXPECT_EQ(std::lround(hdr->EVENT.DUR[e] * 1000.0 / hdr->EVENT.SampleRate), durations[e]);
  }

  // Values: each within the channel's resolution, end to end in recording order, and the
  // last record filled with the last row.
  ASSERT_EQ(sread(nullptr, 0, std::size_t(hdr->NRec), hdr), std::size_t(hdr->NRec));
  const std::size_t length = hdr->data.size[0];
  ASSERT_EQ(length, 4000u);
  std::vector<const SampleRow*> rows;
  for (const auto& [gesture, gesture_rows] : recordings)
    for (const SampleRow& row : gesture_rows) rows.push_back(&row);
  for (std::size_t c = 0; c < 20; ++c) {
    const CHANNEL_TYPE& channel = hdr->CHANNEL[c];
    const double resolution = (channel.PhysMax - channel.PhysMin) / 16777215.0;
    double worst = 0.0;
    double low = 1e300;
    double high = -1e300;
    for (std::size_t i = 0; i < length; ++i) {
      const double written = (*rows[std::min(i, rows.size() - 1)])[c];
      worst = std::max(worst, std::abs(hdr->data.block[c * length + i] - written));
      low = std::min(low, written);
      high = std::max(high, written);
    }
    EXPECT_LE(worst, resolution) << header[c];
    // The range is the data's own, a little wider: no resolution is given away.
    EXPECT_LE(channel.PhysMin, low) << header[c];
    EXPECT_GE(channel.PhysMax, high) << header[c];
    EXPECT_LE(channel.PhysMax - channel.PhysMin, 1.03 * (high - low) + 2e-6) << header[c];
  }
}

#endif

// Every failure names the target and the cause, and leaves no file of its own behind.
TEST(BdfExportFile, RefusesWhatItCannotWriteAndLeavesNothing) {
  if (!bdf_export_available()) {
    TemporaryDirectory dir;
    EXPECT_THROW(export_bdf(bdf_session(), dir.path() / "x.bdf"), BdfExportError);
    GTEST_SKIP() << "this build has no BDF+ export";
  }
  struct Case {
    const char* name;
    OrderedMap<SampleRows> recordings;
    std::string target;  // in the test's directory
    const char* cause;
  };
  OrderedMap<SampleRows> empty;
  empty["fist"] = {};
  OrderedMap<SampleRows> one_frame;
  one_frame["fist"] = bdf_gesture_rows(0, 1, 100.0);
  OrderedMap<SampleRows> not_a_number = bdf_session();
  not_a_number["pinch"] = bdf_gesture_rows(2, 3, 50.0);
  not_a_number["pinch"][25][fsr_count + 4] = std::nan("");
  const std::vector<Case> cases = {
      {"no gestures", {}, "a.bdf", "no recorded rows"},
      {"no rows", empty, "a.bdf", "no recorded rows"},
      {"one frame", one_frame, "a.bdf", "sample rate cannot be estimated"},
      {"NaN", not_a_number, "a.bdf", "ANGULAR_VELOCITY_Y of gesture \"pinch\", row 26, is nan"},
      {"no directory", bdf_session(), "missing/a.bdf", "missing"},
      {"existing file", bdf_session(), "taken.bdf", "a file of that name exists"},
  };
  for (const Case& c : cases) {
    TemporaryDirectory dir;
    testing::write_file(dir.path() / "taken.bdf", "earlier");
    const auto target = dir.path() / c.target;
    try {
      export_bdf(c.recordings, target);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const BdfExportError& error) {
      const std::string message = error.what();
      EXPECT_NE(message.find("Could not export BDF+ to " + target.string() + ": "),
                std::string::npos)
          << c.name << ": " << message;
      EXPECT_NE(message.find(c.cause), std::string::npos) << c.name << ": " << message;
    }
    EXPECT_EQ(dir.names(), std::set<std::string>{"taken.bdf"}) << c.name;
    EXPECT_EQ(testing::read_file(dir.path() / "taken.bdf"), "earlier") << c.name;
  }
}

}  // namespace
}  // namespace vemora
