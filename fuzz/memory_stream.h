// A binary stream over bytes in memory (reads and seeks), for the fuzz
// targets of the image readers, which read their files through streams.
#pragma once

#include <cstring>

#include "py/argcheck.h"
#include "py/moderrno.h"
#include "py/runtime.h"
#include "py/stream.h"

// Serves a caller's byte array through the stream protocol, so that a reader sees it as an open
// file. fuzz_memory_stream allocates the object but borrows the bytes, so the array must outlive
// the stream. The object's type leads through the protocol table to the read and ioctl functions,
// which share pos.
struct fuzz_memory_stream_t {
    vx_obj_base_t base;
    const uint8_t *data;
    size_t size;
    size_t pos;
};

static vx_uint_t fuzz_stream_read(vx_obj_t self_in, void *buf, vx_uint_t size, int *errcode) {
    fuzz_memory_stream_t *s = VX_OBJ_TO_PTR<fuzz_memory_stream_t>(self_in);
    // Cut to what is left: with size 10 and pos 8, a request for 4 copies 2, and at the end 0,
    // which is a normal result and sets no error.
    size_t n = s->size - s->pos < size ? s->size - s->pos : size;
    memcpy(buf, s->data + s->pos, n);
    s->pos += n;
    return n;
}

static vx_uint_t fuzz_stream_ioctl(vx_obj_t self_in, vx_uint_t request, uintptr_t arg, int *errcode) {
    fuzz_memory_stream_t *s = VX_OBJ_TO_PTR<fuzz_memory_stream_t>(self_in);
    if (request == VX_STREAM_SEEK) {
        vx_stream_seek_t *seek = reinterpret_cast<vx_stream_seek_t *>(arg);
        int64_t base = seek->whence == 0 ? 0 : seek->whence == 1 ? (int64_t)s->pos : (int64_t)s->size;
        int64_t pos = base + seek->offset;
        if (pos < 0) {
            *errcode = VX_EINVAL;
            return VX_STREAM_ERROR;
        }
        // Seeks past the end stop at size, since the read above computes size - pos unsigned and
        // would wrap if pos went beyond it.
        s->pos = (size_t)pos > s->size ? s->size : (size_t)pos;
        seek->offset = (vx_off_t)pos;
        return 0;
    }
    if (request == VX_STREAM_CLOSE) {
        return 0;
    }
    *errcode = VX_EINVAL;
    return VX_STREAM_ERROR;
}

static const vx_stream_p_t fuzz_stream_p = {
    VX_STREAM_PROTOCOL_ID, fuzz_stream_read, nullptr, fuzz_stream_ioctl, false, false, false, false,
};
VX_DEFINE_CONST_OBJ_TYPE(fuzz_memory_stream_type, VX_QSTR_FileIO, 0, vx_slot_protocol(&fuzz_stream_p));

inline vx_obj_t fuzz_memory_stream(const uint8_t *data, size_t size) {
    fuzz_memory_stream_t *s = vx_obj_malloc(fuzz_memory_stream_t, &fuzz_memory_stream_type);
    s->data = data;
    s->size = size;
    s->pos = 0;
    return VX_OBJ_FROM_PTR(s);
}

// Files are opened by name only in the firmware: here nothing is found.
static vx_obj_t fuzz_no_open(size_t n_args, const vx_obj_t *args, vx_map_t *kw_args) {
    vx_raise_OSError(VX_ENOENT);
}
VX_DEFINE_CONST_FUN_OBJ_KW(vx_builtin_open_obj, 1, fuzz_no_open);
