// A look inside the outer heap, for tests and diagnostics.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lib/tlsf/tlsf.h"

#define PORT_HEAP_REGIONS 4

struct port_heap_state_t {
    uintptr_t ram_bounds[PORT_HEAP_REGIONS][2];
    tlsf_pool_t pools[PORT_HEAP_REGIONS];
    uint8_t valid_pool_count;
    tlsf_t heap;
    uintptr_t zephyr_malloc_bottom;
    uintptr_t zephyr_malloc_top;
    uint32_t tlsf_heap_used;
    uint32_t tlsf_heap_peak;  // high-water mark of tlsf_heap_used
};

const port_heap_state_t *port_heap_state();
