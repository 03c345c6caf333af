// The C library's allocator on the emulated machine: a TLSF arena over all
// the RAM after the firmware's RAM image, like the board's over its SDRAM,
// and the memory nodes at their places on this machine.
#include <cstring>

#include <zephyr/devicetree.h>
#include <zephyr/linker/linker-defs.h>

#include "lib/tlsf/tlsf.h"

extern "C" char __image_ram_end[], __sdram_end[];

namespace {

tlsf_t g_arena;

tlsf_t arena() {
    if (g_arena == nullptr) {
        uintptr_t begin = ((uintptr_t)__image_ram_end + 7) & ~(uintptr_t)7;
        uintptr_t end = (uintptr_t)__sdram_end;
        g_arena = tlsf_create_with_pool((void *)begin, end - begin, end - begin);
    }
    return g_arena;
}

}  // namespace

char *z_image_ram_end() {
    return __image_ram_end;
}

// The on-chip RAM is at the board's addresses; the external SDRAM's stand-in
// is the machine's RAM at 0x60000000.
uintptr_t z_dt_reg_addr(uint32_t board_addr) {
    if (board_addr == Z_DT_ADDR_dt_label_sdram0) {
        return 0x60000000u;
    }
    return board_addr;
}

void *z_libc_malloc(size_t size) {
    return tlsf_malloc(arena(), size == 0 ? 1 : size);
}

void z_libc_free(void *ptr) {
    tlsf_free(arena(), ptr);
}

void *z_libc_realloc(void *ptr, size_t size) {
    return tlsf_realloc(arena(), ptr, size);
}

void *z_libc_calloc(size_t n, size_t size) {
    if (size != 0 && n > (size_t)-1 / size) {
        return nullptr;
    }
    void *p = z_libc_malloc(n * size);
    if (p != nullptr) {
        memset(p, 0, n * size);
    }
    return p;
}
