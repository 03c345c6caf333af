// A binary stream over the fuzzer's input bytes for the audio fuzz targets:
// reads at most `chunk` bytes at a time (0: as many as asked), can refuse
// to seek, and can answer every other read with EAGAIN, so that inputs also
// reach the paths of slow and unseekable streams.
#pragma once

#include <cstring>

#include "py/moderrno.h"
#include "py/obj.h"
#include "py/runtime.h"
#include "py/stream.h"

struct fuzz_stream_t {
    vx_obj_base_t base;
    const uint8_t *data;
    size_t size;
    size_t pos;
    size_t chunk;
    bool seekable;
    bool eagain;
    bool last_eagain;
};

static vx_uint_t fuzz_stream_read(vx_obj_t self_in, void *buf, vx_uint_t size, int *errcode) {
    fuzz_stream_t *s = VX_OBJ_TO_PTR<fuzz_stream_t>(self_in);
    if (s->eagain && !s->last_eagain) {
        s->last_eagain = true;
        *errcode = VX_EAGAIN;
        return VX_STREAM_ERROR;
    }
    s->last_eagain = false;
    size_t n = s->size - s->pos;
    if (n > size) {
        n = size;
    }
    if (s->chunk != 0 && n > s->chunk) {
        n = s->chunk;
    }
    memcpy(buf, s->data + s->pos, n);
    s->pos += n;
    return n;
}

static vx_uint_t fuzz_stream_ioctl(vx_obj_t self_in, vx_uint_t request, uintptr_t arg, int *errcode) {
    fuzz_stream_t *s = VX_OBJ_TO_PTR<fuzz_stream_t>(self_in);
    if (request == VX_STREAM_SEEK && s->seekable) {
        vx_stream_seek_t *sk = reinterpret_cast<vx_stream_seek_t *>(arg);
        int64_t base = sk->whence == 0 ? 0 : sk->whence == 1 ? (int64_t)s->pos : (int64_t)s->size;
        int64_t p = base + sk->offset;
        if (p < 0) {
            *errcode = VX_EINVAL;
            return VX_STREAM_ERROR;
        }
        // Like a file opened for reading: a seek past the end stops there.
        s->pos = p > (int64_t)s->size ? s->size : (size_t)p;
        sk->offset = (vx_off_t)s->pos;
        return 0;
    }
    *errcode = VX_EINVAL;
    return VX_STREAM_ERROR;
}

static const vx_stream_p_t fuzz_stream_p = {VX_STREAM_PROTOCOL_ID, fuzz_stream_read, nullptr, fuzz_stream_ioctl, 0, 0,
                                            0, 0};

VX_DEFINE_CONST_OBJ_TYPE(fuzz_stream_type, VX_QSTR_FileIO, 0, vx_slot_protocol(&fuzz_stream_p));

static vx_obj_t fuzz_stream_new(const uint8_t *data, size_t size, uint8_t mode) {
    fuzz_stream_t *s = vx_obj_malloc(fuzz_stream_t, &fuzz_stream_type);
    s->data = data;
    s->size = size;
    s->pos = 0;
    s->chunk = (mode & 3) == 0 ? 0 : (mode & 3) == 1 ? 1 : (mode & 3) == 2 ? 7 : 300;
    s->seekable = (mode & 4) == 0;
    s->eagain = (mode & 8) != 0;
    s->last_eagain = false;
    return VX_OBJ_FROM_PTR(s);
}
