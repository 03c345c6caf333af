// The board's C library allocator. The C library is configured to give its
// malloc arena all free RAM after the firmware image (in the SDRAM), like on
// the board. The host program has its own allocator under the same names,
// so the firmware build includes this header first and the firmware's
// malloc, free and realloc calls reach the board's arena.
#pragma once

#include <cstddef>
#include <cstdlib>

void *z_libc_malloc(size_t size);
void z_libc_free(void *ptr);
void *z_libc_realloc(void *ptr, size_t size);
void *z_libc_calloc(size_t n, size_t size);

#define malloc z_libc_malloc
#define free z_libc_free
#define realloc z_libc_realloc
#define calloc z_libc_calloc
