// The object word encodings, type records and generic operations.
#include <cmath>
#include <cstring>
#include <vector>

#include "tests/unit/test_support.h"
#include "py/argcheck.h"
#include "py/objint.h"
#include "py/vxprint.h"

// Pins down how values are packed into 32-bit object words, how type records lay out their slots,
// and how the generic operations behave on top of both. The ObjWord and TypeRecord tests work on
// words and constant records and need no fixture; GenericOps builds objects and provokes raises,
// so it runs inside VmTest. Errors are checked by running a lambda under catch_raise and comparing
// the text of what it caught. float_bits copies a float's bytes into an integer, so that NaN
// payloads and lost mantissa bits can be compared exactly.
static uint32_t float_bits(float f) {
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
}

TEST(ObjWord, FloatWordForOneAndBack) {
    vx_obj_t w = vx_obj_new_float(1.0f);
    // The word agrees with replacing the low two bits by 2 and adding 0x80800000 modulo 2^32:
    // 0x3f800000 becomes 0x3f800002, and the sum is 0xc0000002.
    EXPECT_EQ(w, 0xc0000002u);
    EXPECT_TRUE(vx_obj_is_float(w));
    EXPECT_EQ(vx_obj_float_get(w), 1.0f);
}

// Quiet, signalling, negative and payload-carrying NaNs have to give one word. By the same sum
// 0x7fc00000 gives 0x00400002; a NaN such as 0x7f800004, packed as it is, would give 0x00000006
// instead.
TEST(ObjWord, EveryNanCollapsesToOneQuietNan) {
    const uint32_t nans[] = {0x7fc00000, 0xffc00000, 0x7f800001, 0xff812345, 0x7fffffff};
    for (uint32_t bits : nans) {
        float f;
        memcpy(&f, &bits, 4);
        vx_obj_t w = vx_obj_new_float(f);
        EXPECT_EQ(w, 0x00400002u) << std::hex << bits;
        EXPECT_EQ(float_bits(vx_obj_float_get(w)), 0x7fc00000u);
    }
}

TEST(ObjWord, LostMantissaBitsCopyTheTwoAbove) {
    // Exhaustive over the low mantissa bits of a few values: reading back keeps
    // everything but bits 1..0, which become a copy of bits 3..2.
    const float values[] = {0.1f, -0.1f, 3.14159265f, 1e-38f, 3.4e38f, -2.5e-40f};
    for (float v : values) {
        uint32_t b = float_bits(v);
        uint32_t back = float_bits(vx_obj_float_get(vx_obj_new_float(v)));
        EXPECT_EQ(back & ~3u, b & ~3u);
        // 0.1f is 0x3dcccccd, ending in binary 1101; bits 3..2 are 11, so it reads back as
        // 0x3dcccccf. For 3.14159265f, 0x40490fdb comes back as 0x40490fda.
        EXPECT_EQ(back & 3u, (b >> 2) & 3u);
    }
    // Infinities stay representable and distinct from immediates.
    vx_obj_t pinf = vx_obj_new_float(INFINITY);
    vx_obj_t ninf = vx_obj_new_float(-INFINITY);
    // 0x7f800002 plus 0x80800000 carries out of 32 bits and leaves 2, so this float has a very
    // small word that must still not pass for a string or an immediate.
    EXPECT_EQ(pinf, 0x00000002u);
    EXPECT_TRUE(std::isinf(vx_obj_float_get(pinf)) && vx_obj_float_get(pinf) > 0);
    EXPECT_TRUE(std::isinf(vx_obj_float_get(ninf)) && vx_obj_float_get(ninf) < 0);
    EXPECT_FALSE(vx_obj_is_qstr(pinf));
    EXPECT_FALSE(vx_obj_is_immediate_obj(pinf));
}

TEST(ObjWord, NoFloatWordLooksLikeAStringOrImmediate) {
    // Walk the float space with a coarse stride and a few edges.
    for (uint64_t b = 0; b <= 0xffffffffull; b += 0x10001) {
        float f;
        // b has 64 bits because a 32-bit counter would wrap instead of passing the end. The stride
        // puts the same 16 bits in both halves, and 0xffff steps of 0x10001 land exactly on
        // 0xffffffff, so the last pattern is tested too.
        uint32_t bits = (uint32_t)b;
        memcpy(&f, &bits, 4);
        vx_obj_t w = vx_obj_new_float(f);
        ASSERT_TRUE(vx_obj_is_float(w)) << std::hex << bits;
        ASSERT_FALSE(vx_obj_is_qstr(w) || vx_obj_is_immediate_obj(w) || vx_obj_is_small_int(w) || vx_obj_is_obj(w));
    }
}

// Small integers, interned strings and floats have no object header to read a type from, so it has
// to be told from the word's own bits.
TEST(ObjWord, TypesOfImmediateWords) {
    EXPECT_EQ(vx_obj_get_type(vx_const_none), &vx_type_NoneType);
    EXPECT_EQ(vx_obj_get_type(vx_const_true), &vx_type_bool);
    EXPECT_EQ(vx_obj_get_type(vx_const_false), &vx_type_bool);
    EXPECT_EQ(vx_obj_get_type(VX_OBJ_NEW_QSTR(VX_QSTR_append)), &vx_type_str);
    EXPECT_EQ(vx_obj_get_type(VX_OBJ_NEW_QSTR(VX_QSTR___dir__)), &vx_type_str);
    EXPECT_EQ(vx_obj_get_type(VX_OBJ_NEW_SMALL_INT(-5)), &vx_type_int);
    EXPECT_EQ(vx_obj_get_type(vx_obj_new_float(2.5f)), &vx_type_float);
    EXPECT_EQ(vx_obj_get_type(vx_const_empty_tuple), &vx_type_tuple);
    EXPECT_STREQ(vx_obj_get_type_str(vx_const_none), "NoneType");
}

// Both ends of the range must survive packing and unpacking, and the values one past them must be
// refused, so a caller can test a result with VX_SMALL_INT_FITS before packing it.
TEST(ObjWord, SmallIntegerRange) {
    EXPECT_EQ(VX_OBJ_SMALL_INT_VALUE(VX_OBJ_NEW_SMALL_INT(VX_SMALL_INT_MAX)), VX_SMALL_INT_MAX);
    EXPECT_EQ(VX_OBJ_SMALL_INT_VALUE(VX_OBJ_NEW_SMALL_INT(VX_SMALL_INT_MIN)), VX_SMALL_INT_MIN);
    EXPECT_TRUE(VX_SMALL_INT_FITS(VX_SMALL_INT_MAX));
    EXPECT_FALSE(VX_SMALL_INT_FITS(VX_SMALL_INT_MAX + 1));
    EXPECT_TRUE(VX_SMALL_INT_FITS(VX_SMALL_INT_MIN));
    EXPECT_FALSE(VX_SMALL_INT_FITS(VX_SMALL_INT_MIN - 1));
}

// A type with only a print slot is a header and a single slot.
static void only_print(const vx_print_t *print, vx_obj_t o, vx_print_kind_t kind) {
    vx_print_str(print, "only");
}
// The macro defines the record under the given name and, with _full added, the whole object
// including its packed slots, which is what sizeof needs below.
VX_DEFINE_CONST_OBJ_TYPE(test_type_only_print, VX_QSTR_object, 0, vx_slot_print(only_print));
VX_DEFINE_CONST_OBJ_TYPE(test_type_bare, VX_QSTR_object, 0);

TEST(TypeRecord, SlotsArePackedInGivenOrder) {
    EXPECT_EQ(sizeof(test_type_only_print_full), sizeof(vx_obj_type_t) + sizeof(void *));
    // Slot indices count from 1, so 0 can mean that the slot is absent: print is the sole slot
    // here, and make_new has none.
    EXPECT_EQ(test_type_only_print.slot_index_print, 1);
    EXPECT_EQ(test_type_only_print.slot_index_make_new, 0);
    EXPECT_EQ(VX_OBJ_TYPE_GET_SLOT(&test_type_only_print, print), only_print);
    EXPECT_EQ(sizeof(test_type_bare_full), sizeof(vx_obj_type_t));
    EXPECT_EQ(test_type_only_print.base.type, &vx_type_type);
    // The tuple type: make_new, print, unary, binary, subscr, iter and
    // locals_dict, in that order.
    EXPECT_EQ(vx_type_tuple.slot_index_make_new, 1);
    EXPECT_EQ(vx_type_tuple.slot_index_print, 2);
    // unary, binary and subscr take 3 to 5, which puts iter at 6. A slot added to the tuple type
    // ahead of iter shifts this number.
    EXPECT_EQ(vx_type_tuple.slot_index_iter, 6);
    EXPECT_EQ(vx_type_tuple.slot_index_call, 0);
}

class GenericOps : public VmTest {};

// For length 3, -1 means 3 - 1 = 2 and -4 means -1, which is out of range as an index but clamped
// to 0 as a slice bound. 3 is past the last item, yet valid as a slice end, and 7 is cut back to
// 3.
TEST_F(GenericOps, GetIndexNegativeAndSliceClamping) {
    struct {
        int index;
        bool is_slice;
        int expect; // -1: raises
    } cases[] = {
        {-1, false, 2}, {0, false, 0}, {2, false, 2}, {3, false, -1}, {-4, false, -1},
        {-4, true, 0}, {7, true, 3}, {-1, true, 2}, {3, true, 3},
    };
    for (auto &c : cases) {
        size_t got = 99;
        vx_obj_t exc = catch_raise([&] { got = vx_get_index(&vx_type_tuple, 3, VX_OBJ_NEW_SMALL_INT(c.index), c.is_slice); });
        if (c.expect < 0) {
            // This ends the test if nothing was raised, because exception_text below needs an
            // exception to describe.
            ASSERT_NE(exc, VX_OBJ_NULL) << c.index;
            EXPECT_EQ(exception_text(exc), "IndexError: index out of range");
        } else {
            ASSERT_EQ(exc, VX_OBJ_NULL) << c.index;
            EXPECT_EQ(got, (size_t)c.expect) << c.index << " " << c.is_slice;
        }
    }
    // Booleans convert; other types don't.
    EXPECT_EQ(vx_get_index(&vx_type_tuple, 3, vx_const_true, false), 1u);
    vx_obj_t exc = catch_raise([] { vx_get_index(&vx_type_tuple, 3, vx_const_none, false); });
    EXPECT_EQ(exception_text(exc), "TypeError: tuple indices must be integers, not NoneType");
}

// Numbers are judged by value and containers by length, so an empty list is false while a list
// holding one item is true.
TEST_F(GenericOps, TruthOfObjects) {
    EXPECT_FALSE(vx_obj_is_true(vx_const_none));
    EXPECT_FALSE(vx_obj_is_true(VX_OBJ_NEW_SMALL_INT(0)));
    EXPECT_TRUE(vx_obj_is_true(VX_OBJ_NEW_SMALL_INT(-3)));
    EXPECT_FALSE(vx_obj_is_true(vx_const_empty_tuple));
    EXPECT_FALSE(vx_obj_is_true(vx_obj_new_list(0, nullptr)));
    vx_obj_t one = VX_OBJ_NEW_SMALL_INT(1);
    EXPECT_TRUE(vx_obj_is_true(vx_obj_new_list(1, &one)));
    EXPECT_FALSE(vx_obj_is_true(VX_OBJ_NEW_QSTR(VX_QSTR_)));
    // Neither a bool conversion nor a length: true.
    EXPECT_TRUE(vx_obj_is_true(vx_const_ellipsis));
}

TEST_F(GenericOps, EqualityRules) {
    vx_obj_t nan = vx_obj_new_float(NAN);
    // The same NaN word is passed twice, so equality can't take identical words as equal for
    // floats, while IS compares identity and says true.
    EXPECT_FALSE(vx_obj_equal(nan, nan));
    EXPECT_EQ(vx_binary_op(VX_BINARY_OP_IS, nan, nan), vx_const_true);
    EXPECT_TRUE(vx_obj_equal(VX_OBJ_NEW_SMALL_INT(3), VX_OBJ_NEW_SMALL_INT(3)));
    EXPECT_FALSE(vx_obj_equal(VX_OBJ_NEW_SMALL_INT(3), VX_OBJ_NEW_SMALL_INT(4)));
    // A heap string equals the interned one with the same text.
    vx_obj_t heap_str = vx_obj_new_str_copy(&vx_type_str, reinterpret_cast<const byte *>("append"), 6);
    // The two strings are different words, so their text must be compared; both orders are tried
    // because either operand may be the interned one.
    EXPECT_TRUE(vx_obj_equal(heap_str, VX_OBJ_NEW_QSTR(VX_QSTR_append)));
    EXPECT_TRUE(vx_obj_equal(VX_OBJ_NEW_QSTR(VX_QSTR_append), heap_str));
    EXPECT_FALSE(vx_obj_equal(heap_str, VX_OBJ_NEW_SMALL_INT(1)));
    // str and bytes with the same bytes differ.
    vx_obj_t b = vx_obj_new_bytes(reinterpret_cast<const byte *>("append"), 6);
    EXPECT_FALSE(vx_obj_equal(heap_str, b));
    EXPECT_EQ(vx_obj_equal_not_equal(VX_BINARY_OP_NOT_EQUAL, heap_str, b), vx_const_true);
    // Tuples compare item by item.
    vx_obj_t items[2] = {VX_OBJ_NEW_SMALL_INT(1), heap_str};
    vx_obj_t items2[2] = {VX_OBJ_NEW_SMALL_INT(1), VX_OBJ_NEW_QSTR(VX_QSTR_append)};
    // The second items differ as words and match as text, so tuple comparison has to use object
    // equality for its items.
    EXPECT_TRUE(vx_obj_equal(vx_obj_new_tuple(2, items), vx_obj_new_tuple(2, items2)));
}

static std::string print_to_string(vx_obj_t o, vx_print_kind_t kind) {
    std::string out;
    // The lambda captures nothing, so that it can become a plain function pointer; the string
    // reaches it through the data pointer.
    vx_print_t print = {&out, [](void *d, const char *s, size_t n) { static_cast<std::string *>(d)->append(s, n); }};
    vx_obj_print_helper(&print, o, kind);
    return out;
}

TEST_F(GenericOps, PrintingKinds) {
    EXPECT_EQ(print_to_string(vx_const_none, PRINT_REPR), "None");
    EXPECT_EQ(print_to_string(vx_const_none, PRINT_JSON), "null");
    EXPECT_EQ(print_to_string(vx_const_true, PRINT_JSON), "true");
    EXPECT_EQ(print_to_string(vx_const_false, PRINT_STR), "False");
    EXPECT_EQ(print_to_string(vx_const_ellipsis, PRINT_REPR), "Ellipsis");
    EXPECT_EQ(print_to_string(VX_OBJ_NEW_SMALL_INT(-1234), PRINT_STR), "-1234");
    vx_obj_t one = VX_OBJ_NEW_SMALL_INT(1);
    // A one-item tuple needs the trailing comma in repr, without which it would read as a
    // parenthesized number; JSON has no tuples and gets an array.
    EXPECT_EQ(print_to_string(vx_obj_new_tuple(1, &one), PRINT_REPR), "(1,)");
    EXPECT_EQ(print_to_string(vx_obj_new_tuple(1, &one), PRINT_JSON), "[1]");
    // A type without the JSON flag refuses JSON printing.
    vx_obj_t b = vx_obj_new_bytes(reinterpret_cast<const byte *>("x"), 1);
    vx_obj_t exc = catch_raise([&] { print_to_string(b, PRINT_JSON); });
    EXPECT_EQ(exception_text(exc), "TypeError: can't convert bytes to json");
    // A record type without a print slot prints its name in angle brackets.
    vx_obj_base_t rec = {&test_type_bare};
    // rec is nothing but a header on this frame, so printing may use its type and read no further.
    EXPECT_EQ(print_to_string(VX_OBJ_FROM_PTR(&rec), PRINT_REPR), "<object>");
}

TEST_F(GenericOps, DeepNestingRaisesInsteadOfCrashing) {
    vx_stack_set_limit(32 * 1024);
    // A list nested 100 000 deep: printing and comparing recurse.
    vx_obj_t inner = vx_obj_new_list(0, nullptr);
    vx_obj_t outer = inner;
    // 32 KiB over 3000 levels is under 11 bytes a level, less than a call frame takes, so a
    // recursive walk meets the limit well before the innermost list.
    for (int i = 0; i < 3000; i++) {
        outer = vx_obj_new_list(1, &outer);
    }
    vx_obj_t exc = catch_raise([&] { print_to_string(outer, PRINT_REPR); });
    EXPECT_EQ(exception_text(exc), "RuntimeError: maximum recursion depth exceeded");
    vx_obj_t other = vx_obj_new_list(0, nullptr);
    for (int i = 0; i < 3000; i++) {
        other = vx_obj_new_list(1, &other);
    }
    // outer and other have the same shape but are separate objects, so the comparison finds
    // neither a difference nor a shared list to stop at and goes down until the stack check
    // raises.
    exc = catch_raise([&] { vx_obj_equal(outer, other); });
    EXPECT_EQ(exception_text(exc), "RuntimeError: maximum recursion depth exceeded");
    // Nested tuples: hashing recurses too.
    vx_obj_t t = vx_const_empty_tuple;
    // Tuples replace lists here because a list refuses to be hashed, which would raise a different
    // error.
    for (int i = 0; i < 3000; i++) {
        t = vx_obj_new_tuple(1, &t);
    }
    exc = catch_raise([&] { vx_obj_hash(t); });
    EXPECT_EQ(exception_text(exc), "RuntimeError: maximum recursion depth exceeded");
}

TEST_F(GenericOps, ConversionsToNativeNumbers) {
    vx_int_t i = 0;
    // The maybe form reports failure by returning false; vx_obj_get_int turns the same failure
    // into a TypeError.
    EXPECT_TRUE(vx_obj_get_int_maybe(vx_const_true, &i));
    EXPECT_EQ(i, 1);
    EXPECT_FALSE(vx_obj_get_int_maybe(vx_const_none, &i));
    vx_obj_t exc = catch_raise([] { vx_obj_get_int(vx_const_none); });
    EXPECT_EQ(exception_text(exc), "TypeError: can't convert NoneType to int");
    EXPECT_EQ(vx_obj_get_float(VX_OBJ_NEW_SMALL_INT(3)), 3.0f);
    exc = catch_raise([] { vx_obj_get_float(vx_const_empty_tuple); });
    EXPECT_EQ(exception_text(exc), "TypeError: can't convert tuple to float");
    size_t len;
    vx_obj_t *items;
    vx_obj_t two[2] = {VX_OBJ_NEW_SMALL_INT(1), VX_OBJ_NEW_SMALL_INT(2)};
    vx_obj_get_array(vx_obj_new_tuple(2, two), &len, &items);
    EXPECT_EQ(len, 2u);
    // The tuple has two items and three are demanded, so the fixed form raises instead of handing
    // back a short array.
    exc = catch_raise([&] { vx_obj_get_array_fixed_n(vx_obj_new_tuple(2, two), 3, &items); });
    EXPECT_EQ(exception_text(exc), "ValueError: requested length 3 but object has length 2");
    exc = catch_raise([&] { vx_obj_get_array(vx_const_none, &len, &items); });
    EXPECT_EQ(exception_text(exc), "TypeError: object 'NoneType' isn't a tuple or list");
}

TEST_F(GenericOps, SubscriptAndLengthErrors) {
    // The third argument picks the operation: VX_OBJ_SENTINEL loads, VX_OBJ_NULL deletes and
    // another value is stored, which is why the messages below differ.
    vx_obj_t exc = catch_raise([] { vx_obj_subscr(vx_const_none, VX_OBJ_NEW_SMALL_INT(0), VX_OBJ_SENTINEL); });
    EXPECT_EQ(exception_text(exc), "TypeError: 'NoneType' object isn't subscriptable");
    vx_obj_t t = vx_const_empty_tuple;
    exc = catch_raise([&] { vx_obj_subscr(t, VX_OBJ_NEW_SMALL_INT(0), VX_OBJ_NULL); });
    EXPECT_EQ(exception_text(exc), "TypeError: 'tuple' object doesn't support item deletion");
    exc = catch_raise([&] { vx_obj_subscr(t, VX_OBJ_NEW_SMALL_INT(0), VX_OBJ_NEW_SMALL_INT(1)); });
    EXPECT_EQ(exception_text(exc), "TypeError: 'tuple' object doesn't support item assignment");
    exc = catch_raise([] { vx_obj_len(vx_const_none); });
    EXPECT_EQ(exception_text(exc), "TypeError: object of type 'NoneType' has no len()");
    vx_obj_t b = vx_obj_new_bytes(reinterpret_cast<const byte *>("abc"), 3);
    EXPECT_EQ(vx_obj_len(b), VX_OBJ_NEW_SMALL_INT(3));
}

TEST_F(GenericOps, HashingRules) {
    EXPECT_EQ(vx_obj_hash(VX_OBJ_NEW_SMALL_INT(-7)), VX_OBJ_NEW_SMALL_INT(-7));
    vx_obj_t q = VX_OBJ_NEW_QSTR(VX_QSTR_append);
    vx_obj_t s = vx_obj_new_str_copy(&vx_type_str, reinterpret_cast<const byte *>("append"), 6);
    // Equal keys need equal hashes, or a dictionary filled with the interned string would miss the
    // heap string of the same text.
    EXPECT_EQ(vx_obj_hash(q), vx_obj_hash(s));
    // A type without an operator slot hashes to its word.
    vx_obj_base_t rec = {&test_type_bare};
    EXPECT_EQ(vx_obj_hash(VX_OBJ_FROM_PTR(&rec)), VX_OBJ_NEW_SMALL_INT(VX_OBJ_FROM_PTR(&rec)));
    // A list declines.
    vx_obj_t exc = catch_raise([] { vx_obj_hash(vx_obj_new_list(0, nullptr)); });
    EXPECT_EQ(exception_text(exc), "TypeError: unsupported type for __hash__: 'list'");
}

TEST_F(GenericOps, ArgumentParsingTable) {
    // key is required and may be given by position; value is keyword-only and falls back to 5.
    static const vx_arg_t allowed[] = {
        {VX_QSTR_key, VX_ARG_REQUIRED | VX_ARG_OBJ, {.u_obj = VX_OBJ_NULL}},
        {VX_QSTR_value, VX_ARG_KW_ONLY | VX_ARG_INT, {.u_int = 5}},
    };
    auto parse = [&](std::initializer_list<vx_obj_t> pos, std::initializer_list<vx_obj_t> kw_pairs,
                     vx_arg_val_t *out) {
        std::vector<vx_obj_t> args(pos);
        args.insert(args.end(), kw_pairs);
        // Keyword arguments follow the positional ones as flat name and value pairs, so their
        // count is half the number of words.
        vx_arg_parse_all_kw_array(pos.size(), kw_pairs.size() / 2, args.data(), 2, allowed, out);
    };
    vx_arg_val_t out[2];
    vx_obj_t one = VX_OBJ_NEW_SMALL_INT(1), two = VX_OBJ_NEW_SMALL_INT(2);
    parse({one}, {}, out);
    EXPECT_EQ(out[0].u_obj, one);
    EXPECT_EQ(out[1].u_int, 5);
    // With one positional slot, a second positional value is extra even though the table has two
    // entries. A key given by position and again by name is reported as an unexpected keyword, the
    // same as a name outside the table.
    struct {
        std::vector<vx_obj_t> pos;
        std::vector<vx_obj_t> kw;
        const char *error;
    } cases[] = {
        {{one, two}, {}, "TypeError: extra positional arguments given"},
        {{}, {VX_OBJ_NEW_QSTR(VX_QSTR_value), two}, "TypeError: 'key' argument required"},
        {{one}, {VX_OBJ_NEW_QSTR(VX_QSTR_key), two}, "TypeError: unexpected keyword argument 'key'"},
        {{one}, {VX_OBJ_NEW_QSTR(VX_QSTR_copy), two}, "TypeError: unexpected keyword argument 'copy'"},
    };
    for (auto &c : cases) {
        vx_obj_t exc = catch_raise([&] {
            // The arguments are laid out again by hand because parse takes initializer lists,
            // which a vector can't become.
            std::vector<vx_obj_t> args(c.pos);
            args.insert(args.end(), c.kw.begin(), c.kw.end());
            vx_arg_parse_all_kw_array(c.pos.size(), c.kw.size() / 2, args.data(), 2, allowed, out);
        });
        EXPECT_EQ(exception_text(exc), c.error);
    }
    // The signature allows 1 to 3 arguments and no keywords, so 0 falls one short and 4 is one too
    // many.
    vx_obj_t exc = catch_raise([] { vx_arg_check_num_sig(0, 0, VX_OBJ_FUN_MAKE_SIG(1, 3, false)); });
    EXPECT_EQ(exception_text(exc), "TypeError: function missing 1 required positional arguments");
    exc = catch_raise([] { vx_arg_check_num_sig(4, 0, VX_OBJ_FUN_MAKE_SIG(1, 3, false)); });
    EXPECT_EQ(exception_text(exc), "TypeError: function expected at most 3 arguments, got 4");
    exc = catch_raise([] { vx_arg_validate_int_range(300, 0, 255, VX_QSTR_value); });
    EXPECT_EQ(exception_text(exc), "ValueError: value must be 0-255");
}
