// The outer heap: a TLSF allocator over the board's RAM regions, beside the
// C library's allocator, whose arena is in the first region.
#include "supervisor/port_heap.h"

#include <cstdlib>

#include <zephyr/devicetree.h>
#include <zephyr/kernel.h>
#include <zephyr/linker/linker-defs.h>

#include "debug_probe.h"
#include "ports/zephyr/supervisor/port_heap_state.h"

namespace {

// The board's largest RAM, the allocator's maximum pool size.
constexpr uint32_t velordisk_max_ram_size = 0x4000000;
constexpr size_t NO_POOL_LARGEST_FREE = 0x10000;

port_heap_state_t s;
// A fault test (the debug probe holds the RAM full): nothing of this size
// or more can be had.
constexpr size_t RAM_FULL_LIMIT = 1024;
bool ram_full;
uint32_t g_fault_countdown;  // allocations left before the injected failure
bool g_fault_hit;

// True when this allocation is the one chosen to fail.
bool fault_now() {
    if (g_fault_countdown == 0 || --g_fault_countdown != 0) {
        return false;
    }
    g_fault_hit = true;
    return true;
}

// The regions in the order they are offered: the SDRAM after the firmware
// image, then the on-chip RAM.
void fill_ram_bounds() {
    s.ram_bounds[0][0] = (uintptr_t)_image_ram_end;
    s.ram_bounds[0][1] = DT_REG_ADDR(DT_NODELABEL(sdram0)) + DT_REG_SIZE(DT_NODELABEL(sdram0));
    s.ram_bounds[1][0] = DT_REG_ADDR(DT_NODELABEL(ocram1));
    s.ram_bounds[1][1] = s.ram_bounds[1][0] + DT_REG_SIZE(DT_NODELABEL(ocram1));
    s.ram_bounds[2][0] = DT_REG_ADDR(DT_NODELABEL(ocram2));
    s.ram_bounds[2][1] = s.ram_bounds[2][0] + DT_REG_SIZE(DT_NODELABEL(ocram2));
    s.ram_bounds[3][0] = DT_REG_ADDR(DT_NODELABEL(ocram));
    s.ram_bounds[3][1] = s.ram_bounds[3][0] + DT_REG_SIZE(DT_NODELABEL(ocram));
}

bool in_system_arena(const void *ptr) {
    uintptr_t p = (uintptr_t)ptr;
    return p >= s.zephyr_malloc_bottom && p < s.zephyr_malloc_top;
}

// Whether ptr lies in a region that became an outer-heap pool. A block from
// the C library's allocator is never inside one, wherever its arena is, so
// this keeps a fallback block out of TLSF even when the arena was not found
// in any region.
bool in_tlsf_pool(const void *ptr) {
    uintptr_t p = (uintptr_t)ptr;
    for (int i = 0; i < PORT_HEAP_REGIONS; i++) {
        if (s.pools[i] != nullptr && p >= s.ram_bounds[i][0] && p < s.ram_bounds[i][1]) {
            return true;
        }
    }
    return false;
}

bool owned_by_tlsf(const void *ptr) {
    return s.valid_pool_count > 0 && !in_system_arena(ptr) && in_tlsf_pool(ptr);
}

void find_largest(void *ptr, size_t size, int used, void *user) {
    (void)ptr;
    size_t *largest = (size_t *)user;
    if (!used && size > *largest) {
        *largest = size;
    }
}

}  // namespace

void port_heap_init() {
    fill_ram_bounds();
    ram_full = debug_probe_ram_full();
    // Where the C library's arena is: the region holding it is left to it.
    void *probe = malloc(32);
    uintptr_t zephyr_malloc_addr = (uintptr_t)probe;
    free(probe);

    for (int i = 0; i < PORT_HEAP_REGIONS; i++) {
        uintptr_t begin = s.ram_bounds[i][0];
        uintptr_t end = s.ram_bounds[i][1];
        size_t size = end - begin;
        if (size < 1024) {
            printk("Skipping region because the linker filled it up.\n");
            continue;
        }
        if (zephyr_malloc_addr >= begin && zephyr_malloc_addr < end) {
            s.zephyr_malloc_bottom = begin;
            s.zephyr_malloc_top = end;
            printk("Skipping region because Zephyr malloc is within bounds\n");
            s.pools[i] = nullptr;
            continue;
        }
        printk("Init heap at %p - %p with size %d\n", (void *)begin, (void *)end, (int)size);
        if (s.valid_pool_count == 0) {
            s.heap = tlsf_create_with_pool((void *)begin, size, velordisk_max_ram_size);
            if (s.heap == nullptr) {
                printk("Heap creation failed at %p; trying the next region\n", (void *)begin);
                s.pools[i] = nullptr;
            } else {
                s.pools[i] = tlsf_get_pool(s.heap);
                s.valid_pool_count++;
            }
        } else {
            // The first 4 bytes of an added region are left out.
            s.pools[i] = tlsf_add_pool(s.heap, (void *)(begin + 4), size - 4);
            s.valid_pool_count++;
        }
    }
}

void *port_malloc(size_t size, bool dma_capable) {
    (void)dma_capable;
    if (fault_now() || (ram_full && size >= RAM_FULL_LIMIT)) {
        return nullptr;
    }
    if (s.valid_pool_count > 0) {
        void *p = tlsf_malloc(s.heap, size);
        if (p != nullptr) {
            s.tlsf_heap_used += tlsf_block_size(p);
            if (s.tlsf_heap_used > s.tlsf_heap_peak) {
                s.tlsf_heap_peak = s.tlsf_heap_used;
            }
            return p;
        }
    }
    return malloc(size);
}

void port_free(void *ptr) {
    if (ptr == nullptr) {
        return;
    }
    if (!owned_by_tlsf(ptr)) {
        free(ptr);
        return;
    }
    s.tlsf_heap_used -= tlsf_block_size(ptr);
    tlsf_free(s.heap, ptr);
}

void *port_realloc(void *ptr, size_t size, bool dma_capable) {
    if (ptr == nullptr) {
        return port_malloc(size, dma_capable);
    }
    if (!owned_by_tlsf(ptr)) {
        return realloc(ptr, size);
    }
    if (size == 0) {
        port_free(ptr);
        return nullptr;
    }
    if (fault_now() || (ram_full && size >= RAM_FULL_LIMIT)) {
        return nullptr;
    }
    size_t old = tlsf_block_size(ptr);
    void *p = tlsf_realloc(s.heap, ptr, size);
    if (p != nullptr) {
        s.tlsf_heap_used += tlsf_block_size(p) - old;
        if (s.tlsf_heap_used > s.tlsf_heap_peak) {
            s.tlsf_heap_peak = s.tlsf_heap_used;
        }
    }
    return p;
}

size_t port_heap_get_largest_free_size() {
    if (ram_full) {
        return RAM_FULL_LIMIT - 1;
    }
    if (s.valid_pool_count == 0) {
        return NO_POOL_LARGEST_FREE;
    }
    size_t largest = 0;
    for (int i = 0; i < PORT_HEAP_REGIONS; i++) {
        if (s.pools[i] != nullptr) {
            tlsf_walk_pool(s.pools[i], find_largest, &largest);
        }
    }
    return tlsf_fit_size(s.heap, largest);
}

uint32_t port_heap_fault_after(uint32_t n) {
    uint32_t left = g_fault_countdown;
    g_fault_countdown = n;
    if (n != 0) {
        g_fault_hit = false;  // disarming keeps what happened
    }
    return left;
}

bool port_heap_fault_fired() {
    return g_fault_hit;
}

const port_heap_state_t *port_heap_state() {
    return &s;
}
