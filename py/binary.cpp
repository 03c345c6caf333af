// Typecodes: machine values in buffers to and from Python objects.
//
// Elements are read and written through memcpy: the board's processor faults
// on unaligned 64-bit and floating-point loads, and a memoryview or a struct
// offset can put an element anywhere.
#include "py/binary.h"

#include <bit>
#include <cstring>

#include "py/objarray.h"
#include "py/objint.h"
#include "py/runtime.h"

// Element sizes by typecode (0: not a typecode), a table in read-only data.
static constexpr vx_binary_code_sizes_t make_code_sizes() {
    vx_binary_code_sizes_t t{};
    t.size[BYTEARRAY_TYPECODE] = t.size['b'] = t.size['B'] = 1;
    t.size['h'] = t.size['H'] = t.size['e'] = 2;
    t.size['i'] = t.size['I'] = t.size['l'] = t.size['L'] = t.size['f'] = 4;
    t.size['q'] = t.size['Q'] = t.size['d'] = 8;
    return t;
}
constinit const vx_binary_code_sizes_t vx_binary_code_sizes = make_code_sizes();

size_t vx_binary_get_size(char struct_type, char val_type, size_t *palign) {
    size_t size = val_type == 'x' ? 1 : vx_binary_array_item_size((byte)val_type);
    if (size == 0 || val_type == BYTEARRAY_TYPECODE) {
        vx_raise_ValueError(VX_ERROR_TEXT("bad typecode"));
    }
    if (palign != nullptr) {
        *palign = struct_type == VX_BINARY_NATIVE ? size : 1;
    }
    return size;
}

// ---- Half precision ----------------------------------------------------------------------

float vx_binary_half_to_float(uint16_t h) {
    uint32_t sign = (uint32_t)(h >> 15) << 31;
    uint32_t exp = (h >> 10) & 0x1f;
    uint32_t mant = h & 0x3ff;
    uint32_t bits;
    if (exp == 0x1f) {
        bits = sign | 0x7f800000u | (mant << 13);
    } else if (exp == 0) {
        if (mant == 0) {
            bits = sign;
        } else {
            // A subnormal: normalised, one exponent step per shift.
            int e = 1;
            while (!(mant & 0x400)) {
                mant <<= 1;
                e--;
            }
            bits = sign | ((uint32_t)(e + 112) << 23) | ((mant & 0x3ff) << 13);
        }
    } else {
        bits = sign | ((exp + 112) << 23) | (mant << 13);
    }
    return std::bit_cast<float>(bits);
}

uint16_t vx_binary_float_to_half(float f) {
    uint32_t u = std::bit_cast<uint32_t>(f);
    uint16_t sign = (uint16_t)((u >> 16) & 0x8000);
    int e = (int)((u >> 23) & 0xff);
    uint32_t m = u & 0x7fffff;
    if (e == 0xff) {
        uint32_t hm = m >> 13;
        if (m != 0 && hm == 0) {
            hm = 0x200; // a NaN whose payload sits below the half's mantissa stays a NaN
        }
        return (uint16_t)(sign | 0x7c00 | hm);
    }
    uint32_t m10 = m >> 13;
    if (m & 0x1000) {
        m10++;
        if (m10 == 0x400) {
            m10 = 0;
            e++;
        }
    }
    int E = e - 112;
    if (E >= 31) {
        return (uint16_t)(sign | 0x7c00);
    }
    if (E >= 1) {
        return (uint16_t)(sign | (E << 10) | m10);
    }
    if (E >= -11) {
        uint32_t v = (m10 | 0x400) >> (-E);
        return (uint16_t)(sign | ((v >> 1) + (v & 1)));
    }
    return sign;
}

// ---- Element access ----------------------------------------------------------------------

template <typename T>
static inline T load(const void *items, size_t index) {
    T v;
    memcpy(&v, static_cast<const byte *>(items) + index * sizeof(T), sizeof(T));
    return v;
}

template <typename T>
static inline void store(void *items, size_t index, T v) {
    memcpy(static_cast<byte *>(items) + index * sizeof(T), &v, sizeof(T));
}

vx_obj_t vx_binary_get_val_array(int tc, const void *items, size_t index) {
    switch (tc) {
        case 'b':
            return VX_OBJ_NEW_SMALL_INT(load<int8_t>(items, index));
        case BYTEARRAY_TYPECODE:
        case 'B':
            return VX_OBJ_NEW_SMALL_INT(load<uint8_t>(items, index));
        case 'h':
            return VX_OBJ_NEW_SMALL_INT(load<int16_t>(items, index));
        case 'H':
            return VX_OBJ_NEW_SMALL_INT(load<uint16_t>(items, index));
        case 'i':
        case 'l':
            return vx_obj_new_int(load<int32_t>(items, index));
        case 'I':
        case 'L':
            return vx_obj_new_int_from_uint(load<uint32_t>(items, index));
        case 'q':
            return vx_obj_new_int_from_ll(load<int64_t>(items, index));
        case 'Q':
            return vx_obj_new_int_from_ull(load<uint64_t>(items, index));
        case 'f':
            return vx_obj_new_float(load<float>(items, index));
        case 'd':
            return vx_obj_new_float((float)load<double>(items, index));
        case 'e':
            return vx_obj_new_float(vx_binary_half_to_float(load<uint16_t>(items, index)));
        default:
            return VX_OBJ_NULL;
    }
}

VX_NORETURN static void raise_int_range() {
    vx_raise_msg(&vx_type_OverflowError, VX_ERROR_TEXT("integer out of range"));
}

// A big integer into an element of size bytes (4 or 8), range-checked.
static void store_big(vx_obj_t value, size_t size, bool is_signed, byte *dest) {
    mpz_dig_t dig[MPZ_NUM_DIG_FOR_INT];
    mpz_t temp;
    const mpz_t *z = vx_obj_int_get_mpz(value, &temp, dig);
    byte buf[8];
    if ((!is_signed && z->neg) || !mpz_as_bytes(z, false, is_signed, size, buf)) {
        raise_int_range();
    }
    memcpy(dest, buf, size);
}

void vx_binary_set_val_array(int tc, void *items, size_t index, vx_obj_t value) {
    switch (tc) {
        case 'f':
            store<float>(items, index, vx_obj_get_float(value));
            return;
        case 'd':
            store<double>(items, index, vx_obj_get_float(value));
            return;
        case 'e':
            store<uint16_t>(items, index, vx_binary_float_to_half(vx_obj_get_float(value)));
            return;
        default:
            break;
    }
    vx_int_t v;
    if (vx_obj_is_small_int(value)) {
        v = VX_OBJ_SMALL_INT_VALUE(value);
    } else if (vx_obj_is_type(value, &vx_type_int)) {
        // Beyond 31 bits: only the 32- and 64-bit codes can hold it.
        size_t size = vx_binary_array_item_size(tc);
        if (size < 4) {
            raise_int_range();
        }
        store_big(value, size, tc == 'i' || tc == 'l' || tc == 'q',
            static_cast<byte *>(items) + index * size);
        return;
    } else {
        v = vx_obj_get_int(value);
    }
    switch (tc) {
        case 'b':
            if (v < -128 || v > 127) {
                raise_int_range();
            }
            store<int8_t>(items, index, (int8_t)v);
            return;
        case BYTEARRAY_TYPECODE:
        case 'B':
            if (v < 0 || v > 255) {
                raise_int_range();
            }
            store<uint8_t>(items, index, (uint8_t)v);
            return;
        case 'h':
            if (v < -32768 || v > 32767) {
                raise_int_range();
            }
            store<int16_t>(items, index, (int16_t)v);
            return;
        case 'H':
            if (v < 0 || v > 65535) {
                raise_int_range();
            }
            store<uint16_t>(items, index, (uint16_t)v);
            return;
        case 'i':
        case 'l':
            store<int32_t>(items, index, (int32_t)v);
            return;
        case 'I':
        case 'L':
            if (v < 0) {
                raise_int_range();
            }
            store<uint32_t>(items, index, (uint32_t)v);
            return;
        case 'q':
            store<int64_t>(items, index, (int64_t)v);
            return;
        case 'Q':
            if (v < 0) {
                raise_int_range();
            }
            store<uint64_t>(items, index, (uint64_t)v);
            return;
        default:
            return;
    }
}

// ---- Struct-style access -----------------------------------------------------------------

void vx_binary_set_int(size_t dest_size, byte *dest, size_t value_size, vx_int_t value, bool big_endian) {
    byte fill = value < 0 ? 0xff : 0x00;
    for (size_t k = 0; k < dest_size; k++) {
        byte b = k < value_size && k < sizeof(value) ? (byte)((vx_uint_t)value >> (8 * k)) : fill;
        dest[big_endian ? dest_size - 1 - k : k] = b;
    }
}

// The n bytes at p as an unsigned number, in the given byte order.
static uint64_t read_bytes(const byte *p, size_t n, bool big_endian) {
    uint64_t v = 0;
    for (size_t k = 0; k < n; k++) {
        v = (v << 8) | p[big_endian ? k : n - 1 - k];
    }
    return v;
}

static void write_bytes(byte *p, size_t n, uint64_t v, bool big_endian) {
    for (size_t k = 0; k < n; k++) {
        p[big_endian ? n - 1 - k : k] = (byte)(v >> (8 * k));
    }
}

vx_obj_t vx_binary_get_val(char struct_type, char val_type, const byte *base, const byte **ptr) {
    size_t align;
    size_t size = vx_binary_get_size(struct_type, val_type, &align);
    const byte *p = *ptr;
    if (struct_type == VX_BINARY_NATIVE) {
        p = base + ((size_t)(p - base) + align - 1) / align * align;
    }
    *ptr = p + size;
    bool big_endian = struct_type == VX_BINARY_BIG;
    uint64_t v = read_bytes(p, size, big_endian);
    switch (val_type) {
        case 'f':
            return vx_obj_new_float(std::bit_cast<float>((uint32_t)v));
        case 'd':
            return vx_obj_new_float((float)std::bit_cast<double>(v));
        case 'e':
            return vx_obj_new_float(vx_binary_half_to_float((uint16_t)v));
        default:
            break;
    }
    if (val_type >= 'a' && size < 8) {
        // Signed: sign-extend from the field's top bit.
        int shift = 64 - 8 * (int)size;
        return vx_obj_new_int_from_ll((int64_t)(v << shift) >> shift);
    }
    if (val_type >= 'a') {
        return vx_obj_new_int_from_ll((int64_t)v);
    }
    return vx_obj_new_int_from_ull(v);
}

void vx_binary_set_val(char struct_type, char val_type, vx_obj_t value, const byte *base, byte **ptr) {
    size_t align;
    size_t size = vx_binary_get_size(struct_type, val_type, &align);
    byte *p = *ptr;
    if (struct_type == VX_BINARY_NATIVE) {
        p = const_cast<byte *>(base) + ((size_t)(p - base) + align - 1) / align * align;
    }
    *ptr = p + size;
    bool big_endian = struct_type == VX_BINARY_BIG;
    switch (val_type) {
        case 'f':
            write_bytes(p, 4, std::bit_cast<uint32_t>(vx_obj_get_float(value)), big_endian);
            return;
        case 'd':
            write_bytes(p, 8, std::bit_cast<uint64_t>((double)vx_obj_get_float(value)), big_endian);
            return;
        case 'e':
            write_bytes(p, 2, vx_binary_float_to_half(vx_obj_get_float(value)), big_endian);
            return;
        default:
            break;
    }
    bool is_signed = val_type >= 'a';
    if (vx_obj_is_type(value, &vx_type_int)) {
        vx_obj_int_to_bytes(value, big_endian, is_signed, size, p);
        return;
    }
    vx_int_t v = vx_obj_get_int(value);
    vx_small_int_buffer_overflow_check(v, size, is_signed);
    vx_binary_set_int(size, p, sizeof(v), v, big_endian);
}
