// Growable byte buffers.
#include <cstdio>
#include <cstring>

#include "py/misc.h"
#include "py/runtime.h"
#include "py/vxprint.h"

// Builds byte strings in a buffer that either lives on the heap and grows on demand or is supplied
// by the caller with a fixed capacity. Appends and inserts reserve room through vstr_ensure_extra,
// then write at the end or into an opened gap and raise len; cuts only lower len and keep the
// capacity. Any call that grows the buffer may move it, so pointers returned earlier must not be
// kept across one. Where a fixed buffer would have to grow, a RuntimeError is raised instead.
void vstr_init(vstr_t *vstr, size_t alloc) {
    if (alloc < 1) {
        alloc = 1;
    }
    vstr->alloc = alloc;
    vstr->len = 0;
    // Bytes only: the collector never scans them (and growing keeps that).
    vstr->buf = static_cast<char *>(m_malloc_without_collect(vstr->alloc));
    vstr->fixed_buf = false;
}

// Sets len at once for a caller that fills the bytes itself; they start uninitialised. The extra
// byte leaves room for a terminator without regrowth, and SIZE_MAX is refused because adding one
// would wrap to zero.
void vstr_init_len(vstr_t *vstr, size_t len) {
    if (len == SIZE_MAX) {
        m_malloc_fail(len);
    }
    vstr_init(vstr, len + 1);
    vstr->len = len;
}

void vstr_init_fixed_buf(vstr_t *vstr, size_t alloc, char *buf) {
    vstr->alloc = alloc;
    vstr->len = 0;
    vstr->buf = buf;
    vstr->fixed_buf = true;
}

static void vstr_print_strn(void *data, const char *str, size_t len) {
    vstr_add_strn(static_cast<vstr_t *>(data), str, len);
}

// The printer keeps a pointer to vstr, so vstr must outlive every use of print.
void vstr_init_print(vstr_t *vstr, size_t alloc, vx_print_t *print) {
    vstr_init(vstr, alloc);
    print->data = vstr;
    print->print_strn = vstr_print_strn;
}

// A fixed buffer stays with its owner. len and alloc keep their old values, so initialise again
// before reuse.
void vstr_clear(vstr_t *vstr) {
    if (!vstr->fixed_buf) {
        m_del(char, vstr->buf, vstr->alloc);
    }
    vstr->buf = nullptr;
}

vstr_t *vstr_new(size_t alloc) {
    vstr_t *vstr = m_new_obj(vstr_t);
    vstr_init(vstr, alloc);
    return vstr;
}

void vstr_free(vstr_t *vstr) {
    if (vstr != nullptr) {
        if (!vstr->fixed_buf) {
            m_del(char, vstr->buf, vstr->alloc);
        }
        m_del_obj(vstr_t, vstr);
    }
}

VX_NORETURN static void vstr_fixed_overflow() {
    vx_raise_msg(&vx_type_RuntimeError, nullptr);
}

// Grows the capacity by exactly size bytes; the length is unchanged.
char *vstr_extend(vstr_t *vstr, size_t size) {
    if (vstr->fixed_buf) {
        vstr_fixed_overflow();
    }
    char *new_buf = m_renew(char, vstr->buf, vstr->alloc, vstr->alloc + size);
    // Uses the old alloc, so the result points at the newly added space, not at the end of the
    // content.
    char *p = new_buf + vstr->alloc;
    vstr->alloc += size;
    vstr->buf = new_buf;
    return p;
}

void vstr_ensure_extra(vstr_t *vstr, size_t size) {
    if (vstr->len + size > vstr->alloc) {
        if (vstr->fixed_buf) {
            vstr_fixed_overflow();
        }
        // Leaves 17 to 24 spare bytes so that short appends seldom reallocate: len 10 plus size 10
        // gives 36, rounded down to 32, plus 8 is 40.
        size_t new_alloc = ((vstr->len + size + 16) & ~(size_t)7) + 8;
        char *new_buf = m_renew(char, vstr->buf, vstr->alloc, new_alloc);
        vstr->alloc = new_alloc;
        vstr->buf = new_buf;
    }
}

void vstr_hint_size(vstr_t *vstr, size_t size) {
    vstr_ensure_extra(vstr, size);
}

char *vstr_add_len(vstr_t *vstr, size_t len) {
    vstr_ensure_extra(vstr, len);
    char *buf = vstr->buf + vstr->len;
    vstr->len += len;
    return buf;
}

// The terminator is not counted in len, so the next append overwrites it. A full fixed buffer
// raises here.
char *vstr_null_terminated_str(vstr_t *vstr) {
    if (vstr->len == vstr->alloc) {
        vstr_extend(vstr, 1);
    }
    vstr->buf[vstr->len] = '\0';
    return vstr->buf;
}

void vstr_add_byte(vstr_t *vstr, byte b) {
    char *buf = vstr_add_len(vstr, 1);
    buf[0] = (char)b;
}

void vstr_add_char(vstr_t *vstr, unichar c) {
    if (c < 0x80) {
        vstr_add_byte(vstr, (byte)c);
    } else if (c < 0x800) {
        char *buf = vstr_add_len(vstr, 2);
        buf[0] = (char)((c >> 6) | 0xC0);
        buf[1] = (char)((c & 0x3F) | 0x80);
    } else if (c < 0x10000) {
        // For example, 0x20AC becomes E2 82 AC: the top 4 bits, then two groups of 6.
        char *buf = vstr_add_len(vstr, 3);
        buf[0] = (char)((c >> 12) | 0xE0);
        buf[1] = (char)(((c >> 6) & 0x3F) | 0x80);
        buf[2] = (char)((c & 0x3F) | 0x80);
    } else {
        char *buf = vstr_add_len(vstr, 4);
        buf[0] = (char)(((c >> 18) & 0x07) | 0xF0);
        buf[1] = (char)(((c >> 12) & 0x3F) | 0x80);
        buf[2] = (char)(((c >> 6) & 0x3F) | 0x80);
        buf[3] = (char)((c & 0x3F) | 0x80);
    }
}

void vstr_add_str(vstr_t *vstr, const char *str) {
    vstr_add_strn(vstr, str, strlen(str));
}

void vstr_add_strn(vstr_t *vstr, const char *str, size_t len) {
    if (len == 0) {
        return;
    }
    vstr_ensure_extra(vstr, len);
    memmove(vstr->buf + vstr->len, str, len);
    vstr->len += len;
}

char *vstr_ins_blank_bytes(vstr_t *vstr, size_t byte_pos, size_t byte_len) {
    size_t l = vstr->len;
    if (byte_pos > l) {
        byte_pos = l;
    }
    if (byte_len > 0) {
        vstr_ensure_extra(vstr, byte_len);
        // The ranges can overlap, hence memmove. Inserting 2 bytes at 1 in "abcd" moves "bcd" to
        // offset 3; the gap holds stale bytes until the caller fills it.
        memmove(vstr->buf + byte_pos + byte_len, vstr->buf + byte_pos, l - byte_pos);
        vstr->len += byte_len;
    }
    return vstr->buf + byte_pos;
}

void vstr_ins_byte(vstr_t *vstr, size_t byte_pos, byte b) {
    char *s = vstr_ins_blank_bytes(vstr, byte_pos, 1);
    *s = (char)b;
}

void vstr_cut_head_bytes(vstr_t *vstr, size_t bytes_to_cut) {
    vstr_cut_out_bytes(vstr, 0, bytes_to_cut);
}

void vstr_cut_tail_bytes(vstr_t *vstr, size_t len) {
    if (len > vstr->len) {
        vstr->len = 0;
    } else {
        vstr->len -= len;
    }
}

void vstr_cut_out_bytes(vstr_t *vstr, size_t byte_pos, size_t bytes_to_cut) {
    if (byte_pos >= vstr->len) {
        return;
    } else if (byte_pos + bytes_to_cut >= vstr->len) {
        vstr->len = byte_pos;
    } else {
        // With len 10, cutting 3 at offset 2 moves the 5 bytes from offset 5 down to 2, leaving
        // len 7.
        memmove(vstr->buf + byte_pos, vstr->buf + byte_pos + bytes_to_cut, vstr->len - byte_pos - bytes_to_cut);
        vstr->len -= bytes_to_cut;
    }
}

void vstr_printf(vstr_t *vstr, const char *fmt, ...) {
    // Formatted pieces reach the buffer through the callback, so output appends to existing
    // content.
    vx_print_t print = {vstr, vstr_print_strn};
    va_list ap;
    va_start(ap, fmt);
    vx_vprintf(&print, fmt, ap);
    va_end(ap);
}
