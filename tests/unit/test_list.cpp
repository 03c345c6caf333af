// Lists, tuples, ranges and slices.
#include "tests/unit/types_support.h"
#include "py/objfun.h"
#include "py/objseq.h"
#include "py/objtype.h"

using namespace pt;

// Checks lists, tuples, ranges, slices and their iterators by calling the runtime's entry points
// from C++ and comparing handles, struct fields or printed text with what is expected. Where a
// call should raise, the expected text is the exception's type and message, so errors sit in the
// same tables as ordinary results. Some tables act on one shared list, and their later rows depend
// on what earlier rows did to it. Other tests hand the runtime callbacks that change g_victim in
// the middle of an operation, so g_victim must hold the list under test before such a callback
// runs.
class Seq : public VmTest {};

// Views the handle as the list's own struct so a test can read alloc, len and items. It makes no
// type test itself, so pass a plain list.
static vx_obj_list_t *as_list(vx_obj_t o) {
    return VX_OBJ_TO_PTR<vx_obj_list_t>(o);
}

TEST_F(Seq, ListGrowthAndShrinkPolicy) {
    vx_obj_t l = L({});
    meth(l, "append", {I(1)});
    EXPECT_EQ(as_list(l)->alloc, 4u);
    for (int i = 2; i <= 5; i++) {
        meth(l, "append", {I(i)});
    }
    // Item 5 does not fit in a capacity of 4, so the capacity doubles to 8.
    EXPECT_EQ(as_list(l)->alloc, 8u);
    meth(l, "pop");
    EXPECT_EQ(as_list(l)->alloc, 8u); // 4 items: not below half
    meth(l, "pop");
    EXPECT_EQ(as_list(l)->alloc, 4u); // 3 items: halved once
    EXPECT_EQ(repr(l), "[1, 2, 3]");
    // Three items in a capacity of 4 leave no room for three more. Extending does not double: the
    // new capacity is the old length, plus the items added, plus 4 spare, which is 10.
    meth(l, "extend", {L({I(7), I(8), I(9)})});
    EXPECT_EQ(as_list(l)->alloc, 3u + 3u + 4u);
    meth(l, "clear");
    // Clearing gives memory back too: the capacity drops from 10 to 4.
    EXPECT_EQ(as_list(l)->alloc, 4u);
    EXPECT_EQ(repr(l), "[]");
}

// Negative positions count from the end, and insert clamps them: -100 becomes 0, while -1 on five
// items becomes 4, just before the last. With [0, 3, 1, 2, 8, 9], index(2, 4) starts past the 2 at
// position 3 and fails, whereas index(9, -1) starts at 6 - 1 = 5 and finds the 9.
TEST_F(Seq, ListMethods) {
    vx_obj_t l = L({I(3), I(1), I(2)});
    // The calls run while this array is initialised, top to bottom as the language guarantees for
    // braced lists, so a row starts from the list its predecessors left. Moving or adding a
    // mutating row changes the text expected further down. The form (call, l) drops the call's
    // result and prints the list instead.
    struct {
        const char *expr;
        std::string got;
        const char *want;
    } cases[] = {
        {"insert(-100, 0)", R((meth(l, "insert", {I(-100), I(0)}), l)), "[0, 3, 1, 2]"},
        {"insert(100, 9)", R((meth(l, "insert", {I(100), I(9)}), l)), "[0, 3, 1, 2, 9]"},
        {"insert(-1, 8)", R((meth(l, "insert", {I(-1), I(8)}), l)), "[0, 3, 1, 2, 8, 9]"},
        {"index(2)", R(meth(l, "index", {I(2)})), "3"},
        {"index(2, 4)", R(meth(l, "index", {I(2), I(4)})), "ValueError: object not in sequence"},
        {"index(9, -1)", R(meth(l, "index", {I(9), I(-1)})), "5"},
        {"count(2)", R(meth(l, "count", {I(2)})), "1"},
        {"remove(8)", R((meth(l, "remove", {I(8)}), l)), "[0, 3, 1, 2, 9]"},
        {"remove(7)", R(meth(l, "remove", {I(7)})), "ValueError: object not in sequence"},
        {"pop(1)", R(meth(l, "pop", {I(1)})), "3"},
        {"pop(10)", R(meth(l, "pop", {I(10)})), "IndexError: index out of range"},
        {"reverse()", R((meth(l, "reverse"), l)), "[9, 2, 1, 0]"},
        {"copy()", R(meth(l, "copy")), "[9, 2, 1, 0]"},
        {"sort()", R((meth(l, "sort"), l)), "[0, 1, 2, 9]"},
        {"sort(reverse=True)", R((meth(l, "sort", {}, {{"reverse", vx_const_true}}), l)), "[9, 2, 1, 0]"},
        {"sort(None)", R(meth(l, "sort", {vx_const_none})), "TypeError: extra positional arguments given"},
        {"pop() empty", R(meth(L({}), "pop")), "IndexError: pop from empty list"},
    };
    // The calls are done by now; this loop just compares text, so one wrong row does not hide the
    // others.
    for (auto &c : cases) {
        EXPECT_EQ(c.got, c.want) << c.expr;
    }
}

// The third argument of vx_obj_subscr picks the operation: VX_OBJ_SENTINEL reads, VX_OBJ_NULL
// deletes, and another object is stored.
TEST_F(Seq, ListOperatorsAndSlices) {
    // Later rows change this list in sequence: storing one item over positions 1 and 2 gives [1,
    // 9, 4], storing two into the empty slice at 1 gives [1, 7, 8, 9, 4], deleting positions 1 and
    // 2 gives [1, 9, 4], and deleting position 0 gives [9, 4]. The last two rows store the list
    // into itself, so its items must survive being both source and target.
    vx_obj_t a = L({I(1), I(2), I(3), I(4)});
    // The stop is the largest small integer and has to be cut to the list's length.
    vx_obj_t big = vx_obj_new_slice(vx_const_none, I(VX_SMALL_INT_MAX), vx_const_none);
    // With a step of -1 the open ends mean from the last item down to the first, inclusive.
    // Reading through this slice works; storing through it raises NotImplementedError.
    vx_obj_t rev = vx_obj_new_slice(vx_const_none, vx_const_none, I(-1));
    vx_obj_t s13 = vx_obj_new_slice(I(1), I(3), vx_const_none);
    struct {
        std::string got;
        const char *want;
    } cases[] = {
        {R(vx_binary_op(VX_BINARY_OP_ADD, a, L({I(5)}))), "[1, 2, 3, 4, 5]"},
        {R(vx_binary_op(VX_BINARY_OP_ADD, a, T({I(5)}))), "TypeError: unsupported types for __add__: 'list', 'tuple'"},
        {R(vx_binary_op(VX_BINARY_OP_MULTIPLY, L({I(0)}), I(3))), "[0, 0, 0]"},
        {R(vx_binary_op(VX_BINARY_OP_MULTIPLY, L({I(0)}), I(-3))), "[]"},
        {R(vx_binary_op(VX_BINARY_OP_MULTIPLY, I(2), L({I(7)}))), "[7, 7]"},
        {R(vx_binary_op(VX_BINARY_OP_LESS, L({I(1), I(2)}), L({I(1), I(2), I(3)}))), "True"},
        {R(vx_binary_op(VX_BINARY_OP_MORE, L({I(1), I(3)}), L({I(1), I(2), I(3)}))), "True"},
        {R(vx_binary_op(VX_BINARY_OP_LESS_EQUAL, L({I(1)}), L({I(1)}))), "True"},
        {R(vx_binary_op(VX_BINARY_OP_EQUAL, L({I(1)}), T({I(1)}))), "False"},
        {R(vx_binary_op(VX_BINARY_OP_LESS, L({I(1)}), T({I(1)}))), "TypeError: unsupported types for __lt__: 'list', 'tuple'"},
        // `<` is `>` with the operands exchanged.
        {R(vx_binary_op(VX_BINARY_OP_LESS, L({I(1)}), L({S("a")}))), "TypeError: unsupported types for __gt__: 'str', 'int'"},
        {R(vx_binary_op(VX_BINARY_OP_IN, I(3), a)), "True"},
        {R(vx_obj_subscr(a, I(-1), VX_OBJ_SENTINEL)), "4"},
        {R(vx_obj_subscr(a, I(4), VX_OBJ_SENTINEL)), "IndexError: index out of range"},
        {R(vx_obj_subscr(a, S("x"), VX_OBJ_SENTINEL)), "TypeError: list indices must be integers, not str"},
        {R(vx_obj_subscr(a, big, VX_OBJ_SENTINEL)), "[1, 2, 3, 4]"},
        {R(vx_obj_subscr(a, rev, VX_OBJ_SENTINEL)), "[4, 3, 2, 1]"},
        {R(vx_obj_subscr(a, vx_obj_new_slice(I(-2), I(-100), I(-1)), VX_OBJ_SENTINEL)), "[3, 2, 1]"},
        {R(vx_obj_subscr(a, vx_obj_new_slice(vx_const_none, vx_const_none, I(0)), VX_OBJ_SENTINEL)),
            "ValueError: slice step cannot be zero"},
        {R(vx_obj_subscr(L({}), rev, VX_OBJ_SENTINEL)), "[]"},
        {R((vx_obj_subscr(a, s13, L({I(9)})), a)), "[1, 9, 4]"},
        {R((vx_obj_subscr(a, vx_obj_new_slice(I(1), I(1), vx_const_none), T({I(7), I(8)})), a)), "[1, 7, 8, 9, 4]"},
        {R((vx_obj_subscr(a, s13, VX_OBJ_NULL), a)), "[1, 9, 4]"},
        {R((vx_obj_subscr(a, I(0), VX_OBJ_NULL), a)), "[9, 4]"},
        {R(vx_obj_subscr(a, rev, L({I(0), I(0)}))), "NotImplementedError: "},
        {R(vx_obj_subscr(a, s13, vx_obj_new_range(0, 2, 1))), "TypeError: object 'range' isn't a tuple or list"},
        {R((vx_obj_subscr(a, big, a), a)), "[9, 4]"},
        {R((vx_obj_subscr(a, vx_obj_new_slice(I(0), I(0), vx_const_none), a), a)), "[9, 4, 9, 4]"},
    };
    // Rows carry no label, so the zero-based row number identifies a failure.
    for (size_t i = 0; i < VX_ARRAY_SIZE(cases); i++) {
        EXPECT_EQ(cases[i].got, cases[i].want) << "case " << i;
    }
}

// Key functions and __eq__ that change the list being worked on.
static vx_obj_t g_victim;

// Returns its argument as the key, so the order is the natural one, but appends 50 items to
// g_victim on the way. That is far more than the six-item list can hold, so the list needs new
// storage while the sort is under way.
static vx_obj_t grow_victim_key(vx_obj_t x) {
    for (int i = 0; i < 50; i++) {
        vx_obj_list_append(g_victim, VX_OBJ_NEW_SMALL_INT(1000 + i));
    }
    return x;
}
static VX_DEFINE_CONST_FUN_OBJ_1(grow_victim_key_obj, grow_victim_key);

// Negated keys turn ascending order into descending. The value is read without a check, so the
// items must be small integers.
static vx_obj_t neg_key(vx_obj_t x) {
    return VX_OBJ_NEW_SMALL_INT(-VX_OBJ_SMALL_INT_VALUE(x));
}
static VX_DEFINE_CONST_FUN_OBJ_1(neg_key_obj, neg_key);

static vx_obj_t failing_key(vx_obj_t x) {
    // Comparing handles is enough because a small integer is encoded in the handle itself. The
    // raise does not return, so the sort is left partway.
    if (x == VX_OBJ_NEW_SMALL_INT(3)) {
        vx_raise_msg_str(&vx_type_ValueError, "bad key");
    }
    return x;
}
static VX_DEFINE_CONST_FUN_OBJ_1(failing_key_obj, failing_key);

// An object whose equality test empties the victim list and answers False.
static vx_obj_t clearing_binary_op(vx_binary_op_t op, vx_obj_t lhs, vx_obj_t rhs) {
    // The handler acts on g_victim and not on its operands, so the list being scanned must be the
    // one stored there.
    if (op == VX_BINARY_OP_EQUAL) {
        // vx_load_method fills the two slots with the method and its receiver, and the zeros in
        // the call below say that no further arguments follow.
        vx_obj_t dest[2];
        vx_load_method(g_victim, VX_QSTR_clear, dest);
        vx_call_method_n_kw(0, 0, dest);
        return vx_const_false;
    }
    // Null reports the operation as unsupported, so an ordering test on this object ends in a
    // TypeError.
    return VX_OBJ_NULL;
}
VX_DEFINE_CONST_OBJ_TYPE(test_type_clearing, VX_QSTR_object, TYPE_FLAG_EQ_ANY_TYPE,
    vx_slot_binary_op(clearing_binary_op));
// The object has no state beyond its type, so one static instance can fill a whole list.
static const vx_obj_base_t clearing_obj = {&test_type_clearing};

TEST_F(Seq, SortWithKeyAndReverse) {
    vx_obj_t l = L({I(3), I(1), I(2)});
    // The keys are -3, -1 and -2; in ascending order they give 3, 2, 1. The keys decide the order,
    // but the list keeps its original items.
    EXPECT_EQ(R((meth(l, "sort", {}, {{"key", VX_OBJ_FROM_PTR(&neg_key_obj)}}), l)), "[3, 2, 1]");
    EXPECT_EQ(R((meth(l, "sort", {}, {{"key", VX_OBJ_FROM_PTR(&neg_key_obj)}, {"reverse", vx_const_true}}), l)),
        "[1, 2, 3]");
    vx_obj_t words = L({S("ccc"), S("a"), S("bb")});
    EXPECT_EQ(R((meth(words, "sort", {}, {{"key", builtin("len")}}), words)), "['a', 'bb', 'ccc']");
    EXPECT_EQ(R(meth(L({I(1), S("a")}), "sort")), "TypeError: unsupported types for __lt__: 'int', 'str'");
    // A failing key leaves the list whole (partly sorted) and propagates.
    vx_obj_t f = L({I(5), I(4), I(3), I(2), I(1)});
    EXPECT_EQ(R(meth(f, "sort", {}, {{"key", VX_OBJ_FROM_PTR(&failing_key_obj)}})), "ValueError: bad key");
    // Sorting into a new list makes the check independent of the partial order left in f, while a
    // lost or doubled item would still show.
    EXPECT_EQ(R(bcall("sorted", {f})), "[1, 2, 3, 4, 5]");
    // A large list of small integers, both directions.
    vx_obj_t big = L({});
    for (int i = 0; i < 2000; i++) {
        // 2003 is prime and does not divide 7919, so the 2000 values are distinct and well
        // scattered: i = 1 gives 1910 and i = 2 gives 1817.
        vx_obj_list_append(big, I((i * 7919) % 2003));
    }
    meth(big, "sort");
    vx_obj_list_t *bl = as_list(big);
    // Starts at 1 because each item is compared with the one before it. ASSERT stops at the first
    // bad pair instead of reporting up to 1999 of them.
    for (size_t i = 1; i < bl->len; i++) {
        ASSERT_LE(VX_OBJ_SMALL_INT_VALUE(bl->items[i - 1]), VX_OBJ_SMALL_INT_VALUE(bl->items[i]));
    }
    // The input is now fully ascending, so this sort also has to cope with data in exactly the
    // opposite order.
    meth(big, "sort", {}, {{"reverse", vx_const_true}});
    for (size_t i = 1; i < bl->len; i++) {
        ASSERT_GE(VX_OBJ_SMALL_INT_VALUE(bl->items[i - 1]), VX_OBJ_SMALL_INT_VALUE(bl->items[i]));
    }
}

TEST_F(Seq, UserCodeThatMutatesTheListIsSafe) {
    // The key function grows the list being sorted: the sort works on the
    // array it started with and reports the change afterwards.
    g_victim = L({I(5), I(3), I(9), I(1), I(7), S("x")});
    // Swaps the 'x' for a 4, leaving the six integers 5, 3, 9, 1, 7, 4.
    meth(g_victim, "pop");
    vx_obj_list_append(g_victim, I(4));
    EXPECT_EQ(R(meth(g_victim, "sort", {}, {{"key", VX_OBJ_FROM_PTR(&grow_victim_key_obj)}})),
        "ValueError: list modified during sort");
    // The six original items come back sorted, and what the key function appended is gone.
    EXPECT_EQ(repr(g_victim), "[1, 3, 4, 5, 7, 9]");

    // __eq__ that clears the list during index, count, in, remove, == and <.
    vx_obj_t clearing = VX_OBJ_FROM_PTR(&clearing_obj);
    // Builds a new victim of 40 items for each check, since the previous check emptied the last
    // one. The returned handle is g_victim itself, so the callback clears the very list being
    // scanned. Clearing also shrinks the storage, so a scan that kept an old pointer or length
    // would read past the end.
    auto fresh = [&] {
        g_victim = L({});
        for (int i = 0; i < 40; i++) {
            vx_obj_list_append(g_victim, clearing);
        }
        return g_victim;
    };
    EXPECT_EQ(R(meth(fresh(), "index", {I(1)})), "ValueError: object not in sequence");
    EXPECT_EQ(R(meth(fresh(), "count", {I(1)})), "0");
    EXPECT_EQ(R(meth(fresh(), "remove", {I(1)})), "ValueError: object not in sequence");
    EXPECT_EQ(R(vx_binary_op(VX_BINARY_OP_IN, I(1), fresh())), "False");
    // Has 40 items like the victim, so equality cannot be settled by length and must compare
    // items.
    vx_obj_t other = L({});
    for (int i = 0; i < 40; i++) {
        vx_obj_list_append(other, I(i));
    }
    EXPECT_EQ(R(vx_binary_op(VX_BINARY_OP_EQUAL, fresh(), other)), "False");
    // The first pair, 0 and the clearing object, is unequal, so it is then asked for its order,
    // which clearing_binary_op does not support.
    EXPECT_EQ(R(vx_binary_op(VX_BINARY_OP_LESS, fresh(), other)),
        "TypeError: unsupported types for __gt__: 'int', 'object'");
    // Shows that the callback really ran during the last comparison.
    EXPECT_EQ(repr(g_victim), "[]");
}

TEST_F(Seq, TupleBehaviour) {
    vx_obj_t t = T({I(1), I(2), I(3)});
    EXPECT_EQ(repr(T({I(1)})), "(1,)");
    EXPECT_EQ(text(T({I(1)}), PRINT_JSON), "[1]");
    // This compares handles, not contents: an empty result is the one shared empty tuple. The next
    // line likewise expects a tuple argument to come back as the same object.
    EXPECT_EQ(call(VX_OBJ_FROM_PTR(&vx_type_tuple), {L({})}), vx_const_empty_tuple);
    EXPECT_EQ(call(VX_OBJ_FROM_PTR(&vx_type_tuple), {t}), t);
    // Text is split by character, so the two UTF-8 bytes of é make one item.
    EXPECT_EQ(R(call(VX_OBJ_FROM_PTR(&vx_type_tuple), {S("abé")})), "('a', 'b', 'é')");
    EXPECT_EQ(R(vx_binary_op(VX_BINARY_OP_ADD, t, T({I(4)}))), "(1, 2, 3, 4)");
    EXPECT_EQ(R(vx_binary_op(VX_BINARY_OP_MULTIPLY, t, I(0))), "()");
    EXPECT_EQ(vx_binary_op(VX_BINARY_OP_MULTIPLY, t, I(0)), vx_const_empty_tuple);
    EXPECT_EQ(R(vx_binary_op(VX_BINARY_OP_EQUAL, T({I(1), I(2)}), T({I(1), F(2.0f)}))), "True");
    EXPECT_EQ(R(vx_binary_op(VX_BINARY_OP_LESS, T({I(1), I(2)}), T({I(1), I(3)}))), "True");
    EXPECT_EQ(R(vx_obj_subscr(t, vx_obj_new_slice(I(1), vx_const_none, vx_const_none), VX_OBJ_SENTINEL)), "(2, 3)");
    EXPECT_EQ(R(vx_obj_subscr(t, vx_obj_new_slice(vx_const_none, vx_const_none, I(2)), VX_OBJ_SENTINEL)),
        "NotImplementedError: only slices with step=1 (aka None) are supported");
    EXPECT_EQ(R(vx_obj_subscr(t, I(0), I(5))), "TypeError: 'tuple' object doesn't support item assignment");
    EXPECT_EQ(R(meth(t, "index", {I(3)})), "2");
    EXPECT_EQ(R(meth(t, "count", {I(3)})), "1");
    // The two tuples are separate objects, so equal hashes show that the contents are hashed, not
    // the address.
    EXPECT_EQ(R(vx_obj_new_bool(bcall("hash", {T({I(1), I(2)})}) == bcall("hash", {T({I(1), I(2)})}))), "True");
    // Hashing a tuple hashes its items, so the error names the inner list.
    EXPECT_EQ(R(bcall("hash", {T({L({})})})), "TypeError: unsupported type for __hash__: 'list'");
}

TEST_F(Seq, RangeAndSlice) {
    vx_obj_t range = VX_OBJ_FROM_PTR(&vx_type_range);
    vx_obj_t slice = VX_OBJ_FROM_PTR(&vx_type_slice);
    // The length of range(10, 0, -3) is 4 because it holds 10, 7, 4, 1. Slicing a range gives
    // another range, not a list. Two equal-looking ranges compare unequal. For indices(5), a stop
    // of -1 with step -1 means one place before position 0, and the bounds -9 and 9 are clamped to
    // 0 and 5.
    struct {
        std::string got;
        const char *want;
    } cases[] = {
        {R(bcall("len", {call(range, {I(10), I(0), I(-3)})})), "4"},
        {R(bcall("len", {call(range, {I(5), I(1)})})), "0"},
        {R(vx_obj_subscr(call(range, {I(0), I(10), I(3)}), I(-1), VX_OBJ_SENTINEL)), "9"},
        {R(vx_obj_subscr(call(range, {I(10)}), vx_obj_new_slice(I(2), I(8), I(2)), VX_OBJ_SENTINEL)), "range(2, 8, 2)"},
        {R(vx_obj_subscr(call(range, {I(3)}), I(3), VX_OBJ_SENTINEL)), "IndexError: index out of range"},
        {R(call(range, {I(1), I(2), I(0)})), "ValueError: range step cannot be zero"},
        {R(call(range, {})), "TypeError: function missing 1 required positional arguments"},
        {R(call(range, {I(3)})), "range(0, 3)"},
        {R(call(VX_OBJ_FROM_PTR(&vx_type_list), {call(range, {I(5), I(-5), I(-3)})})), "[5, 2, -1, -4]"},
        {R(vx_binary_op(VX_BINARY_OP_IN, I(6), call(range, {I(0), I(10), I(3)}))), "True"},
        {R(vx_binary_op(VX_BINARY_OP_IN, I(7), call(range, {I(0), I(10), I(3)}))), "False"},
        {R(vx_binary_op(VX_BINARY_OP_IN, F(6.0f), call(range, {I(0), I(10), I(3)}))), "True"},
        {R(vx_load_attr(call(range, {I(1), I(9), I(2)}), VX_QSTR_step)), "2"},
        {R(vx_binary_op(VX_BINARY_OP_EQUAL, call(range, {I(2)}), call(range, {I(2)}))), "False"},
        {R(meth(call(slice, {I(1), vx_const_none, I(-1)}), "indices", {I(5)})), "(1, -1, -1)"},
        {R(meth(call(slice, {I(-9), I(9)}), "indices", {I(5)})), "(0, 5, 1)"},
        {R(call(slice, {I(4)})), "slice(None, 4, None)"},
        {R(vx_load_attr(call(slice, {I(1), I(4)}), VX_QSTR_stop)), "4"},
    };
    for (size_t i = 0; i < VX_ARRAY_SIZE(cases); i++) {
        EXPECT_EQ(cases[i].got, cases[i].want) << "case " << i;
    }
}

TEST_F(Seq, IteratorsSeeAppendsAndLiveInTheBuffer) {
    vx_obj_t l = L({I(1), I(2)});
    // The iterator is built inside this caller-owned buffer, so the buffer must outlive it and
    // must not be reused while the iterator is needed.
    vx_obj_iter_buf_t buf;
    vx_obj_t it = vx_getiter(l, &buf);
    EXPECT_EQ(it, VX_OBJ_FROM_PTR(&buf));
    EXPECT_EQ(vx_iternext(it), I(1));
    // Appending in mid-iteration checks that the iterator looks at the list's current length and
    // items, not at a copy taken when it started.
    vx_obj_list_append(l, I(3));
    EXPECT_EQ(vx_iternext(it), I(2));
    EXPECT_EQ(vx_iternext(it), I(3));
    EXPECT_EQ(vx_iternext(it), VX_OBJ_STOP_ITERATION);
    gc_info_t before, after;
    gc_info(&before);
    vx_obj_t r = vx_obj_new_range(0, 1000, 1);
    // Reusing the buffer overwrites the finished list iterator, so it must not be advanced again.
    vx_obj_t rit = vx_getiter(r, &buf);
    vx_int_t total = 0;
    vx_obj_t x;
    while ((x = vx_iternext(rit)) != VX_OBJ_STOP_ITERATION) {
        total += VX_OBJ_SMALL_INT_VALUE(x);
    }
    gc_info(&after);
    // The sum of 0 to 999 is 999 * 1000 / 2.
    EXPECT_EQ(total, 499500);
    EXPECT_EQ(after.used - before.used, 16u); // the range object alone
}

TEST_F(Seq, MethodsOfANativeBaseWorkOnTheNativePart) {
    vx_obj_t bases = T({VX_OBJ_FROM_PTR(&vx_type_list)});
    vx_obj_t cls = vx_obj_new_type(qstr_from_str("MyList"), bases, vx_obj_new_dict(0));
    // The argument reaches the list constructor, since the class adds no code of its own.
    vx_obj_t inst = call(cls, {L({I(3), I(1)})});
    meth(inst, "append", {I(2)});
    meth(inst, "sort");
    EXPECT_EQ(repr(inst), "[1, 2, 3]");
    EXPECT_EQ(R(bcall("len", {inst})), "3");
    // The instance is on the right here and below, so the list operators must find the native list
    // inside it.
    EXPECT_EQ(R(vx_binary_op(VX_BINARY_OP_EQUAL, L({I(1), I(2), I(3)}), inst)), "True");
    EXPECT_EQ(R(vx_binary_op(VX_BINARY_OP_ADD, L({I(0)}), inst)), "[0, 1, 2, 3]");
}
