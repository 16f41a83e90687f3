// The dense live classifier must decide exactly as libsvm's svm_predict: the same class
// for every window, decision values equal to rounding, ties broken the same way.
#include "core/model/dense_rbf_classifier.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <svm.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "../../bench/model_bench_data.h"  // the very set the benchmarks time
#include "core/model/batch_exp.h"
#include "core/model/gesture_pipeline.h"
#include "core/model/live_window.h"

namespace vemora {
namespace {

constexpr double decision_tolerance = 1e-9;

double relative_difference(double a, double b) {
  const double scale = std::max(std::abs(a), std::abs(b));
  return scale == 0.0 ? 0.0 : std::abs(a - b) / scale;
}

TEST(BatchExp, MatchesStdExpOverTheKernelRange) {
  struct Case {
    double x;
    double expected;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case edges[] = {
      {0.0, 1.0},
      {-0.0, 1.0},
      {-1e-300, 1.0},
      {-0.5, std::exp(-0.5)},
      {-0.34657359, std::exp(-0.34657359)},
      {-1.0, std::exp(-1.0)},
      {-745.2, 0.0},
      {-1e6, 0.0},
      {-inf, 0.0},
      {-707.9, std::exp(-707.9)},
      {-708.3, std::exp(-708.3)},
      {-720.0, std::exp(-720.0)},
      {-745.0, std::exp(-745.0)},
      {3.5, std::exp(3.5)},
      {708.5, std::exp(708.5)},
      {800.0, inf},
      {inf, inf},
  };
  std::vector<double> values;
  for (const Case& c : edges) values.push_back(c.x);
  exp_in_place(values);
  for (std::size_t i = 0; i < std::size(edges); ++i) {
    SCOPED_TRACE(edges[i].x);
    if (std::isinf(edges[i].expected) || edges[i].expected == 0.0) {
      EXPECT_EQ(values[i], edges[i].expected);
    } else if (edges[i].expected < std::numeric_limits<double>::min()) {
      // Subnormal: one rounding to the subnormal grid, within its smallest step.
      EXPECT_LE(std::abs(values[i] - edges[i].expected), std::numeric_limits<double>::denorm_min());
    } else {
      EXPECT_LE(relative_difference(values[i], edges[i].expected), 4e-16);
    }
  }
  std::vector<double> not_a_number{nan};
  exp_in_place(not_a_number);
  EXPECT_TRUE(std::isnan(not_a_number[0]));

  // A sweep over every argument size a kernel value takes, down to the subnormal results.
  std::mt19937_64 random(3);
  std::uniform_real_distribution<double> exponent(-12.0, std::log10(745.1));
  std::vector<double> x(10000);
  for (double& v : x) v = -std::pow(10.0, exponent(random));
  std::vector<double> y = x;
  exp_in_place(y);
  double worst = 0.0;
  double worst_subnormal = 0.0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double expected = std::exp(x[i]);
    if (expected < std::numeric_limits<double>::min()) {
      worst_subnormal = std::max(worst_subnormal, std::abs(y[i] - expected));
    } else {
      worst = std::max(worst, relative_difference(y[i], expected));
    }
  }
  EXPECT_LE(worst, 4e-16);
  EXPECT_LE(worst_subnormal, std::numeric_limits<double>::denorm_min());
}

// The benchmark's training set, fitted once for all agreement cases.
class DenseAgreement : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    set_ = new bench::BenchSet(bench::make_bench_set());
    pipeline_ = new GesturePipeline();
    pipeline_->fit(set_->data, set_->labels);
  }
  static void TearDownTestSuite() {
    delete pipeline_;
    delete set_;
  }

  static const SvmModel& model() { return pipeline_->svm_clf(); }

  static std::vector<double> standardised(std::span<const double> raw) {
    std::vector<double> z;
    for (std::size_t j = 0; j < raw.size(); ++j)
      z.push_back(pipeline_->scaler().transform(j, raw[j]));
    return z;
  }

  // Compares the dense answer for standardised `z` with libsvm's; returns the largest
  // relative difference of the decision values, and counts a class disagreement.
  static double compare(std::span<const double> z, int& class_faults) {
    std::vector<svm_node> nodes;
    for (std::size_t j = 0; j < z.size(); ++j) nodes.push_back({static_cast<int>(j + 1), z[j]});
    nodes.push_back({-1, 0.0});
    const svm_model& libsvm = model().libsvm_model();
    std::vector<double> theirs(model().parts().rho.size());
    const int their_class =
        static_cast<int>(std::lround(svm_predict_values(&libsvm, nodes.data(), theirs.data())));
    std::vector<double> ours(theirs.size());
    model().dense().decision_values(z, ours);
    class_faults += model().dense().predict(z) != their_class;
    double worst = 0.0;
    for (std::size_t p = 0; p < ours.size(); ++p) {
      worst = std::max(worst, relative_difference(ours[p], theirs[p]));
    }
    return worst;
  }

  static bench::BenchSet* set_;
  static GesturePipeline* pipeline_;
};

bench::BenchSet* DenseAgreement::set_ = nullptr;
GesturePipeline* DenseAgreement::pipeline_ = nullptr;

TEST_F(DenseAgreement, EveryWindowOfTheBenchmarkSet) {
  const std::size_t k = set_->data.columns.size();
  int class_faults = 0;
  double worst = 0.0;
  for (std::size_t r = 0; r < set_->data.rows(); ++r) {
    worst = std::max(worst, compare(standardised(set_->data.row(r)), class_faults));
  }
  // The live windows the benchmarks classify, through the pipeline's own predict.
  std::mt19937_64 random(7);
  const std::vector<std::size_t> columns = column_indices(pipeline_->feature_names());
  for (int w = 0; w < 256; ++w) {
    const SampleRows rows = bench::make_live_rows(*set_, w % 8 + 1, random);
    const std::vector<double> rms = window_rms(rows, columns);
    const std::vector<double> z = standardised(rms);
    worst = std::max(worst, compare(z, class_faults));
    std::vector<svm_node> nodes = pipeline_->svm_nodes(rms).value();
    EXPECT_EQ(pipeline_->predict(rms), model().predict(nodes.data()));
  }
  EXPECT_EQ(k, 20u);
  EXPECT_EQ(class_faults, 0);
  EXPECT_LE(worst, decision_tolerance);
}

TEST_F(DenseAgreement, FuzzedWindowsAroundTheSupportVectors) {
  const SvmModel::Parts& parts = model().parts();
  const std::size_t k = parts.feature_count;
  std::mt19937_64 random(11);
  std::uniform_int_distribution<std::size_t> pick(0, parts.sv_total() - 1);
  struct Case {
    const char* what;
    double spread;  // noise around a support vector, in standardised units
  };
  const Case cases[] = {
      {"on a support vector", 0.0},
      {"a rounding error away", 1e-13},
      {"very near", 1e-7},
      {"near", 1e-2},
      {"between the clouds", 0.5},
      {"far out", 4.0},
      {"far beyond every vector", 40.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::normal_distribution<double> noise(0.0, c.spread > 0.0 ? c.spread : 1.0);
    int class_faults = 0;
    double worst = 0.0;
    for (int w = 0; w < 2000; ++w) {
      const std::size_t sv = pick(random);
      std::vector<double> z(k);
      for (std::size_t j = 0; j < k; ++j) {
        z[j] = parts.support_value(sv, j) + (c.spread > 0.0 ? noise(random) : 0.0);
      }
      worst = std::max(worst, compare(z, class_faults));
    }
    EXPECT_EQ(class_faults, 0);
    EXPECT_LE(worst, decision_tolerance);
  }
}

// A model whose coefficients are all 0, so every decision value is -rho exactly: each
// sign pattern of the intercepts, zero included (a zero decision votes for the second
// class of the pair), is a vote libsvm and the dense classifier must count alike, and
// the many patterns that tie are broken by libsvm's class order, not by label value.
SvmModel tie_model(std::size_t classes, std::vector<double> rho) {
  SvmModel::Parts parts;
  parts.feature_count = 2;
  parts.gamma = 0.5;
  parts.cost = 15.0;
  for (std::size_t c = 0; c < classes; ++c) parts.labels.push_back(static_cast<int>(9 - 2 * c));
  parts.sv_counts.assign(classes, 1);
  parts.rho = std::move(rho);
  parts.coefficients.assign((classes - 1) * classes, 0.0);
  std::vector<double> rows;
  for (std::size_t c = 0; c < classes; ++c) {
    rows.push_back(static_cast<double>(c));
    rows.push_back(-static_cast<double>(c));
  }
  parts.support_vectors = SupportVectorMatrix::from_rows(rows, 2);
  return SvmModel(std::move(parts));
}

TEST(DenseVote, TiesAndZeroDecisionsGoAsInLibsvm) {
  const svm_node x_nodes[] = {{1, 0.25}, {2, -0.5}, {-1, 0.0}};
  const double x[] = {0.25, -0.5};
  for (const std::size_t classes : {2u, 3u, 4u}) {
    const std::size_t pairs = classes * (classes - 1) / 2;
    std::size_t patterns = 1;
    for (std::size_t p = 0; p < pairs; ++p) patterns *= 3;
    int ties = 0;
    for (std::size_t pattern = 0; pattern < patterns; ++pattern) {
      std::vector<double> rho;
      for (std::size_t p = 0, rest = pattern; p < pairs; ++p, rest /= 3) {
        rho.push_back(static_cast<double>(rest % 3) - 1.0);  // -1, 0 or 1
      }
      const SvmModel model = tie_model(classes, rho);
      SCOPED_TRACE(testing::Message() << classes << " classes, pattern " << pattern);
      const int theirs = model.predict(x_nodes);
      EXPECT_EQ(model.predict(std::span<const double>(x)), theirs);
      // Count the patterns whose top vote is shared, so the table surely holds ties.
      std::vector<int> votes(classes, 0);
      for (std::size_t i = 0, p = 0; i < classes; ++i) {
        for (std::size_t j = i + 1; j < classes; ++j, ++p) ++votes[-rho[p] > 0 ? i : j];
      }
      const int top = *std::max_element(votes.begin(), votes.end());
      ties += std::count(votes.begin(), votes.end(), top) > 1;
    }
    if (classes > 2) {
      EXPECT_GT(ties, 0);
    }
  }
}

TEST(DenseVote, RefusesPartsThatDoNotFit) {
  DenseRbfClassifier::Model good;
  good.feature_count = 2;
  good.gamma = 1.0;
  good.labels = {1, 2};
  good.sv_counts = {1, 1};
  good.rho = {0.0};
  good.coefficients = {1.0, -1.0};
  good.support_vectors = SupportVectorMatrix::from_rows(std::vector<double>{0.0, 1.0, 1.0, 0.0}, 2);
  EXPECT_NO_THROW(DenseRbfClassifier{good});
  struct Case {
    const char* what;
    void (*spoil)(DenseRbfClassifier::Model&);
  };
  const Case cases[] = {
      {"no features", [](DenseRbfClassifier::Model& m) { m.feature_count = 0; }},
      {"one class", [](DenseRbfClassifier::Model& m) { m.labels = {1}; }},
      {"counts",
       [](DenseRbfClassifier::Model& m) {
         m.sv_counts = {1, 2};
       }},
      {"coefficients", [](DenseRbfClassifier::Model& m) { m.coefficients.pop_back(); }},
      {"intercepts", [](DenseRbfClassifier::Model& m) { m.rho.push_back(0.0); }},
      {"vectors",
       [](DenseRbfClassifier::Model& m) {
         m.support_vectors = {1, 2};
       }},
      {"vector length",
       [](DenseRbfClassifier::Model& m) {
         m.support_vectors = {2, 3};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DenseRbfClassifier::Model spoilt = good;
    c.spoil(spoilt);
    EXPECT_THROW(DenseRbfClassifier{spoilt}, std::invalid_argument);
  }
  const DenseRbfClassifier classifier(good);
  const double three[] = {0.0, 1.0, 2.0};
  EXPECT_THROW(classifier.predict(three), std::invalid_argument);
}

// Decision values agree when both are NaN, or to rounding; kernel values that are
// subnormal carry few digits, hence the absolute floor far below any decision that counts.
bool decisions_agree(double ours, double theirs) {
  if (std::isnan(ours) || std::isnan(theirs)) return std::isnan(ours) && std::isnan(theirs);
  return std::abs(ours - theirs) <=
         decision_tolerance * std::max(std::abs(ours), std::abs(theirs)) + 1e-300;
}

// For standardised `z`: the dense classifier's class and decision values against libsvm's
// svm_predict_values on the same model; a failure names the window.
void expect_agreement(const SvmModel& model, std::span<const double> z, const std::string& what) {
  std::vector<svm_node> nodes;
  for (std::size_t j = 0; j < z.size(); ++j) nodes.push_back({static_cast<int>(j + 1), z[j]});
  nodes.push_back({-1, 0.0});
  std::vector<double> theirs(model.parts().rho.size());
  const double their_label = svm_predict_values(&model.libsvm_model(), nodes.data(), theirs.data());
  std::vector<double> ours(theirs.size());
  model.dense().decision_values(z, ours);
  EXPECT_EQ(model.predict(z), static_cast<int>(std::lround(their_label))) << what;
  for (std::size_t p = 0; p < ours.size(); ++p) {
    EXPECT_TRUE(decisions_agree(ours[p], theirs[p]))
        << what << ", pair " << p << ": ours " << ours[p] << ", libsvm's " << theirs[p];
  }
}

// Three classes of random support vectors of 5 features, `spread` their size.
SvmModel random_model(double gamma, double spread, unsigned seed) {
  constexpr std::size_t k = 5;
  std::mt19937_64 random(seed);
  std::normal_distribution<double> normal(0.0, 1.0);
  std::uniform_real_distribution<double> coefficient(-15.0, 15.0);
  SvmModel::Parts parts;
  parts.feature_count = k;
  parts.gamma = gamma;
  parts.cost = 15.0;
  parts.labels = {4, 1, 7};
  parts.sv_counts = {13, 11, 16};
  parts.rho = {0.25, -0.5, 0.0};
  std::vector<double> rows(40 * k);
  for (double& v : rows) v = spread * normal(random);
  parts.support_vectors = SupportVectorMatrix::from_rows(rows, k);
  parts.coefficients.resize(2 * 40);
  for (double& c : parts.coefficients) c = coefficient(random);
  return SvmModel(std::move(parts));
}

// Models at the edges of what a model file may hold, and beyond it: the dense classifier
// is libsvm's decision on every one, for windows on and around the support vectors,
// windows whose distances overflow, and windows with NaN or infinite values (libsvm takes
// those too: an infinite distance gives kernel 0, a NaN gives NaN decisions that vote for
// each pair's second class).
TEST(DenseAgreementAtTheEdges, ExtremeModelsAndWindowsDecideAsLibsvm) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* what;
    double gamma;
    double spread;  // size of the support vectors' values
  } models[] = {
      {"the largest gamma a file may hold", max_fitted_gamma, 1.0},
      {"a tiny gamma", 1e-300, 1.0},
      {"gamma far beyond any training", 1e13, 1.0},
      {"huge support vector values", 0.5, 1e150},
      {"tiny support vector values", 0.5, 1e-300},
  };
  for (const auto& m : models) {
    SCOPED_TRACE(m.what);
    const SvmModel model = random_model(m.gamma, m.spread, 5);
    const SvmModel::Parts& parts = model.parts();
    std::mt19937_64 random(9);
    // Around support vectors, from exactly on one to where kernels are subnormal or 0.
    for (const double noise : {0.0, 1e-13, 1e-7, 1e-2, 0.5, 8.5, 40.0}) {
      std::normal_distribution<double> offset(0.0, 1.0);
      for (std::size_t i = 0; i < parts.sv_total(); i += 3) {
        std::vector<double> z(parts.feature_count);
        for (std::size_t j = 0; j < z.size(); ++j) {
          z[j] = parts.support_value(i, j) + noise * m.spread * offset(random);
        }
        expect_agreement(model, z, fmt::format("noise {} at vector {}", noise, i));
      }
    }
    const struct {
      const char* what;
      std::vector<double> z;
    } windows[] = {
        {"far out", {1e10, -1e10, 3.0, 0.0, 1.0}},
        {"an overflowing square", {1e200, 0.0, 0.0, 0.0, 0.0}},
        {"the largest doubles", {1.7e308, -1.7e308, 1.7e308, -1.7e308, 1.7e308}},
        {"subnormal", {5e-324, -5e-324, 0.0, 1e-310, 0.0}},
        {"NaN", {0.0, nan, 0.0, 0.0, 0.0}},
        {"infinite", {inf, 0.0, 0.0, 0.0, 0.0}},
        {"minus infinite", {0.0, 0.0, -inf, 0.0, 0.0}},
        {"both infinities", {inf, -inf, 0.0, 0.0, 0.0}},
    };
    for (const auto& w : windows) expect_agreement(model, w.z, w.what);
  }
}

// Through the whole pipeline: scales at both ends of what training gives turn ordinary
// windows into standardised values that are tiny, huge or beyond the doubles. The live
// path answers as libsvm does on the same nodes, and neither answers for a window that
// does not standardise to finite numbers.
TEST(DenseAgreementAtTheEdges, ExtremeScalesClassifyAsLibsvm) {
  const SvmModel model_template = random_model(1.0, 1.0, 17);
  for (const double scale : {smallest_fitted_scale, largest_fitted_scale}) {
    SCOPED_TRACE(scale);
    SvmModel::Parts parts = model_template.parts();
    const GesturePipeline pipeline(
        {"FSR_1", "FSR_2", "FSR_3", "FSR_4", "FSR_5"},
        StandardScaler(std::vector<double>(5, 0.5), std::vector<double>(5, scale)),
        std::make_shared<const SvmModel>(std::move(parts)));
    for (const double x : {0.5, 0.5 + 1e-160, 0.5 + 1e-150, 1.0, -3.0, 1e150, 1.7e308}) {
      const std::vector<double> window{x, 0.5, x, 0.5, 0.5};
      const std::optional<std::vector<svm_node>> nodes = pipeline.svm_nodes(window);
      const std::optional<int> theirs =
          nodes ? std::optional<int>(pipeline.svm_clf().predict(nodes->data())) : std::nullopt;
      EXPECT_EQ(pipeline.predict(window), theirs) << x;
      if (nodes) {
        std::vector<double> z;
        for (std::size_t j = 0; j + 1 < nodes->size(); ++j) z.push_back((*nodes)[j].value);
        expect_agreement(pipeline.svm_clf(), z, fmt::format("window value {}", x));
      }
    }
  }
}

}  // namespace
}  // namespace vemora
