// The stream protocol every byte-oriented object implements (files, console
// streams, serial ports, in-memory buffers), and the generic Python methods
// written once against it.
//
// A type offers the protocol through its protocol slot. Its three functions
// return a byte count (read, write) or a result (ioctl); all ones means an
// error, with the error number stored through errcode. EAGAIN means that no
// data is there now (a non-blocking stream).
#pragma once

#include "py/obj.h"
#include "py/objfun.h"

typedef vx_int_t vx_off_t;

#define VX_STREAM_ERROR ((vx_uint_t)-1)

// ioctl requests.
#define VX_STREAM_FLUSH (1)
#define VX_STREAM_SEEK (2)
#define VX_STREAM_POLL (3)
#define VX_STREAM_CLOSE (4)
#define VX_STREAM_GET_BUFFER_SIZE (11)

// Poll flags.
#define VX_STREAM_POLL_RD (0x0001)
#define VX_STREAM_POLL_WR (0x0004)

// vx_stream_rw flags.
#define VX_STREAM_RW_READ (0)
#define VX_STREAM_RW_WRITE (2)
#define VX_STREAM_RW_ONCE (1)

// vx_get_stream_raise flags: the functions the caller needs.
#define VX_STREAM_OP_READ (1)
#define VX_STREAM_OP_WRITE (2)
#define VX_STREAM_OP_IOCTL (4)

// The argument of a seek request; the new position comes back in offset.
struct vx_stream_seek_t {
    vx_off_t offset;
    int whence;
};

struct vx_stream_p_t {
    uint16_t name;  // the protocol identifier, 0
    vx_uint_t (*read)(vx_obj_t obj, void *buf, vx_uint_t size, int *errcode);
    vx_uint_t (*write)(vx_obj_t obj, const void *buf, vx_uint_t size, int *errcode);
    vx_uint_t (*ioctl)(vx_obj_t obj, vx_uint_t request, uintptr_t arg, int *errcode);
    vx_uint_t is_text : 1;  // reads give str instead of bytes
    vx_uint_t pyserial_readinto_compatibility : 1;
    vx_uint_t pyserial_read_compatibility : 1;
    vx_uint_t pyserial_dont_return_none_compatibility : 1;
};

#define VX_STREAM_PROTOCOL_ID (0)

const vx_stream_p_t *vx_get_stream(vx_obj_t obj);
const vx_stream_p_t *vx_get_stream_raise(vx_obj_t obj, int flags);

// Repeats reads (or writes, with VX_STREAM_RW_WRITE) until size bytes are
// moved, the stream ends, or an error; with VX_STREAM_RW_ONCE returns after
// the first transfer that moved anything. An EAGAIN after some bytes moved is
// not reported.
vx_uint_t vx_stream_rw(vx_obj_t obj, void *buf, vx_uint_t size, int *errcode, byte flags);
#define vx_stream_write_exactly(stream, buf, size, err) vx_stream_rw(stream, (byte *)(buf), size, err, VX_STREAM_RW_WRITE)
#define vx_stream_read_exactly(stream, buf, size, err) vx_stream_rw(stream, buf, size, err, VX_STREAM_RW_READ)

// The count written as an int; None on EAGAIN; other errors raise OSError.
vx_obj_t vx_stream_write(vx_obj_t self_in, const void *buf, size_t len, byte flags);
// A print channel's write over a stream (data is the stream object).
void vx_stream_write_adaptor(void *self, const char *buf, size_t len);
// ioctl close; an error raises OSError.
vx_obj_t vx_stream_close(vx_obj_t stream);
// The new position, or -1 with errcode set.
vx_off_t vx_stream_seek(vx_obj_t stream, vx_off_t offset, int whence, int *errcode);

// readline on any stream: up to and including "\n", at most max_size bytes
// (characters on a text stream; negative: no limit). None on EAGAIN before
// any byte.
vx_obj_t vx_stream_readline(vx_obj_t self, vx_int_t max_size);

// A read's result: str for a text stream (UnicodeError when the bytes are
// not valid UTF-8), bytes otherwise. The vstr form adopts the buffer.
vx_obj_t vx_stream_result_from_vstr(const vx_stream_p_t *stream_p, vstr_t *vstr);
vx_obj_t vx_stream_result(const vx_stream_p_t *stream_p, const byte *data, size_t len);

// Iteration over a stream's lines (readline until an empty result).
vx_obj_t vx_stream_unbuffered_iter(vx_obj_t self);
extern const vx_getiter_iternext_custom_t vx_stream_iter_custom;

// The generic methods, for method tables.
extern const vx_obj_fun_builtin_var_t vx_stream_read_obj;
extern const vx_obj_fun_builtin_var_t vx_stream_readinto_obj;
extern const vx_obj_fun_builtin_var_t vx_stream_unbuffered_readline_obj;
extern const vx_obj_fun_builtin_fixed_t vx_stream_unbuffered_readlines_obj;
extern const vx_obj_fun_builtin_var_t vx_stream_write_obj;
extern const vx_obj_fun_builtin_var_t vx_stream_seek_obj;
extern const vx_obj_fun_builtin_fixed_t vx_stream_tell_obj;
extern const vx_obj_fun_builtin_fixed_t vx_stream_flush_obj;
extern const vx_obj_fun_builtin_fixed_t vx_stream_close_obj;
extern const vx_obj_fun_builtin_var_t vx_stream___exit___obj;
