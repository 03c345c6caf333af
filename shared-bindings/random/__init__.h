// The random module: a small, fast, non-cryptographic generator whose state
// lives outside the Python heap, so a sequence carries on from one pass to
// the next. The first draw after power-up seeds it from the hardware source.
#pragma once

#include <cstdint>

#include "py/obj.h"

extern const vx_obj_module_t random_module;

// Restarts the generator from seed: the same seed gives the same sequence.
void shared_modules_random_seed(uint32_t seed);
// The low n bits (1..32) of one output.
uint32_t shared_modules_random_getrandbits(uint8_t n);
// start + step * r for r uniform in 0..count-1, where count is the number of
// values the range holds; the caller checks that count >= 1 and step != 0.
int32_t shared_modules_random_randrange(int32_t start, int32_t stop, int32_t step);
// A float in [0.0, 1.0).
float shared_modules_random_random();
// a + (b - a) * random(), in single precision.
float shared_modules_random_uniform(float a, float b);
// Uniform in 0..n-1 (n >= 1), without modulo bias.
uint32_t shared_modules_random_below(uint32_t n);
// The number of values of range(start, stop, step), computed without
// overflow; 0 or less when the range is empty (step != 0).
int64_t shared_modules_random_range_count(int32_t start, int32_t stop, int32_t step);
