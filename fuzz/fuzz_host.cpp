// Board services the interpreter core needs, for fuzz targets on the host: a
// port heap over the system allocator with the board's outer-heap size, a
// console that discards its output, and safe mode as an abort.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>

#include "py/vxhal.h"
#include "supervisor/port_heap.h"
#include "supervisor/shared/safe_mode.h"

static const size_t port_heap_budget = (512 + 512 + 256) * 1024;
static size_t port_heap_used = 0;

void port_heap_init() {}

void *port_malloc(size_t size, bool dma_capable) {
    if (port_heap_used + size > port_heap_budget) {
        return nullptr;
    }
    void *p = aligned_alloc(16, (size + 15) & ~(size_t)15);
    if (p != nullptr) {
        port_heap_used += malloc_usable_size(p);
    }
    return p;
}

void port_free(void *ptr) {
    if (ptr != nullptr) {
        port_heap_used -= malloc_usable_size(ptr);
        free(ptr);
    }
}

void *port_realloc(void *ptr, size_t size, bool dma_capable) {
    void *p = port_malloc(size, dma_capable);
    if (p != nullptr && ptr != nullptr) {
        size_t old = malloc_usable_size(ptr);
        memcpy(p, ptr, old < size ? old : size);
        port_free(ptr);
    }
    return p;
}

size_t port_heap_get_largest_free_size() {
    size_t left = port_heap_used < port_heap_budget ? port_heap_budget - port_heap_used : 0;
    return left > 64 ? (left - 64) & ~(size_t)15 : 0;
}

void vx_hal_stdout_tx_strn(const char *str, size_t len) {}
void vx_hal_stdout_tx_strn_cooked(const char *str, size_t len) {}
int vx_hal_stdin_rx_chr() {
    return -1;
}
vx_uint_t vx_hal_ticks_ms() {
    return 0;
}
void vx_hal_delay_ms(vx_uint_t) {}

volatile int32_t vx_hal_preempt_budget = 1 << 30;
void vx_hal_preempt_slow() {
    vx_hal_preempt_budget = 1 << 30;
}

void reset_into_safe_mode(safe_mode_t reason) {
    fprintf(stderr, "reset into safe mode: %d\n", (int)reason);
    abort();
}
