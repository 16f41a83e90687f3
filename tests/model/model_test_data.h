#pragma once
// Small synthetic data sets for the model tests: rows, recordings and RMS tables whose
// classes are well apart, made from a fixed seed.
#include <cstddef>
#include <random>
#include <vector>

#include "core/armband/sample_row.h"
#include "core/model/feature_table.h"
#include "core/model/rms_table.h"

namespace vemora::test {

// `n` rows whose every column holds the row's position (and t = 1e9 + position).
inline SampleRows numbered_rows(std::size_t n, double offset = 0.0) {
  SampleRows rows(n);
  for (std::size_t r = 0; r < n; ++r) {
    rows[r].fill(offset + static_cast<double>(r));
    rows[r][t_column] = 1.0e9 + offset + static_cast<double>(r);
  }
  return rows;
}

// A gesture's windows: every header column near `centre` + column / 10, with noise.
inline RmsTable cluster_table(double centre, int label, std::size_t windows, unsigned seed = 7) {
  std::mt19937 random(seed + static_cast<unsigned>(label));
  std::normal_distribution<double> noise(0.0, 0.05);
  RmsTable table;
  for (std::size_t w = 0; w < windows; ++w) {
    SampleRow row{};
    for (std::size_t c = 0; c < column_count; ++c) {
      row[c] = centre + static_cast<double>(c) / 10.0 + noise(random);
    }
    table.values.push_back(row);
  }
  table.classes.assign(windows, label);
  return table;
}

// A feature table with `k` columns and rows around a centre per label.
inline FeatureTable cluster_features(const std::vector<int>& labels, std::size_t k,
                                     unsigned seed = 11) {
  std::mt19937 random(seed);
  std::normal_distribution<double> noise(0.0, 0.1);
  FeatureTable table;
  for (std::size_t j = 0; j < k; ++j) table.columns.push_back(header[j]);
  for (const int label : labels) {
    for (std::size_t j = 0; j < k; ++j) {
      table.values.push_back(static_cast<double>(label) * (1.0 + static_cast<double>(j % 3)) +
                             noise(random));
    }
  }
  return table;
}

// `per_class` labels of each of 1..classes, grouped.
inline std::vector<int> grouped_labels(int classes, std::size_t per_class) {
  std::vector<int> labels;
  for (int c = 1; c <= classes; ++c) labels.insert(labels.end(), per_class, c);
  return labels;
}

}  // namespace vemora::test
