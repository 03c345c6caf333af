// The random generator: a 32-bit state machine of a pad, two mixing words
// and a byte, stepped once per output, with rejection sampling for ranges.
#include "shared-bindings/random/__init__.h"

#include "shared-bindings/os/__init__.h"
#include "supervisor/shared/tick.h"

static uint32_t yasmarang_pad = 0xeda4baba;
static uint32_t yasmarang_n = 69;
static uint32_t yasmarang_d = 233;
static uint8_t yasmarang_dat = 0;
static bool yasmarang_seeded = false;

static inline uint32_t rotl32(uint32_t v, unsigned k) {
    return (v << k) | (v >> (32 - k));
}

// One output. The first call after power-up takes the pad from the hardware
// random source, or from the clock when there is none.
static uint32_t yasmarang() {
    if (!yasmarang_seeded) {
        yasmarang_seeded = true;
        uint8_t b[4];
        if (common_hal_os_urandom(b, sizeof(b))) {
            yasmarang_pad = (uint32_t)b[0] | ((uint32_t)b[1] << 8) | ((uint32_t)b[2] << 16) | ((uint32_t)b[3] << 24);
        } else {
            yasmarang_pad = (uint32_t)supervisor_ticks_ms64();
        }
    }
    uint32_t t = yasmarang_pad + yasmarang_dat + yasmarang_d * yasmarang_n;
    yasmarang_d ^= rotl32(t, 2);
    yasmarang_pad = rotl32(t, 3);
    yasmarang_n = yasmarang_pad | 2;
    yasmarang_dat = (uint8_t)(yasmarang_dat ^ (yasmarang_d >> 8) ^ yasmarang_pad ^ 1);
    return yasmarang_pad ^ (yasmarang_pad >> 18) ^ (yasmarang_d << 5) ^ ((uint32_t)yasmarang_dat << 1);
}

void shared_modules_random_seed(uint32_t seed) {
    yasmarang_pad = seed;
    yasmarang_n = 69;
    yasmarang_d = 233;
    yasmarang_dat = 0;
    yasmarang_seeded = true;
}

uint32_t shared_modules_random_getrandbits(uint8_t n) {
    uint32_t mask = n >= 32 ? 0xffffffffu : (1u << n) - 1;
    return yasmarang() & mask;
}

uint32_t shared_modules_random_below(uint32_t n) {
    uint32_t mask = 1;
    while ((n & mask) < n) {
        mask = (mask << 1) | 1;
    }
    uint32_t r;
    do {
        r = yasmarang() & mask;
    } while (r >= n);
    return r;
}

int64_t shared_modules_random_range_count(int32_t start, int32_t stop, int32_t step) {
    int64_t span = (int64_t)stop - start;
    return step > 0 ? (span + step - 1) / step : (span + step + 1) / step;
}

int32_t shared_modules_random_randrange(int32_t start, int32_t stop, int32_t step) {
    uint32_t count = (uint32_t)shared_modules_random_range_count(start, stop, step);
    return (int32_t)(start + (int64_t)step * shared_modules_random_below(count));
}

float shared_modules_random_random() {
    uint32_t bits = 0x3f800000u | (yasmarang() & 0x7fffffu);
    float f;
    __builtin_memcpy(&f, &bits, sizeof(f));
    return f - 1.0f;
}

float shared_modules_random_uniform(float a, float b) {
    return a + (b - a) * shared_modules_random_random();
}
