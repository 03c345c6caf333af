// Build-wide configuration of the interpreter core.
#pragma once

#include <cstddef>
#include <cstdint>

static_assert(sizeof(void *) == 4, "Velorin is a 32-bit firmware: build with -m32");
static_assert(sizeof(float) == 4, "single-precision float must be 32 bits");

// Machine-word integers, as wide as an object word.
typedef intptr_t vx_int_t;
typedef uintptr_t vx_uint_t;

#define VX_BYTES_PER_WORD (sizeof(vx_uint_t))
#define VX_BITS_PER_WORD (VX_BYTES_PER_WORD * 8)

// Small integers hold 31 bits (the word minus its tag bit).
#define VX_SMALL_INT_MIN ((vx_int_t)(-0x40000000))
#define VX_SMALL_INT_MAX ((vx_int_t)0x3fffffff)

// qstr numbers have 19 bits in an object word.
#define QSTR_MAX_NUMBER ((1u << 19) - 1)

#ifndef VX_DEBUG
#define VX_DEBUG 0
#endif

#define VX_LIKELY(x) __builtin_expect(!!(x), 1)
#define VX_UNLIKELY(x) __builtin_expect(!!(x), 0)
#define VX_NORETURN [[noreturn]]
#define VX_ALWAYS_INLINE inline __attribute__((always_inline))
#define VX_NOINLINE __attribute__((noinline))
#define VX_ARRAY_SIZE(a) (sizeof(a) / sizeof((a)[0]))

#if defined(__SANITIZE_ADDRESS__) || defined(VX_SANITIZE)
#define VX_NO_SANITIZE_ADDRESS __attribute__((no_sanitize_address))
#else
#define VX_NO_SANITIZE_ADDRESS
#endif
