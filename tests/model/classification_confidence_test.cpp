// The confidence of a window's class is the winner's weakest one-versus-one margin: checked
// against libsvm's own decision values for the same model and windows.
#include <gtest/gtest.h>
#include <svm.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "core/model/gesture_pipeline.h"
#include "model_test_data.h"

namespace vemora {
namespace {

// The weakest margin of `winner` (an index in libsvm's class order) from libsvm's values.
double weakest_margin_by_libsvm(const svm_model& model, const svm_node* x, int winner) {
  const int classes = svm_get_nr_class(&model);
  std::vector<double> values(static_cast<std::size_t>(classes * (classes - 1) / 2));
  svm_predict_values(&model, x, values.data());
  double weakest = std::numeric_limits<double>::infinity();
  std::size_t p = 0;
  for (int i = 0; i < classes; ++i) {
    for (int j = i + 1; j < classes; ++j, ++p) {
      if (i == winner) weakest = std::min(weakest, values[p]);
      if (j == winner) weakest = std::min(weakest, -values[p]);
    }
  }
  return weakest;
}

TEST(ClassificationConfidence, IsTheWinnersWeakestMarginAsLibsvmComputesIt) {
  for (const int classes : {2, 3, 5}) {
    SCOPED_TRACE(classes);
    const std::vector<int> labels = test::grouped_labels(classes, 30);
    const FeatureTable data = test::cluster_features(labels, 4);
    GesturePipeline pipeline;
    pipeline.fit(data, labels);
    const svm_model& model = pipeline.svm_clf().libsvm_model();
    std::vector<int> order(static_cast<std::size_t>(classes));
    svm_get_labels(&model, order.data());

    // The training rows, and points between and beyond the clusters.
    std::vector<std::vector<double>> windows;
    for (std::size_t r = 0; r < labels.size(); r += 7) {
      windows.emplace_back(data.values.begin() + static_cast<long>(r * 4),
                           data.values.begin() + static_cast<long>(r * 4 + 4));
    }
    for (double v = 0.0; v <= classes + 1.5; v += 0.37) windows.push_back({v, 2 * v, 3 * v, v});

    double least = std::numeric_limits<double>::infinity();
    for (const std::vector<double>& window : windows) {
      const std::optional<Classification> answer = pipeline.classify(window);
      ASSERT_TRUE(answer);
      ASSERT_EQ(answer->predicted, pipeline.predict(window));
      const std::vector<svm_node> nodes = *pipeline.svm_nodes(window);
      const int winner = static_cast<int>(
          std::find(order.begin(), order.end(), answer->predicted) - order.begin());
      const double expected = weakest_margin_by_libsvm(model, nodes.data(), winner);
      EXPECT_NEAR(answer->confidence, expected, 1e-9 * std::max(1.0, std::abs(expected)));
      least = std::min(least, answer->confidence);
    }
    // Points between the clusters reach the unsure part of the scale, not only sure wins.
    EXPECT_LT(least, 1.0);
  }
}

}  // namespace
}  // namespace vemora
