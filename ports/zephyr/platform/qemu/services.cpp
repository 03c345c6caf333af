// Small system services on the emulated machine: the kernel console (its
// own UART), rebooting through the core's system reset request, device
// readiness, the processor's identity and reset cause, random numbers.
#include <cstdio>
#include <cstring>

#include <zephyr/device.h>
#include <zephyr/drivers/hwinfo.h>
#include <zephyr/kernel.h>
#include <zephyr/linker/section_tags.h>
#include <zephyr/random/random.h>
#include <zephyr/sys/reboot.h>

#include "ports/zephyr/platform/kernel/arch.h"
#include "ports/zephyr/platform/qemu/cortex_m.h"

void z_uart_klog(const char *text, size_t len);

namespace {

// What the last run left in no-init RAM: zero after power-on (the machine's
// RAM starts cleared), RUNNING once started, SOFTWARE on the way through
// sys_reboot. A reset while RUNNING came from outside: the reset pin.
constexpr uint32_t MARK_RUNNING = 0x52554e21u;
constexpr uint32_t MARK_SOFTWARE = 0x53575254u;
__noinit uint32_t g_reset_mark;
uint32_t g_reset_cause;

uint64_t g_rand_state;

uint64_t next_random() {
    if (g_rand_state == 0) {
        g_rand_state = 0x9e3779b97f4a7c15ull ^ z_arch_clock_ns();
    }
    g_rand_state ^= g_rand_state >> 12;
    g_rand_state ^= g_rand_state << 25;
    g_rand_state ^= g_rand_state >> 27;
    return g_rand_state * 0x2545f4914f6cdd1dull;
}

}  // namespace

void z_reset_cause_init() {
    g_reset_cause = g_reset_mark == MARK_SOFTWARE ? RESET_SOFTWARE
                    : g_reset_mark == MARK_RUNNING ? RESET_PIN
                                                   : RESET_POR;
    g_reset_mark = MARK_RUNNING;
}

void vprintk(const char *fmt, va_list ap) {
    char buf[256];
    int n = vsnprintf(buf, sizeof buf, fmt, ap);
    if (n < 0) {
        return;
    }
    z_uart_klog(buf, (size_t)n < sizeof buf ? (size_t)n : sizeof buf - 1);
}

void printk(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vprintk(fmt, ap);
    va_end(ap);
}

void sys_reboot(int type) {
    (void)type;
    irq_lock();
    g_reset_mark = MARK_SOFTWARE;
    __asm volatile("dsb");
    CM_AIRCR = CM_AIRCR_SYSRESETREQ;
    __asm volatile("dsb");
    for (;;) {
    }
}

bool device_is_ready(const device *dev) {
    return dev != nullptr && (dev->ready_fn == nullptr || dev->ready_fn(dev));
}

// The machine has no unique identifier: every one reads the same.
ssize_t hwinfo_get_device_id(uint8_t *buffer, size_t length) {
    static const uint8_t id[8] = {'V', 'X', 'M', 'P', 'S', '2', 0x05, 0x00};
    size_t n = length < sizeof id ? length : sizeof id;
    memcpy(buffer, id, n);
    return (ssize_t)n;
}

int hwinfo_get_reset_cause(uint32_t *cause) {
    *cause = g_reset_cause;
    return 0;
}

int hwinfo_clear_reset_cause() {
    g_reset_cause = 0;
    return 0;
}

int hwinfo_get_supported_reset_cause(uint32_t *supported) {
    *supported = RESET_POR | RESET_PIN | RESET_SOFTWARE;
    return 0;
}

// The machine has no entropy source: numbers come from a generator seeded
// by the clock when first asked, which is not a secret.
int sys_csrand_get(void *dst, size_t len) {
    sys_rand_get(dst, len);
    return 0;
}

void sys_rand_get(void *dst, size_t len) {
    uint8_t *p = (uint8_t *)dst;
    while (len > 0) {
        uint64_t r = next_random();
        size_t n = len < sizeof r ? len : sizeof r;
        memcpy(p, &r, n);
        p += n;
        len -= n;
    }
}

uint32_t sys_rand32_get() {
    return (uint32_t)next_random();
}
