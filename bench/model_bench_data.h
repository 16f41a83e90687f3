#pragma once
// The benchmark's training set: 8 gestures x 1500 windows x 20 features (every channel
// group), each gesture a cloud around its own centre with Gaussian noise that makes the
// clouds touch, from a fixed seed. It can be written as CSV (feature names, then
// `class`) so the same set can be fed to other tools.
#include <fmt/format.h>

#include <cstddef>
#include <ostream>
#include <random>
#include <vector>

#include "core/armband/columns.h"
#include "core/armband/sample_row.h"
#include "core/model/feature_table.h"

namespace vemora::bench {

struct BenchSet {
  FeatureTable data;  // stacked by class, like svm_data
  std::vector<int> labels;
  std::vector<std::vector<double>> centres;  // per class, one value per feature
  std::vector<double> spreads;               // noise standard deviation per feature
};

// The typical size of each group's values: FSR volts, gravity and linear acceleration
// in m/s^2, angular velocity in rad/s, Euler angles in degrees.
inline double feature_magnitude(const std::string& name) {
  if (name.starts_with("FSR")) return 3.0;
  if (name.starts_with("GRAVITY")) return 9.8;
  if (name.starts_with("ANGULAR")) return 4.0;
  if (name.starts_with("LINEAR")) return 2.0;
  return 180.0;
}

// `spread` is the noise's standard deviation as a share of each feature's magnitude:
// 0.12 makes the clouds touch; larger values make them overlap.
inline BenchSet make_bench_set(int classes = 8, std::size_t windows_per_class = 1500,
                               unsigned long long seed = 20240611, double spread = 0.12) {
  std::mt19937_64 random(seed);
  BenchSet set;
  set.data.columns = chosen_columns({true, true, true, true, true});
  const std::size_t k = set.data.columns.size();
  std::uniform_real_distribution<double> place(0.2, 1.0);
  for (std::size_t j = 0; j < k; ++j) {
    set.spreads.push_back(spread * feature_magnitude(set.data.columns[j]));
  }
  for (int c = 0; c < classes; ++c) {
    std::vector<double> centre;
    for (std::size_t j = 0; j < k; ++j) {
      centre.push_back(place(random) * feature_magnitude(set.data.columns[j]));
    }
    set.centres.push_back(centre);
  }
  set.data.values.reserve(static_cast<std::size_t>(classes) * windows_per_class * k);
  for (int c = 0; c < classes; ++c) {
    for (std::size_t w = 0; w < windows_per_class; ++w) {
      for (std::size_t j = 0; j < k; ++j) {
        std::normal_distribution<double> noise(set.centres[c][j], set.spreads[j]);
        set.data.values.push_back(noise(random));
      }
      set.labels.push_back(c + 1);
    }
  }
  return set;
}

// 75 raw rows of 21 columns whose chosen columns have about `label`'s centre as RMS.
inline SampleRows make_live_rows(const BenchSet& set, int label, std::mt19937_64& random) {
  SampleRows rows(75);
  const auto& centre = set.centres[static_cast<std::size_t>(label - 1)];
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (std::size_t j = 0; j < centre.size(); ++j) {
      std::normal_distribution<double> noise(centre[j], 0.5 * set.spreads[j]);
      rows[r][j] = noise(random);  // the 20 features are header columns 0..19
    }
    rows[r][t_column] = 1.7e9 + 0.01 * static_cast<double>(r);
  }
  return rows;
}

inline void write_csv(const BenchSet& set, std::ostream& out) {
  for (const auto& name : set.data.columns) out << name << ',';
  out << "class\n";
  for (std::size_t r = 0; r < set.data.rows(); ++r) {
    for (const double v : set.data.row(r)) out << fmt::format("{},", v);
    out << set.labels[r] << '\n';
  }
}

}  // namespace vemora::bench
