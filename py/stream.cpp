// The stream protocol's helpers and the generic stream methods (read,
// readinto, readline, readlines, write, seek, tell, flush, close, __exit__,
// line iteration), shared by every stream type's method table.
#include "py/stream.h"

#include "py/argcheck.h"
#include "py/moderrno.h"
#include "py/objint.h"
#include "py/objstr.h"
#include "py/runtime.h"

// Chunk by which read() grows its buffer when reading everything.
#define STREAM_READALL_CHUNK (256)
// The most read(n) asks of the stream at a time.
#define STREAM_READ_ROUND (4096)

// Lets stream types share one set of methods by working through the read, write and ioctl
// functions of their protocol table. The Python-visible methods check that the operation exists,
// then transfer data through the loop in vx_stream_rw or by direct calls, and turn the bytes into
// str or bytes according to is_text. Errors travel as VX_STREAM_ERROR plus an errcode and become
// OSError near the top, except VX_EAGAIN: with nothing transferred it gives None, and after
// partial progress the data so far is returned. Line reading, readlines and iteration rest on a
// single readline.
const vx_stream_p_t *vx_get_stream(vx_obj_t obj) {
    return static_cast<const vx_stream_p_t *>(vx_proto_get(VX_STREAM_PROTOCOL_ID, obj));
}

// Fails if the object has no protocol or lacks an operation named in flags. After it returns,
// those function pointers can be called without further null tests.
const vx_stream_p_t *vx_get_stream_raise(vx_obj_t obj, int flags) {
    const vx_stream_p_t *stream_p = vx_get_stream(obj);
    if (stream_p == nullptr || ((flags & VX_STREAM_OP_READ) && stream_p->read == nullptr) ||
        ((flags & VX_STREAM_OP_WRITE) && stream_p->write == nullptr) ||
        ((flags & VX_STREAM_OP_IOCTL) && stream_p->ioctl == nullptr)) {
        vx_raise_OSError_msg(VX_ERROR_TEXT("stream operation not supported"));
    }
    return stream_p;
}

// Repeats the operation until size bytes are done, the stream reports 0, or an error occurs. It
// tests neither the protocol nor its functions for null, so callers check the stream first.
vx_uint_t vx_stream_rw(vx_obj_t obj, void *buf_in, vx_uint_t size, int *errcode, byte flags) {
    byte *buf = static_cast<byte *>(buf_in);
    const vx_stream_p_t *stream_p = vx_get_stream(obj);
    vx_uint_t done = 0;
    while (size > 0) {
        vx_uint_t out_sz = (flags & VX_STREAM_RW_WRITE) ? stream_p->write(obj, buf, size, errcode)
                                                         : stream_p->read(obj, buf, size, errcode);
        if (out_sz == 0) {
            // End of the stream (or a write that made no progress).
            return done;
        }
        if (out_sz == VX_STREAM_ERROR) {
            // Progress wins over would-block: if 3 of 10 bytes are done, 3 is returned. Other
            // errors return VX_STREAM_ERROR even after progress, and the count is lost.
            if (*errcode == VX_EAGAIN && done != 0) {
                return done;
            }
            return VX_STREAM_ERROR;
        }
        // With this flag one successful call is enough, even if it moved fewer bytes than asked.
        if (flags & VX_STREAM_RW_ONCE) {
            return out_sz;
        }
        buf += out_sz;
        size -= out_sz;
        done += out_sz;
    }
    return done;
}

vx_obj_t vx_stream_write(vx_obj_t self_in, const void *buf, size_t len, byte flags) {
    int errcode;
    // The write flag is added here, so a caller may pass just the once flag.
    vx_uint_t out_sz = vx_stream_rw(self_in, const_cast<void *>(buf), len, &errcode, flags | VX_STREAM_RW_WRITE);
    if (out_sz == VX_STREAM_ERROR) {
        if (errcode == VX_EAGAIN) {
            return vx_const_none;
        }
        vx_raise_OSError(errcode);
    }
    return vx_obj_new_int_from_uint(out_sz);
}

// Drops the count or None from the write, but an OSError still reaches the caller.
void vx_stream_write_adaptor(void *self, const char *buf, size_t len) {
    vx_stream_write(VX_OBJ_FROM_PTR(self), buf, len, VX_STREAM_RW_WRITE);
}

vx_obj_t vx_stream_close(vx_obj_t stream) {
    const vx_stream_p_t *stream_p = vx_get_stream_raise(stream, VX_STREAM_OP_IOCTL);
    int errcode;
    if (stream_p->ioctl(stream, VX_STREAM_CLOSE, 0, &errcode) == VX_STREAM_ERROR) {
        vx_raise_OSError(errcode);
    }
    return vx_const_none;
}

vx_off_t vx_stream_seek(vx_obj_t stream, vx_off_t offset, int whence, int *errcode) {
    const vx_stream_p_t *stream_p = vx_get_stream_raise(stream, VX_STREAM_OP_IOCTL);
    // Passed by address as both input and output: the ioctl reads the offset and whence, and
    // leaves the new position in offset.
    vx_stream_seek_t seek_s = {offset, whence};
    if (stream_p->ioctl(stream, VX_STREAM_SEEK, reinterpret_cast<uintptr_t>(&seek_s), errcode) == VX_STREAM_ERROR) {
        return -1;
    }
    return seek_s.offset;
}

VX_NORETURN static void raise_bad_text() {
    vx_raise_msg(&vx_type_UnicodeError, VX_ERROR_TEXT("invalid UTF-8 in text stream"));
}

// The result of a read: str for a text stream, bytes otherwise. Text is
// checked first: malformed UTF-8 never becomes a str.
vx_obj_t vx_stream_result_from_vstr(const vx_stream_p_t *stream_p, vstr_t *vstr) {
    if (stream_p->is_text) {
        if (!unicode_encoding_check(VX_ENCODING_UTF8, reinterpret_cast<const byte *>(vstr->buf), vstr->len)) {
            vstr_clear(vstr);
            raise_bad_text();
        }
        return vx_obj_new_str_type_from_vstr(&vx_type_str, vstr);
    }
    return vx_obj_new_str_type_from_vstr(&vx_type_bytes, vstr);
}

vx_obj_t vx_stream_result(const vx_stream_p_t *stream_p, const byte *data, size_t len) {
    if (stream_p->is_text) {
        if (!unicode_encoding_check(VX_ENCODING_UTF8, data, len)) {
            raise_bad_text();
        }
        return vx_obj_new_str_of_type(&vx_type_str, data, len);
    }
    return vx_obj_new_str_of_type(&vx_type_bytes, data, len);
}

static vx_obj_t stream_result(const vx_stream_p_t *stream_p, vstr_t *vstr) {
    return vx_stream_result_from_vstr(stream_p, vstr);
}

// read() and read(-1): everything up to the end, in a buffer that grows by
// a chunk whenever a read fills it.
static vx_obj_t stream_readall(vx_obj_t self_in, const vx_stream_p_t *stream_p) {
    vstr_t vstr;
    vstr_init(&vstr, STREAM_READALL_CHUNK);
    vx_uint_t room = STREAM_READALL_CHUNK;
    for (;;) {
        int errcode;
        // Recomputed in each round, because extending the buffer can move it.
        char *p = vstr.buf + vstr.len;
        vx_uint_t out_sz = stream_p->read(self_in, p, room, &errcode);
        if (out_sz == VX_STREAM_ERROR) {
            // If no data is available yet, None tells this apart from the end of the stream, which
            // gives an empty result.
            if (errcode == VX_EAGAIN) {
                if (vstr.len == 0) {
                    vstr_clear(&vstr);
                    return vx_const_none;
                }
                break;
            }
            vx_raise_OSError(errcode);
        }
        if (out_sz == 0) {
            break;
        }
        vstr.len += out_sz;
        // Short reads use up the current chunk before it grows: after 100 bytes room is 156, and
        // once those are filled another 256 are added.
        if (out_sz < room) {
            room -= out_sz;
        } else {
            vstr_extend(&vstr, STREAM_READALL_CHUNK);
            room = STREAM_READALL_CHUNK;
        }
    }
    return stream_result(stream_p, &vstr);
}

// The length of the UTF-8 character starting with lead byte b (a stray
// continuation or invalid byte counts as a character of its own).
static size_t utf8_lead_len(byte b) {
    if (b < 0xC0) {
        return 1;
    }
    if (b < 0xE0) {
        return 2;
    }
    if (b < 0xF0) {
        return 3;
    }
    if (b < 0xF8) {
        return 4;
    }
    // Bytes from 0xF8 upwards cannot start a character, and counting them as one keeps the scan
    // moving.
    return 1;
}

// read(n) on a text stream: n characters. Each round reads only as many
// bytes as the characters still missing need at the least, so the stream is
// never read beyond the n-th character; and at most a round's worth, so a
// large n on a short stream does not reserve n bytes.
static vx_obj_t stream_read_text_chars(vx_obj_t self_in, vx_uint_t n_chars) {
    vstr_t vstr;
    vstr_init(&vstr, n_chars < STREAM_READ_ROUND ? n_chars : STREAM_READ_ROUND);
    vx_uint_t chars_left = n_chars;
    size_t scan = 0;  // the next lead byte not yet counted
    vx_uint_t want = n_chars;
    while (want > 0) {
        vx_uint_t round = want < STREAM_READ_ROUND ? want : STREAM_READ_ROUND;
        char *p = vstr_add_len(&vstr, round);
        int errcode;
        vx_uint_t got = vx_stream_read_exactly(self_in, p, round, &errcode);
        if (got == VX_STREAM_ERROR) {
            vstr_cut_tail_bytes(&vstr, round);
            if (errcode == VX_EAGAIN) {
                if (vstr.len == 0) {
                    vstr_clear(&vstr);
                    return vx_const_none;
                }
                break;
            }
            vx_raise_OSError(errcode);
        }
        vstr_cut_tail_bytes(&vstr, round - got);
        // Count the characters that are now complete.
        size_t pending = 0;  // bytes still missing from a partly read character
        while (chars_left > 0 && scan < vstr.len) {
            size_t l = utf8_lead_len((byte)vstr.buf[scan]);
            if (scan + l > vstr.len) {
                pending = scan + l - vstr.len;
                break;
            }
            scan += l;
            chars_left--;
        }
        if (got < round || chars_left == 0) {
            break;  // the end of the stream, or done
        }
        want = pending != 0 ? pending + (chars_left - 1) : chars_left;
    }
    return stream_result(vx_get_stream(self_in), &vstr);
}

// read(n) on a binary stream: up to n bytes, read in rounds, so a large n
// on a short stream does not reserve n bytes.
static vx_obj_t stream_read_bytes(vx_obj_t self_in, const vx_stream_p_t *stream_p, size_t n) {
    vstr_t vstr;
    vstr_init(&vstr, (n < STREAM_READ_ROUND ? n : STREAM_READ_ROUND) + 1);
    while (vstr.len < n) {
        size_t round = n - vstr.len < STREAM_READ_ROUND ? n - vstr.len : STREAM_READ_ROUND;
        char *p = vstr_add_len(&vstr, round);
        int errcode;
        vx_uint_t got = vx_stream_read_exactly(self_in, p, round, &errcode);
        if (got == VX_STREAM_ERROR) {
            vstr_cut_tail_bytes(&vstr, round);
            if (errcode == VX_EAGAIN) {
                if (vstr.len == 0) {
                    vstr_clear(&vstr);
                    return vx_const_none;
                }
                break;
            }
            vx_raise_OSError(errcode);
        }
        vstr_cut_tail_bytes(&vstr, round - got);
        if (got < round) {
            break;
        }
    }
    return stream_result(stream_p, &vstr);
}

static vx_obj_t stream_read(size_t n_args, const vx_obj_t *args) {
    const vx_stream_p_t *stream_p = vx_get_stream_raise(args[0], VX_STREAM_OP_READ);
    vx_int_t sz = -1;
    if (n_args > 1 && args[1] != vx_const_none) {
        sz = vx_obj_get_int(args[1]);
    }
    if (sz < 0) {
        return stream_readall(args[0], stream_p);
    }
    if (stream_p->is_text) {
        return stream_read_text_chars(args[0], (vx_uint_t)sz);
    }
    return stream_read_bytes(args[0], stream_p, (size_t)sz);
}
VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(vx_stream_read_obj, 1, 2, stream_read);

// A window [off, off + len) of a buffer of buf_len bytes from the optional
// (offset, count) arguments: one argument is the count, two are offset and
// count. Both are clamped to the buffer (a negative count means all of it),
// so the window never passes the buffer's end.
static void buffer_window(size_t n_extra, const vx_obj_t *extra, size_t buf_len, size_t *off, size_t *len) {
    *off = 0;
    *len = buf_len;
    vx_obj_t count = VX_OBJ_NULL;
    if (n_extra == 1) {
        count = extra[0];
    } else if (n_extra == 2) {
        vx_int_t o = vx_obj_get_int(extra[0]);
        *off = o <= 0 ? 0 : (size_t)o < buf_len ? (size_t)o : buf_len;
        *len = buf_len - *off;
        count = extra[1];
    }
    if (count != VX_OBJ_NULL && count != vx_const_none) {
        vx_int_t n = vx_obj_get_int(count);
        if (n >= 0 && (size_t)n < *len) {
            *len = (size_t)n;
        }
    }
}

// The buffer is filled in place and the number of bytes is returned, with 0 at the end of the
// stream and None if no data is ready yet.
static vx_obj_t stream_readinto(size_t n_args, const vx_obj_t *args) {
    vx_get_stream_raise(args[0], VX_STREAM_OP_READ);
    vx_buffer_info_t bufinfo;
    vx_get_buffer_raise(args[1], &bufinfo, VX_BUFFER_WRITE);
    size_t off, len;
    buffer_window(n_args - 2, args + 2, bufinfo.len, &off, &len);
    int errcode;
    vx_uint_t got = vx_stream_read_exactly(args[0], static_cast<byte *>(bufinfo.buf) + off, len, &errcode);
    if (got == VX_STREAM_ERROR) {
        if (errcode == VX_EAGAIN) {
            return vx_const_none;
        }
        vx_raise_OSError(errcode);
    }
    return vx_obj_new_int_from_uint(got);
}
VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(vx_stream_readinto_obj, 2, 4, stream_readinto);

vx_obj_t vx_stream_readline(vx_obj_t self, vx_int_t max_size) {
    const vx_stream_p_t *stream_p = vx_get_stream_raise(self, VX_STREAM_OP_READ);
    vstr_t vstr;
    vstr_init(&vstr, max_size >= 0 && max_size < 16 ? (size_t)max_size + 1 : 16);
    // On a text stream the size counts characters: the bytes a character
    // still needs once its lead byte came are read with it, so a line is
    // never cut inside a character.
    vx_int_t left = max_size;
    size_t pending = 0;  // continuation bytes the last character still needs
    bool text = stream_p->is_text;
    while (left != 0 || pending != 0) {
        char *p = vstr_add_len(&vstr, 1);
        int errcode;
        vx_uint_t out_sz = stream_p->read(self, p, 1, &errcode);
        if (out_sz == VX_STREAM_ERROR) {
            vstr_cut_tail_bytes(&vstr, 1);
            if (errcode == VX_EAGAIN) {
                if (vstr.len == 0) {
                    vstr_clear(&vstr);
                    return vx_const_none;
                }
                break;
            }
            vstr_clear(&vstr);
            vx_raise_OSError(errcode);
        }
        if (out_sz == 0) {
            vstr_cut_tail_bytes(&vstr, 1);
            break;
        }
        byte c = (byte)*p;
        if (pending != 0 && UTF8_IS_CONT(c)) {
            pending--;
        } else if (left == 0) {
            break;  // a character cut short by this byte: malformed text
        } else {
            pending = text ? utf8_lead_len(c) - 1 : 0;
            if (left > 0) {
                left--;
            }
        }
        if (c == '\n') {
            break;
        }
    }
    return stream_result(stream_p, &vstr);
}

// readline([size]): one byte at a time up to and including "\n", at most
// size bytes (characters on a text stream).
static vx_obj_t stream_unbuffered_readline(size_t n_args, const vx_obj_t *args) {
    vx_int_t max_size = -1;
    if (n_args > 1 && args[1] != vx_const_none) {
        max_size = vx_obj_get_int(args[1]);
    }
    return vx_stream_readline(args[0], max_size);
}
VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(vx_stream_unbuffered_readline_obj, 1, 2, stream_unbuffered_readline);

// Whether a readline result is empty (the end of the stream).
static bool line_is_empty(vx_obj_t line) {
    size_t len;
    vx_obj_str_data(line, &len);
    // A blank line still holds its newline and has length 1, so length 0 reliably marks the end.
    return len == 0;
}

static vx_obj_t stream_unbuffered_readlines(vx_obj_t self) {
    vx_obj_t lines = vx_obj_new_list(0, nullptr);
    for (;;) {
        vx_obj_t line = vx_stream_readline(self, -1);
        if (line == vx_const_none || line_is_empty(line)) {
            break;
        }
        vx_obj_list_append(lines, line);
    }
    return lines;
}
VX_DEFINE_CONST_FUN_OBJ_1(vx_stream_unbuffered_readlines_obj, stream_unbuffered_readlines);

vx_obj_t vx_stream_unbuffered_iter(vx_obj_t self) {
    vx_obj_t line = vx_stream_readline(self, -1);
    if (line == vx_const_none || line_is_empty(line)) {
        return VX_OBJ_STOP_ITERATION;
    }
    return line;
}

const vx_getiter_iternext_custom_t vx_stream_iter_custom = {nullptr, vx_stream_unbuffered_iter};

static vx_obj_t stream_write_method(size_t n_args, const vx_obj_t *args) {
    vx_get_stream_raise(args[0], VX_STREAM_OP_WRITE);
    vx_buffer_info_t bufinfo;
    vx_get_buffer_raise(args[1], &bufinfo, VX_BUFFER_READ);
    size_t off, len;
    // The first two arguments are the stream and the data. What remains is the optional count, or
    // offset and count.
    buffer_window(n_args - 2, args + 2, bufinfo.len, &off, &len);
    return vx_stream_write(args[0], static_cast<const byte *>(bufinfo.buf) + off, len, VX_STREAM_RW_WRITE);
}
VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(vx_stream_write_obj, 2, 4, stream_write_method);

static vx_obj_t stream_seek(size_t n_args, const vx_obj_t *args) {
    vx_off_t offset = vx_obj_get_int(args[1]);
    int whence = 0;
    if (n_args > 2) {
        whence = (int)vx_obj_get_int(args[2]);
    }
    // An absolute position cannot be negative, so it is refused before the stream is asked.
    // Relative seeks may go backwards.
    if (whence == 0 && offset < 0) {
        vx_raise_OSError(VX_EINVAL);
    }
    int errcode;
    vx_off_t pos = vx_stream_seek(args[0], offset, whence, &errcode);
    // Relies on vx_stream_seek returning -1 after storing errcode.
    if (pos < 0) {
        vx_raise_OSError(errcode);
    }
    return vx_obj_new_int_from_uint((vx_uint_t)pos);
}
VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(vx_stream_seek_obj, 2, 3, stream_seek);

static vx_obj_t stream_tell(vx_obj_t self) {
    // Seeks by 0 from the current position (whence 1), which moves nothing and returns where the
    // stream stands. A stream without seek support therefore fails here too.
    vx_obj_t args[3] = {self, VX_OBJ_NEW_SMALL_INT(0), VX_OBJ_NEW_SMALL_INT(1)};
    return stream_seek(3, args);
}
VX_DEFINE_CONST_FUN_OBJ_1(vx_stream_tell_obj, stream_tell);

static vx_obj_t stream_flush(vx_obj_t self) {
    const vx_stream_p_t *stream_p = vx_get_stream_raise(self, VX_STREAM_OP_IOCTL);
    int errcode;
    if (stream_p->ioctl(self, VX_STREAM_FLUSH, 0, &errcode) == VX_STREAM_ERROR) {
        vx_raise_OSError(errcode);
    }
    return vx_const_none;
}
VX_DEFINE_CONST_FUN_OBJ_1(vx_stream_flush_obj, stream_flush);

VX_DEFINE_CONST_FUN_OBJ_1(vx_stream_close_obj, vx_stream_close);

// Takes the stream and the three exception arguments, which it ignores. Returning None lets an
// exception from the with block carry on.
static vx_obj_t stream___exit__(size_t n_args, const vx_obj_t *args) {
    (void)n_args;
    vx_stream_close(args[0]);
    return vx_const_none;
}
VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(vx_stream___exit___obj, 4, 4, stream___exit__);
