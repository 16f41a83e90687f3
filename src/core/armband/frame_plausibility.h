#pragma once
// How much a run of 208 bytes looks like an armband frame read at its true boundary.
//
// The frame has no marker, so the only evidence of where a frame starts is what its
// bytes mean. The FSR bytes can be anything (every byte is a valid reading), but the
// twelve IMU floats of a sensor are not: gravity, angular velocity, linear acceleration
// and Euler angles all lie well within 2^-30 .. 2^16 in magnitude whatever the units, or
// are exactly zero (a sensor's resolution is far coarser than 2^-30, and its ranges far
// below 65536). Bytes read out of step give floats whose exponent comes from an FSR byte
// or from a mantissa byte, which is spread over the whole range: a random 4-byte pattern
// lands in the band a little less than one time in five (an FSR byte of 49..71 or
// 177..199 as the top byte does).
#include <cstddef>
#include <cstdint>
#include <span>

namespace vemora {

// True for the values an IMU gives: zero of either sign, or a finite magnitude within
// 2^-30 .. 2^16. NaN, infinities, subnormals and other tiny or huge values are false:
// an armband may send them now and then, but a frame full of them is most likely bytes
// read out of step.
bool imu_float_plausible(float value);

// How many of the twelve IMU floats of the frame at the start of `frame` (208 bytes or
// more) are not plausible.
std::size_t implausible_imu_floats(std::span<const std::uint8_t> frame);

// IMU float `index` (0..11) of the frame at the start of `frame` (208 bytes or more),
// read little-endian as it stands.
float imu_float_at(std::span<const std::uint8_t> frame, std::size_t index);

}  // namespace vemora
