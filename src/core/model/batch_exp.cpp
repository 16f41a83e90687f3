#include "core/model/batch_exp.h"

#include <bit>
#include <cstdint>
#include <limits>

#include "core/model/vector_clones.h"

namespace vemora {
namespace {

// exp(x) = 2^n * exp(r) with n = round(x / ln 2) and |r| <= ln 2 / 2. ln 2 is split in a
// high part with trailing zero bits (n * ln2_high is exact for |n| < 2^11) and the rest,
// so r keeps its precision (Cody and Waite).
constexpr double inv_ln2 = 1.4426950408889634074;
constexpr double ln2_high = 6.93147180369123816490e-01;
constexpr double ln2_low = 1.90821492927058770002e-10;
// Adding 1.5 * 2^52 rounds to a whole number and leaves it in the low mantissa bits,
// where integer vector instructions can shift it into an exponent.
constexpr double round_shifter = 6755399441055744.0;
constexpr double lowest_argument = -745.2;         // below, even the smallest subnormal rounds to 0
constexpr double lowest_normal_argument = -708.0;  // below, the result is subnormal
constexpr double highest_argument = 709.0;         // above, it overflows
// A subnormal result is built 2^64 times larger, where its exponent still fits the
// exponent field, and scaled down by one multiplication that rounds it once.
constexpr double subnormal_lift = 64.0;
constexpr double subnormal_drop = 0x1p-64;
constexpr double infinity = std::numeric_limits<double>::infinity();

// exp(r) for |r| <= 0.347 by its Taylor series to degree 13: the first term left out is
// below 5e-18, far under half a unit in the last place.
double exp_near_zero(double r) {
  constexpr double c2 = 1.0 / 2, c3 = 1.0 / 6, c4 = 1.0 / 24, c5 = 1.0 / 120, c6 = 1.0 / 720;
  constexpr double c7 = 1.0 / 5040, c8 = 1.0 / 40320, c9 = 1.0 / 362880, c10 = 1.0 / 3628800;
  constexpr double c11 = 1.0 / 39916800, c12 = 1.0 / 479001600, c13 = 1.0 / 6227020800;
  double p = c13 * r + c12;
  p = p * r + c11;
  p = p * r + c10;
  p = p * r + c9;
  p = p * r + c8;
  p = p * r + c7;
  p = p * r + c6;
  p = p * r + c5;
  p = p * r + c4;
  p = p * r + c3;
  p = p * r + c2;
  p = p * r + 1.0;
  return p * r + 1.0;
}

double exp_one(double x) {
  double clamped = x < lowest_argument ? lowest_argument : x;
  clamped = clamped > highest_argument ? highest_argument : clamped;
  const double shifted = clamped * inv_ln2 + round_shifter;
  const double n = shifted - round_shifter;
  const double r = (clamped - n * ln2_high) - n * ln2_low;
  const double p = exp_near_zero(r);
  const bool subnormal = clamped < lowest_normal_argument;
  const double lifted = subnormal ? shifted + subnormal_lift : shifted;
  // n sits in the low bits of `shifted`; moved to the exponent field it scales p by 2^n.
  const std::uint64_t scale = std::bit_cast<std::uint64_t>(lifted) << 52;
  const double raised = std::bit_cast<double>(std::bit_cast<std::uint64_t>(p) + scale);
  const double scaled = subnormal ? raised * subnormal_drop : raised;
  const double low_done = x < lowest_argument ? 0.0 : scaled;
  const double high_done = x > highest_argument ? infinity : low_done;
  return x == x ? high_done : x;  // NaN stays NaN
}

}  // namespace

VEMORA_VECTOR_CLONES void exp_in_place(std::span<double> values) {
  double* const v = values.data();
  const std::size_t n = values.size();
#pragma omp simd
  for (std::size_t i = 0; i < n; ++i) v[i] = exp_one(v[i]);
}

}  // namespace vemora
