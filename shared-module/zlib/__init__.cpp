// Decompression through the zlib library's inflate: the only place that
// calls it. The decoder's memory comes from the Python heap, so nothing is
// left behind whatever ends the call.
#include <zlib.h>

#include "shared-bindings/zlib/__init__.h"

#include "py/objarray.h"
#include "py/runtime.h"
#include "py/vxhal.h"

// Output room given to one inflate call, so that long decompressions reach a
// preemption point now and then.
#define ZLIB_STEP_OUT (16 * 1024)

static voidpf zlib_alloc(voidpf opaque, uInt items, uInt size) {
    if (size != 0 && items > (uInt)-1 / size) {
        return Z_NULL;
    }
    return m_malloc_maybe(items * size);
}

static void zlib_free(voidpf opaque, voidpf address) {
    m_free(address);
}

VX_NORETURN static void zlib_fail(z_stream *strm, void *out, int status) {
    inflateEnd(strm);
    m_free(out);
    if (status == Z_MEM_ERROR) {
        vx_raise_MemoryError();
    }
    vx_raise_type_arg(&vx_type_ValueError, VX_OBJ_NEW_SMALL_INT(status));
}

vx_obj_t common_hal_zlib_decompress(const void *data, size_t len, vx_int_t wbits) {
    z_stream strm = {};
    strm.zalloc = zlib_alloc;
    strm.zfree = zlib_free;
    strm.next_in = static_cast<Bytef *>(const_cast<void *>(data));
    strm.avail_in = (uInt)len;
    // Always the largest window: it decodes streams made with any smaller.
    int window = wbits < 0 ? -MAX_WBITS : wbits < 16 ? MAX_WBITS : MAX_WBITS + 16;
    int status = inflateInit2(&strm, window);
    if (status != Z_OK) {
        if (status == Z_MEM_ERROR) {
            vx_raise_MemoryError();
        }
        vx_raise_type_arg(&vx_type_ValueError, VX_OBJ_NEW_SMALL_INT(status));
    }
    // The output starts at the input's size (rounded up to 16 bytes) and
    // doubles whenever it is full.
    size_t cap = (len + 15) & ~(size_t)15;
    if (cap == 0) {
        cap = 16;
    }
    byte *out = static_cast<byte *>(m_malloc_maybe_without_collect(cap));
    if (out == nullptr) {
        zlib_fail(&strm, nullptr, Z_MEM_ERROR);
    }
    size_t produced = 0;
    for (;;) {
        if (produced == cap) {
            size_t new_cap = cap * 2;
            byte *grown = new_cap > cap ? static_cast<byte *>(m_realloc_maybe(out, new_cap, true)) : nullptr;
            if (grown == nullptr) {
                zlib_fail(&strm, out, Z_MEM_ERROR);
            }
            out = grown;
            cap = new_cap;
        }
        size_t room = cap - produced < ZLIB_STEP_OUT ? cap - produced : ZLIB_STEP_OUT;
        strm.next_out = out + produced;
        strm.avail_out = (uInt)room;
        status = inflate(&strm, Z_NO_FLUSH);
        produced += room - strm.avail_out;
        if (status == Z_STREAM_END) {
            break;
        }
        // Input used up with room to spare before the stream's end: the data
        // was cut short. (Without room, the next call decides.)
        if (status == Z_OK && strm.avail_in == 0 && strm.avail_out != 0) {
            status = Z_BUF_ERROR;
        }
        // A stream that needs a preset dictionary cannot be decoded here.
        if (status != Z_OK) {
            zlib_fail(&strm, out, status == Z_NEED_DICT ? Z_DATA_ERROR : status);
        }
        vx_hal_preempt_point();
    }
    inflateEnd(&strm);
    if (produced < cap) {
        byte *shrunk = static_cast<byte *>(m_realloc_maybe(out, produced == 0 ? 1 : produced, true));
        if (shrunk != nullptr) {
            out = shrunk;
        }
    }
    return vx_obj_new_bytearray_by_ref(produced, out);
}
