// The object word, type records and the generic operations on objects.
//
// Every Python value is one 32-bit word. Small integers, interned strings,
// None/False/True and single-precision floats live inside the word; anything
// else is a pointer to a record whose first word is its type record.
#pragma once

#include <bit>
#include <cstdarg>

#include "py/vxconfig.h"
#include "py/qstr.h"
#include "py/misc.h"

// The encodings below use masks over 32 bits, so they depend on pointers being that wide.
typedef uintptr_t vx_obj_t;

struct vx_obj_type_t;
struct vx_print_t;
struct vx_obj_dict_t;
struct vx_map_t;

// Must be the first member of every record: generic code casts a word to this structure to find
// the type.
struct vx_obj_base_t {
    const vx_obj_type_t *type;
};

// ---- The word encodings ----------------------------------------------------

#define VX_OBJ_NULL ((vx_obj_t)0)
// The same word as VX_OBJ_NULL, so code that steps an iterator can't tell the end from a null
// result.
#define VX_OBJ_STOP_ITERATION ((vx_obj_t)0)
// A marker outside the Python values. It requests a load in subscript calls and marks unfilled
// slots in maps and sets.
#define VX_OBJ_SENTINEL ((vx_obj_t)4)

#define vx_const_none ((vx_obj_t)0x0000000e)
// Both bools have bit 4 set and None has it clear, which is how the type lookup tells them apart.
#define vx_const_false ((vx_obj_t)0x0000001e)
#define vx_const_true ((vx_obj_t)0x0000003e)

constexpr bool vx_obj_is_small_int(vx_obj_t o) {
    // Records are aligned, so a pointer has bit 0 clear and can't be mistaken for an integer.
    return (o & 1) != 0;
}
constexpr vx_int_t VX_OBJ_SMALL_INT_VALUE(vx_obj_t o) {
    // The shift is on the signed type, so the sign is kept: 0xfffffffb gives -3.
    return ((vx_int_t)o) >> 1;
}
constexpr vx_obj_t VX_OBJ_NEW_SMALL_INT(vx_int_t v) {
    // Shifting as unsigned avoids signed overflow. The top bit of v is lost without notice, so a
    // value of unknown size must pass VX_SMALL_INT_FITS first. For example, 5 becomes 11.
    return (vx_obj_t)((((vx_uint_t)v) << 1) | 1);
}
// True when v survives the round trip through a small-integer word.
constexpr bool VX_SMALL_INT_FITS(vx_int_t v) {
    // Shifting left loses bit 31, so v survives only if bits 31 and 30 agree. That gives
    // -2^30..2^30-1: 0x3fffffff fits, 0x40000000 doesn't.
    return ((v ^ (v << 1)) & (vx_int_t)0x80000000) == 0;
}

constexpr bool vx_obj_is_qstr(vx_obj_t o) {
    // The top nine bits must be clear as well as the low nibble being 6. This leaves 19 bits for
    // the string number and keeps these words apart from floats.
    return (o & 0xff80000f) == 0x00000006;
}
constexpr qstr VX_OBJ_QSTR_VALUE(vx_obj_t o) {
    return (qstr)(o >> 4);
}
constexpr vx_obj_t VX_OBJ_NEW_QSTR(qstr q) {
    // No range check: a number of 2^19 or more would spill into the top bits and no longer read
    // back as a string. Number 5 becomes 0x56.
    return ((vx_obj_t)q << 4) | 6;
}

constexpr bool vx_obj_is_immediate_obj(vx_obj_t o) {
    // The same layout as an interned string, with bit 3 set to tell the two apart.
    return (o & 0xff80000f) == 0x0000000e;
}
constexpr vx_uint_t VX_OBJ_IMMEDIATE_OBJ_VALUE(vx_obj_t o) {
    return o >> 4;
}
constexpr vx_obj_t VX_OBJ_NEW_IMMEDIATE_OBJ(vx_uint_t v) {
    // The lowest bit of v lands in bit 4 and so decides the type reported for the word: odd values
    // count as bool, even ones as NoneType. None is 0, False 1 and True 3.
    return (v << 4) | 0xe;
}
constexpr vx_obj_t vx_obj_new_bool(bool b) {
    return b ? vx_const_true : vx_const_false;
}

constexpr bool vx_obj_is_float(vx_obj_t o) {
    // Strings and immediates also end in binary 10, so they have to be excluded by the second
    // test.
    return (o & 3) == 2 && (o & 0xff800007) != 0x00000006;
}

constexpr bool vx_obj_is_obj(vx_obj_t o) {
    // VX_OBJ_NULL and VX_OBJ_SENTINEL pass this test too, so they have to be ruled out before the
    // word is dereferenced.
    return (o & 3) == 0;
}

// A float word from a value. NaN of any sign and payload collapses to one word,
// and the two lowest mantissa bits are given up for the tag.
inline vx_obj_t vx_obj_new_float(float f) {
    // Only NaN differs from itself. Left alone, some positive NaN payloads would land in the range
    // with the top nine bits clear and look like strings or immediates.
    if (f != f) {
        return 0x00400002;
    }
    uint32_t b = std::bit_cast<uint32_t>(f);
    // The addition wraps and moves the bit patterns so that only positive infinity and positive
    // NaNs get the top nine bits clear. 1.0 is 0x3f800000 and becomes 0xc0000002; infinity becomes
    // 0x00000002, which has bit 2 clear and so still reads as a float.
    return ((b & ~3u) | 2u) + 0x80800000u;
}

// The value of a float word. The two bits lost in the word are refilled with a
// copy of the two bits above them.
inline float vx_obj_float_get(vx_obj_t o) {
    // Undoes the offset, then clears the tag: 0xc0000002 gives 0x3f800002 and then 0x3f800000.
    uint32_t u = (uint32_t)(o - 0x80800000u) & ~3u;
    // Copying the neighbouring bits keeps values such as 0.0 and 1.0 exact and spreads the error
    // of others. 0.1 is 0x3dcccccd, is cut to 0x3dcccccc and comes back as 0x3dcccccf.
    u |= (u >> 2) & 3;
    return std::bit_cast<float>(u);
}

typedef float vx_float_t;

template <typename T>
VX_ALWAYS_INLINE T *VX_OBJ_TO_PTR(vx_obj_t o) {
    // An unchecked cast: the caller must already know that the word is a pointer and which record
    // it points to.
    return reinterpret_cast<T *>(o);
}
#define VX_OBJ_TO_PTR2(o, T) (reinterpret_cast<T *>(o))
#define VX_OBJ_FROM_PTR(p) (reinterpret_cast<vx_obj_t>(p))

// ---- Type records ------------------------------------------------------------

enum vx_print_kind_t : uint8_t {
    PRINT_STR = 0,
    PRINT_REPR = 1,
    PRINT_EXC = 2,
    PRINT_JSON = 3,
    PRINT_RAW = 4,
    // A flag combined with one of the kinds above rather than a kind of its own, so code comparing
    // kinds masks it off first.
    PRINT_EXC_SUBCLASS = 0x80,
};

enum vx_unary_op_t : uint8_t {
    // The order is shared with vx_unary_op_method_name, which is indexed by these values.
    // Inserting an operator means changing that table too.
    VX_UNARY_OP_POSITIVE,
    VX_UNARY_OP_NEGATIVE,
    VX_UNARY_OP_INVERT,
    VX_UNARY_OP_NOT,
    VX_UNARY_OP_BOOL,
    VX_UNARY_OP_LEN,
    VX_UNARY_OP_HASH,
    VX_UNARY_OP_ABS,
    // The three MAYBE operators ask an object to convert itself. VX_OBJ_NULL as the answer means
    // that it can't, and the caller decides whether that is an error.
    VX_UNARY_OP_INT_MAYBE,
    VX_UNARY_OP_FLOAT_MAYBE,
    VX_UNARY_OP_COMPLEX_MAYBE,
    VX_UNARY_OP_SIZEOF,
    // An alias for 6, so the operators before HASH are the ones below this limit.
    VX_UNARY_OP_NUM_BYTECODE = VX_UNARY_OP_HASH,
    VX_UNARY_OP_NUM_RUNTIME = VX_UNARY_OP_SIZEOF + 1,
};

enum vx_binary_op_t : uint8_t {
    // These values index vx_binary_op_method_name, so the order here and the order of that table
    // have to change together.
    VX_BINARY_OP_LESS,
    VX_BINARY_OP_MORE,
    VX_BINARY_OP_EQUAL,
    VX_BINARY_OP_LESS_EQUAL,
    VX_BINARY_OP_MORE_EQUAL,
    VX_BINARY_OP_NOT_EQUAL,
    VX_BINARY_OP_IN,
    VX_BINARY_OP_IS,
    VX_BINARY_OP_EXCEPTION_MATCH,

    // The in-place, plain and reverse groups list their operators in the same order, so one form
    // can be turned into another by adding a constant: INPLACE_ADD is 14, ADD 27 and REVERSE_ADD
    // 42.
    VX_BINARY_OP_INPLACE_OR,
    VX_BINARY_OP_INPLACE_XOR,
    VX_BINARY_OP_INPLACE_AND,
    VX_BINARY_OP_INPLACE_LSHIFT,
    VX_BINARY_OP_INPLACE_RSHIFT,
    VX_BINARY_OP_INPLACE_ADD,
    VX_BINARY_OP_INPLACE_SUBTRACT,
    VX_BINARY_OP_INPLACE_MULTIPLY,
    VX_BINARY_OP_INPLACE_MAT_MULTIPLY,
    VX_BINARY_OP_INPLACE_FLOOR_DIVIDE,
    VX_BINARY_OP_INPLACE_TRUE_DIVIDE,
    VX_BINARY_OP_INPLACE_MODULO,
    VX_BINARY_OP_INPLACE_POWER,

    VX_BINARY_OP_OR,
    VX_BINARY_OP_XOR,
    VX_BINARY_OP_AND,
    VX_BINARY_OP_LSHIFT,
    VX_BINARY_OP_RSHIFT,
    VX_BINARY_OP_ADD,
    VX_BINARY_OP_SUBTRACT,
    VX_BINARY_OP_MULTIPLY,
    VX_BINARY_OP_MAT_MULTIPLY,
    VX_BINARY_OP_FLOOR_DIVIDE,
    VX_BINARY_OP_TRUE_DIVIDE,
    VX_BINARY_OP_MODULO,
    VX_BINARY_OP_POWER,

    // These two have no in-place or reverse form. Standing between the groups, they make the step
    // from plain to reverse 15 instead of 13.
    VX_BINARY_OP_DIVMOD,
    VX_BINARY_OP_CONTAINS,

    VX_BINARY_OP_REVERSE_OR,
    VX_BINARY_OP_REVERSE_XOR,
    VX_BINARY_OP_REVERSE_AND,
    VX_BINARY_OP_REVERSE_LSHIFT,
    VX_BINARY_OP_REVERSE_RSHIFT,
    VX_BINARY_OP_REVERSE_ADD,
    VX_BINARY_OP_REVERSE_SUBTRACT,
    VX_BINARY_OP_REVERSE_MULTIPLY,
    VX_BINARY_OP_REVERSE_MAT_MULTIPLY,
    VX_BINARY_OP_REVERSE_FLOOR_DIVIDE,
    VX_BINARY_OP_REVERSE_TRUE_DIVIDE,
    VX_BINARY_OP_REVERSE_MODULO,
    VX_BINARY_OP_REVERSE_POWER,

    // The negated forms come last and have no method names in the table.
    VX_BINARY_OP_NOT_IN,
    VX_BINARY_OP_IS_NOT,

    // Comes to 35: the in-place and plain groups lie below it, DIVMOD, CONTAINS and the reverse
    // group don't.
    VX_BINARY_OP_NUM_BYTECODE = VX_BINARY_OP_POWER + 1,
    VX_BINARY_OP_NUM_RUNTIME = VX_BINARY_OP_IS_NOT + 1,
};
// These checks pin the distances between the groups, so an operator added to only one group stops
// the build.
static_assert(VX_BINARY_OP_OR == VX_BINARY_OP_INPLACE_OR + 13);
static_assert(VX_BINARY_OP_REVERSE_OR == VX_BINARY_OP_OR + 15);
static_assert(VX_BINARY_OP_REVERSE_POWER == 49 && VX_BINARY_OP_IS_NOT == 51);

// Type flags.
#define TYPE_FLAG_SUBCLASSED (0x0001)
#define TYPE_FLAG_ACCESSOR_HOOKS (0x0002)
// Disables the shortcut that an object equals itself, so the type's own handler is asked even for
// identical words.
#define TYPE_FLAG_EQ_IRREFLEXIVE (0x0004)
// Lets the handler be called with an operand of another type; without it, equality asks the
// handler only when both types match.
#define TYPE_FLAG_EQ_ANY_TYPE (0x0008)
// Says that the handler answers != itself. Without it, != is worked out by inverting ==.
#define TYPE_FLAG_EQ_OWN_NE (0x0010)
#define TYPE_FLAG_METHOD_BINDING (0x0020)
#define TYPE_FLAG_NATIVE_FUNCTION (0x0040)
// The iterator kind is a two-bit field, not separate flags. This kind is zero, so it has to be
// tested by comparing under TYPE_FLAG_ITER_MASK.
#define TYPE_FLAG_ITER_IS_GETITER (0x0000)
#define TYPE_FLAG_ITER_IS_ITERNEXT (0x0080)
#define TYPE_FLAG_ITER_IS_CUSTOM (0x0100)
// Has both bits of the field set, so testing a single bit would confuse it with ITERNEXT or
// CUSTOM.
#define TYPE_FLAG_ITER_IS_STREAM (0x0180)
#define TYPE_FLAG_ITER_MASK (0x0180)
// Marks types made by a Python class statement, whose instances must be asked individually whether
// they can be called.
#define TYPE_FLAG_PYTHON_CLASS (0x0200)
#define TYPE_FLAG_STACK_SLICE (0x0400)
// Without this flag, printing in JSON form raises a TypeError.
#define TYPE_FLAG_JSON (0x0800)

// Buffer protocol.
struct vx_buffer_info_t {
    void *buf;
    size_t len;
    int typecode;
};
#define VX_BUFFER_READ (1)
#define VX_BUFFER_WRITE (2)
#define VX_BUFFER_RW (VX_BUFFER_READ | VX_BUFFER_WRITE)
// Handled by vx_get_buffer, which strips it before calling the type's handler.
#define VX_BUFFER_RAISE_IF_UNSUPPORTED (4)

// Room a get-iterator function may use to build a small iterator in place.
struct vx_obj_iter_buf_t {
    vx_obj_base_t base;
    // Three words after the header give the room that the generic subscript iterator fills
    // completely; a static_assert there guards the size.
    vx_obj_t buf[3];
};

typedef vx_obj_t (*vx_make_new_fun_t)(const vx_obj_type_t *type, size_t n_args, size_t n_kw,
                                      const vx_obj_t *args);
typedef void (*vx_print_fun_t)(const vx_print_t *print, vx_obj_t o, vx_print_kind_t kind);
typedef vx_obj_t (*vx_call_fun_t)(vx_obj_t fun, size_t n_args, size_t n_kw, const vx_obj_t *args);
// Returns VX_OBJ_NULL when the type doesn't support the operator, so the caller can try something
// else.
typedef vx_obj_t (*vx_unary_op_fun_t)(vx_unary_op_t op, vx_obj_t);
// The first operand belongs to the type whose handler is called. VX_OBJ_NULL declines, and for
// equality the other operand is then asked.
typedef vx_obj_t (*vx_binary_op_fun_t)(vx_binary_op_t op, vx_obj_t, vx_obj_t);
typedef void (*vx_attr_fun_t)(vx_obj_t self_in, qstr attr, vx_obj_t *dest);
// One function covers three operations: value is VX_OBJ_SENTINEL to load, VX_OBJ_NULL to delete,
// and otherwise the object to store.
typedef vx_obj_t (*vx_subscr_fun_t)(vx_obj_t self_in, vx_obj_t index, vx_obj_t value);
// The iterator may be built in iter_buf, in which case it must not outlive that buffer.
typedef vx_obj_t (*vx_getiter_fun_t)(vx_obj_t self_in, vx_obj_iter_buf_t *iter_buf);
// Returns VX_OBJ_STOP_ITERATION when there are no more items.
typedef vx_obj_t (*vx_iternext_fun_t)(vx_obj_t self_in);
// Returns 0 on success; any other value is taken as "no buffer of this kind".
typedef vx_int_t (*vx_buffer_fun_t)(vx_obj_t obj, vx_buffer_info_t *bufinfo, vx_uint_t flags);

struct vx_getiter_iternext_custom_t {
    vx_getiter_fun_t getiter;
    vx_iternext_fun_t iternext;
};

// One packed slot of a type record.
union vx_slot_t {
    // Nothing in the union says which member is valid. That follows from the index byte that leads
    // to the slot and, for iteration, from the type flags.
    vx_make_new_fun_t make_new;
    vx_print_fun_t print;
    vx_call_fun_t call;
    vx_unary_op_fun_t unary_op;
    vx_binary_op_fun_t binary_op;
    vx_attr_fun_t attr;
    vx_subscr_fun_t subscr;
    // This member and the next two share the iter slot, and TYPE_FLAG_ITER_MASK tells which to
    // read.
    vx_getiter_fun_t getiter;
    vx_iternext_fun_t iternext;
    const vx_getiter_iternext_custom_t *iter_custom;
    vx_buffer_fun_t buffer;
    const void *protocol;
    const void *parent;
    vx_obj_dict_t *locals_dict;
    const void *ptr;
};
// Slots are laid out and indexed as an array of plain pointers, so no member may be wider than
// one.
static_assert(sizeof(vx_slot_t) == sizeof(void *));

enum vx_slot_kind_t : uint8_t {
    // Names the index byte that a slot belongs to while a record is being built. The finished
    // record doesn't store it.
    VX_SLOT_MAKE_NEW,
    VX_SLOT_PRINT,
    VX_SLOT_CALL,
    VX_SLOT_UNARY_OP,
    VX_SLOT_BINARY_OP,
    VX_SLOT_ATTR,
    VX_SLOT_SUBSCR,
    VX_SLOT_ITER,
    VX_SLOT_BUFFER,
    VX_SLOT_PROTOCOL,
    VX_SLOT_PARENT,
    VX_SLOT_LOCALS_DICT,
    VX_SLOT_COUNT,
};

// The type record. Only the slots a type has follow it, packed; each index
// byte is 1-based into them, 0 meaning the slot is absent.
struct vx_obj_type_t {
    // A type is an object too: records made by vx_type_build point here to vx_type_type.
    vx_obj_base_t base;
    uint16_t flags;
    // Sixteen bits, fewer than an interned-string word can hold, so type names need low qstr
    // numbers.
    uint16_t name;
    uint8_t slot_index_make_new;
    uint8_t slot_index_print;
    uint8_t slot_index_call;
    uint8_t slot_index_unary_op;
    uint8_t slot_index_binary_op;
    uint8_t slot_index_attr;
    uint8_t slot_index_subscr;
    uint8_t slot_index_iter;
    uint8_t slot_index_buffer;
    uint8_t slot_index_protocol;
    uint8_t slot_index_parent;
    uint8_t slot_index_locals_dict;
};
// 4 bytes of base, 2 each of flags and name, and 12 index bytes. The size is a multiple of 4, so
// the slots follow without padding.
static_assert(sizeof(vx_obj_type_t) == 20);

// A type record together with its N packed slots.
template <size_t N>
struct vx_obj_full_type_t {
    // Must come first, since a pointer to the full record is also used as a pointer to its header.
    vx_obj_type_t hdr;
    vx_slot_t slots[N];
};
template <>
struct vx_obj_full_type_t<0> {
    // A type without slots gets its own version, because standard C++ has no arrays of length
    // zero.
    vx_obj_type_t hdr;
};

VX_ALWAYS_INLINE const vx_slot_t *vx_type_slots(const vx_obj_type_t *t) {
    // The slots are found by position alone, so this works only for a header that really has its
    // slots behind it. A copy of the bare header would lead to unrelated memory.
    return reinterpret_cast<const vx_slot_t *>(reinterpret_cast<const char *>(t) + sizeof(vx_obj_type_t));
}
// The same address for records that may be written; those built by the macro below are constant.
VX_ALWAYS_INLINE vx_slot_t *vx_type_slots_mut(vx_obj_type_t *t) {
    return reinterpret_cast<vx_slot_t *>(reinterpret_cast<char *>(t) + sizeof(vx_obj_type_t));
}

#define VX_OBJ_TYPE_HAS_SLOT(t, f) ((t)->slot_index_##f != 0)
// Indices count from 1: index 1 reads slots[0]. An absent slot would read slots[-1], inside the
// header, so VX_OBJ_TYPE_HAS_SLOT has to come first. The macro evaluates t twice.
#define VX_OBJ_TYPE_GET_SLOT(t, f) (vx_type_slots(t)[(t)->slot_index_##f - 1].f)
// Useful for comparing handlers, where an absent slot should simply not match.
#define VX_OBJ_TYPE_GET_SLOT_OR_NULL(t, f) (VX_OBJ_TYPE_HAS_SLOT(t, f) ? VX_OBJ_TYPE_GET_SLOT(t, f) : nullptr)
// Gives the whole union, as the member to read depends on the iterator kind in the flags. The slot
// must be present.
#define VX_OBJ_TYPE_GET_ITER(t) (vx_type_slots(t)[(t)->slot_index_iter - 1])

// Compile-time construction of read-only type records.
struct vx_slot_arg_t {
    vx_slot_kind_t kind;
    vx_slot_t value;
};
// Each of these helpers ties a kind to the union member of the same name, and the parameter type
// makes the compiler reject a handler with the wrong signature.
constexpr vx_slot_arg_t vx_slot_make_new(vx_make_new_fun_t f) { return {VX_SLOT_MAKE_NEW, {.make_new = f}}; }
constexpr vx_slot_arg_t vx_slot_print(vx_print_fun_t f) { return {VX_SLOT_PRINT, {.print = f}}; }
constexpr vx_slot_arg_t vx_slot_call(vx_call_fun_t f) { return {VX_SLOT_CALL, {.call = f}}; }
constexpr vx_slot_arg_t vx_slot_unary_op(vx_unary_op_fun_t f) { return {VX_SLOT_UNARY_OP, {.unary_op = f}}; }
constexpr vx_slot_arg_t vx_slot_binary_op(vx_binary_op_fun_t f) { return {VX_SLOT_BINARY_OP, {.binary_op = f}}; }
constexpr vx_slot_arg_t vx_slot_attr(vx_attr_fun_t f) { return {VX_SLOT_ATTR, {.attr = f}}; }
constexpr vx_slot_arg_t vx_slot_subscr(vx_subscr_fun_t f) { return {VX_SLOT_SUBSCR, {.subscr = f}}; }
// The three overloads fill the same slot with different members. They don't touch the flags, so
// the caller must pass the matching TYPE_FLAG_ITER_IS_ value to the type definition.
constexpr vx_slot_arg_t vx_slot_iter(vx_getiter_fun_t f) { return {VX_SLOT_ITER, {.getiter = f}}; }
constexpr vx_slot_arg_t vx_slot_iter(vx_iternext_fun_t f) { return {VX_SLOT_ITER, {.iternext = f}}; }
constexpr vx_slot_arg_t vx_slot_iter(const vx_getiter_iternext_custom_t *p) { return {VX_SLOT_ITER, {.iter_custom = p}}; }
constexpr vx_slot_arg_t vx_slot_buffer(vx_buffer_fun_t f) { return {VX_SLOT_BUFFER, {.buffer = f}}; }
constexpr vx_slot_arg_t vx_slot_protocol(const void *p) { return {VX_SLOT_PROTOCOL, {.protocol = p}}; }
constexpr vx_slot_arg_t vx_slot_parent(const void *p) { return {VX_SLOT_PARENT, {.parent = p}}; }
constexpr vx_slot_arg_t vx_slot_locals_dict(const vx_obj_dict_t *d) {
    // The slot type isn't const, so the qualifier is dropped here. A dictionary placed in
    // read-only data must still not be written through it.
    return {VX_SLOT_LOCALS_DICT, {.locals_dict = const_cast<vx_obj_dict_t *>(d)}};
}

// Every slot kind needs a case here; one without it would store its value but leave the index at
// 0, and the slot would seem absent.
constexpr void vx_type_set_index(vx_obj_type_t &t, vx_slot_kind_t k, uint8_t i) {
    switch (k) {
        case VX_SLOT_MAKE_NEW: t.slot_index_make_new = i; break;
        case VX_SLOT_PRINT: t.slot_index_print = i; break;
        case VX_SLOT_CALL: t.slot_index_call = i; break;
        case VX_SLOT_UNARY_OP: t.slot_index_unary_op = i; break;
        case VX_SLOT_BINARY_OP: t.slot_index_binary_op = i; break;
        case VX_SLOT_ATTR: t.slot_index_attr = i; break;
        case VX_SLOT_SUBSCR: t.slot_index_subscr = i; break;
        case VX_SLOT_ITER: t.slot_index_iter = i; break;
        case VX_SLOT_BUFFER: t.slot_index_buffer = i; break;
        case VX_SLOT_PROTOCOL: t.slot_index_protocol = i; break;
        case VX_SLOT_PARENT: t.slot_index_parent = i; break;
        case VX_SLOT_LOCALS_DICT: t.slot_index_locals_dict = i; break;
        default: break;
    }
}

// Declared ahead of the builder, which takes its address for the header of each record.
extern const vx_obj_type_t vx_type_type;

template <typename... A>
constexpr vx_obj_full_type_t<sizeof...(A)> vx_type_build(uint16_t name, uint16_t flags, A... args) {
    // The empty braces zero all index bytes, so slots that aren't listed count as absent.
    vx_obj_full_type_t<sizeof...(A)> t{};
    t.hdr.base.type = &vx_type_type;
    t.hdr.flags = flags;
    t.hdr.name = name;
    // The version with no slots has no slots member, so this part must be dropped at compile time
    // when the list is empty.
    if constexpr (sizeof...(A) > 0) {
        const vx_slot_arg_t list[] = {args...};
        for (size_t i = 0; i < sizeof...(A); i++) {
            t.slots[i] = list[i].value;
            // Slots are packed in the order given. Listing print and then unary_op puts them in
            // slots[0] and slots[1], with slot_index_print 1 and slot_index_unary_op 2.
            vx_type_set_index(t.hdr, list[i].kind, (uint8_t)(i + 1));
        }
    }
    return t;
}

// Defines the read-only type record `sym` (of type vx_obj_type_t) with exactly
// the slots listed, e.g.
//   VX_DEFINE_CONST_OBJ_TYPE(vx_type_bool, VX_QSTR_bool, TYPE_FLAG_JSON,
//       vx_slot_print(bool_print), vx_slot_unary_op(bool_unary_op));
#define VX_DEFINE_CONST_OBJ_TYPE(sym, name_q, type_flags, ...)                                   \
    extern constinit const auto sym##_full = vx_type_build(name_q, type_flags, ##__VA_ARGS__); \
    extern const vx_obj_type_t sym __attribute__((alias(#sym "_full")))

// ---- Objects of the core -----------------------------------------------------

// Maps (hash tables and ordered arrays) and sets.
enum vx_map_lookup_kind_t : uint8_t {
    VX_MAP_LOOKUP = 0,
    VX_MAP_LOOKUP_ADD_IF_NOT_FOUND = 1,
    VX_MAP_LOOKUP_REMOVE_IF_FOUND = 2,
    // Equal to the add and remove values combined, so each of the two requests keeps its own bit.
    VX_MAP_LOOKUP_ADD_IF_NOT_FOUND_OR_REMOVE_IF_FOUND = 3,
};

struct vx_map_elem_t {
    vx_obj_t key;
    vx_obj_t value;
};

struct vx_map_t {
    // Tables built by VX_DEFINE_CONST_DICT set this to 1, so their keys must all be interned
    // strings. For other keys the macro below it takes the flag as an argument.
    vx_uint_t all_keys_are_qstrs : 1;
    // Set for the constant tables, whose storage is in read-only data.
    vx_uint_t is_fixed : 1;
    vx_uint_t is_ordered : 1;
    // Shares a word with the three flags, which leaves 29 bits for the count.
    vx_uint_t used : (8 * sizeof(vx_uint_t) - 3);
    vx_uint_t alloc;
    vx_map_elem_t *table;
};

struct vx_set_t {
    // A set stores bare keys, without the value word of a map element.
    vx_uint_t alloc;
    vx_uint_t used;
    vx_obj_t *table;
};

// A slot of a hashed map or set holds a live key, or one of the two markers.
VX_ALWAYS_INLINE bool vx_map_slot_is_filled(const vx_map_t *map, size_t pos) {
    // Both markers are excluded, so neither word can serve as a key. The position isn't checked
    // against alloc.
    return map->table[pos].key != VX_OBJ_NULL && map->table[pos].key != VX_OBJ_SENTINEL;
}
VX_ALWAYS_INLINE bool vx_set_slot_is_filled(const vx_set_t *set, size_t pos) {
    return set->table[pos] != VX_OBJ_NULL && set->table[pos] != VX_OBJ_SENTINEL;
}

void vx_map_init(vx_map_t *map, size_t n);
void vx_map_init_fixed_table(vx_map_t *map, size_t n, const vx_obj_t *table);
vx_map_t *vx_map_new(size_t n);
void vx_map_deinit(vx_map_t *map);
void vx_map_free(vx_map_t *map);
void vx_map_clear(vx_map_t *map);
vx_map_elem_t *vx_map_lookup(vx_map_t *map, vx_obj_t index, vx_map_lookup_kind_t lookup_kind);
vx_obj_t vx_map_size_for(size_t n);

void vx_set_init(vx_set_t *set, size_t n);
vx_obj_t vx_set_lookup(vx_set_t *set, vx_obj_t index, vx_map_lookup_kind_t lookup_kind);
vx_obj_t vx_set_remove_first(vx_set_t *set);
void vx_set_clear(vx_set_t *set);

// Dictionary object: a map with an object header. Read-only tables of
// methods and module members are fixed dictionaries in read-only data.
struct vx_obj_dict_t {
    vx_obj_base_t base;
    // The map is embedded, not pointed to, so a constant dictionary and its header form a single
    // object.
    vx_map_t map;
};
extern const vx_obj_type_t vx_type_dict;
vx_obj_t vx_obj_new_dict(size_t n_args);
void vx_obj_dict_init(vx_obj_dict_t *dict, size_t n_args);
vx_obj_t vx_obj_dict_store(vx_obj_t self_in, vx_obj_t key, vx_obj_t value);
vx_obj_t vx_obj_dict_get(vx_obj_t self_in, vx_obj_t key);

// A read-only table of (qstr word, value word) pairs wrapped as a fixed,
// ordered dictionary. The entries are constant-initialised: they stay in
// read-only data.
#define VX_ROM_QSTR(q) (VX_OBJ_NEW_QSTR(q))
#define VX_ROM_INT(i) (VX_OBJ_NEW_SMALL_INT(i))
// The pointer must be aligned to 4 bytes, or its low bits would be read as a tag.
#define VX_ROM_PTR(p) (reinterpret_cast<vx_obj_t>(p))
struct vx_rom_map_elem_t {
    // The layout must stay the same as in vx_map_elem_t, because the macros below cast a table of
    // these pairs to map elements.
    vx_obj_t key;
    vx_obj_t value;
};
// Sets all three flags, so the keys must be interned strings. Used and alloc both equal the number
// of pairs: the table is full and has no room to grow.
#define VX_DEFINE_CONST_MAP(map_name, table_name)                                    \
    const vx_map_t map_name = {1, 1, 1, VX_ARRAY_SIZE(table_name), VX_ARRAY_SIZE(table_name), \
        const_cast<vx_map_elem_t *>(reinterpret_cast<const vx_map_elem_t *>(table_name))}
// For tables whose keys may be other objects: pass 0 for keys_are_qstrs in that case.
#define VX_DEFINE_CONST_DICT_KEYS(dict_name, table_name, keys_are_qstrs)                     \
    const vx_obj_dict_t dict_name = {{&vx_type_dict},                                         \
        {keys_are_qstrs, 1, 1, VX_ARRAY_SIZE(table_name), VX_ARRAY_SIZE(table_name),           \
            const_cast<vx_map_elem_t *>(reinterpret_cast<const vx_map_elem_t *>(table_name))}}
#define VX_DEFINE_CONST_DICT(dict_name, table_name) VX_DEFINE_CONST_DICT_KEYS(dict_name, table_name, 1)

// Tuples (the minimum the core needs: exception arguments, bases).
struct vx_obj_tuple_t {
    vx_obj_base_t base;
    size_t len;
    // The items follow the header in the same block, so the size is fixed at allocation, for which
    // vx_obj_malloc_var is suited.
    vx_obj_t items[];
};
extern const vx_obj_type_t vx_type_tuple;
extern const vx_obj_tuple_t vx_const_empty_tuple_obj;
#define vx_const_empty_tuple (VX_OBJ_FROM_PTR(&vx_const_empty_tuple_obj))
vx_obj_t vx_obj_new_tuple(size_t n, const vx_obj_t *items);

// Lists.
struct vx_obj_list_t {
    vx_obj_base_t base;
    // The capacity of items, while len counts the ones in use.
    size_t alloc;
    size_t len;
    // Kept in a block of its own, so the list can grow without the record itself moving.
    vx_obj_t *items;
};
extern const vx_obj_type_t vx_type_list;
vx_obj_t vx_obj_new_list(size_t n, const vx_obj_t *items);
vx_obj_t vx_obj_list_append(vx_obj_t self_in, vx_obj_t arg);

// Strings and bytes records: hash 0 means not computed yet.
struct vx_obj_str_t {
    vx_obj_base_t base;
    size_t hash;
    size_t len;
    const byte *data;
};
// Strings also exist as interned words, which have no record. Use vx_obj_is_str to test for a
// string, as comparing the record type alone would miss them.
extern const vx_obj_type_t vx_type_str;
extern const vx_obj_type_t vx_type_bytes;
extern const vx_obj_type_t vx_type_bytearray;

// Built-in types of the core.
extern const vx_obj_type_t vx_type_object;
extern const vx_obj_type_t vx_type_NoneType;
extern const vx_obj_type_t vx_type_bool;
// Reported for small-integer words as well as for integer records, although vx_obj_is_type with
// this type matches only the records.
extern const vx_obj_type_t vx_type_int;
extern const vx_obj_type_t vx_type_float;
extern const vx_obj_type_t vx_type_complex;
extern const vx_obj_type_t vx_type_polymorph_iter;
extern const vx_obj_type_t vx_type_module;
extern const vx_obj_type_t vx_type_singleton;
extern const vx_obj_type_t vx_type_fun_builtin_0;
extern const vx_obj_type_t vx_type_fun_builtin_1;
extern const vx_obj_type_t vx_type_fun_builtin_2;
extern const vx_obj_type_t vx_type_fun_builtin_3;
extern const vx_obj_type_t vx_type_fun_builtin_var;

// Singletons that print their own name.
struct vx_obj_singleton_t {
    vx_obj_base_t base;
    qstr name;
};
extern const vx_obj_singleton_t vx_const_ellipsis_obj;
extern const vx_obj_singleton_t vx_const_notimplemented_obj;
#define vx_const_ellipsis (VX_OBJ_FROM_PTR(&vx_const_ellipsis_obj))
#define vx_const_notimplemented (VX_OBJ_FROM_PTR(&vx_const_notimplemented_obj))

// Module objects.
struct vx_obj_module_t {
    vx_obj_base_t base;
    // The module's names live in a dictionary of their own, which the module refers to.
    vx_obj_dict_t *globals;
};

// Exception types of the core hierarchy.
extern const vx_obj_type_t vx_type_BaseException;
extern const vx_obj_type_t vx_type_ArithmeticError;
extern const vx_obj_type_t vx_type_AssertionError;
extern const vx_obj_type_t vx_type_AttributeError;
extern const vx_obj_type_t vx_type_BrokenPipeError;
extern const vx_obj_type_t vx_type_ConnectionError;
extern const vx_obj_type_t vx_type_EOFError;
extern const vx_obj_type_t vx_type_Exception;
extern const vx_obj_type_t vx_type_FutureWarning;
extern const vx_obj_type_t vx_type_GeneratorExit;
extern const vx_obj_type_t vx_type_ImportError;
extern const vx_obj_type_t vx_type_IndentationError;
extern const vx_obj_type_t vx_type_IndexError;
extern const vx_obj_type_t vx_type_KeyboardInterrupt;
extern const vx_obj_type_t vx_type_KeyError;
extern const vx_obj_type_t vx_type_LookupError;
extern const vx_obj_type_t vx_type_MemoryError;
extern const vx_obj_type_t vx_type_NameError;
extern const vx_obj_type_t vx_type_NotImplementedError;
extern const vx_obj_type_t vx_type_OSError;
extern const vx_obj_type_t vx_type_OverflowError;
extern const vx_obj_type_t vx_type_ReloadException;
extern const vx_obj_type_t vx_type_RuntimeError;
extern const vx_obj_type_t vx_type_StopAsyncIteration;
extern const vx_obj_type_t vx_type_StopIteration;
extern const vx_obj_type_t vx_type_SyntaxError;
extern const vx_obj_type_t vx_type_SystemExit;
extern const vx_obj_type_t vx_type_TimeoutError;
extern const vx_obj_type_t vx_type_TypeError;
extern const vx_obj_type_t vx_type_UnicodeError;
extern const vx_obj_type_t vx_type_ValueError;
extern const vx_obj_type_t vx_type_Warning;
extern const vx_obj_type_t vx_type_ZeroDivisionError;

// ---- Allocation of object records ------------------------------------------------

void *vx_obj_malloc_helper(size_t num_bytes, const vx_obj_type_t *type);
void *vx_obj_malloc_with_finaliser_helper(size_t num_bytes, const vx_obj_type_t *type);
// Sets only the type word; the caller initialises the remaining fields.
#define vx_obj_malloc(struct_type, obj_type) \
    (static_cast<struct_type *>(vx_obj_malloc_helper(sizeof(struct_type), obj_type)))
// Sizes a record that ends in an array. On 32-bit words a tuple of 3 items takes 8 bytes up to
// items plus 3 * 4, so 20 in all.
#define vx_obj_malloc_var(struct_type, var_field, var_type, var_num, obj_type) \
    (static_cast<struct_type *>(                                               \
        vx_obj_malloc_helper(offsetof(struct_type, var_field) + sizeof(var_type) * (var_num), obj_type)))
#define vx_obj_malloc_with_finaliser(struct_type, obj_type) \
    (static_cast<struct_type *>(vx_obj_malloc_with_finaliser_helper(sizeof(struct_type), obj_type)))

// ---- Generic operations --------------------------------------------------------

const vx_obj_type_t *vx_obj_get_type(vx_obj_t o);
const char *vx_obj_get_type_str(vx_obj_t o);
bool vx_obj_is_subclass_fast(vx_obj_t object, vx_obj_t classinfo);

void vx_obj_print_helper(const vx_print_t *print, vx_obj_t o, vx_print_kind_t kind);
void vx_obj_print(vx_obj_t o, vx_print_kind_t kind);
void vx_obj_print_exception(const vx_print_t *print, vx_obj_t exc);

bool vx_obj_is_true(vx_obj_t arg);
bool vx_obj_is_callable(vx_obj_t o_in);
vx_obj_t vx_obj_equal_not_equal(vx_binary_op_t op, vx_obj_t o1, vx_obj_t o2);
bool vx_obj_equal(vx_obj_t o1, vx_obj_t o2);

vx_obj_t vx_obj_len(vx_obj_t o_in);
// Returns VX_OBJ_NULL for an object without a length, where vx_obj_len raises a TypeError.
vx_obj_t vx_obj_len_maybe(vx_obj_t o_in);
vx_obj_t vx_obj_subscr(vx_obj_t base, vx_obj_t index, vx_obj_t val);
size_t vx_get_index(const vx_obj_type_t *type, size_t len, vx_obj_t index, bool is_slice);
vx_obj_t vx_obj_generic_subscript_getiter(vx_obj_t obj, vx_obj_iter_buf_t *iter_buf);

vx_int_t vx_obj_get_int(vx_obj_t arg);
vx_int_t vx_obj_get_int_truncated(vx_obj_t arg);
bool vx_obj_get_int_maybe(vx_obj_t arg, vx_int_t *value);
vx_float_t vx_obj_get_float(vx_obj_t self_in);
bool vx_obj_get_float_maybe(vx_obj_t arg, vx_float_t *value);
void vx_obj_get_complex(vx_obj_t self_in, vx_float_t *real, vx_float_t *imag);
bool vx_obj_get_complex_maybe(vx_obj_t self_in, vx_float_t *real, vx_float_t *imag);
void vx_obj_get_array(vx_obj_t o, size_t *len, vx_obj_t **items);
void vx_obj_get_array_fixed_n(vx_obj_t o, size_t len, vx_obj_t **items);

bool vx_get_buffer(vx_obj_t obj, vx_buffer_info_t *bufinfo, vx_uint_t flags);
void vx_get_buffer_raise(vx_obj_t obj, vx_buffer_info_t *bufinfo, vx_uint_t flags);

const void *vx_proto_get(uint16_t name, vx_obj_t obj);
const void *vx_proto_get_or_throw(uint16_t name, vx_obj_t obj);

vx_obj_t vx_obj_id(vx_obj_t o_in);
vx_obj_t vx_identity(vx_obj_t self);
vx_obj_t vx_obj_hash(vx_obj_t o);

// Special-method names of the operators (qstr numbers below 256, 0 for none).
extern const byte vx_unary_op_method_name[VX_UNARY_OP_NUM_RUNTIME];
extern const byte vx_binary_op_method_name[VX_BINARY_OP_NUM_RUNTIME];

// ---- Small helpers used everywhere ---------------------------------------------

VX_ALWAYS_INLINE bool vx_obj_is_type(vx_obj_t o, const vx_obj_type_t *t) {
    // The pointer test must come first, as an immediate word can't be dereferenced. The match is
    // exact and doesn't accept subclasses. Neither VX_OBJ_NULL nor VX_OBJ_SENTINEL may be passed.
    return vx_obj_is_obj(o) && VX_OBJ_TO_PTR<vx_obj_base_t>(o)->type == t;
}
VX_ALWAYS_INLINE bool vx_obj_is_str(vx_obj_t o) {
    return vx_obj_is_qstr(o) || vx_obj_is_type(o, &vx_type_str);
}
VX_ALWAYS_INLINE bool vx_obj_is_str_or_bytes(vx_obj_t o) {
    // Types count as string-like if they share the binary operator handler of str. The left side
    // allows for types with no such handler, which then compare as null and fail.
    return vx_obj_is_qstr(o) ||
           (vx_obj_is_obj(o) && VX_OBJ_TYPE_GET_SLOT_OR_NULL(VX_OBJ_TO_PTR<vx_obj_base_t>(o)->type, binary_op) ==
                                    VX_OBJ_TYPE_GET_SLOT(&vx_type_str, binary_op));
}
VX_ALWAYS_INLINE bool vx_obj_is_dict_or_ordereddict(vx_obj_t o) {
    // Dictionary types are recognised by sharing the constructor of dict. The index is tested
    // first because the slot may be absent.
    return vx_obj_is_obj(o) && VX_OBJ_TO_PTR<vx_obj_base_t>(o)->type->slot_index_make_new &&
           VX_OBJ_TYPE_GET_SLOT(VX_OBJ_TO_PTR<vx_obj_base_t>(o)->type, make_new) ==
               VX_OBJ_TYPE_GET_SLOT(&vx_type_dict, make_new);
}
VX_ALWAYS_INLINE bool vx_obj_is_int(vx_obj_t o) {
    // Covers both forms of an integer; bools are immediates and don't pass.
    return vx_obj_is_small_int(o) || vx_obj_is_type(o, &vx_type_int);
}
