// Two-level segregated fit allocator: constant-time allocate and free over
// one or more caller-supplied memory pools, with no lock and no system calls.
//
// Free blocks are kept in lists indexed by two levels: the first level is the
// power of two of the size, the second splits each power-of-two range into
// TLSF_SL_COUNT equal parts. Two bitmaps say which lists are non-empty, so a
// fitting list is found with two bit scans. Requests are rounded up to the
// start of the next list ("good fit"), so the head of any list found fits
// without walking it. Freed blocks merge with free physical neighbours at once.
//
// Every block has an 8-byte header (the previous block's address, used only
// while that block is free, and the size with two flags); payloads are 8-byte
// aligned and block sizes are multiples of 8.
#pragma once

#include <cstddef>
#include <cstdint>

typedef void *tlsf_t;
typedef void *tlsf_pool_t;

#define TLSF_ALIGN_SIZE (8u)
#define TLSF_SL_COUNT_LOG2 (5u)
#define TLSF_SL_COUNT (1u << TLSF_SL_COUNT_LOG2)

// Bytes the control structure takes for pools of at most max_pool_size bytes.
size_t tlsf_size(size_t max_pool_size);
// Bytes a pool loses to bookkeeping (its first header and end marker).
size_t tlsf_pool_overhead();
// Bytes each allocation costs beyond its payload.
size_t tlsf_alloc_overhead();

// Builds the allocator at mem for pools of at most max_pool_size bytes; null
// when mem is not 8-byte aligned or max_pool_size is unusable.
tlsf_t tlsf_create(void *mem, size_t max_pool_size);
// Builds the allocator at the start of mem and makes the rest of the bytes
// its first pool; null when there is not room for both.
tlsf_t tlsf_create_with_pool(void *mem, size_t bytes, size_t max_pool_size);
tlsf_pool_t tlsf_get_pool(tlsf_t tlsf);
// Adds [mem, mem + bytes) as a pool (edges not on an 8-byte boundary are
// trimmed off); null when the range is too small or larger than the
// allocator's maximum pool size.
tlsf_pool_t tlsf_add_pool(tlsf_t tlsf, void *mem, size_t bytes);
void tlsf_remove_pool(tlsf_t tlsf, tlsf_pool_t pool);

void *tlsf_malloc(tlsf_t tlsf, size_t bytes);
void *tlsf_realloc(tlsf_t tlsf, void *ptr, size_t size);
void tlsf_free(tlsf_t tlsf, void *ptr);

// Payload size of an allocated block (at least what was asked for).
size_t tlsf_block_size(void *ptr);
// Largest request that a free block of block_size bytes is sure to satisfy:
// the size rounded down to the start of its second-level list.
size_t tlsf_fit_size(tlsf_t tlsf, size_t block_size);

typedef void (*tlsf_walker)(void *ptr, size_t size, int used, void *user);
// Calls walker for every block of the pool in address order.
void tlsf_walk_pool(tlsf_pool_t pool, tlsf_walker walker, void *user);

// Integrity checks for tests and debugging: the number of faults found (0 when
// consistent). tlsf_check walks the free lists and bitmaps, tlsf_check_pool
// the physical chain of one pool.
int tlsf_check(tlsf_t tlsf);
int tlsf_check_pool(tlsf_pool_t pool);
