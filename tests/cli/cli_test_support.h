#pragma once
// What the command-line tests share: a fresh working directory, saved sessions written as
// Save Session writes raw files, and the tool run in-process with its two streams caught.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli/cli.h"
#include "core/armband/columns.h"
#include "core/armband/sample_row.h"
#include "core/console.h"
#include "core/session/csv_file.h"
#include "core/session/csv_tables.h"
#include "core/session/session_file_names.h"
#include "support/pattern_rows.h"

namespace vemora::testing {

struct CliRun {
  int code = -1;
  std::string out;
  std::string err;
};

// One gesture of a session to be written: its name and its pattern.
struct GesturePattern {
  std::string name;
  int pattern = 0;
};

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    directory_ = std::filesystem::temp_directory_path() /
                 ("vemora-cli-" + std::to_string(random()) + std::to_string(random()));
    std::filesystem::create_directories(directory_);
    previous_directory_ = std::filesystem::current_path();
    std::filesystem::current_path(directory_);
    capture_.emplace();
  }

  void TearDown() override {
    capture_.reset();
    std::filesystem::current_path(previous_directory_);
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }

  // Runs `vemora_cli ARGS...` in-process.
  static CliRun run(const std::vector<std::string>& args) {
    std::ostringstream out;
    std::ostringstream err;
    CliRun result;
    result.code = cli::run_cli(args, out, err);
    result.out = out.str();
    result.err = err.str();
    return result;
  }

  // Writes one raw file as Save Session does; the path as a string.
  static std::string write_raw(const std::string& stamp, const std::string& gesture,
                               const SampleRows& rows) {
    const std::string path = raw_file_name(stamp, gesture);
    const auto failure =
        write_csv_file(path, [&](CsvWriter& csv) { write_sample_rows(csv, rows); });
    EXPECT_FALSE(failure) << *failure;
    return path;
  }

  // A session of 1000 rows per gesture, recorded one after the other from `t0` in the
  // order given; the path of its first raw file.
  static std::string write_session(const std::string& stamp,
                                   const std::vector<GesturePattern>& gestures, double t0 = 1.7e9) {
    std::string first;
    for (std::size_t g = 0; g < gestures.size(); ++g) {
      const double start = t0 + 20.0 * static_cast<double>(g);
      const std::string path =
          write_raw(stamp, gestures[g].name, pattern_rows(gestures[g].pattern, 1000, start));
      if (first.empty()) first = path;
    }
    return first;
  }

  static std::string read_text(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
  }

  static void write_text(const std::filesystem::path& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary);
    file << text;
  }

  const std::filesystem::path& directory() const { return directory_; }
  std::vector<std::string> console_lines() const { return capture_->lines(); }

 private:
  std::filesystem::path directory_;
  std::filesystem::path previous_directory_;
  std::optional<console::Capture> capture_;
};

inline constexpr const char* first_stamp = "2026_12_16_1030_";
inline constexpr const char* second_stamp = "2026_12_17_0915_";

// Three gestures, each with the pattern of its place.
inline const std::vector<GesturePattern> three_gestures = {
    {"closed", 0}, {"flexion", 1}, {"extension", 2}};

}  // namespace vemora::testing
