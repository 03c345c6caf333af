// The collected heap: 16-byte blocks, mark and sweep, conservative roots.
#pragma once

#include "py/vxconfig.h"

#define BYTES_PER_BLOCK (16)
#define BITS_PER_BYTE (8)

#define GC_ALLOC_FLAG_HAS_FINALISER (1)
#define GC_ALLOC_FLAG_DO_NOT_COLLECT (2)

struct gc_info_t {
    size_t total;
    size_t used;
    size_t free;
    size_t max_free;
    size_t num_1block;
    size_t num_2block;
    size_t max_block;
    size_t max_new_split;
};

void gc_init(void *start, void *end);
void gc_add(void *start, void *end);
void gc_deinit();

void gc_lock();
void gc_unlock();
bool gc_is_locked();

void gc_collect();
void gc_collect_start();
void gc_collect_root(void **ptrs, size_t len);
void gc_collect_ptr(void *ptr);
void gc_collect_end();
void gc_sweep_all();

void *gc_alloc(size_t n_bytes, unsigned int alloc_flags);
void gc_free(void *ptr);
size_t gc_nbytes(const void *ptr);
void *gc_realloc(void *ptr, size_t n_bytes, bool allow_move);

bool gc_ptr_on_heap(const void *ptr);
// Allocation-failure injection for tests: the nth allocation (or growth in
// place) from now fails as if the heap were exhausted; 0 turns it off.
// Returns how many allocations the previous arming still had to go.
// gc_fault_fired says whether it has happened since it was armed.
uint32_t gc_fault_after(uint32_t n);
bool gc_fault_fired();
bool gc_alloc_possible();
void gc_info(gc_info_t *info);
size_t gc_get_max_new_split();
// Figures for measuring a program's memory: the most bytes the collector
// found still in use after any collection (the live data at the busiest
// collection), and the most pool bytes the heap's areas ever held together.
// Kept across passes.
size_t gc_live_peak_bytes();
size_t gc_heap_peak_bytes();
void gc_dump_info(const struct vx_print_t *print);

// Extra roots: every word in [start, end) and the ones the port and other
// subsystems register.
void gc_collect_root_range(void *start, void *end);
// Roots owned by other subsystems (port, background callbacks, displays, USB).
void gc_collect_extra_roots();
