// Small system services: the kernel console, rebooting, device readiness,
// the processor's identity and reset cause, random numbers.
#include <cstdio>
#include <cstring>
#include <sys/random.h>

#include <zephyr/device.h>
#include <zephyr/drivers/hwinfo.h>
#include <zephyr/random/random.h>
#include <zephyr/sys/reboot.h>

#include "ports/zephyr/platform/kernel/kernel_internal.h"
#include "sim/board.h"
#include "sim/cpu.h"

// Serves small system requests from the simulated board and processor. Console text is formatted
// here and passed to the board log, identity and reset cause come from the shared link structure,
// and a reboot ends in a board exit. Random bytes come from the simulator's generator or, for the
// secure call without a virtual clock, from the host.
void vprintk(const char *fmt, va_list ap) {
    char buf[512];
    int n = vsnprintf(buf, sizeof buf, fmt, ap);
    if (n < 0) {
        return;
    }
    // vsnprintf returns the untruncated length, so a 600-character message is logged as its first
    // 511.
    sim_board_klog(buf, (size_t)n < sizeof buf ? (size_t)n : sizeof buf - 1);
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
    sim_board_exit(SIM_EXIT_REBOOT);
}

bool device_is_ready(const device *dev) {
    // A device without a ready function counts as ready; a null device does not.
    return dev != nullptr && (dev->ready_fn == nullptr || dev->ready_fn(dev));
}

ssize_t hwinfo_get_device_id(uint8_t *buffer, size_t length) {
    const sim_link_t *l = sim_link();
    // A short buffer gets a truncated identity, and the return value tells how many bytes were
    // copied.
    size_t n = length < sizeof l->device_id ? length : sizeof l->device_id;
    memcpy(buffer, l->device_id, n);
    return (ssize_t)n;
}

int hwinfo_get_reset_cause(uint32_t *cause) {
    uint32_t c = sim_link()->reset_cause;
    uint32_t out = 0;
    // Several causes can be reported together; link bits outside these five are dropped.
    out |= (c & SIM_RESET_POWER_ON) ? RESET_POR : 0;
    out |= (c & SIM_RESET_PIN) ? RESET_PIN : 0;
    out |= (c & SIM_RESET_SOFTWARE) ? RESET_SOFTWARE : 0;
    out |= (c & SIM_RESET_WATCHDOG) ? RESET_WATCHDOG : 0;
    out |= (c & SIM_RESET_BROWNOUT) ? RESET_BROWNOUT : 0;
    *cause = out;
    return 0;
}

int hwinfo_clear_reset_cause() {
    sim_link()->reset_cause = 0;
    return 0;
}

int hwinfo_get_supported_reset_cause(uint32_t *supported) {
    *supported = RESET_POR | RESET_PIN | RESET_SOFTWARE | RESET_WATCHDOG | RESET_BROWNOUT;
    return 0;
}

// With the virtual clock every random number comes from the seed, so that a
// run repeats; otherwise from the host's entropy.
int sys_csrand_get(void *dst, size_t len) {
    if (sim_cpu_config()->virtual_clock) {
        sys_rand_get(dst, len);
        return 0;
    }
    uint8_t *p = (uint8_t *)dst;
    // getrandom may deliver fewer bytes than asked, so the loop goes on from where it stopped. On
    // failure the buffer may be partly filled.
    while (len > 0) {
        ssize_t n = getrandom(p, len, 0);
        if (n <= 0) {
            return -EIO;
        }
        p += n;
        len -= (size_t)n;
    }
    return 0;
}

void sys_rand_get(void *dst, size_t len) {
    uint8_t *p = (uint8_t *)dst;
    while (len > 0) {
        uint64_t r = sim_cpu_random();
        // Ten bytes take two draws: eight from the first, two from the second, whose other six are
        // discarded.
        size_t n = len < sizeof r ? len : sizeof r;
        memcpy(p, &r, n);
        p += n;
        len -= n;
    }
}

uint32_t sys_rand32_get() {
    return (uint32_t)sim_cpu_random();
}
