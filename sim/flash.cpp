// The NOR flash chip model: the board process's view of the bench's image.
#include "sim/flash.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/mman.h>

#include "sim/board.h"
#include "sim/cpu.h"

namespace {

uint8_t *g_image;  // SIM_FLASH_SIZE bytes, shared with the bench

// The chip's contents: the bench's image, or (without a bench) a private
// blank chip made on first use.
uint8_t *image() {
    if (g_image == nullptr) {
        void *p = mmap(nullptr, SIM_FLASH_SIZE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                       -1, 0);
        if (p == MAP_FAILED) {
            sim_cpu_fatal("cannot map the flash chip");
        }
        sim_flash_link()->inverted = 1;
        g_image = (uint8_t *)p;
    }
    return g_image;
}

bool in_range(uint32_t addr, size_t len) {
    return addr <= SIM_FLASH_SIZE && len <= SIM_FLASH_SIZE - addr;
}

// True when an injected fault of this kind covers any byte of the range.
bool faulted(uint32_t kind, uint32_t addr, size_t len) {
    sim_flash_link_t *l = sim_flash_link();
    uint32_t n = l->fault_count.load(std::memory_order_acquire);
    for (uint32_t i = 0; i < n && i < SIM_FLASH_MAX_FAULTS; i++) {
        const sim_flash_fault_t &f = l->faults[i];
        if (f.kind == kind && addr < f.end && addr + len > f.start && len > 0) {
            l->failed.fetch_add(1, std::memory_order_relaxed);
            return true;
        }
    }
    return false;
}

// Counts one completed erase or program towards an armed power loss; when
// it was the last one, the board loses power now, with the operation done.
void count_operation() {
    sim_flash_link_t *l = sim_flash_link();
    uint32_t left = l->power_loss_after.load(std::memory_order_acquire);
    if (left == 0) {
        return;
    }
    l->power_loss_after.store(left - 1, std::memory_order_release);
    if (left == 1) {
        static const char msg[] = "flash: power lost (injected)\n";
        sim_board_klog(msg, sizeof msg - 1);
        sim_board_exit(SIM_EXIT_POWER_LOST);
    }
}

// When the power is to be lost in the middle of the operation about to
// start: how many of its n units get done (fewer than n), else n.
size_t torn_units(size_t n) {
    sim_flash_link_t *l = sim_flash_link();
    uint32_t seed = l->torn_seed.load(std::memory_order_acquire);
    if (seed == 0 || n == 0 || l->power_loss_after.load(std::memory_order_acquire) != 1) {
        return n;
    }
    uint64_t x = (uint64_t)seed * 0x9e3779b97f4a7c15ull + l->programs.load() + l->erases.load();
    x ^= x >> 31;
    x *= 0xbf58476d1ce4e5b9ull;
    x ^= x >> 29;
    return (size_t)(x % n);
}

void lose_power_mid_operation() {
    static const char msg[] = "flash: power lost during an operation (injected)\n";
    sim_board_klog(msg, sizeof msg - 1);
    sim_flash_link()->power_loss_after.store(0, std::memory_order_release);
    sim_board_exit(SIM_EXIT_POWER_LOST);
}

}  // namespace

sim_flash_link_t *sim_flash_link() {
    return &sim_link()->flash;
}

bool sim_flash_attach(int fd) {
    void *p = mmap(nullptr, SIM_FLASH_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) {
        return false;
    }
    g_image = (uint8_t *)p;
    return true;
}

int sim_flash_read(uint32_t addr, void *dst, size_t len) {
    if (!in_range(addr, len)) {
        return -EINVAL;
    }
    if (faulted(SIM_FLASH_FAULT_READ, addr, len)) {
        return -EIO;
    }
    const uint8_t *src = image() + addr;
    uint8_t *out = (uint8_t *)dst;
    if (sim_flash_link()->inverted) {
        for (size_t i = 0; i < len; i++) {
            out[i] = (uint8_t)~src[i];
        }
    } else {
        memcpy(out, src, len);
    }
    sim_flash_link_t *l = sim_flash_link();
    l->reads.fetch_add(1, std::memory_order_relaxed);
    l->read_bytes.fetch_add((uint32_t)len, std::memory_order_relaxed);
    return 0;
}

int sim_flash_program(uint32_t addr, const void *src, size_t len) {
    if (!in_range(addr, len)) {
        return -EINVAL;
    }
    if (faulted(SIM_FLASH_FAULT_PROGRAM, addr, len)) {
        return -EIO;
    }
    sim_flash_link_t *l = sim_flash_link();
    uint8_t *cell = image() + addr;
    const uint8_t *in = (const uint8_t *)src;
    bool inverted = l->inverted != 0;
    size_t first_conflict = len;
    size_t done = torn_units(len);
    // A cell holds old AND new. Stored inverted, that is stored OR NOT new.
    for (size_t i = 0; i < done; i++) {
        uint8_t old = inverted ? (uint8_t)~cell[i] : cell[i];
        if ((in[i] & ~old) != 0 && first_conflict == len) {
            first_conflict = i;
        }
        uint8_t now = old & in[i];
        cell[i] = inverted ? (uint8_t)~now : now;
    }
    if (done < len) {
        lose_power_mid_operation();
    }
    if (l->trace) {
        char t[64];
        int tn = snprintf(t, sizeof t, "flash: program 0x%06x %u\n", (unsigned)addr, (unsigned)len);
        sim_board_klog(t, (size_t)tn);
    }
    l->programs.fetch_add(1, std::memory_order_relaxed);
    l->program_bytes.fetch_add((uint32_t)len, std::memory_order_relaxed);
    if (first_conflict < len) {
        l->conflicts.fetch_add(1, std::memory_order_relaxed);
        char line[128];
        int n = snprintf(line, sizeof line, "flash: programmed over unerased data at 0x%06x (%u bytes from 0x%06x)\n",
                         (unsigned)(addr + first_conflict), (unsigned)len, (unsigned)addr);
        sim_board_klog(line, (size_t)n);
        if (l->strict) {
            sim_cpu_fatal("flash programmed over unerased data");
        }
    }
    count_operation();
    return 0;
}

int sim_flash_erase(uint32_t addr, size_t len) {
    if (!in_range(addr, len) || addr % SIM_FLASH_PAGE_SIZE != 0 || len % SIM_FLASH_PAGE_SIZE != 0) {
        return -EINVAL;
    }
    if (faulted(SIM_FLASH_FAULT_ERASE, addr, len)) {
        return -EIO;
    }
    sim_flash_link_t *l = sim_flash_link();
    // Each page is one erase operation of the chip.
    for (size_t off = 0; off < len; off += SIM_FLASH_PAGE_SIZE) {
        size_t done = torn_units(SIM_FLASH_PAGE_SIZE);
        memset(image() + addr + off, l->inverted ? 0x00 : SIM_FLASH_ERASE_VALUE, done);
        if (done < SIM_FLASH_PAGE_SIZE) {
            lose_power_mid_operation();
        }
        l->erases.fetch_add(1, std::memory_order_relaxed);
        if (l->trace) {
            char t[64];
            int tn = snprintf(t, sizeof t, "flash: erase 0x%06x\n", (unsigned)(addr + off));
            sim_board_klog(t, (size_t)tn);
        }
        count_operation();
    }
    return 0;
}
