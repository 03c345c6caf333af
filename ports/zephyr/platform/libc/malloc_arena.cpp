// The C library's allocator over the arena after the firmware image.
#include <cstring>

#include <zephyr/devicetree.h>
#include <zephyr/linker/linker-defs.h>

#include "lib/tlsf/tlsf.h"
#include "sim/ram.h"

namespace {

tlsf_t g_arena;

// The arena is built on first use: [end of image, end of SDRAM).
tlsf_t arena() {
    if (g_arena == nullptr) {
        const sim_ram_t *ram = sim_ram();
        uintptr_t begin = (ram->image_end + 7) & ~(uintptr_t)7;
        uintptr_t end = ram->sdram + SIM_SDRAM_SIZE;
        g_arena = tlsf_create_with_pool((void *)begin, end - begin, SIM_SDRAM_SIZE);
    }
    return g_arena;
}

}  // namespace

char *z_image_ram_end() {
    return (char *)sim_ram()->image_end;
}

uintptr_t z_dt_reg_addr(uint32_t board_addr) {
    return sim_ram_host_addr(board_addr);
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
