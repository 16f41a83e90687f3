// The linear discriminant baseline against an independent implementation: the expected
// figures are scikit-learn 1.2.1's (numpy 1.24.2), LinearDiscriminantAnalysis with solver
// 'lsqr' and priors from the data, printed by tests/model/lda_reference.py (Debian's
// python3-sklearn) for the very rows below.
#include "core/model/linear_discriminant.h"

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <vector>

namespace vemora {
namespace {

struct LdaRow {
  std::array<double, 4> x;
  int label;
};

// Three overlapping classes of 12, 9 and 8 rows (lda_reference.py says how they were made).
const std::vector<LdaRow> lda_rows = {
    {{0.00, 0.36, -0.33, -1.07}, 1},   {{-0.55, -1.19, 0.07, 1.61}, 1},
    {{-0.59, -0.74, 0.59, 0.43}, 1},   {{0.13, -1.12, -0.04, 0.83}, 1},
    {{-1.61, -0.55, -2.28, -1.55}, 1}, {{-2.21, -0.28, -1.52, 0.33}, 1},
    {{0.19, -0.22, -3.02, -0.65}, 1},  {{-0.06, 0.14, -1.84, -0.57}, 1},
    {{-1.17, -0.97, 1.27, -0.97}, 1},  {{-0.04, 1.06, -0.70, -0.13}, 1},
    {{0.13, 0.08, -1.47, 0.09}, 1},    {{1.63, -1.86, 1.03, 0.14}, 1},
    {{0.73, 3.40, 1.41, -1.44}, 2},    {{1.59, 1.69, 0.27, 0.82}, 2},
    {{1.42, 1.80, 2.23, -0.81}, 2},    {{1.74, 0.44, 0.65, -1.42}, 2},
    {{0.80, 0.76, 1.58, 1.37}, 2},     {{-0.09, 0.05, 1.28, -2.39}, 2},
    {{0.94, 0.88, 2.01, 0.83}, 2},     {{1.11, 0.56, 0.20, 1.83}, 2},
    {{0.99, 0.64, 0.92, -0.14}, 2},    {{0.26, 0.66, 0.99, 0.47}, 3},
    {{1.90, 2.78, 0.97, 1.80}, 3},     {{0.09, 3.26, 0.99, 1.70}, 3},
    {{-1.05, 2.42, -1.03, -1.44}, 3},  {{0.13, 0.92, 1.20, 3.69}, 3},
    {{-0.50, 1.25, 1.25, 1.59}, 3},    {{0.29, 1.75, 1.84, 1.62}, 3},
    {{-0.74, 1.90, 1.04, -0.27}, 3},
};

const std::vector<std::array<double, 4>> lda_queries = {
    {0.0, 0.0, 0.0, 0.0}, {1.5, 1.0, 0.5, 0.0}, {0.5, 2.0, 1.0, 1.0}, {0.8, 1.0, 0.6, 0.4}};

// scikit-learn's decision_function for the queries: one value per class 1, 2, 3.
const std::vector<std::vector<double>> sklearn_query_scores = {
    {-1.4047789387261713, -3.8190805643568444, -5.733679479239974},
    {-3.13774290543565, 0.8123616356682097, -2.995476508090527},
    {-4.0483220845861645, 1.6470854144166402, 3.1620639867436093},
    {-2.987029507801073, -0.15163450533828193, -1.7537212307496484},
};
// scikit-learn's predictions for the rows themselves: 28 of 29 right, the first row of
// class 3 taken for class 2.
const std::vector<int> sklearn_row_predictions = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2,
                                                  2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3};

// The rows with `extra` columns of the value `constant` appended to each.
struct LdaData {
  std::vector<double> values;
  std::vector<int> labels;
  std::size_t columns = 4;
};
LdaData lda_data(std::size_t extra = 0, double constant = 5.0) {
  LdaData data;
  data.columns = 4 + extra;
  for (const LdaRow& row : lda_rows) {
    data.values.insert(data.values.end(), row.x.begin(), row.x.end());
    data.values.insert(data.values.end(), extra, constant);
    data.labels.push_back(row.label);
  }
  return data;
}

std::vector<double> with_constant(const std::array<double, 4>& x, std::size_t extra) {
  std::vector<double> values(x.begin(), x.end());
  values.insert(values.end(), extra, 5.0);
  return values;
}

// A constant column makes the pooled covariance singular: scikit-learn's least-squares
// solve gives it no weight, and so must the fit here, with the same discriminants.
TEST(LinearDiscriminant, MatchesScikitLearnWithAndWithoutASingularCovariance) {
  for (const std::size_t extra : {0u, 1u}) {
    SCOPED_TRACE(extra);
    const LdaData data = lda_data(extra);
    LinearDiscriminant lda;
    ASSERT_NO_THROW(lda.fit(data.values, data.columns, data.labels));
    EXPECT_EQ(lda.classes(), (std::vector<int>{1, 2, 3}));
    std::vector<int> predicted;
    for (const LdaRow& row : lda_rows)
      predicted.push_back(lda.predict(with_constant(row.x, extra)));
    EXPECT_EQ(predicted, sklearn_row_predictions);
    const std::vector<int> query_predictions = {1, 2, 3, 2};
    for (std::size_t q = 0; q < lda_queries.size(); ++q) {
      const std::vector<double> x = with_constant(lda_queries[q], extra);
      const std::vector<double> scores = lda.decision_values(x);
      ASSERT_EQ(scores.size(), 3u);
      for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(scores[k], sklearn_query_scores[q][k], 1e-9);
      EXPECT_EQ(lda.predict(x), query_predictions[q]);
    }
  }
}

// Nothing varies within any class: no direction has spread, every weight is 0 and the
// priors alone decide, for the class with the most rows (class 1, 12 of 29).
TEST(LinearDiscriminant, AllColumnsConstantFallsBackOnThePriors) {
  LdaData data = lda_data();
  for (double& value : data.values) value = 2.5;
  LinearDiscriminant lda;
  ASSERT_NO_THROW(lda.fit(data.values, data.columns, data.labels));
  EXPECT_EQ(lda.predict(std::vector<double>{2.5, 2.5, 2.5, 2.5}), 1);
  EXPECT_EQ(lda.predict(std::vector<double>{-9.0, 0.0, 9.0, 1.0}), 1);
}

TEST(LinearDiscriminant, RefusesWhatItCannotFitOrAsk) {
  LinearDiscriminant lda;
  EXPECT_FALSE(lda.fitted());
  EXPECT_THROW(lda.predict(std::vector<double>{0, 0, 0, 0}), std::logic_error);
  const LdaData data = lda_data();
  EXPECT_THROW(lda.fit({}, 4, {}), std::invalid_argument);
  EXPECT_THROW(lda.fit(data.values, 0, data.labels), std::invalid_argument);
  const std::vector<int> short_labels(data.labels.begin(), data.labels.end() - 1);
  EXPECT_THROW(lda.fit(data.values, data.columns, short_labels), std::invalid_argument);
  EXPECT_FALSE(lda.fitted()) << "a refused fit leaves nothing fitted";
  lda.fit(data.values, data.columns, data.labels);
  EXPECT_THROW(lda.predict(std::vector<double>{0, 0, 0}), std::logic_error);
}

}  // namespace
}  // namespace vemora
