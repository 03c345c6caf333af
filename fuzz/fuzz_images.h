// Shared by the image and font readers' fuzz targets: a fresh virtual
// machine for each input and the work done under a protected region. Any
// raise is an accepted outcome (a damaged file is refused with an error);
// crashes, leaks and undefined behaviour are what the sanitizers look for.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "py/gc.h"
#include "py/nlr.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "tests/host/host_port.h"

static void fuzz_quiet(const char *str, size_t len) {}

template <typename F>
inline void fuzz_images_run(F work) {
    static const size_t heap_size = 1024 * 1024;
    static void *heap = malloc(heap_size);
    static unsigned char pystack[4096];
    host_console_sink = fuzz_quiet;
    vx_stack_set_top(__builtin_frame_address(0));
    vx_stack_set_limit(256 * 1024);
    gc_init(heap, static_cast<char *>(heap) + heap_size);
    vx_pystack_init(pystack, pystack + sizeof(pystack));
    vx_init();
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        work();
        nlr_pop();
    }
    // Objects with finalisers (the decoders' memory outside the heap) are
    // finalised here.
    vx_deinit();
    gc_deinit();
}
