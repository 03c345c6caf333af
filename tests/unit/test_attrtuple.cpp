// Attribute tuples (records returned by system functions) and namedtuple
// types made from C.
#include "tests/unit/types_support.h"
#include "py/objnamedtuple.h"
#include "py/qstr.h"

using namespace pt;

// Builds record types through the C constructors and compares the text of each result or raised
// exception with what is expected. The first test makes a single tuple with named fields, the
// second a callable type whose instances are then made by calling it. R turns both values and
// exceptions into text, so failing operations stand beside working ones.
class AttrTuple : public VmTest {};

TEST_F(AttrTuple, ReadsPrintsAndStaysATuple) {
    // Static storage keeps the names valid for as long as the tuple may look them up.
    static qstr uname_fields[2];
    uname_fields[0] = qstr_from_str("sysname");
    uname_fields[1] = qstr_from_str("release");
    vx_obj_t items[] = {S("velorin"), I(10)};
    vx_obj_t t = vx_obj_new_attrtuple(uname_fields, 2, items);
    EXPECT_EQ(repr(t), "(sysname='velorin', release=10)");
    EXPECT_EQ(R(vx_load_attr(t, uname_fields[1])), "10");
    EXPECT_EQ(R(vx_load_attr(t, qstr_from_str("missing"))), "AttributeError: 'tuple' object has no attribute 'missing'");
    // The store yields no object, so the comma expression supplies None, which R would show if
    // nothing were raised.
    EXPECT_EQ(R((vx_store_attr(t, uname_fields[0], I(1)), vx_const_none)),
        "AttributeError: can't set attribute 'sysname'");
    // The field-name word after the items is not an item.
    EXPECT_EQ(R(vx_obj_len(t)), "2");
    EXPECT_EQ(R(vx_obj_subscr(t, I(-1), VX_OBJ_SENTINEL)), "10");
    EXPECT_EQ(R(vx_obj_subscr(t, I(2), VX_OBJ_SENTINEL)), "IndexError: index out of range");
    EXPECT_EQ(R(bcall("list", {t})), "['velorin', 10]");
    EXPECT_TRUE(vx_obj_equal(t, T({S("velorin"), I(10)})));
    EXPECT_TRUE(vx_obj_equal(T({S("velorin"), I(10)}), t));
    EXPECT_EQ(R(meth(t, "index", {I(10)})), "1");
    // Concatenation gives a plain tuple: the field names are gone from the text.
    EXPECT_EQ(R(vx_binary_op(VX_BINARY_OP_ADD, t, T({I(3)}))), "('velorin', 10, 3)");
}

TEST_F(AttrTuple, NamedtupleTypeFromC) {
    qstr fields[] = {qstr_from_str("a"), qstr_from_str("b")};
    vx_obj_t type = vx_obj_new_namedtuple_type(qstr_from_str("Pair"), 2, fields);
    vx_obj_t p = call(type, {I(1)}, {{"b", I(2)}});
    EXPECT_EQ(repr(p), "Pair(a=1, b=2)");
    EXPECT_EQ(R(vx_load_attr(p, fields[1])), "2");
    EXPECT_EQ(R(call(type, {I(1)})), "TypeError: function takes 2 positional arguments but 1 were given");
    // Two arguments arrive, so the count is right and it is the name c that fails.
    EXPECT_EQ(R(call(type, {}, {{"a", I(1)}, {"c", I(2)}})), "TypeError: unexpected keyword argument 'c'");
    EXPECT_EQ(R(call(type, {I(1)}, {{"a", I(2)}})), "TypeError: function got multiple values for argument 'a'");
    EXPECT_EQ(R((vx_store_attr(p, fields[0], I(5)), vx_const_none)), "AttributeError: can't set attribute");
    EXPECT_EQ(R(vx_obj_is_subclass_fast(type, VX_OBJ_FROM_PTR(&vx_type_tuple)) ? vx_const_true : vx_const_false),
        "True");
}
