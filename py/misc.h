// Small shared helpers: byte type, allocation front end, growable byte buffers
// and UTF-8 utilities.
#pragma once

#include <cstdarg>
#include <cstring>

#include "py/vxconfig.h"

// Declares the heap helpers, the byte buffer and the character tests that the rest of the runtime
// shares. Typed macros multiply a count by the element size, call the m_malloc family and cast the
// result, so the choice of macro also decides whether a failed allocation raises or gives null.
// The small inline functions here read or change fields directly, without a call.
typedef unsigned char byte;
typedef unsigned int uint;

// ---- Allocation front end over the collected heap --------------------------

#define M_MALLOC_FLAG_RAISE (2)
// Without this flag m_malloc_helper forbids a collection during the allocation. The flags are
// separate bits and may be combined.
#define M_MALLOC_FLAG_COLLECT (4)
#define M_MALLOC_FLAG_FINALISER (8)

void *m_malloc_helper(size_t num_bytes, uint8_t flags);
void *m_malloc(size_t num_bytes);
void *m_malloc_maybe(size_t num_bytes);
void *m_malloc_without_collect(size_t num_bytes);
void *m_malloc_maybe_without_collect(size_t num_bytes);
void *m_malloc0(size_t num_bytes);
void *m_realloc(void *ptr, size_t new_num_bytes);
void *m_realloc_maybe(void *ptr, size_t new_num_bytes, bool allow_move);
void m_free(void *ptr);
VX_NORETURN void m_malloc_fail(size_t num_bytes);

// The byte count is worked out in size_t, so num must be small enough for the product to fit. No
// constructor runs on the memory.
#define m_new(type, num) (static_cast<type *>(m_malloc(sizeof(type) * (num))))
#define m_new_maybe(type, num) (static_cast<type *>(m_malloc_maybe(sizeof(type) * (num))))
#define m_new0(type, num) (static_cast<type *>(m_malloc0(sizeof(type) * (num))))
#define m_new_obj(type) (m_new(type, 1))
// The old count does not reach the allocator, which gets just the pointer and the new size in
// bytes.
#define m_renew(type, ptr, old_num, new_num) \
    (static_cast<type *>(m_realloc((ptr), sizeof(type) * (new_num))))
#define m_renew_maybe(type, ptr, old_num, new_num, allow_move) \
    (static_cast<type *>(m_realloc_maybe((ptr), sizeof(type) * (new_num), (allow_move))))
#define m_del(type, ptr, num) (m_free(ptr))
#define m_del_obj(type, ptr) (m_free(ptr))

// ---- Growable byte buffer ---------------------------------------------------

struct vx_print_t;

struct vstr_t {
    size_t alloc;
    size_t len;
    char *buf;
    bool fixed_buf;
};

void vstr_init(vstr_t *vstr, size_t alloc);
void vstr_init_len(vstr_t *vstr, size_t len);
void vstr_init_fixed_buf(vstr_t *vstr, size_t alloc, char *buf);
void vstr_init_print(vstr_t *vstr, size_t alloc, vx_print_t *print);
void vstr_clear(vstr_t *vstr);
vstr_t *vstr_new(size_t alloc);
void vstr_free(vstr_t *vstr);
// Empties the text but keeps buf and alloc, so the same storage can be filled again.
VX_ALWAYS_INLINE void vstr_reset(vstr_t *vstr) {
    vstr->len = 0;
}
VX_ALWAYS_INLINE char *vstr_str(vstr_t *vstr) {
    return vstr->buf;
}
VX_ALWAYS_INLINE size_t vstr_len(vstr_t *vstr) {
    return vstr->len;
}
void vstr_hint_size(vstr_t *vstr, size_t size);
char *vstr_extend(vstr_t *vstr, size_t size);
void vstr_ensure_extra(vstr_t *vstr, size_t size);
char *vstr_add_len(vstr_t *vstr, size_t len);
char *vstr_null_terminated_str(vstr_t *vstr);
void vstr_add_byte(vstr_t *vstr, byte v);
void vstr_add_char(vstr_t *vstr, uint32_t chr);
void vstr_add_str(vstr_t *vstr, const char *str);
void vstr_add_strn(vstr_t *vstr, const char *str, size_t len);
char *vstr_ins_blank_bytes(vstr_t *vstr, size_t byte_pos, size_t byte_len);
void vstr_ins_byte(vstr_t *vstr, size_t byte_pos, byte b);
void vstr_cut_head_bytes(vstr_t *vstr, size_t bytes_to_cut);
void vstr_cut_tail_bytes(vstr_t *vstr, size_t bytes_to_cut);
void vstr_cut_out_bytes(vstr_t *vstr, size_t byte_pos, size_t bytes_to_cut);
void vstr_printf(vstr_t *vstr, const char *fmt, ...);

// ---- UTF-8 --------------------------------------------------------------

typedef uint32_t unichar;

unichar utf8_get_char(const byte *s);
const byte *utf8_next_char(const byte *s);
size_t utf8_charlen(const byte *str, size_t len);
VX_ALWAYS_INLINE bool UTF8_IS_NONASCII(byte ch) {
    return ch & 0x80;
}
// Masks the top two bits, which are 10 in a continuation byte: 0xA9 gives 0x80 and passes, while
// the lead byte 0xC3 gives 0xC0 and does not.
VX_ALWAYS_INLINE bool UTF8_IS_CONT(byte ch) {
    return (ch & 0xC0) == 0x80;
}

bool unichar_isspace(unichar c);
bool unichar_isalpha(unichar c);
bool unichar_isprint(unichar c);
bool unichar_isdigit(unichar c);
bool unichar_isxdigit(unichar c);
bool unichar_isident(unichar c);
bool unichar_isalnum(unichar c);
bool unichar_isupper(unichar c);
bool unichar_islower(unichar c);
unichar unichar_tolower(unichar c);
unichar unichar_toupper(unichar c);
vx_uint_t unichar_xdigit_value(unichar c);
