/*
 * Checks the gesture classifier from training to answer: features are standardised, then given to
 * an RBF-kernel libsvm classifier, and a window gets a class number or std::nullopt. Training
 * tables are made from a list of labels, so row r of a table belongs to labels[r]. Whole fits are
 * compared through to_text(), so one string comparison shows whether a refused training or a refit
 * of another copy changed anything. Bad training data is expected to raise TrainingError and wrong
 * use std::logic_error, while a window with unusable numbers raises nothing and gets an empty
 * answer.
 */
#include "core/model/gesture_pipeline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "core/model/model_errors.h"
#include "model_test_data.h"

namespace vemora {
namespace {

// Two classes on 8 features; feature 4 is the same constant in every row.
FeatureTable with_constant_column(double constant) {
  const std::vector<int> labels = test::grouped_labels(2, 30);
  FeatureTable table = test::cluster_features(labels, 8);
  // Values lie row after row, so column 4 of row r is at r * 8 + 4.
  for (std::size_t r = 0; r < table.rows(); ++r) table.values[r * 8 + 4] = constant;
  return table;
}

TEST(GesturePipeline, GammaCountsOnlyColumnsWithSpread) {
  // 8.0 adds up exactly in binary, while 0.1 is itself rounded and its sum over the rows can
  // drift. The exact comparisons below therefore also catch a mean that is off by a rounding step,
  // or a tiny false spread taken for a real one.
  for (const double constant : {8.0, 0.1}) {
    SCOPED_TRACE(constant);
    const FeatureTable data = with_constant_column(constant);
    GesturePipeline pipeline;
    pipeline.fit(data, test::grouped_labels(2, 30));
    // Seven of the eight columns vary, so gamma is 1/7; counting the constant one as well would
    // give 1/8.
    EXPECT_NEAR(pipeline.gamma(), 1.0 / 7.0, 1e-12);
    EXPECT_EQ(pipeline.scaler().means()[4], constant);
    EXPECT_EQ(pipeline.scaler().scales()[4], 1.0);
    EXPECT_EQ(pipeline.cost(), 15.0);
  }
}

TEST(GesturePipeline, FitsAndPredictsSeparableClasses) {
  const std::vector<int> labels = test::grouped_labels(3, 20);
  GesturePipeline pipeline;
  pipeline.fit(test::cluster_features(labels, 5), labels);
  ASSERT_TRUE(pipeline.fitted());
  EXPECT_EQ(pipeline.feature_names(), (ColumnList{"FSR_1", "FSR_2", "FSR_3", "FSR_4", "FSR_5"}));

  // Fresh windows from another seed land on their own class.
  const FeatureTable fresh = test::cluster_features(labels, 5, 99);
  for (std::size_t r = 0; r < fresh.rows(); ++r) {
    EXPECT_EQ(pipeline.predict(fresh.row(r)), labels[r]) << r;
  }
  const svm_model& model = pipeline.svm_clf().libsvm_model();
  EXPECT_EQ(model.nr_class, 3);
  EXPECT_EQ(model.param.kernel_type, RBF);
  EXPECT_EQ(model.param.C, 15.0);
}

TEST(GesturePipeline, LibsvmPrintsNothing) {
  const std::vector<int> labels = test::grouped_labels(3, 20);
  GesturePipeline pipeline;
  ::testing::internal::CaptureStdout();
  // libsvm reports its training progress on stdout by default, so the fit and the prediction both
  // run under the capture.
  pipeline.fit(test::cluster_features(labels, 5), labels);
  (void)pipeline.predict(test::cluster_features(labels, 5, 3).row(0));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST(GesturePipeline, TrainsWithLibsvmDefaultsBesideKernelCostAndGamma) {
  const svm_parameter param = training_parameters(0.25);
  EXPECT_EQ(param.svm_type, C_SVC);
  EXPECT_EQ(param.kernel_type, RBF);
  EXPECT_EQ(param.C, 15.0);
  EXPECT_EQ(param.gamma, 0.25);
  EXPECT_EQ(param.eps, 0.001);
  EXPECT_EQ(param.cache_size, 100.0);
  EXPECT_EQ(param.shrinking, 1);
  EXPECT_EQ(param.probability, 0);
  EXPECT_EQ(param.nr_weight, 0);
}

TEST(GesturePipeline, WindowWithNonFiniteValueIsNotClassified) {
  const std::vector<int> labels = test::grouped_labels(2, 10);
  GesturePipeline pipeline;
  pipeline.fit(test::cluster_features(labels, 3), labels);
  for (const double bad :
       {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity()}) {
    const std::vector<double> window{1.0, bad, 2.0};
    EXPECT_EQ(pipeline.predict(window), std::nullopt);
  }
  // Finite, but too large for the scale it is divided by.
  SvmModel::Parts parts;
  parts.feature_count = 1;
  parts.gamma = 1.0;
  parts.cost = 15.0;
  parts.labels = {1, 2};
  parts.sv_counts = {1, 1};
  parts.rho = {0.0};
  parts.coefficients = {1.0, -1.0};
  parts.support_vectors = SupportVectorMatrix::from_rows(std::vector<double>{-1.0, 1.0}, 1);
  // With a scale of 1e-300, the value 1e300 overflows to infinity and gets no answer, while
  // -1e-300 becomes -1, the first support vector. There the decision value is exp(0) - exp(-4),
  // about 0.98, and a positive one chooses the first label, 1.
  const GesturePipeline tiny_scale({"FSR_1"}, StandardScaler({0.0}, {1e-300}),
                                   std::make_shared<const SvmModel>(parts));
  EXPECT_EQ(tiny_scale.predict(std::vector<double>{1e300}), std::nullopt);
  EXPECT_EQ(tiny_scale.predict(std::vector<double>{-1e-300}), 1);
}

TEST(GesturePipeline, MisuseIsALogicError) {
  GesturePipeline unfitted;
  EXPECT_THROW(unfitted.predict(std::vector<double>{1.0}), std::logic_error);
  const std::vector<int> labels = test::grouped_labels(2, 10);
  GesturePipeline pipeline;
  pipeline.fit(test::cluster_features(labels, 3), labels);
  // The fit had three columns, so a window of two values is refused as a caller's error, not
  // answered with nullopt.
  EXPECT_THROW(pipeline.predict(std::vector<double>{1.0, 2.0}), std::logic_error);
}

// Each bad training leaves the pipeline exactly as it was.
TEST(GesturePipeline, FailedFitKeepsTheEarlierFit) {
  const std::vector<int> labels = test::grouped_labels(2, 15);
  GesturePipeline pipeline;
  pipeline.fit(test::cluster_features(labels, 4), labels);
  const std::string before = pipeline.to_text();

  FeatureTable nan_table = test::cluster_features(labels, 4);
  // Row 1, column 1 of a four-column table: a single bad value must be enough.
  nan_table.values[5] = std::numeric_limits<double>::quiet_NaN();
  FeatureTable constant = test::cluster_features(labels, 4);
  for (double& v : constant.values) v = 0.1;
  FeatureTable no_columns;
  // As many labels as there are rows, 30, so that only the missing second class can be the reason
  // for the refusal.
  const std::vector<int> one_class(30, 1);
  const std::vector<int> short_labels(3, 1);

  struct Case {
    const char* name;
    const FeatureTable* data;
    const std::vector<int>* labels;
  };
  const FeatureTable good = test::cluster_features(labels, 4);
  const Case cases[] = {{"not finite", &nan_table, &labels},
                        {"all constant", &constant, &labels},
                        {"no columns", &no_columns, &labels},
                        {"one class", &good, &one_class},
                        {"labels do not match", &good, &short_labels}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(pipeline.fit(*c.data, *c.labels), TrainingError);
    // The cases run one after another on the same pipeline, so the comparison is made after each
    // of them and the trace names the one that did damage.
    EXPECT_EQ(pipeline.to_text(), before);
  }
}

TEST(GesturePipeline, CopiesShareTheFitAndRefitReplacesItWhole) {
  const std::vector<int> labels = test::grouped_labels(2, 15);
  GesturePipeline pipeline;
  pipeline.fit(test::cluster_features(labels, 4), labels);
  const GesturePipeline copy = pipeline;
  const std::string before = copy.to_text();
  const std::vector<int> three = test::grouped_labels(3, 10);
  // Three classes and six columns instead of two and four, so that anything kept from the earlier
  // fit would show.
  pipeline.fit(test::cluster_features(three, 6), three);
  EXPECT_EQ(copy.to_text(), before);  // a reader's copy is untouched by the refit
  EXPECT_EQ(pipeline.feature_names().size(), 6u);
  EXPECT_EQ(pipeline.svm_clf().parts().class_count(), 3u);
}

}  // namespace
}  // namespace vemora
