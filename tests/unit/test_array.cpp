// The array record's growth rules and views, and the typecode conversions
// underneath array and struct (half floats over every pattern).
#include <bit>
#include <cmath>
#include <cstring>

#include "tests/unit/types_support.h"
#include "py/binary.h"
#include "py/objarray.h"
#include "py/objseq.h"

using namespace pt;

class ArrayTest : public VmTest {};

static vx_obj_array_t *as_array(vx_obj_t o) {
    return VX_OBJ_TO_PTR<vx_obj_array_t>(o);
}

TEST_F(ArrayTest, AppendsGrowByEightAndBulkOperationsExactly) {
    vx_obj_t a = call(VX_OBJ_FROM_PTR(&vx_type_array), {S("h")});
    meth(a, "append", {I(1)});
    EXPECT_EQ(as_array(a)->free, 7u);
    void *before = as_array(a)->items;
    for (int i = 0; i < 7; i++) {
        meth(a, "append", {I(i)});
    }
    EXPECT_EQ(as_array(a)->free, 0u);
    EXPECT_EQ(as_array(a)->items, before);  // no reallocation within the spare slots
    meth(a, "append", {I(9)});
    EXPECT_EQ(as_array(a)->free, 7u);
    EXPECT_EQ(as_array(a)->len, 9u);
    // extend beyond the spare slots grows exactly to fit.
    meth(a, "extend", {B(std::string(20, '\x01'))});
    EXPECT_EQ(as_array(a)->len, 19u);
    EXPECT_EQ(as_array(a)->free, 0u);
    // Shrinking slice assignment turns elements into spare slots.
    vx_obj_subscr(a, vx_obj_new_slice(I(0), I(10), vx_const_none), call(VX_OBJ_FROM_PTR(&vx_type_array), {S("h")}));
    EXPECT_EQ(as_array(a)->len, 9u);
    EXPECT_EQ(as_array(a)->free, 10u);
    // A failed conversion leaves no element behind.
    EXPECT_NE(catch_raise([&] { meth(a, "append", {I(40000)}); }), VX_OBJ_NULL);
    EXPECT_EQ(as_array(a)->len, 9u);
    // The empty array owns storage too (raw copies never see a null pointer).
    vx_obj_t e = call(VX_OBJ_FROM_PTR(&vx_type_bytearray), {});
    EXPECT_NE(as_array(e)->items, nullptr);
    EXPECT_EQ(repr(vx_binary_op(VX_BINARY_OP_ADD, e, e)), "bytearray(b'')");
}

TEST_F(ArrayTest, ViewsKeepTheirOffsetWritabilityAndObject) {
    vx_obj_t ba = call(VX_OBJ_FROM_PTR(&vx_type_bytearray), {I(8)});
    vx_obj_t mv = call(VX_OBJ_FROM_PTR(&vx_type_memoryview), {ba});
    vx_obj_memoryview_t *v = VX_OBJ_TO_PTR<vx_obj_memoryview_t>(mv);
    EXPECT_EQ(v->a.typecode, (size_t)(BYTEARRAY_TYPECODE | VX_ARRAY_TYPECODE_WRITABLE));
    EXPECT_EQ(v->obj, ba);
    vx_obj_t part = vx_obj_subscr(mv, vx_obj_new_slice(I(2), I(6), vx_const_none), VX_OBJ_SENTINEL);
    vx_obj_t h = meth(part, "cast", {S("H")});
    vx_obj_memoryview_t *hv = VX_OBJ_TO_PTR<vx_obj_memoryview_t>(h);
    EXPECT_EQ(hv->a.typecode, (size_t)('H' | VX_ARRAY_TYPECODE_WRITABLE));
    EXPECT_EQ(hv->a.free, 1u);  // byte offset 2 in 2-byte elements
    EXPECT_EQ(hv->a.len, 2u);
    vx_obj_t ro = call(VX_OBJ_FROM_PTR(&vx_type_memoryview), {B("abc")});
    EXPECT_EQ(VX_OBJ_TO_PTR<vx_obj_memoryview_t>(ro)->a.typecode, (size_t)'B');
    // The storage moves as the bytearray grows; the view goes with it.
    for (int i = 0; i < 100; i++) {
        meth(ba, "append", {I(i)});
    }
    vx_obj_subscr(h, I(1), I(0x0102));
    vx_buffer_info_t bi;
    vx_get_buffer(ba, &bi, VX_BUFFER_READ);
    EXPECT_EQ(static_cast<byte *>(bi.buf)[4], 2);
    EXPECT_EQ(static_cast<byte *>(bi.buf)[5], 1);
}

// Every binary16 pattern but the NaNs survives the trip through a single,
// and reads as the value it stands for.
TEST(Binary, HalfFloatsRoundTripEveryPattern) {
    for (uint32_t h = 0; h < 0x10000; h++) {
        float f = vx_binary_half_to_float((uint16_t)h);
        bool nan = (h & 0x7c00) == 0x7c00 && (h & 0x3ff) != 0;
        if (nan) {
            EXPECT_TRUE(std::isnan(f)) << h;
            EXPECT_EQ(vx_binary_float_to_half(f) & 0x7c00, 0x7c00) << h;
            continue;
        }
        int e = (h >> 10) & 0x1f;
        int m = h & 0x3ff;
        double want = e == 0x1f ? INFINITY : e == 0 ? std::ldexp(m, -24) : std::ldexp(1024 + m, e - 25);
        if (h & 0x8000) {
            want = -want;
        }
        EXPECT_EQ((double)f, want) << h;
        EXPECT_EQ(vx_binary_float_to_half(f), h) << h;
    }
}

// Singles between two halves round to the nearer, ties up (away from zero).
TEST(Binary, HalfFloatRounding) {
    struct {
        float f;
        uint16_t h;
    } cases[] = {
        {65504.0f, 0x7bff}, {65519.0f, 0x7bff}, {65520.0f, 0x7c00}, {100000.0f, 0x7c00},
        {1.0f + 1.0f / 2048, 0x3c01},  // the tie between 1 and its successor
        {1.0f + 1.0f / 4096, 0x3c00}, {std::ldexp(1.0f, -15), 0x0200}, {std::ldexp(1.0f, -24), 0x0001},
        {std::ldexp(1.0f, -25), 0x0001}, {std::ldexp(1.0f, -26), 0x0000}, {1e-10f, 0x0000}, {-1e-10f, 0x8000},
        {-2.0f, 0xc000}, {INFINITY, 0x7c00}, {-INFINITY, 0xfc00},
    };
    for (auto &c : cases) {
        EXPECT_EQ(vx_binary_float_to_half(c.f), c.h) << c.f;
    }
}

TEST(Binary, SetIntFillsWiderFieldsWithTheSign) {
    byte buf[8];
    vx_binary_set_int(8, buf, 4, -2, false);
    const byte le[8] = {0xfe, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
    EXPECT_EQ(memcmp(buf, le, 8), 0);
    vx_binary_set_int(6, buf, 4, 0x01020304, true);
    const byte be[6] = {0, 0, 1, 2, 3, 4};
    EXPECT_EQ(memcmp(buf, be, 6), 0);
    vx_binary_set_int(2, buf, 4, 0x01020304, false);
    EXPECT_EQ(buf[0], 4);
    EXPECT_EQ(buf[1], 3);
}
