// Fuzz target for decompression: the first byte picks the framing (raw,
// zlib, gzip), the rest is the compressed stream. Whatever decodes must
// equal a one-shot inflate of the same stream into a large buffer, and
// whatever that one-shot call rejects (damaged or cut short) must raise. A
// crash, a sanitizer report or a disagreement is a bug.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <zlib.h>

#include "py/gc.h"
#include "py/nlr.h"
#include "py/objarray.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "shared-bindings/zlib/__init__.h"
#include "tests/host/host_port.h"

static void discard_console(const char *str, size_t len) {}

static const size_t heap_size = 4 * 1024 * 1024;
static const size_t ref_cap = 1024 * 1024;

// The reference: one inflate call with room for everything, Z_FINISH.
// Returns the length, or -1 when the stream is not a complete valid one.
static long reference(const uint8_t *data, size_t len, int window, uint8_t *out) {
    z_stream strm = {};
    if (inflateInit2(&strm, window) != Z_OK) {
        return -1;
    }
    strm.next_in = const_cast<uint8_t *>(data);
    strm.avail_in = (uInt)len;
    strm.next_out = out;
    strm.avail_out = (uInt)ref_cap;
    int status = inflate(&strm, Z_FINISH);
    long produced = (long)(ref_cap - strm.avail_out);
    inflateEnd(&strm);
    return status == Z_STREAM_END ? produced : (status == Z_BUF_ERROR && strm.avail_out == 0 ? -2 : -1);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static void *heap = malloc(heap_size);
    static uint8_t *ref = static_cast<uint8_t *>(malloc(ref_cap));
    host_console_sink = discard_console;
    static unsigned char pystack[2048];
    if (size == 0) {
        return 0;
    }
    static const int wbits[3] = {-15, 15, 31};
    int w = wbits[data[0] % 3];
    vx_stack_set_top(__builtin_frame_address(0));
    vx_stack_set_limit(256 * 1024);
    gc_init(heap, static_cast<char *>(heap) + heap_size);
    vx_pystack_init(pystack, pystack + sizeof(pystack));
    vx_init();
    long want = reference(data + 1, size - 1, w < 0 ? -MAX_WBITS : w, ref);
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        vx_obj_t got = common_hal_zlib_decompress(data + 1, size - 1, w);
        nlr_pop();
        vx_obj_array_t *a = VX_OBJ_TO_PTR<vx_obj_array_t>(got);
        if (want == -1 || (want >= 0 && ((long)a->len != want || memcmp(a->items, ref, a->len) != 0))) {
            abort();
        }
    } else {
        // Raised: the reference must have failed too (or run out of room,
        // or the heap did).
        vx_obj_t exc = VX_OBJ_FROM_PTR(nlr.ret_val);
        if (want >= 0 && !vx_obj_is_type(exc, &vx_type_MemoryError)) {
            abort();
        }
    }
    vx_deinit();
    gc_deinit();
    return 0;
}
