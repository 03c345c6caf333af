// str and bytes: representation and construction, printing, operators,
// indexing, iteration and the constructors. The methods are in
// objstrmethods.cpp.
//
// A str holds UTF-8 text: its length and indices count code points, found by
// walking the bytes (runs of ASCII are skipped a word at a time). Text that
// is already interned is returned as the interned word, so equal short
// strings share storage and compare by word.
#include <cstring>

#include "py/objstr.h"
#include "py/argcheck.h"
#include "py/objint.h"
#include "py/objseq.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "py/vxprint.h"

// The empty bytes object is shared, like the empty tuple.
static const vx_obj_str_t empty_bytes_obj = {{&vx_type_bytes}, 5, 0, reinterpret_cast<const byte *>("")};
// Lets the constructors and operators below answer an empty bytes result without allocating.
#define EMPTY_BYTES (VX_OBJ_FROM_PTR(&empty_bytes_obj))

// The length is reported separately because the text may itself hold NUL bytes: bytes(3) is three
// of them.
const char *vx_obj_str_get_data(vx_obj_t self_in, size_t *len) {
    return reinterpret_cast<const char *>(vx_obj_str_data(self_in, len));
}

// For callers that want a NUL-terminated string. Text with a NUL inside seems to end there, so
// code that must see all the bytes uses vx_obj_str_get_data and its length.
const char *vx_obj_str_get_str(vx_obj_t self_in) {
    if (vx_obj_is_qstr(self_in)) {
        return qstr_str(VX_OBJ_QSTR_VALUE(self_in));
    }
    // Records are always stored with a terminating NUL.
    return reinterpret_cast<const char *>(VX_OBJ_TO_PTR<vx_obj_str_t>(self_in)->data);
}

// Interns the text of a record when it is not interned yet; an object that already is an interned
// word gives back its own id.
qstr vx_obj_str_get_qstr(vx_obj_t self_in) {
    if (vx_obj_is_qstr(self_in)) {
        return VX_OBJ_QSTR_VALUE(self_in);
    }
    vx_obj_str_t *s = VX_OBJ_TO_PTR<vx_obj_str_t>(self_in);
    return qstr_from_strn(reinterpret_cast<const char *>(s->data), s->len);
}

static size_t str_hash_of(vx_obj_t o) {
    if (vx_obj_is_qstr(o)) {
        return qstr_hash(VX_OBJ_QSTR_VALUE(o));
    }
    vx_obj_str_t *s = VX_OBJ_TO_PTR<vx_obj_str_t>(o);
    // A stored 0 means that the hash was not computed. The value found here is not written back,
    // so a long text is read again on each request.
    return s->hash != 0 ? s->hash : qstr_compute_hash(s->data, s->len);
}

// The hash of a text where it is known without reading the bytes, else 0:
// texts of 256 bytes or more (never interned) are hashed only when asked.
static inline size_t str_known_hash(vx_obj_t o) {
    if (vx_obj_is_qstr(o)) {
        return qstr_hash(VX_OBJ_QSTR_VALUE(o));
    }
    return VX_OBJ_TO_PTR<vx_obj_str_t>(o)->hash;
}

// The hash a new text record stores: only texts short enough to be looked
// up among the interned strings need it at once.
static inline size_t str_new_hash(const byte *data, size_t len) {
    return len < 256 ? qstr_compute_hash(data, len) : 0;
}

// Goes from the cheapest test to the dearest: words, known hashes, lengths, then bytes.
bool vx_obj_str_equal(vx_obj_t s1, vx_obj_t s2) {
    if (vx_obj_is_qstr(s1) && vx_obj_is_qstr(s2)) {
        // The interned table keeps one word for each text, so two different words mean two
        // different texts.
        return s1 == s2;
    }
    size_t h1 = str_known_hash(s1);
    size_t h2 = str_known_hash(s2);
    // Hashes can only prove a difference. When they are equal, or when one is 0 for unknown, the
    // bytes still decide.
    if (h1 != 0 && h2 != 0 && h1 != h2) {
        return false;
    }
    size_t l1, l2;
    const byte *d1 = vx_obj_str_data(s1, &l1);
    const byte *d2 = vx_obj_str_data(s2, &l2);
    return l1 == l2 && memcmp(d1, d2, l1) == 0;
}

// ---- UTF-8 ---------------------------------------------------------------------------------

bool unicode_encoding_check(int encoding, const byte *data, size_t len) {
    const byte *top = data + len;
    // ASCII needs no sequence logic: one byte with the top bit set fails the whole text.
    if (encoding == VX_ENCODING_ASCII) {
        for (; data < top; data++) {
            if (*data >= 0x80) {
                return false;
            }
        }
        return true;
    }
    while (data < top) {
        // Runs of ASCII, the usual text, are passed over a word at a time.
        while ((size_t)(top - data) >= sizeof(uint32_t)) {
            uint32_t w;
            // memcpy reads the word at whatever alignment the text has; a cast pointer would need
            // an aligned address.
            memcpy(&w, data, sizeof w);
            // The mask picks the top bit of each of the four bytes. For 61 62 C3 A9 it is nonzero,
            // so the byte code below takes over: it passes 61 and 62 one at a time, then reads C3
            // as a lead byte.
            if (w & 0x80808080u) {
                break;
            }
            data += sizeof w;
        }
        if (data == top) {
            break;
        }
        byte c = *data++;
        if (c < 0x80) {
            continue;
        }
        size_t n;
        // n is the number of continuation bytes the lead byte calls for. E2 82 AC has lead E2, so
        // n is 2, and 82 and AC must both be continuation bytes.
        if (c >= 0xc0 && c <= 0xdf) {
            n = 1;
        } else if (c >= 0xe0 && c <= 0xef) {
            n = 2;
        } else if (c >= 0xf0 && c <= 0xf7) {
            n = 3;
        } else {
            return false; // a stray continuation byte or a byte above 0xF7
        }
        // A sequence cut off by the end of the text fails here, before the loop below could read
        // past top.
        if ((size_t)(top - data) < n) {
            return false;
        }
        for (; n > 0; n--) {
            if (!UTF8_IS_CONT(*data++)) {
                return false;
            }
        }
    }
    return true;
}

VX_NORETURN static void raise_unicode_error() {
    vx_raise_msg(&vx_type_UnicodeError, nullptr);
}

// ---- Construction --------------------------------------------------------------------------

static vx_obj_t new_str_copy_hashed(const vx_obj_type_t *type, const byte *data, size_t len, size_t hash) {
    vx_obj_str_t *o = vx_obj_malloc(vx_obj_str_t, type);
    o->len = len;
    // The bytes hold no object words: the collector need not scan them.
    byte *p = static_cast<byte *>(m_malloc_without_collect(len + 1));
    memcpy(p, data, len);
    p[len] = '\0';
    o->data = p;
    // The hash must be str_new_hash of these same bytes: comparison rejects two texts with
    // different nonzero hashes without looking at the bytes.
    o->hash = hash;
    return VX_OBJ_FROM_PTR(o);
}

// Makes a record with its own copy of the bytes and a terminating NUL. It does not look for an
// interned word or a shared empty object; vx_obj_new_str_of_type does that first.
vx_obj_t vx_obj_new_str_copy(const vx_obj_type_t *type, const byte *data, size_t len) {
    vx_obj_str_t *o = vx_obj_malloc(vx_obj_str_t, type);
    o->len = len;
    // The bytes hold no object words: the collector need not scan them.
    byte *p = static_cast<byte *>(m_malloc_without_collect(len + 1));
    // With null data the buffer is only reserved. The hash taken below then covers unset bytes, so
    // the caller must fill the buffer and store the hash again, as vx_obj_bytes_make_new does for
    // a count.
    if (data) {
        memcpy(p, data, len);
    }
    p[len] = '\0';
    o->data = p;
    o->hash = str_new_hash(p, len);
    return VX_OBJ_FROM_PTR(o);
}

// An interned word for text that is already interned; names are shorter
// than 256 bytes, so longer text is never looked up.
static inline qstr find_interned(const byte *data, size_t len) {
    return len < 256 ? qstr_find_strn(reinterpret_cast<const char *>(data), len) : VX_QSTR_NULL;
}

// Picks the cheapest object for the bytes: an interned word, the shared empty bytes, a bytearray
// or a fresh copy. The text is not checked as UTF-8 here, so a caller making a str must pass bytes
// already known to be valid, such as a slice cut at character boundaries.
vx_obj_t vx_obj_new_str_of_type(const vx_obj_type_t *type, const byte *data, size_t len) {
    if (type == &vx_type_str) {
        if (len == 0) {
            return VX_OBJ_NEW_QSTR(VX_QSTR_);
        }
        // One hash serves the search and the new record.
        size_t hash = str_new_hash(data, len);
        if (len < 256) {
            qstr q = qstr_find_strn_hashed(reinterpret_cast<const char *>(data), len, hash);
            // The search only finds words and never adds one, so text built at run time does not
            // fill the interned table.
            if (q != VX_QSTR_NULL) {
                return VX_OBJ_NEW_QSTR(q);
            }
        }
        return new_str_copy_hashed(type, data, len, hash);
    } else if (type == &vx_type_bytes && len == 0) {
        return EMPTY_BYTES;
    } else if (type == &vx_type_bytearray) {
        return vx_obj_new_bytearray(len, data);
    }
    return vx_obj_new_str_copy(type, data, len);
}

vx_obj_t vx_obj_new_str(const char *data, size_t len) {
    const byte *d = reinterpret_cast<const byte *>(data);
    // The check comes before any lookup or allocation, so bad bytes raise UnicodeError and leave
    // no object behind.
    if (!unicode_encoding_check(VX_ENCODING_UTF8, d, len)) {
        raise_unicode_error();
    }
    return vx_obj_new_str_of_type(&vx_type_str, d, len);
}

// Unlike vx_obj_new_str, this adds the text to the interned table when it is new. Indexing and
// iteration use it for single characters, so repeated characters share one word.
vx_obj_t vx_obj_new_str_via_qstr(const char *data, size_t len) {
    return VX_OBJ_NEW_QSTR(qstr_from_strn(data, len));
}

// Turns a finished text buffer into an object and consumes the buffer: on return its storage has
// been released, copied or handed to the new record, and the caller must not use the vstr's text
// again. For a str the caller vouches for the UTF-8; vx_obj_new_str_from_vstr is the checking
// form.
vx_obj_t vx_obj_new_str_type_from_vstr(const vx_obj_type_t *type, vstr_t *vstr) {
    if (type == &vx_type_bytearray) {
        vx_obj_t o = vx_obj_new_bytearray(vstr->len, reinterpret_cast<const byte *>(vstr->buf));
        vstr_clear(vstr);
        return o;
    }
    size_t hash = str_new_hash(reinterpret_cast<const byte *>(vstr->buf), vstr->len);
    if (type == &vx_type_str) {
        qstr q = vstr->len == 0 ? VX_QSTR_
                 : vstr->len < 256 ? qstr_find_strn_hashed(vstr->buf, vstr->len, hash)
                                   : VX_QSTR_NULL;
        // The word already holds this text, so the buffer is released and no record is made.
        if (q != VX_QSTR_NULL) {
            vstr_clear(vstr);
            vstr->alloc = 0;
            return VX_OBJ_NEW_QSTR(q);
        }
    }
    // Adopt the buffer, shrunk to the text and its terminating NUL.
    byte *data;
    // A fixed buffer is not the vstr's to give away, so its text is copied. Otherwise the heap
    // buffer itself becomes the record's data: with 16 bytes allocated and 5 used it is resized to
    // 6, and with exactly 6 allocated it is taken as it stands.
    if (vstr->fixed_buf) {
        data = static_cast<byte *>(m_malloc_without_collect(vstr->len + 1));
        memcpy(data, vstr->buf, vstr->len);
    } else if (vstr->alloc != vstr->len + 1) {
        data = static_cast<byte *>(m_realloc(vstr->buf, vstr->len + 1));
    } else {
        data = reinterpret_cast<byte *>(vstr->buf);
    }
    // Written after the resize, when room for this byte is certain; vx_obj_str_get_str depends on
    // it.
    data[vstr->len] = '\0';
    vx_obj_str_t *o = vx_obj_malloc(vx_obj_str_t, type);
    o->len = vstr->len;
    o->data = data;
    o->hash = hash;
    // The record owns the bytes now. Emptying the vstr keeps a later clear from releasing them
    // underneath it.
    vstr->buf = nullptr;
    vstr->alloc = 0;
    return VX_OBJ_FROM_PTR(o);
}

vx_obj_t vx_obj_new_str_from_vstr(vstr_t *vstr) {
    if (!unicode_encoding_check(VX_ENCODING_UTF8, reinterpret_cast<const byte *>(vstr->buf), vstr->len)) {
        raise_unicode_error();
    }
    return vx_obj_new_str_type_from_vstr(&vx_type_str, vstr);
}

vx_obj_t vx_obj_new_bytes(const byte *data, size_t len) {
    return vx_obj_new_str_of_type(&vx_type_bytes, data, len);
}

// ---- Printing ------------------------------------------------------------------------------

// repr of str or bytes text: the double quote is chosen when the text holds
// a single quote and no double quote.
void vx_str_print_quoted(const vx_print_t *print, const byte *str_data, size_t str_len, bool is_bytes) {
    bool has_single_quote = memchr(str_data, '\'', str_len) != nullptr;
    bool has_double_quote = memchr(str_data, '"', str_len) != nullptr;
    // it's prints as "it's" with no escape. Text holding both kinds of quote is put in single
    // quotes, and only its single quotes are escaped.
    char quote_char = (has_single_quote && !has_double_quote) ? '"' : '\'';
    vx_printf(print, "%c", quote_char);
    const byte *s = str_data;
    const byte *top = str_data + str_len;
    while (s < top) {
        // A run of plain printable ASCII goes out in one piece.
        const byte *run = s;
        // The run stops at the byte that needs a decision, which the rest of the loop handles
        // alone before the next run starts.
        while (s < top && *s >= 0x20 && *s < 0x7f && *s != (byte)quote_char && *s != '\\') {
            s++;
        }
        if (s > run) {
            print->print_strn(print->data, reinterpret_cast<const char *>(run), s - run);
            if (s >= top) {
                break;
            }
        }
        unichar ch;
        const byte *next;
        // Bytes are not decoded: C3 A9 prints as \xc3\xa9 in bytes, while in a str the pair is
        // read as the one character é and written as it is.
        if (is_bytes || *s < 0x80) {
            ch = *s;
            next = s + 1;
        } else {
            ch = utf8_get_char(s);
            next = utf8_next_char(s);
        }
        if (ch == (unichar)quote_char) {
            vx_printf(print, "\\%c", quote_char);
        } else if (ch == '\\') {
            vx_print_str(print, "\\\\");
        } else if (ch == '\n') {
            vx_print_str(print, "\\n");
        } else if (ch == '\r') {
            vx_print_str(print, "\\r");
        } else if (ch == '\t') {
            vx_print_str(print, "\\t");
        } else if (is_bytes || ch < 0x20 || (ch >= 0x7f && ch <= 0xa0) || ch == 0xad) {
            // Control characters, the no-break space and the soft hyphen are shown by number,
            // since they would be invisible or would disturb the output. Each of these codes fits
            // in two hex digits.
            vx_printf(print, "\\x%02x", (unsigned)ch);
        } else if ((ch >= 0x2000 && ch <= 0x200f) || ch == 0x2028 || ch == 0x2029 || ch == 0xffff ||
                   (ch >= 0xd800 && ch <= 0xdfff)) {
            vx_printf(print, "\\u%04x", (unsigned)ch);
        } else if (ch == 0x1ffff || ch > 0x10ffff) {
            vx_printf(print, "\\U%08x", (unsigned)ch);
        } else {
            // The original UTF-8 bytes of the character are copied, so nothing has to be encoded
            // again.
            print->print_strn(print->data, reinterpret_cast<const char *>(s), next - s);
        }
        s = next;
    }
    vx_printf(print, "%c", quote_char);
}

// JSON text, byte by byte: UTF-8 sequences pass unchanged (runs of bytes
// that need no escape go out in one piece).
void vx_str_print_json(const vx_print_t *print, const byte *str_data, size_t str_len) {
    vx_print_str(print, "\"");
    for (const byte *s = str_data, *top = str_data + str_len; s < top; s++) {
        const byte *run = s;
        while (s < top && *s >= 32 && *s != '"' && *s != '\\') {
            s++;
        }
        if (s > run) {
            print->print_strn(print->data, reinterpret_cast<const char *>(run), s - run);
            // Text that ends in a plain run must leave here, because the escape tests below read
            // *s.
            if (s >= top) {
                break;
            }
        }
        if (*s == '"' || *s == '\\') {
            vx_printf(print, "\\%c", *s);
        } else if (*s == '\n') {
            vx_print_str(print, "\\n");
        } else if (*s == '\r') {
            vx_print_str(print, "\\r");
        } else if (*s == '\t') {
            vx_print_str(print, "\\t");
        } else {
            vx_printf(print, "\\u%04x", *s);
        }
    }
    vx_print_str(print, "\"");
}

// A str has three forms: JSON text, bare text for raw and str printing, and a quoted repr
// otherwise. Bytes come out bare only in raw printing; every other kind, JSON included, gives the
// b'...' form.
static void str_print(const vx_print_t *print, vx_obj_t self_in, vx_print_kind_t kind) {
    size_t len;
    const byte *data = vx_obj_str_data(self_in, &len);
    bool is_bytes = !vx_obj_is_str(self_in);
    if (kind == PRINT_JSON && !is_bytes) {
        vx_str_print_json(print, data, len);
    } else if (kind == PRINT_RAW || (kind == PRINT_STR && !is_bytes)) {
        print->print_strn(print->data, reinterpret_cast<const char *>(data), len);
    } else {
        if (is_bytes) {
            vx_print_str(print, "b");
        }
        vx_str_print_quoted(print, data, len, is_bytes);
    }
}

// ---- Constructors --------------------------------------------------------------------------

// The encoding named by an argument: "utf-8", "utf8" or "ascii".
static int encoding_of(vx_obj_t enc) {
    if (!vx_obj_is_str(enc)) {
        vx_raise_TypeError_int_conversion(enc);
    }
    size_t len;
    const char *name = vx_obj_str_get_data(enc, &len);
    // The lengths are compared first, so memcmp reads no further than the name, and names match
    // exactly: "UTF-8" in capitals is unknown.
    if ((len == 5 && memcmp(name, "utf-8", 5) == 0) || (len == 4 && memcmp(name, "utf8", 4) == 0)) {
        return VX_ENCODING_UTF8;
    }
    if (len == 5 && memcmp(name, "ascii", 5) == 0) {
        return VX_ENCODING_ASCII;
    }
    vx_raise_msg_varg(&vx_type_LookupError, VX_ERROR_TEXT("unknown encoding: %q"), vx_obj_str_get_qstr(enc));
}

// The str form of any object, as printed in str mode.
static vx_obj_t str_of(vx_obj_t x) {
    vstr_t vstr;
    vx_print_t print;
    vstr_init_print(&vstr, 16, &print);
    vx_obj_print_helper(&print, x, PRINT_STR);
    // The buffer is adopted without a UTF-8 check, so print handlers must write valid UTF-8 when
    // they print in str mode.
    return vx_obj_new_str_type_from_vstr(&vx_type_str, &vstr);
}

// With no argument gives the empty str, with one the object's printed form, and with two or three
// decodes a buffer. One bytes argument is therefore printed, not decoded: str(b"ab") is the five
// characters b'ab'.
vx_obj_t vx_obj_str_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw, const vx_obj_t *args) {
    vx_arg_check_num_sig(n_args, n_kw, VX_OBJ_FUN_MAKE_SIG(0, 3, false));
    if (n_args == 0) {
        return VX_OBJ_NEW_QSTR(VX_QSTR_);
    }
    if (n_args == 1) {
        // A str is immutable, so it can be returned as its own copy.
        if (vx_obj_is_str(args[0])) {
            return args[0];
        }
        return str_of(args[0]);
    }
    // str(b, encoding[, errors]): errors is accepted and ignored.
    vx_buffer_info_t bufinfo;
    vx_get_buffer_raise(args[0], &bufinfo, VX_BUFFER_READ);
    int encoding = encoding_of(args[1]);
    const byte *data = static_cast<const byte *>(bufinfo.buf);
    if (!unicode_encoding_check(encoding, data, bufinfo.len)) {
        raise_unicode_error();
    }
    // The lookup follows the encoding check, so bytes that do not fit the named encoding raise the
    // error whether or not the text is interned.
    qstr q = find_interned(data, bufinfo.len);
    if (q != VX_QSTR_NULL) {
        return VX_OBJ_NEW_QSTR(q);
    }
    // Sharing works because neither type lets its bytes change. Other buffers, such as a
    // bytearray, may be modified later, so their bytes are copied below.
    if (vx_obj_is_type(args[0], &vx_type_bytes)) {
        // The new str shares the bytes' data and hash.
        vx_obj_str_t *b = VX_OBJ_TO_PTR<vx_obj_str_t>(args[0]);
        vx_obj_str_t *o = vx_obj_malloc(vx_obj_str_t, &vx_type_str);
        o->hash = b->hash;
        o->len = b->len;
        o->data = b->data;
        return VX_OBJ_FROM_PTR(o);
    }
    return vx_obj_new_str_copy(&vx_type_str, data, bufinfo.len);
}

// Bytes from an iterable of integers 0..255, pre-sized when the length is known.
static vx_obj_t bytes_from_iterable(vx_obj_t iterable) {
    vstr_t vstr;
    vx_obj_t len_in = vx_obj_len_maybe(iterable);
    // The extra byte leaves room for the terminating NUL. For a list of 3 numbers the buffer
    // starts at 4, which is the size the finished record needs.
    vstr_init(&vstr, len_in == VX_OBJ_NULL ? 16 : VX_OBJ_SMALL_INT_VALUE(len_in) + 1);
    vx_obj_iter_buf_t iter_buf;
    vx_obj_t iter = vx_getiter(iterable, &iter_buf);
    vx_obj_t item;
    while ((item = vx_iternext(iter)) != VX_OBJ_STOP_ITERATION) {
        vx_int_t val = vx_obj_get_int(item);
        if (val < 0 || val > 255) {
            vx_raise_ValueError(VX_ERROR_TEXT("bytes value out of range"));
        }
        vstr_add_byte(&vstr, (byte)val);
    }
    // Checked here because vx_obj_new_str_type_from_vstr would make a new record for empty bytes
    // instead of using the shared one.
    if (vstr.len == 0) {
        vstr_clear(&vstr);
        return EMPTY_BYTES;
    }
    return vx_obj_new_str_type_from_vstr(&vx_type_bytes, &vstr);
}

// The order of the cases matters. A str must come with an encoding, a small integer is a count of
// zero bytes, and an existing bytes object is returned as it is. After those come the object's own
// __bytes__, then a readable buffer, and last an iterable of integers.
vx_obj_t vx_obj_bytes_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw, const vx_obj_t *args) {
    vx_arg_check_num_sig(n_args, n_kw, VX_OBJ_FUN_MAKE_SIG(0, 3, false));
    if (n_args == 0) {
        return EMPTY_BYTES;
    }
    vx_obj_t arg = args[0];
    if (vx_obj_is_str(arg)) {
        if (n_args < 2) {
            vx_raise_TypeError(VX_ERROR_TEXT("string argument without an encoding"));
        }
        int encoding = encoding_of(args[1]);
        size_t len;
        const byte *data = vx_obj_str_data(arg, &len);
        // Only ASCII needs a check: a str already holds UTF-8, so its bytes are the encoded
        // result.
        if (encoding == VX_ENCODING_ASCII && !unicode_encoding_check(VX_ENCODING_ASCII, data, len)) {
            raise_unicode_error();
        }
        if (len == 0) {
            return EMPTY_BYTES;
        }
        // The bytes share the string's data and hash.
        vx_obj_str_t *o = vx_obj_malloc(vx_obj_str_t, &vx_type_bytes);
        o->hash = str_known_hash(arg);
        o->len = len;
        o->data = data;
        return VX_OBJ_FROM_PTR(o);
    }
    if (n_args > 1) {
        vx_raise_TypeError(VX_ERROR_TEXT("wrong number of arguments"));
    }
    if (vx_obj_is_small_int(arg)) {
        vx_int_t len = VX_OBJ_SMALL_INT_VALUE(arg);
        if (len < 0) {
            vx_raise_ValueError(nullptr);
        }
        if (len == 0) {
            return EMPTY_BYTES;
        }
        vx_obj_t o = vx_obj_new_str_copy(&vx_type_bytes, nullptr, len);
        vx_obj_str_t *s = VX_OBJ_TO_PTR<vx_obj_str_t>(o);
        memset(const_cast<byte *>(s->data), 0, len);
        // The hash stored by vx_obj_new_str_copy was taken before the bytes were cleared, so it is
        // replaced by that of the zeros.
        s->hash = str_new_hash(s->data, len);
        return o;
    }
    if (vx_obj_is_type(arg, &vx_type_bytes)) {
        return arg;
    }
    vx_obj_t dest[2];
    vx_load_method_maybe(arg, VX_QSTR___bytes__, dest);
    if (dest[0] != VX_OBJ_NULL) {
        return vx_call_method_n_kw(0, 0, dest);
    }
    vx_buffer_info_t bufinfo;
    // Copies the buffer in one step; without this case a buffer would have to be iterated and
    // converted item by item.
    if (vx_get_buffer(arg, &bufinfo, VX_BUFFER_READ)) {
        return vx_obj_new_bytes(static_cast<const byte *>(bufinfo.buf), bufinfo.len);
    }
    return bytes_from_iterable(arg);
}

// ---- Operators -----------------------------------------------------------------------------

VX_NORETURN static void bad_implicit_conversion(vx_obj_t self_in) {
    // The message names the type that was expected, taken as the opposite of the operand's: a str
    // is reported as not convertible to bytes, and anything else as not convertible to str.
    vx_raise_msg_varg(&vx_type_TypeError, VX_ERROR_TEXT("can't convert '%q' object to %q implicitly"),
        (qstr)vx_obj_get_type(self_in)->name, vx_obj_is_str(self_in) ? VX_QSTR_bytes : VX_QSTR_str);
}

// Finds the first occurrence when direction is positive, else the last, and returns a pointer into
// haystack or null. Positions are bytes, so callers that want str indices must convert them to
// code points.
const byte *find_subbytes(const byte *haystack, size_t hlen, const byte *needle, size_t nlen, int direction) {
    if (hlen < nlen) {
        return nullptr;
    }
    // An empty needle matches at the end where the search starts. Handling it here also lets the
    // code below read needle[0].
    if (nlen == 0) {
        return direction > 0 ? haystack : haystack + hlen;
    }
    if (direction > 0) {
        // The last place where the needle still fits: with 5 bytes and a needle of 2 it is offset
        // 3. memchr is limited to the same range, so the comparison below stays inside the
        // haystack.
        const byte *last = haystack + hlen - nlen;
        for (const byte *p = haystack; p <= last; p++) {
            p = static_cast<const byte *>(memchr(p, needle[0], last - p + 1));
            if (p == nullptr) {
                return nullptr;
            }
            // The last byte first: it tells most false starts apart without a call.
            if (p[nlen - 1] == needle[nlen - 1] && memcmp(p, needle, nlen - 1) == 0) {
                return p;
            }
        }
        return nullptr;
    }
    // The loop has no end condition because p must not move below haystack: the first position is
    // tested, and only then does the search give up.
    for (const byte *p = haystack + hlen - nlen;; p--) {
        if (*p == needle[0] && memcmp(p, needle, nlen) == 0) {
            return p;
        }
        if (p == haystack) {
            return nullptr;
        }
    }
}

vx_obj_t vx_obj_str_unary_op(vx_unary_op_t op, vx_obj_t self_in) {
    size_t len;
    const byte *data = vx_obj_str_data(self_in, &len);
    switch (op) {
        case VX_UNARY_OP_BOOL:
            return vx_obj_new_bool(len != 0);
        case VX_UNARY_OP_LEN:
            // A str counts code points and bytes count bytes: "é" has length 1, its encoded form
            // length 2.
            return VX_OBJ_NEW_SMALL_INT(vx_obj_is_str(self_in) ? utf8_charlen(data, len) : len);
        case VX_UNARY_OP_HASH:
            return VX_OBJ_NEW_SMALL_INT(str_hash_of(self_in));
        default:
            return VX_OBJ_NULL;
    }
}

vx_obj_t vx_obj_str_binary_op(vx_binary_op_t op, vx_obj_t lhs_in, vx_obj_t rhs_in) {
    // Formatting comes before the operand checks, since its right side may be any value or a tuple
    // of values, not only text.
    if (op == VX_BINARY_OP_MODULO || op == VX_BINARY_OP_INPLACE_MODULO) {
        return vx_obj_str_modulo(lhs_in, rhs_in);
    }
    bool lhs_is_str = vx_obj_is_str(lhs_in);
    const vx_obj_type_t *lhs_type = lhs_is_str ? &vx_type_str : vx_obj_get_type(lhs_in);
    size_t lhs_len;
    const byte *lhs_data = vx_obj_str_data(lhs_in, &lhs_len);

    if (op == VX_BINARY_OP_MULTIPLY || op == VX_BINARY_OP_INPLACE_MULTIPLY || op == VX_BINARY_OP_REVERSE_MULTIPLY) {
        size_t n;
        if (!vx_seq_repeat_count(rhs_in, &n)) {
            return VX_OBJ_NULL;
        }
        if (n == 0 || lhs_len == 0) {
            return lhs_is_str ? VX_OBJ_NEW_QSTR(VX_QSTR_) : EMPTY_BYTES;
        }
        if (n == 1) {
            // The operand is immutable, so one repetition can be the same object.
            return lhs_in;
        }
        vstr_t vstr;
        // vx_seq_multiply_len works out the total size before the buffer is made, and the copy
        // then fills exactly that many bytes.
        vstr_init_len(&vstr, vx_seq_multiply_len(lhs_len, n));
        vx_seq_multiply(lhs_data, 1, lhs_len, n, vstr.buf);
        return vx_obj_new_str_type_from_vstr(lhs_type, &vstr);
    }

    // The right operand: the same type, or for bytes any buffer; a str
    // buffer only on the right of + (its UTF-8 bytes are appended).
    const byte *rhs_data;
    size_t rhs_len;
    if (lhs_is_str ? vx_obj_is_str(rhs_in) : vx_obj_is_type(rhs_in, lhs_type)) {
        rhs_data = vx_obj_str_data(rhs_in, &rhs_len);
    } else {
        vx_buffer_info_t bufinfo;
        bool is_add = op == VX_BINARY_OP_ADD || op == VX_BINARY_OP_INPLACE_ADD;
        if (lhs_is_str || (vx_obj_is_str(rhs_in) && !is_add) || !vx_get_buffer(rhs_in, &bufinfo, VX_BUFFER_READ)) {
            // An unsuitable right operand has three outcomes: a membership test raises TypeError,
            // equality is simply false, and other operators return null as unsupported. So "a" ==
            // b"a" is false, while b"a" in "abc" raises.
            if (op == VX_BINARY_OP_CONTAINS) {
                bad_implicit_conversion(rhs_in);
            }
            return op == VX_BINARY_OP_EQUAL ? vx_const_false : VX_OBJ_NULL;
        }
        rhs_data = static_cast<const byte *>(bufinfo.buf);
        rhs_len = bufinfo.len;
    }

    switch (op) {
        case VX_BINARY_OP_ADD:
        case VX_BINARY_OP_INPLACE_ADD: {
            // The types must match, because the result takes the left operand's type: empty bytes
            // plus a bytearray has to give bytes, not the bytearray itself.
            if (lhs_len == 0 && vx_obj_get_type(rhs_in) == vx_obj_get_type(lhs_in)) {
                return rhs_in;
            }
            if (rhs_len == 0) {
                return lhs_in;
            }
            vstr_t vstr;
            vstr_init_len(&vstr, lhs_len + rhs_len);
            memcpy(vstr.buf, lhs_data, lhs_len);
            memcpy(vstr.buf + lhs_len, rhs_data, rhs_len);
            return vx_obj_new_str_type_from_vstr(lhs_type, &vstr);
        }
        case VX_BINARY_OP_CONTAINS:
            // Searching bytes is correct for a str as well: in UTF-8 a lead byte never looks like
            // a continuation byte, so a match cannot begin in the middle of a character.
            return vx_obj_new_bool(find_subbytes(lhs_data, lhs_len, rhs_data, rhs_len, 1) != nullptr);
        case VX_BINARY_OP_EQUAL:
            if (vx_obj_is_type(rhs_in, lhs_type)) {
                size_t lh = str_known_hash(lhs_in);
                size_t rh = str_known_hash(rhs_in);
                // Known hashes that differ settle the question without reading the text; a 0 means
                // unknown and proves nothing.
                if (lh != 0 && rh != 0 && lh != rh) {
                    return vx_const_false;
                }
            }
            // The lengths are compared first, so memcmp never reads past the shorter text.
            return vx_obj_new_bool(lhs_len == rhs_len && memcmp(lhs_data, rhs_data, lhs_len) == 0);
        case VX_BINARY_OP_LESS:
        case VX_BINARY_OP_LESS_EQUAL:
        case VX_BINARY_OP_MORE:
        case VX_BINARY_OP_MORE_EQUAL:
            return vx_obj_new_bool(vx_seq_cmp_bytes(op, lhs_data, lhs_len, rhs_data, rhs_len));
        default:
            return VX_OBJ_NULL;
    }
}

// ---- Indexing ------------------------------------------------------------------------------

// Whether the n bytes at s are all ASCII, a word at a time.
static bool is_ascii(const byte *s, size_t n) {
    size_t i = 0;
    // Handles whole groups of four; for 10 bytes this covers 8, and the loop below takes the last
    // 2.
    for (; i + 4 <= n; i += 4) {
        uint32_t w;
        memcpy(&w, s + i, 4);
        if (w & 0x80808080u) {
            return false;
        }
    }
    for (; i < n; i++) {
        if (s[i] & 0x80) {
            return false;
        }
    }
    return true;
}

// The byte position of code point `index` of a str (0 <= index <= length),
// walking from the start; ASCII text is indexed directly.
const byte *vx_str_index_to_ptr(const byte *data, size_t len, size_t index) {
    // Only the bytes before the index need to be ASCII: in "abcé" index 3 is byte 3, although the
    // text as a whole is not ASCII.
    if (index <= len && is_ascii(data, index)) {
        return data + index;
    }
    const byte *s = data;
    const byte *top = data + len;
    // Stops at top when the text runs out first, so an index that is too large gives the end
    // pointer, which str_char_at turns into IndexError.
    for (; index > 0 && s < top; index--) {
        s = utf8_next_char(s);
    }
    return s;
}

// The one-character string at code point `index` (negative counts from the
// end), or IndexError.
static vx_obj_t str_char_at(const byte *data, size_t len, vx_int_t index) {
    const byte *s;
    const byte *top = data + len;
    if (index >= 0) {
        s = vx_str_index_to_ptr(data, len, index);
    } else {
        s = top;
        // Each pass steps back one code point, skipping continuation bytes to reach its lead byte.
        // For "aé" and index -1, s goes from offset 3 over the continuation byte at 2 to the lead
        // byte at 1.
        for (vx_int_t n = index; n < 0; n++) {
            if (s == data) {
                // An index too far below zero is given the same value as one too far above, so a
                // single test raises the error for both. Empty text also ends here, where data
                // equals top.
                s = top; // walked off the front
                break;
            }
            do {
                s--;
            } while (s > data && UTF8_IS_CONT(*s));
        }
    }
    if (s >= top) {
        vx_raise_IndexError(VX_ERROR_TEXT("string index out of range"));
    }
    const byte *next = utf8_next_char(s);
    return vx_obj_new_str_via_qstr(reinterpret_cast<const char *>(s), next - s);
}

static vx_obj_t str_subscr(vx_obj_t self_in, vx_obj_t index, vx_obj_t value) {
    // Only the sentinel asks for a read. Storing and deleting are refused, which lets records
    // share their bytes.
    if (value != VX_OBJ_SENTINEL) {
        return VX_OBJ_NULL;
    }
    bool is_str = vx_obj_is_str(self_in);
    const vx_obj_type_t *type = is_str ? &vx_type_str : vx_obj_get_type(self_in);
    size_t len;
    const byte *data = vx_obj_str_data(self_in, &len);
    if (vx_obj_is_type(index, &vx_type_slice)) {
        // Slice bounds are resolved in the units of the type: code points for a str, bytes
        // otherwise.
        size_t charlen = is_str ? utf8_charlen(data, len) : len;
        vx_bound_slice_t slice;
        if (!vx_seq_get_fast_slice_indexes(charlen, index, &slice)) {
            vx_raise_NotImplementedError(VX_ERROR_TEXT("only slices with step=1 (aka None) are supported"));
        }
        // A slice of the whole text is the object itself, so nothing is copied.
        if (slice.start == 0 && (size_t)slice.stop == charlen) {
            return self_in;
        }
        const byte *start = data + slice.start;
        const byte *stop = data + slice.stop;
        // With equal counts every character is one byte and the offsets above are right. Otherwise
        // both ends are found by walking: for "aéb"[1:3], start is offset 1, and two characters
        // further on stop is offset 4. The second walk begins at start so that the prefix is not
        // passed over twice.
        if (is_str && charlen != len) {
            start = vx_str_index_to_ptr(data, len, slice.start);
            stop = vx_str_index_to_ptr(start, data + len - start, slice.stop - slice.start);
        }
        return vx_obj_new_str_of_type(type, start, stop - start);
    }
    vx_int_t i;
    if (vx_obj_is_small_int(index)) {
        i = VX_OBJ_SMALL_INT_VALUE(index);
    } else if (!vx_obj_get_int_maybe(index, &i)) {
        if (is_str) {
            vx_raise_msg_varg(&vx_type_TypeError, VX_ERROR_TEXT("string indices must be integers, not %s"),
                vx_obj_get_type_str(index));
        }
        vx_get_index(type, len, index, false); // raises the type error
    }
    if (is_str) {
        return str_char_at(data, len, i);
    }
    // Bytes have fixed-size items, so the shared index helper can resolve negative indices and
    // check the range. A str needs the walk in str_char_at instead.
    size_t pos = vx_get_index(type, len, VX_OBJ_NEW_SMALL_INT(i), false);
    // An item of bytes is an integer, while an item of a str is a one-character str.
    return VX_OBJ_NEW_SMALL_INT(data[pos]);
}

// ---- Iteration -----------------------------------------------------------------------------

struct vx_obj_str_it_t {
    vx_obj_base_t base;
    // Chosen by str_getiter to suit the text, since str and bytes iterators use the same type
    // record.
    vx_iternext_fun_t iternext;
    vx_obj_t str;
    size_t cur; // byte offset
};

static vx_obj_t str_it_iternext(vx_obj_t self_in) {
    vx_obj_str_it_t *self = VX_OBJ_TO_PTR<vx_obj_str_it_t>(self_in);
    size_t len;
    const byte *data = vx_obj_str_data(self->str, &len);
    // The offset is compared with the byte length. Once it gets there it stays, so further calls
    // keep reporting the end.
    if (self->cur >= len) {
        return VX_OBJ_STOP_ITERATION;
    }
    const byte *s = data + self->cur;
    const byte *next = utf8_next_char(s);
    // Moves past the whole character, so cur is at a character boundary between calls; "aé" gives
    // offsets 0, 1 and 3.
    self->cur = next - data;
    return vx_obj_new_str_via_qstr(reinterpret_cast<const char *>(s), next - s);
}

static vx_obj_t bytes_it_iternext(vx_obj_t self_in) {
    vx_obj_str_it_t *self = VX_OBJ_TO_PTR<vx_obj_str_it_t>(self_in);
    size_t len;
    const byte *data = vx_obj_str_data(self->str, &len);
    if (self->cur >= len) {
        return VX_OBJ_STOP_ITERATION;
    }
    return VX_OBJ_NEW_SMALL_INT(data[self->cur++]);
}

static vx_obj_t str_getiter(vx_obj_t o_in, vx_obj_iter_buf_t *iter_buf) {
    static_assert(sizeof(vx_obj_str_it_t) <= sizeof(vx_obj_iter_buf_t));
    // The iterator is built in the caller's buffer, not on the heap, so that buffer must live as
    // long as the iterator is used.
    vx_obj_str_it_t *o = reinterpret_cast<vx_obj_str_it_t *>(iter_buf);
    o->base.type = &vx_type_polymorph_iter;
    o->iternext = vx_obj_is_str(o_in) ? str_it_iternext : bytes_it_iternext;
    o->str = o_in;
    o->cur = 0;
    return VX_OBJ_FROM_PTR(o);
}

// A read-only view of the bytes (exec and eval read source text this way).
static vx_int_t str_get_buffer(vx_obj_t self_in, vx_buffer_info_t *bufinfo, vx_uint_t flags) {
    // A nonzero result refuses the request. The bytes may belong to an interned word or be shared
    // by a str and a bytes record, so a write through the buffer would change other objects too.
    if (flags & VX_BUFFER_WRITE) {
        return 1;
    }
    size_t len;
    bufinfo->buf = const_cast<byte *>(vx_obj_str_data(self_in, &len));
    bufinfo->len = len;
    bufinfo->typecode = 'B';
    return 0;
}

// The str and bytes types use the same handlers apart from the constructor and the method table.
// Those handlers test vx_obj_is_str themselves, so a change to one of them affects both types.
VX_DEFINE_CONST_OBJ_TYPE(vx_type_str, VX_QSTR_str, TYPE_FLAG_EQ_ANY_TYPE | TYPE_FLAG_JSON | TYPE_FLAG_STACK_SLICE,
    vx_slot_make_new(vx_obj_str_make_new),
    vx_slot_print(str_print),
    vx_slot_unary_op(vx_obj_str_unary_op),
    vx_slot_binary_op(vx_obj_str_binary_op),
    vx_slot_subscr(str_subscr),
    vx_slot_iter(str_getiter),
    vx_slot_buffer(str_get_buffer),
    vx_slot_locals_dict(&vx_obj_str_locals_dict));

VX_DEFINE_CONST_OBJ_TYPE(vx_type_bytes, VX_QSTR_bytes, TYPE_FLAG_EQ_ANY_TYPE | TYPE_FLAG_STACK_SLICE,
    vx_slot_make_new(vx_obj_bytes_make_new),
    vx_slot_print(str_print),
    vx_slot_unary_op(vx_obj_str_unary_op),
    vx_slot_binary_op(vx_obj_str_binary_op),
    vx_slot_subscr(str_subscr),
    vx_slot_iter(str_getiter),
    vx_slot_buffer(str_get_buffer),
    vx_slot_locals_dict(&vx_obj_bytes_locals_dict));
