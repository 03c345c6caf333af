// The board's RAM: 64 MiB of external SDRAM at 0x80000000 and 1.25 MiB of
// on-chip RAM at 0x20200000, mapped at those addresses when the host allows.
// A sanitizer build keeps its shadow memory where the on-chip RAM sits, so
// there the map moves; sizes and layout stay the same.
#pragma once

#include <cstddef>
#include <cstdint>

#define SIM_SDRAM_BOARD_BASE 0x80000000u
#define SIM_SDRAM_SIZE (64u * 1024 * 1024)
#define SIM_OCRAM_BOARD_BASE 0x20200000u
#define SIM_OCRAM_SIZE (1280u * 1024)

struct sim_ram_t {
    uintptr_t sdram;  // where the SDRAM is mapped
    uintptr_t ocram;  // where the on-chip RAM is mapped
    uintptr_t image_end;  // end of the firmware's RAM image in SDRAM
};

// Maps the RAM (once) and returns where it is.
const sim_ram_t *sim_ram();
// Host address of a board address inside one of the RAMs (0 if outside).
uintptr_t sim_ram_host_addr(uint32_t board_addr);
