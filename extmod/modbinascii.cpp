// The binascii module: hex and Base64 text of bytes, and CRC-32.
#include <cstring>

#include "py/argcheck.h"
#include "py/builtin.h"
#include "py/objint.h"
#include "py/objstr.h"
#include "py/runtime.h"

// The bytes of a bytes-like argument; a str is refused.
static void bytes_arg(vx_obj_t arg, vx_buffer_info_t *bufinfo) {
    // This test is what keeps str out of b2a_base64 and crc32; a2b_base64 asks for its buffer
    // directly and does not pass through here.
    if (vx_obj_is_str(arg)) {
        vx_raise_TypeError(VX_ERROR_TEXT("a bytes-like object is required"));
    }
    vx_get_buffer_raise(arg, bufinfo, VX_BUFFER_READ);
}

// hexlify(data[, sep]): two lower-case hex digits per byte, as bytes.
static vx_obj_t binascii_hexlify(size_t n_args, const vx_obj_t *args) {
    return vx_obj_bytes_hex(n_args, args, &vx_type_bytes);
}
static VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(binascii_hexlify_obj, 1, 2, binascii_hexlify);

static vx_obj_t binascii_unhexlify(vx_obj_t data) {
    return vx_obj_bytes_fromhex(VX_OBJ_FROM_PTR(&vx_type_bytes), data);
}
static VX_DEFINE_CONST_FUN_OBJ_1(binascii_unhexlify_obj, binascii_unhexlify);

// The 6-bit value of a Base64 character, or -1 outside the alphabet.
static int base64_value(byte c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        // Lower-case letters follow the 26 upper-case ones, so 'b' gives 27; the digits then start
        // at 52.
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '+') {
        return 62;
    }
    if (c == '/') {
        return 63;
    }
    // The caller skips such characters, which lets line breaks and spaces sit inside the text; '='
    // never gets here because the caller handles it first.
    return -1;
}

// a2b_base64(data): characters outside the alphabet are skipped; '=' ends
// the text when it completes a group of two or three characters.
static vx_obj_t binascii_a2b_base64(vx_obj_t data) {
    vx_buffer_info_t bufinfo;
    vx_get_buffer_raise(data, &bufinfo, VX_BUFFER_READ);
    const byte *in = static_cast<const byte *>(bufinfo.buf);
    vstr_t vstr;
    vstr_init(&vstr, bufinfo.len / 4 * 3 + 1);
    uint32_t acc = 0;
    int n = 0;
    for (size_t i = 0; i < bufinfo.len; i++) {
        byte c = in[i];
        // With "TQ==" the first '=' ends the loop, so neither the second one nor anything after it
        // is read. An '=' that comes before two characters of a group is passed over.
        if (c == '=') {
            if (n >= 2) {
                // The group ends here: its whole bytes are already out.
                n = 0;
                break;
            }
            continue;
        }
        int v = base64_value(c);
        if (v < 0) {
            continue;
        }
        acc = (acc << 6) | (uint32_t)v;
        n++;
        // Each character adds 6 bits, and a byte goes out as soon as 8 new bits are there. For
        // "TWFu" (19, 22, 5, 46), acc is 1238 after two characters and 1238 >> 4 is 77, 'M'; the
        // third leaves 2 spare bits and gives 'a', the fourth gives 'n'. The cast to byte drops
        // bits already written.
        if (n == 2) {
            vstr_add_byte(&vstr, (byte)(acc >> 4));
        } else if (n == 3) {
            vstr_add_byte(&vstr, (byte)(acc >> 2));
        } else if (n == 4) {
            vstr_add_byte(&vstr, (byte)acc);
            n = 0;
            acc = 0;
        }
    }
    // One to three characters are left without a closing '=': "TQ" is refused although its byte
    // was already decoded.
    if (n != 0) {
        vx_raise_ValueError(VX_ERROR_TEXT("incorrect padding"));
    }
    return vx_obj_new_str_type_from_vstr(&vx_type_bytes, &vstr);
}
static VX_DEFINE_CONST_FUN_OBJ_1(binascii_a2b_base64_obj, binascii_a2b_base64);

static vx_obj_t binascii_b2a_base64(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    enum { ARG_newline };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_newline, VX_ARG_KW_ONLY | VX_ARG_BOOL, {.u_bool = true}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    // The data argument is positional and skipped here; the registered minimum of one argument
    // keeps n_args - 1 from wrapping.
    vx_arg_parse_all(n_args - 1, pos_args + 1, kw_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    vx_buffer_info_t bufinfo;
    bytes_arg(pos_args[0], &bufinfo);
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const byte *in = static_cast<const byte *>(bufinfo.buf);
    size_t len = bufinfo.len;
    vstr_t vstr;
    // The length is fixed up front and the code below writes through a raw pointer, so this must
    // match its output exactly: 4 bytes give 6 / 3 * 4 = 8 characters, plus the newline. Empty
    // data gives just the newline, if wanted.
    vstr_init_len(&vstr, (len + 2) / 3 * 4 + (args[ARG_newline].u_bool ? 1 : 0));
    char *out = vstr.buf;
    size_t i = 0;
    for (; i + 3 <= len; i += 3) {
        uint32_t w = ((uint32_t)in[i] << 16) | ((uint32_t)in[i + 1] << 8) | in[i + 2];
        *out++ = alphabet[w >> 18];
        *out++ = alphabet[(w >> 12) & 63];
        *out++ = alphabet[(w >> 6) & 63];
        *out++ = alphabet[w & 63];
    }
    // One or two bytes remain, with the missing ones taken as zero bits: "M" becomes "TQ==" and
    // "Ma" becomes "TWE=".
    if (i < len) {
        uint32_t w = (uint32_t)in[i] << 16;
        if (i + 1 < len) {
            w |= (uint32_t)in[i + 1] << 8;
        }
        *out++ = alphabet[w >> 18];
        *out++ = alphabet[(w >> 12) & 63];
        *out++ = i + 1 < len ? alphabet[(w >> 6) & 63] : '=';
        *out++ = '=';
    }
    if (args[ARG_newline].u_bool) {
        *out++ = '\n';
    }
    return vx_obj_new_str_type_from_vstr(&vx_type_bytes, &vstr);
}
static VX_DEFINE_CONST_FUN_OBJ_KW(binascii_b2a_base64_obj, 1, binascii_b2a_base64);

// The reflected CRC-32 (polynomial 0xEDB88320), a byte at a time.
static constexpr struct crc_table_t {
    uint32_t t[256];
    // Zero-initialising t lets the constructor be constexpr, so the table is computed at compile
    // time. For n = 128, seven shifts bring the set bit down to 1 and the eighth yields
    // 0xedb88320.
    constexpr crc_table_t() : t() {
        for (uint32_t n = 0; n < 256; n++) {
            uint32_t c = n;
            for (int k = 0; k < 8; k++) {
                c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            }
            t[n] = c;
        }
    }
} crc_table;

static vx_obj_t binascii_crc32(size_t n_args, const vx_obj_t *args) {
    vx_buffer_info_t bufinfo;
    bytes_arg(args[0], &bufinfo);
    uint32_t crc = n_args > 1 ? (uint32_t)vx_obj_int_get_truncated(args[1]) : 0;
    // Undoes the final inversion of an earlier result, so crc32(b, crc32(a)) equals the CRC of a
    // followed by b. Empty data returns the starting value unchanged.
    crc = ~crc;
    const byte *p = static_cast<const byte *>(bufinfo.buf);
    for (size_t i = 0; i < bufinfo.len; i++) {
        crc = crc_table.t[(crc ^ p[i]) & 0xff] ^ (crc >> 8);
    }
    return vx_obj_new_int_from_uint(~crc);
}
static VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(binascii_crc32_obj, 1, 2, binascii_crc32);

static const vx_rom_map_elem_t binascii_module_globals_table[] = {
    {VX_ROM_QSTR(VX_QSTR___name__), VX_ROM_QSTR(VX_QSTR_binascii)},
    {VX_ROM_QSTR(VX_QSTR_hexlify), VX_ROM_PTR(&binascii_hexlify_obj)},
    {VX_ROM_QSTR(VX_QSTR_unhexlify), VX_ROM_PTR(&binascii_unhexlify_obj)},
    {VX_ROM_QSTR(VX_QSTR_a2b_base64), VX_ROM_PTR(&binascii_a2b_base64_obj)},
    {VX_ROM_QSTR(VX_QSTR_b2a_base64), VX_ROM_PTR(&binascii_b2a_base64_obj)},
    {VX_ROM_QSTR(VX_QSTR_crc32), VX_ROM_PTR(&binascii_crc32_obj)},
};
static VX_DEFINE_CONST_DICT(binascii_module_globals, binascii_module_globals_table);

// A const object has internal linkage in C++ unless it is first declared extern.
extern const vx_obj_module_t binascii_module;
const vx_obj_module_t binascii_module = {{&vx_type_module}, const_cast<vx_obj_dict_t *>(&binascii_module_globals)};
VX_REGISTER_EXTENSIBLE_MODULE(VX_QSTR_binascii, binascii_module);
