// The json module: dumps/dump write JSON text, loads/load read it.
//
// The writer walks lists, tuples and dictionaries itself (so that the item and
// key separators can be chosen) and prints every other value in its JSON
// form. The reader is one loop over the characters with the open containers
// on an explicit stack: a deeply nested document costs heap, not machine
// stack. It reads a stream one character at a time and stops right after
// the first complete value, so one stream can carry several documents.
#include <cmath>
#include <cstring>

#include "py/argcheck.h"
#include "py/builtin.h"
#include "py/moderrno.h"
#include "py/objint.h"
#include "py/objseq.h"
#include "py/objstr.h"
#include "py/objtype.h"
#include "py/parsenum.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "py/stream.h"
#include "py/vxprint.h"

// ---- Writing -------------------------------------------------------------------------------

struct json_seps_t {
    const char *item;
    size_t item_len;
    const char *key;
    size_t key_len;
};

static void dump_value(const vx_print_t *print, vx_obj_t o, const json_seps_t *seps);
static void dumps_strn(void *data, const char *str, size_t len);

// A str as a JSON string. Into dumps' own buffer, text that needs no escape
// is copied in one step; anything else goes through the JSON printer.
static void dump_str(const vx_print_t *print, const byte *data, size_t len) {
    if (print->print_strn == dumps_strn) {
        size_t i = 0;
        while (i < len && data[i] >= 32 && data[i] != '"' && data[i] != '\\') {
            i++;
        }
        if (i == len) {
            vstr_t *vstr = static_cast<vstr_t *>(print->data);
            if (vstr->len + len + 2 > vstr->alloc) {
                vstr_ensure_extra(vstr, len + 2 > vstr->alloc ? len + 2 : vstr->alloc);
            }
            char *p = vstr->buf + vstr->len;
            p[0] = '"';
            memcpy(p + 1, data, len);
            p[len + 1] = '"';
            vstr->len += len + 2;
            return;
        }
    }
    vx_str_print_json(print, data, len);
}

// A machine integer in decimal, without going through the formatter.
static void dump_small_int(const vx_print_t *print, vx_int_t v) {
    char buf[12];
    char *p = buf + sizeof(buf);
    vx_uint_t u = v < 0 ? 0u - (vx_uint_t)v : (vx_uint_t)v;
    do {
        *--p = (char)('0' + u % 10);
        u /= 10;
    } while (u != 0);
    if (v < 0) {
        *--p = '-';
    }
    print->print_strn(print->data, p, buf + sizeof(buf) - p);
}

// NaN and the infinities have no JSON form: refused rather than written as
// text no JSON reader accepts.
static void check_finite(vx_obj_t o) {
    if (vx_obj_is_float(o) && !std::isfinite(vx_obj_float_get(o))) {
        vx_raise_ValueError(VX_ERROR_TEXT("Out of range float values are not JSON compliant"));
    }
}

// A key that is not a string: its JSON text, as a JSON string.
static void dump_key(const vx_print_t *print, vx_obj_t key) {
    if (vx_obj_is_str(key)) {
        size_t len;
        const byte *data = vx_obj_str_data(key, &len);
        dump_str(print, data, len);
        return;
    }
    if (vx_obj_is_small_int(key)) {
        print->print_strn(print->data, "\"", 1);
        dump_small_int(print, VX_OBJ_SMALL_INT_VALUE(key));
        print->print_strn(print->data, "\"", 1);
        return;
    }
    check_finite(key);
    vstr_t vstr;
    vx_print_t key_print;
    vstr_init_print(&vstr, 16, &key_print);
    json_seps_t seps = {", ", 2, ": ", 2};
    dump_value(&key_print, key, &seps);
    vx_str_print_json(print, reinterpret_cast<const byte *>(vstr.buf), vstr.len);
    vstr_clear(&vstr);
}

// A tuple, or a type laid out as one (named tuples).
static bool is_tuple_type(const vx_obj_type_t *type) {
    return VX_OBJ_TYPE_HAS_SLOT(type, iter) && (type->flags & TYPE_FLAG_ITER_MASK) == TYPE_FLAG_ITER_IS_GETITER &&
           VX_OBJ_TYPE_GET_ITER(type).getiter == VX_OBJ_TYPE_GET_ITER(&vx_type_tuple).getiter;
}

static void dump_value(const vx_print_t *print, vx_obj_t o, const json_seps_t *seps) {
    if (vx_obj_is_small_int(o)) {
        dump_small_int(print, VX_OBJ_SMALL_INT_VALUE(o));
        return;
    }
    if (vx_obj_is_str(o)) {
        size_t len;
        const byte *data = vx_obj_str_data(o, &len);
        dump_str(print, data, len);
        return;
    }
    if (o == vx_const_none || o == vx_const_true || o == vx_const_false) {
        vx_print_str(print, o == vx_const_none ? "null" : o == vx_const_true ? "true" : "false");
        return;
    }
    if (vx_obj_is_float(o)) {
        check_finite(o);
        vx_obj_print_helper(print, o, PRINT_REPR);
        return;
    }
    vx_obj_t native = o;
    const vx_obj_type_t *type = vx_obj_get_type(o);
    if (type->flags & TYPE_FLAG_PYTHON_CLASS) {
        // An instance of a class derived from list or dict is written as one.
        native = vx_obj_cast_to_native_base(o, VX_OBJ_FROM_PTR(&vx_type_list));
        if (native == VX_OBJ_NULL) {
            native = vx_obj_cast_to_native_base(o, VX_OBJ_FROM_PTR(&vx_type_dict));
        }
        if (native == VX_OBJ_NULL || !vx_obj_is_obj(native)) {
            native = o;
        }
        type = vx_obj_get_type(native);
    }
    if (type == &vx_type_list || is_tuple_type(type)) {
        vx_stack_check();
        print->print_strn(print->data, "[", 1);
        // The list may change while an item is written (a user's float
        // conversion): its length and items are read again each time.
        for (size_t i = 0;; i++) {
            size_t len;
            vx_obj_t *items;
            vx_obj_get_array(native, &len, &items);
            if (i >= len) {
                break;
            }
            if (i > 0) {
                print->print_strn(print->data, seps->item, seps->item_len);
            }
            dump_value(print, items[i], seps);
        }
        print->print_strn(print->data, "]", 1);
        return;
    }
    if (vx_obj_is_dict_or_ordereddict(native)) {
        vx_stack_check();
        vx_obj_dict_t *d = VX_OBJ_TO_PTR<vx_obj_dict_t>(native);
        print->print_strn(print->data, "{", 1);
        bool first = true;
        for (size_t i = 0; i < d->map.alloc; i++) {
            if (!vx_map_slot_is_filled(&d->map, i)) {
                continue;
            }
            if (!first) {
                print->print_strn(print->data, seps->item, seps->item_len);
            }
            first = false;
            vx_obj_t key = d->map.table[i].key;
            vx_obj_t value = d->map.table[i].value;
            dump_key(print, key);
            print->print_strn(print->data, seps->key, seps->key_len);
            dump_value(print, value, seps);
        }
        print->print_strn(print->data, "}", 1);
        return;
    }
    // Big integers, and any other type that prints itself as JSON (others
    // raise "can't convert ... to json").
    vx_obj_print_helper(print, o, PRINT_JSON);
}

// The separators argument: None, or a pair of strings.
static void get_seps(vx_obj_t arg, json_seps_t *seps) {
    *seps = {", ", 2, ": ", 2};
    if (arg == vx_const_none) {
        return;
    }
    vx_obj_t *items;
    vx_obj_get_array_fixed_n(arg, 2, &items);
    for (int k = 0; k < 2; k++) {
        if (!vx_obj_is_str(items[k])) {
            vx_raise_TypeError_varg(VX_ERROR_TEXT("%q must be of type %q, not %q"), VX_QSTR_separators, VX_QSTR_str,
                (qstr)vx_obj_get_type(items[k])->name);
        }
    }
    seps->item = vx_obj_str_get_data(items[0], &seps->item_len);
    seps->key = vx_obj_str_get_data(items[1], &seps->key_len);
}

enum { ARG_separators };
static const vx_arg_t dump_allowed_args[] = {
    {VX_QSTR_separators, VX_ARG_KW_ONLY | VX_ARG_OBJ, {.u_rom_obj = vx_const_none}},
};

// The text sink of dumps: a buffer that doubles when it fills, so that
// writing a long document costs a few reallocations, not one per 16 bytes.
static void dumps_strn(void *data, const char *str, size_t len) {
    vstr_t *vstr = static_cast<vstr_t *>(data);
    if (len == 1 && vstr->len < vstr->alloc) {
        vstr->buf[vstr->len++] = str[0];
        return;
    }
    if (vstr->len + len > vstr->alloc) {
        vstr_ensure_extra(vstr, len > vstr->alloc ? len : vstr->alloc);
    }
    memcpy(vstr->buf + vstr->len, str, len);
    vstr->len += len;
}

static vx_obj_t json_dumps(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    vx_arg_val_t args[VX_ARRAY_SIZE(dump_allowed_args)];
    vx_arg_parse_all(n_args - 1, pos_args + 1, kw_args, VX_ARRAY_SIZE(dump_allowed_args), dump_allowed_args, args);
    json_seps_t seps;
    get_seps(args[ARG_separators].u_obj, &seps);
    vstr_t vstr;
    vstr_init(&vstr, 32);
    vx_print_t print = {&vstr, dumps_strn};
    dump_value(&print, pos_args[0], &seps);
    // Made of str texts, numbers and ASCII: valid UTF-8 already.
    return vx_obj_new_str_type_from_vstr(&vx_type_str, &vstr);
}
static VX_DEFINE_CONST_FUN_OBJ_KW(json_dumps_obj, 1, json_dumps);

// dump's output goes to the stream in pieces of up to this many bytes.
#define JSON_DUMP_CHUNK (128)

struct dump_sink_t {
    vx_obj_t stream;
    size_t len;
    char buf[JSON_DUMP_CHUNK];
};

static void sink_flush(dump_sink_t *sink) {
    if (sink->len > 0) {
        size_t len = sink->len;
        sink->len = 0;
        vx_stream_write(sink->stream, sink->buf, len, VX_STREAM_RW_WRITE);
    }
}

static void sink_strn(void *data, const char *str, size_t len) {
    dump_sink_t *sink = static_cast<dump_sink_t *>(data);
    if (sink->len + len > JSON_DUMP_CHUNK) {
        sink_flush(sink);
        if (len > JSON_DUMP_CHUNK) {
            vx_stream_write(sink->stream, str, len, VX_STREAM_RW_WRITE);
            return;
        }
    }
    memcpy(sink->buf + sink->len, str, len);
    sink->len += len;
}

static vx_obj_t json_dump(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    vx_arg_val_t args[VX_ARRAY_SIZE(dump_allowed_args)];
    vx_arg_parse_all(n_args - 2, pos_args + 2, kw_args, VX_ARRAY_SIZE(dump_allowed_args), dump_allowed_args, args);
    json_seps_t seps;
    get_seps(args[ARG_separators].u_obj, &seps);
    vx_get_stream_raise(pos_args[1], VX_STREAM_OP_WRITE);
    dump_sink_t sink;
    sink.stream = pos_args[1];
    sink.len = 0;
    vx_print_t print = {&sink, sink_strn};
    dump_value(&print, pos_args[0], &seps);
    sink_flush(&sink);
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_KW(json_dump_obj, 2, json_dump);

// ---- Reading -------------------------------------------------------------------------------

// The characters of a document: a buffer, a stream read one byte at a time,
// or an object's readinto method filling a 64-byte bytearray.
struct json_reader_t {
    const byte *p;
    const byte *end;
    vx_obj_t stream;                // null for a buffer
    const vx_stream_p_t *stream_p;  // null when reading through readinto
    vx_obj_t readinto[3];           // the method, its self and the bytearray
    int pushback;                   // a character read ahead, or -1
    bool at_end;
};

#define JSON_READINTO_CHUNK (64)

VX_NORETURN static void syntax_error() {
    vx_raise_ValueError(VX_ERROR_TEXT("syntax error in JSON"));
}

// The next character from a stream, or -1 at its end.
static int reader_refill(json_reader_t *r) {
    if (r->stream == VX_OBJ_NULL || r->at_end) {
        return -1;
    }
    if (r->stream_p != nullptr) {
        byte c;
        int errcode;
        vx_uint_t n = r->stream_p->read(r->stream, &c, 1, &errcode);
        if (n == VX_STREAM_ERROR) {
            vx_raise_OSError(errcode);
        }
        if (n == 0) {
            r->at_end = true;
            return -1;
        }
        return c;
    }
    vx_obj_t res = vx_call_method_n_kw(1, 0, r->readinto);
    if (res == vx_const_none) {
        vx_raise_OSError(VX_EAGAIN);
    }
    vx_int_t n = vx_obj_get_int(res);
    if (n <= 0) {
        r->at_end = true;
        return -1;
    }
    vx_buffer_info_t bufinfo;
    vx_get_buffer_raise(r->readinto[2], &bufinfo, VX_BUFFER_READ);
    if ((size_t)n > bufinfo.len) {
        n = (vx_int_t)bufinfo.len;
    }
    r->p = static_cast<const byte *>(bufinfo.buf);
    r->end = r->p + n;
    return *r->p++;
}

VX_ALWAYS_INLINE static int reader_next(json_reader_t *r) {
    if (r->pushback >= 0) {
        int c = r->pushback;
        r->pushback = -1;
        return c;
    }
    if (r->p < r->end) {
        return *r->p++;
    }
    return reader_refill(r);
}

static bool is_json_space(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

static int hex_digit(int c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    c |= 0x20;
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// Four hex digits after \u.
static unsigned read_u_escape(json_reader_t *r) {
    unsigned v = 0;
    for (int i = 0; i < 4; i++) {
        int d = hex_digit(reader_next(r));
        if (d < 0) {
            syntax_error();
        }
        v = (v << 4) | (unsigned)d;
    }
    return v;
}

// A str of UTF-8 bytes (UnicodeError when they are not).
static vx_obj_t json_str(const byte *data, size_t len) {
    if (!unicode_encoding_check(VX_ENCODING_UTF8, data, len)) {
        vx_raise_msg(&vx_type_UnicodeError, nullptr);
    }
    return vx_obj_new_str_of_type(&vx_type_str, data, len);
}

// A string after its opening quote, into vstr (which the caller reset).
static vx_obj_t read_string(json_reader_t *r, vstr_t *vstr) {
    if (r->pushback < 0) {
        // Without escapes, the text is taken straight from the input.
        const byte *s = r->p;
        while (s < r->end && *s != '"' && *s != '\\') {
            s++;
        }
        if (s < r->end && *s == '"') {
            const byte *start = r->p;
            r->p = s + 1;
            return json_str(start, s - start);
        }
    }
    for (;;) {
        if (r->pushback < 0) {
            // A run without quotes and escapes is copied in one step.
            const byte *s = r->p;
            while (s < r->end && *s != '"' && *s != '\\') {
                s++;
            }
            vstr_add_strn(vstr, reinterpret_cast<const char *>(r->p), s - r->p);
            r->p = s;
        }
        int c = reader_next(r);
        if (c == '"') {
            break;
        }
        if (c < 0) {
            syntax_error();
        }
        if (c != '\\') {
            vstr_add_byte(vstr, (byte)c);
            continue;
        }
        c = reader_next(r);
        switch (c) {
            case 'b':
                c = 8;
                break;
            case 'f':
                c = 12;
                break;
            case 'n':
                c = '\n';
                break;
            case 'r':
                c = '\r';
                break;
            case 't':
                c = '\t';
                break;
            case 'u': {
                unsigned cp = read_u_escape(r);
                if (cp >= 0xd800 && cp <= 0xdfff) {
                    // Surrogates only as a high-low pair, which is one code point.
                    if (cp >= 0xdc00 || reader_next(r) != '\\' || reader_next(r) != 'u') {
                        syntax_error();
                    }
                    unsigned lo = read_u_escape(r);
                    if (lo < 0xdc00 || lo > 0xdfff) {
                        syntax_error();
                    }
                    cp = 0x10000 + ((cp - 0xd800) << 10) + (lo - 0xdc00);
                }
                vstr_add_char(vstr, cp);
                continue;
            }
            case -1:
                syntax_error();
            default:
                break;
        }
        vstr_add_byte(vstr, (byte)c);
    }
    return json_str(reinterpret_cast<const byte *>(vstr->buf), vstr->len);
}

// A number starting with c: digits, signs, '.', exponent letters; the
// character after it is kept for the next read.
static vx_obj_t read_number(json_reader_t *r, int c, vstr_t *vstr) {
    if (r->pushback < 0) {
        // A short integer in the input: its value at once.
        const byte *s = r->p;
        bool neg = c == '-';
        vx_int_t v = neg ? 0 : c - '0';
        const byte *limit = s + 8 < r->end ? s + 8 : r->end;
        while (s < limit && *s >= '0' && *s <= '9') {
            v = v * 10 + (*s++ - '0');
        }
        if (s < r->end && (s > r->p || !neg) && !(*s >= '0' && *s <= '9') && *s != '.' && *s != 'e' &&
            *s != 'E' && *s != '+' && *s != '-') {
            r->p = s;
            return VX_OBJ_NEW_SMALL_INT(neg ? -v : v);
        }
    }
    bool is_float = false;
    for (;;) {
        if (c == '.' || c == 'e' || c == 'E') {
            is_float = true;
        } else if (!(c == '-' || c == '+' || (c >= '0' && c <= '9'))) {
            break;
        }
        vstr_add_byte(vstr, (byte)c);
        c = reader_next(r);
    }
    r->pushback = c;
    if (is_float) {
        return vx_parse_num_decimal(vstr->buf, vstr->len, false, false, nullptr);
    }
    return vx_parse_num_integer(vstr->buf, vstr->len, 10, nullptr);
}

static void expect_word(json_reader_t *r, const char *rest) {
    for (; *rest; rest++) {
        if (reader_next(r) != (byte)*rest) {
            syntax_error();
        }
    }
}

// Reads the first complete value. Open containers sit on the stack list;
// above a dictionary, a key read without its value yet.
static vx_obj_t json_read_value(json_reader_t *r) {
    vstr_t vstr;
    vstr_init(&vstr, 16);
    vx_obj_list_t *stack = VX_OBJ_TO_PTR<vx_obj_list_t>(vx_obj_new_list(0, nullptr));
    vx_obj_t stack_in = VX_OBJ_FROM_PTR(stack);
    for (;;) {
        int c = reader_next(r);
        vx_obj_t value;
        switch (c) {
            case ' ':
            case '\t':
            case '\n':
            case '\r':
            case ',':
            case ':':
                continue;
            case '[':
            case '{': {
                if (stack->len > 0 && vx_obj_is_type(stack->items[stack->len - 1], &vx_type_dict)) {
                    syntax_error(); // a container where a key is expected
                }
                vx_obj_list_append(stack_in, c == '[' ? vx_obj_new_list(0, nullptr) : vx_obj_new_dict(0));
                continue;
            }
            case ']':
            case '}': {
                if (stack->len == 0) {
                    syntax_error();
                }
                value = stack->items[--stack->len];
                stack->items[stack->len] = VX_OBJ_NULL;
                if (!vx_obj_is_type(value, &vx_type_list) && !vx_obj_is_type(value, &vx_type_dict)) {
                    syntax_error(); // a key without its value
                }
                break;
            }
            case '"':
                vstr_reset(&vstr);
                value = read_string(r, &vstr);
                break;
            case 't':
                expect_word(r, "rue");
                value = vx_const_true;
                break;
            case 'f':
                expect_word(r, "alse");
                value = vx_const_false;
                break;
            case 'n':
                expect_word(r, "ull");
                value = vx_const_none;
                break;
            default:
                if (c == '-' || (c >= '0' && c <= '9')) {
                    vstr_reset(&vstr);
                    value = read_number(r, c, &vstr);
                    break;
                }
                syntax_error();
        }
        if (stack->len == 0) {
            vstr_clear(&vstr);
            return value;
        }
        vx_obj_t top = stack->items[stack->len - 1];
        if (vx_obj_is_type(top, &vx_type_list)) {
            vx_obj_list_append(top, value);
        } else if (vx_obj_is_type(top, &vx_type_dict)) {
            if (vx_obj_is_type(value, &vx_type_list) || vx_obj_is_type(value, &vx_type_dict)) {
                syntax_error();
            }
            vx_obj_list_append(stack_in, value); // the key, waiting for its value
        } else {
            stack->len--;
            stack->items[stack->len] = VX_OBJ_NULL;
            vx_obj_dict_store(stack->items[stack->len - 1], top, value);
        }
    }
}

static vx_obj_t json_loads(vx_obj_t text) {
    vx_buffer_info_t bufinfo;
    vx_get_buffer_raise(text, &bufinfo, VX_BUFFER_READ);
    json_reader_t r;
    r.p = static_cast<const byte *>(bufinfo.buf);
    r.end = r.p + bufinfo.len;
    r.stream = VX_OBJ_NULL;
    r.stream_p = nullptr;
    r.pushback = -1;
    r.at_end = false;
    vx_obj_t value = json_read_value(&r);
    // Only white space may follow the document.
    for (int c; (c = reader_next(&r)) >= 0;) {
        if (!is_json_space(c)) {
            syntax_error();
        }
    }
    return value;
}
static VX_DEFINE_CONST_FUN_OBJ_1(json_loads_obj, json_loads);

static vx_obj_t json_load(vx_obj_t stream) {
    json_reader_t r;
    r.p = r.end = nullptr;
    r.stream = stream;
    r.pushback = -1;
    r.at_end = false;
    r.stream_p = vx_get_stream(stream);
    if (r.stream_p == nullptr || r.stream_p->read == nullptr) {
        // No stream protocol: the object's own readinto fills a small buffer.
        r.stream_p = nullptr;
        vx_load_method(stream, VX_QSTR_readinto, r.readinto);
        r.readinto[2] = vx_obj_new_bytearray(JSON_READINTO_CHUNK, nullptr);
    }
    return json_read_value(&r);
}
static VX_DEFINE_CONST_FUN_OBJ_1(json_load_obj, json_load);

static const vx_rom_map_elem_t json_module_globals_table[] = {
    {VX_ROM_QSTR(VX_QSTR___name__), VX_ROM_QSTR(VX_QSTR_json)},
    {VX_ROM_QSTR(VX_QSTR_dump), VX_ROM_PTR(&json_dump_obj)},
    {VX_ROM_QSTR(VX_QSTR_dumps), VX_ROM_PTR(&json_dumps_obj)},
    {VX_ROM_QSTR(VX_QSTR_load), VX_ROM_PTR(&json_load_obj)},
    {VX_ROM_QSTR(VX_QSTR_loads), VX_ROM_PTR(&json_loads_obj)},
};
static VX_DEFINE_CONST_DICT(json_module_globals, json_module_globals_table);

extern const vx_obj_module_t json_module;
const vx_obj_module_t json_module = {{&vx_type_module}, const_cast<vx_obj_dict_t *>(&json_module_globals)};
VX_REGISTER_EXTENSIBLE_MODULE(VX_QSTR_json, json_module);
