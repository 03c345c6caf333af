// Board services for the interpreter core on a plain host (unit tests,
// benchmarks): a port heap over the system allocator with the size of the
// board's outer heap, the console on stdout (or a sink the caller sets), and
// time and preemption stubs.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>

#include "py/vxhal.h"
#include "supervisor/port_heap.h"
#include "supervisor/shared/safe_mode.h"
#include "tests/host/host_port.h"

// The three on-chip regions the board offers: 512 + 512 + 256 KiB.
static const size_t port_heap_budget = (512 + 512 + 256) * 1024;
static size_t port_heap_used = 0;

void port_heap_init() {}

void *port_malloc(size_t size, bool dma_capable) {
    if (port_heap_used + size > port_heap_budget) {
        return nullptr;
    }
    // 16-byte alignment, as the collector's areas want.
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
        memcpy(p, ptr, std::min(size, malloc_usable_size(ptr)));
        port_free(ptr);
    }
    return p;
}

size_t port_heap_get_largest_free_size() {
    size_t left = port_heap_used < port_heap_budget ? port_heap_budget - port_heap_used : 0;
    return left > 64 ? (left - 64) & ~(size_t)15 : 0;
}

size_t host_port_heap_used() {
    return port_heap_used;
}

static void stdout_sink(const char *str, size_t len) {
    fwrite(str, 1, len, stdout);
}
void (*host_console_sink)(const char *str, size_t len) = stdout_sink;

void vx_hal_stdout_tx_strn(const char *str, size_t len) {
    host_console_sink(str, len);
}

void vx_hal_stdout_tx_strn_cooked(const char *str, size_t len) {
    size_t start = 0;
    for (size_t i = 0; i < len; i++) {
        if (str[i] == '\n') {
            host_console_sink(str + start, i - start);
            host_console_sink("\r\n", 2);
            start = i + 1;
        }
    }
    host_console_sink(str + start, len - start);
}

int (*host_stdin_source)() = nullptr;

int vx_hal_stdin_rx_chr() {
    return host_stdin_source != nullptr ? host_stdin_source() : -1;
}

uintptr_t vx_hal_stdio_poll(uintptr_t) {
    return 0;
}

vx_uint_t vx_hal_ticks_ms() {
    return 0;
}

void vx_hal_delay_ms(vx_uint_t) {}

volatile int32_t vx_hal_preempt_budget = 1 << 30;
void (*host_preempt_hook)() = nullptr;
void vx_hal_preempt_slow() {
    vx_hal_preempt_budget = 1 << 30;
    if (host_preempt_hook != nullptr) {
        host_preempt_hook();
    }
}

void reset_into_safe_mode(safe_mode_t reason) {
    fprintf(stderr, "reset into safe mode: %d\n", (int)reason);
    abort();
}

