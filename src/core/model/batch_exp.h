#pragma once
// exp() over an array of values, written so that the compiler turns the loop into vector
// code (no table look-up, no branch, no call): the live classifier takes one exponential
// per support vector for every window, and a scalar call per value would cost more than
// all the arithmetic around it. Accurate to a few units in the last place over the range
// it is used for, so results agree with std::exp far inside any tolerance that matters.
#include <span>

namespace vemora {

// values[i] = exp(values[i]) for every i, in place. Meant for arguments <= 0 (kernel
// values, exp(-gamma * distance)); arguments from -745.2 to -708 give their subnormal
// results (as std::exp does, within one unit of the smallest subnormal), arguments below
// give 0, NaN stays NaN, arguments above 0 are computed as well up to 709.
void exp_in_place(std::span<double> values);

}  // namespace vemora
