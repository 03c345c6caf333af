// Mapping the board's RAM into the board process.
#include "sim/ram.h"

#include <sys/mman.h>

#include "sim/cpu.h"

// Start and end of the host program's data and zero-initialised data: the
// size the firmware's RAM image takes at the bottom of the SDRAM.
extern char __data_start[];
extern char _end[];

#ifndef MAP_FIXED_NOREPLACE
#define MAP_FIXED_NOREPLACE 0x100000
#endif

namespace {

sim_ram_t g_ram;

uintptr_t map_at(uintptr_t want, size_t size) {
    void *p = mmap((void *)want, size, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE, -1, 0);
    if (p == MAP_FAILED || (uintptr_t)p != want) {
        if (p != MAP_FAILED) {
            munmap(p, size);
        }
        p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p == MAP_FAILED) {
            sim_cpu_fatal("cannot map the board's RAM");
        }
    }
    return (uintptr_t)p;
}

}  // namespace

const sim_ram_t *sim_ram() {
    if (g_ram.sdram == 0) {
        g_ram.sdram = map_at(SIM_SDRAM_BOARD_BASE, SIM_SDRAM_SIZE);
        g_ram.ocram = map_at(SIM_OCRAM_BOARD_BASE, SIM_OCRAM_SIZE);
        size_t image = ((uintptr_t)_end - (uintptr_t)__data_start + 63) & ~(size_t)63;
        g_ram.image_end = g_ram.sdram + image;
    }
    return &g_ram;
}

uintptr_t sim_ram_host_addr(uint32_t board_addr) {
    const sim_ram_t *r = sim_ram();
    if (board_addr >= SIM_SDRAM_BOARD_BASE && board_addr - SIM_SDRAM_BOARD_BASE < SIM_SDRAM_SIZE) {
        return r->sdram + (board_addr - SIM_SDRAM_BOARD_BASE);
    }
    if (board_addr >= SIM_OCRAM_BOARD_BASE && board_addr - SIM_OCRAM_BOARD_BASE < SIM_OCRAM_SIZE) {
        return r->ocram + (board_addr - SIM_OCRAM_BOARD_BASE);
    }
    return 0;
}
