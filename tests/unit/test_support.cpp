// Board services the interpreter core needs, for unit tests: a port heap over
// the system allocator with the board's outer-heap size, a console captured in
// a buffer, and a test entry that sets the machine stack up.
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <string>

#include <gtest/gtest.h>

#include "py/stackctrl.h"
#include "py/vxhal.h"
#include "supervisor/port_heap.h"
#include "supervisor/shared/safe_mode.h"
#include "tests/unit/test_support.h"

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

size_t test_port_heap_used() {
    return port_heap_used;
}

std::string test_console;

void vx_hal_stdout_tx_strn(const char *str, size_t len) {
    test_console.append(str, len);
}

void vx_hal_stdout_tx_strn_cooked(const char *str, size_t len) {
    for (size_t i = 0; i < len; i++) {
        if (str[i] == '\n') {
            test_console.push_back('\r');
        }
        test_console.push_back(str[i]);
    }
}

int vx_hal_stdin_rx_chr() {
    return -1;
}

vx_uint_t vx_hal_ticks_ms() {
    return 0;
}

void vx_hal_delay_ms(vx_uint_t) {}

volatile int32_t vx_hal_preempt_budget = 1 << 30;
// Called where the board would deliver interrupts (tests set it and the budget).
void (*test_preempt_hook)() = nullptr;
void vx_hal_preempt_slow() {
    vx_hal_preempt_budget = 1 << 30;
    if (test_preempt_hook != nullptr) {
        test_preempt_hook();
    }
}

safe_mode_t test_last_safe_mode = SAFE_MODE_NONE;
void reset_into_safe_mode(safe_mode_t reason) {
    test_last_safe_mode = reason;
    fprintf(stderr, "reset into safe mode: %d\n", (int)reason);
    abort();
}

int main(int argc, char **argv) {
    vx_stack_ctrl_init();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
