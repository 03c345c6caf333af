// Dictionaries, ordered dictionaries, views, sets and frozensets.
#include "tests/unit/types_support.h"
#include "py/objdict.h"

using namespace pt;

// Checks the dict and set types by driving them through the runtime's own entry points:
// constructor calls, named methods, operators and iterators. Most expectations compare text, with
// R giving either a result's representation or the text of the exception raised, so success and
// failure share one table form. The tables run their calls while the array is being built, so
// later rows see what earlier rows did to a shared object. Printed order for plain dicts and sets
// follows hash slots and so depends on table capacity, whereas ordered dicts follow insertion.
class DictSet : public VmTest {};

// The type helpers wrap the static type objects as ordinary objects, so call() can construct
// instances from them and meth() can reach class methods such as fromkeys.
static vx_obj_t od_type() {
    return VX_OBJ_FROM_PTR(&vx_type_ordereddict);
}
static vx_obj_t dict_type() {
    return VX_OBJ_FROM_PTR(&vx_type_dict);
}
static vx_obj_t set_type() {
    return VX_OBJ_FROM_PTR(&vx_type_set);
}
static vx_obj_t fs_type() {
    return VX_OBJ_FROM_PTR(&vx_type_frozenset);
}

TEST_F(DictSet, DictConstructionAndMethods) {
    // Pairs and keywords merge into one dict, the keyword becoming a string key: {1: 2, 3: 4, 'x':
    // 5}.
    vx_obj_t d = call(dict_type(), {L({T({I(1), I(2)}), T({I(3), I(4)})})}, {{"x", I(5)}});
    // Braced initialisers are evaluated in order, so the rows that touch d form a sequence.
    // setdefault stores 9: 10, the second setdefault finds it and ignores 11, the first pop
    // removes it and the next one fails. Key 9 is gone again by the last row, which is why items
    // has length 3. Moving a row can change the results of those after it.
    struct {
        std::string got;
        const char *want;
    } cases[] = {
        {R(bcall("len", {d})), "3"},
        {R(call(dict_type(), {L({T({I(1), I(2), I(3)})})})), "ValueError: dict update sequence has wrong length"},
        {R(call(dict_type(), {L({I(1)})})), "TypeError: 'int' object isn't iterable"},
        {R(call(dict_type(), {L({}), L({})})), "TypeError: function expected at most 1 arguments, got 2"},
        {R(vx_obj_subscr(d, I(3), VX_OBJ_SENTINEL)), "4"},
        {R(vx_obj_subscr(d, I(9), VX_OBJ_SENTINEL)), "KeyError: 9"},
        {R(vx_obj_subscr(d, L({}), VX_OBJ_SENTINEL)), "TypeError: unsupported type for __hash__: 'list'"},
        {R(meth(d, "get", {I(9)})), "None"},
        {R(meth(d, "get", {I(9), I(0)})), "0"},
        {R(meth(d, "setdefault", {I(9), I(10)})), "10"},
        {R(meth(d, "setdefault", {I(9), I(11)})), "10"},
        {R(meth(d, "pop", {I(9)})), "10"},
        {R(meth(d, "pop", {I(9)})), "KeyError: 9"},
        {R(meth(d, "pop", {I(9), S("dflt")})), "'dflt'"},
        {R(vx_binary_op(VX_BINARY_OP_IN, S("x"), d)), "True"},
        {R(meth(call(dict_type(), {}), "popitem")), "KeyError: pop from empty dict"},
        {R(meth(d, "move_to_end", {I(1)})), "TypeError: self must be of type OrderedDict, not dict"},
        {R(bcall("hash", {d})), "TypeError: unsupported type for __hash__: 'dict'"},
        {R(meth(dict_type(), "fromkeys", {S("ab"), I(0)})), "{'a': 0, 'b': 0}"},
        {R(vx_binary_op(VX_BINARY_OP_OR, call(dict_type(), {}, {{"a", I(1)}}), call(dict_type(), {}, {{"b", I(2)}}))),
            "{'a': 1, 'b': 2}"},
        {R(vx_binary_op(VX_BINARY_OP_OR, call(dict_type(), {}), L({}))), "TypeError: unsupported types for __or__: 'dict', 'list'"},
        {R(meth(call(dict_type(), {}), "keys")), "dict_keys([])"},
        // A values view has no membership of its own: `in` compares by iterating.
        {R(vx_binary_op(VX_BINARY_OP_IN, I(4), meth(d, "values"))), "True"},
        {R(vx_binary_op(VX_BINARY_OP_IN, I(1), meth(d, "keys"))), "True"},
        {R(bcall("len", {meth(d, "items")})), "3"},
    };
    // The calls have already run by now; only strings are compared, so one mismatch does not stop
    // the remaining rows from being checked.
    for (size_t i = 0; i < VX_ARRAY_SIZE(cases); i++) {
        EXPECT_EQ(cases[i].got, cases[i].want) << "case " << i;
    }
    // The copy is taken while d still has its three entries, and must have the same table capacity
    // but separate storage: clearing d further down leaves e at length 3.
    vx_obj_t e = vx_obj_dict_copy(d);
    vx_obj_t dd = call(dict_type(), {}, {{"k", I(1)}});
    // In-place or must return the left operand itself, not an equal dict, so the result is
    // compared by handle; dd then holds both k and j.
    vx_obj_t inplace = vx_binary_op(VX_BINARY_OP_INPLACE_OR, dd, call(dict_type(), {}, {{"j", I(2)}}));
    EXPECT_EQ(inplace, dd);
    EXPECT_EQ(bcall("len", {dd}), I(2));
    EXPECT_EQ(VX_OBJ_TO_PTR<vx_obj_dict_t>(e)->map.alloc, VX_OBJ_TO_PTR<vx_obj_dict_t>(d)->map.alloc);
    EXPECT_TRUE(vx_obj_equal(e, d));
    meth(d, "clear");
    EXPECT_EQ(repr(d), "{}");
    EXPECT_EQ(bcall("len", {e}), I(3));
    // Updating a dict from itself reads the table it writes to. Each key is already present, so
    // the length stays 3.
    meth(e, "update", {e});
    EXPECT_EQ(bcall("len", {e}), I(3));
}

TEST_F(DictSet, PlainDictsFollowSlotOrder) {
    // Small integers hash to themselves: in a table of 17 slots keys below 17
    // sit in value order whatever the insertion order.
    vx_obj_t d = vx_obj_new_dict(17);
    // Inserting 5, 1, 3 fills slots 5, 1 and 3, since each key modulo 17 is the key itself.
    for (int k : {5, 1, 3}) {
        vx_obj_dict_store(d, I(k), I(k * 10));
    }
    EXPECT_EQ(repr(d), "{1: 10, 3: 30, 5: 50}");
    EXPECT_EQ(repr(meth(d, "items")), "dict_items([(1, 10), (3, 30), (5, 50)])");
    // A plain dict pops its first occupied slot, here key 1, not the last insertion. The JSON
    // check after it relies on that removal, and shows integer keys written as quoted strings.
    EXPECT_EQ(repr(meth(d, "popitem")), "(1, 10)");
    EXPECT_EQ(text(d, PRINT_JSON), "{\"3\": 30, \"5\": 50}");
    vx_obj_t od = call(od_type(), {});
    for (int k : {5, 1, 3}) {
        vx_obj_dict_store(od, I(k), I(k * 10));
    }
    EXPECT_EQ(repr(od), "OrderedDict({5: 50, 1: 10, 3: 30})");
    // An ordered dict pops its newest entry instead: 3 went in last, although 5 is the largest
    // key.
    EXPECT_EQ(repr(meth(od, "popitem")), "(3, 30)");
}

TEST_F(DictSet, OrderedDictOrderAndEquality) {
    // Iterating the string gives the keys a, b, c. Moving a to the end makes b, c, a; moving c
    // with last false puts it in front, giving c, b, a.
    vx_obj_t od = meth(od_type(), "fromkeys", {S("abc")});
    meth(od, "move_to_end", {S("a")});
    EXPECT_EQ(repr(meth(od, "keys")), "dict_keys(['b', 'c', 'a'])");
    meth(od, "move_to_end", {S("c")}, {{"last", vx_const_false}});
    EXPECT_EQ(repr(meth(od, "keys")), "dict_keys(['c', 'b', 'a'])");
    EXPECT_EQ(R(meth(od, "move_to_end", {S("z")})), "KeyError: z");
    vx_obj_t od1 = call(od_type(), {}, {{"a", I(1)}});
    vx_obj_t d1 = call(dict_type(), {}, {{"a", I(1)}});
    // An OrderedDict on the left ignores order against a plain dict; a
    // plain dict on the left never equals an OrderedDict.
    EXPECT_TRUE(vx_obj_equal(od1, d1));
    EXPECT_FALSE(vx_obj_equal(d1, od1));
    vx_obj_t ab = call(od_type(), {}, {{"a", I(1)}, {"b", I(2)}});
    vx_obj_t ba = call(od_type(), {}, {{"b", I(2)}, {"a", I(1)}});
    // Between two ordered dicts the order counts, so the same pairs inserted the other way round
    // are unequal.
    EXPECT_FALSE(vx_obj_equal(ab, ba));
    EXPECT_TRUE(vx_obj_equal(ab, call(dict_type(), {}, {{"b", I(2)}, {"a", I(1)}})));
    EXPECT_EQ(repr(meth(call(od_type(), {}, {{"a", I(1)}, {"b", I(2)}}), "popitem")), "('b', 2)");
}

TEST_F(DictSet, FixedDictionariesRefuseChanges) {
    // The globals of the builtins module are a fixed table: storing, popping and clearing raise,
    // while lookups still work.
    vx_obj_t fixed = VX_OBJ_FROM_PTR(vx_module_builtins.globals);
    EXPECT_EQ(R(vx_obj_dict_store(fixed, S("x"), I(1))), "TypeError: ");
    EXPECT_EQ(R(meth(fixed, "pop", {S("len")})), "TypeError: ");
    EXPECT_EQ(R(meth(fixed, "clear")), "TypeError: ");
    EXPECT_EQ(R(meth(fixed, "get", {S("__name__")})), "'builtins'");
}

TEST_F(DictSet, DictIterationAcrossMutation) {
    // Entries added while iterating are met when their slot lies ahead.
    vx_obj_t d = vx_obj_new_dict(17);
    // Keys 1 and 2 take slots 1 and 2. After the iterator has returned 1, key 2 is deleted and key
    // 3 lands in slot 3, still ahead, so the next result is 3 and then the end.
    vx_obj_dict_store(d, I(1), I(1));
    vx_obj_dict_store(d, I(2), I(2));
    // The buffer is handed to vx_getiter, so it stays in scope until the last vx_iternext.
    vx_obj_iter_buf_t buf;
    vx_obj_t it = vx_getiter(d, &buf);
    EXPECT_EQ(vx_iternext(it), I(1));
    vx_obj_dict_delete(d, I(2));
    vx_obj_dict_store(d, I(3), I(3));
    EXPECT_EQ(vx_iternext(it), I(3));
    EXPECT_EQ(vx_iternext(it), VX_OBJ_STOP_ITERATION);
}

TEST_F(DictSet, SetMethodsAndOperators) {
    // Sets print in slot order: here capacities of 4 and 6, so 4 lands first.
    vx_obj_t s = call(set_type(), {L({I(1), I(2), I(3)})});
    vx_obj_t f = call(fs_type(), {L({I(2), I(3), I(4)})});
    // These rows leave s and f unchanged, since the operators and methods build new sets, of the
    // left operand's type. Operators demand a set on both sides, while the named methods take any
    // iterable. Repeated items count once: symmetric_difference with 3, 3, 5 drops 3 instead of
    // toggling it back in. In union, 7 hashes to slot 3 of 4, finds it taken and wraps to slot 0,
    // so it prints first. The JSON row uses a comma expression because text() is called only for
    // its exception.
    struct {
        std::string got;
        const char *want;
    } cases[] = {
        {R(call(set_type(), {})), "set()"},
        {R(call(fs_type(), {})), "frozenset()"},
        {R(f), "frozenset({4, 2, 3})"},
        {R(vx_binary_op(VX_BINARY_OP_OR, s, f)), "{4, 1, 2, 3}"},
        {R(vx_binary_op(VX_BINARY_OP_AND, s, f)), "{2, 3}"},
        {R(vx_binary_op(VX_BINARY_OP_SUBTRACT, s, f)), "{1}"},
        {R(vx_binary_op(VX_BINARY_OP_XOR, s, f)), "{4, 1}"},
        {R(vx_binary_op(VX_BINARY_OP_AND, f, s)), "frozenset({2, 3})"},
        {R(vx_binary_op(VX_BINARY_OP_OR, s, L({I(9)}))), "TypeError: unsupported types for __or__: 'set', 'list'"},
        {R(vx_binary_op(VX_BINARY_OP_LESS, call(set_type(), {L({I(1), I(2)})}), s)), "True"},
        {R(vx_binary_op(VX_BINARY_OP_LESS, s, s)), "False"},
        {R(vx_binary_op(VX_BINARY_OP_LESS_EQUAL, s, s)), "True"},
        {R(vx_binary_op(VX_BINARY_OP_LESS, call(set_type(), {L({I(1)})}), L({I(1), I(2)}))),
            "TypeError: unsupported types for __lt__: 'set', 'list'"},
        {R(vx_binary_op(VX_BINARY_OP_EQUAL, call(set_type(), {L({I(2), I(3), I(4)})}), f)), "True"},
        {R(vx_binary_op(VX_BINARY_OP_IN, L({}), s)), "TypeError: unsupported type for __hash__: 'list'"},
        {R(meth(s, "union", {L({I(7)})})), "{7, 1, 2, 3}"},
        {R(meth(s, "intersection", {L({I(3), I(3), I(8)})})), "{3}"},
        {R(meth(s, "difference", {L({I(1)}), L({I(2)})})), "{3}"},
        {R(meth(s, "symmetric_difference", {L({I(3), I(3), I(5)})})), "{5, 1, 2}"},
        {R(meth(s, "issubset", {L({I(1), I(2), I(3), I(4)})})), "True"},
        {R(meth(s, "issuperset", {L({I(1), I(4)})})), "False"},
        {R(meth(s, "isdisjoint", {L({I(5)})})), "True"},
        {R(meth(s, "remove", {I(42)})), "KeyError: 42"},
        {R(meth(call(set_type(), {}), "pop")), "KeyError: pop from empty set"},
        {R(meth(f, "add", {I(1)})), "AttributeError: 'frozenset' object has no attribute 'add'"},
        {R(bcall("hash", {call(set_type(), {})})), "TypeError: unsupported type for __hash__: 'set'"},
        {R(vx_obj_new_bool(bcall("hash", {f}) == bcall("hash", {call(fs_type(), {L({I(4), I(3), I(2)})})}))), "True"},
        {R((text(s, PRINT_JSON), vx_const_none)), "TypeError: can't convert set to json"},
    };
    for (size_t i = 0; i < VX_ARRAY_SIZE(cases); i++) {
        EXPECT_EQ(cases[i].got, cases[i].want) << "case " << i;
    }
    // In-place operators change a set and return it; a frozenset gets a new one.
    EXPECT_EQ(R(vx_binary_op(VX_BINARY_OP_INPLACE_OR, s, L({I(9)}))),
        "TypeError: unsupported types for __or__: 'set', 'list'");
    // The item 9 starts at slot 1 of 4, finds slots 1 to 3 taken and wraps to slot 0, hence its
    // place at the front.
    EXPECT_EQ(vx_binary_op(VX_BINARY_OP_INPLACE_OR, s, call(set_type(), {L({I(9)})})), s);
    EXPECT_EQ(repr(s), "{9, 1, 2, 3}");
    EXPECT_EQ(vx_binary_op(VX_BINARY_OP_INPLACE_AND, s, f), s);
    EXPECT_EQ(repr(s), "{2, 3}");
    // A frozenset cannot change in place, so {4, 2, 3} minus {2, 3} arrives as a different object.
    vx_obj_t g = vx_binary_op(VX_BINARY_OP_INPLACE_SUBTRACT, f, s);
    EXPECT_NE(g, f);
    EXPECT_EQ(repr(g), "frozenset({4})");
    // update accepts several iterables at once. The second discard of 5 finds nothing and stays
    // silent, where remove would raise KeyError.
    meth(s, "update", {L({I(1)}), T({I(5)})});
    meth(s, "discard", {I(5)});
    meth(s, "discard", {I(5)});
    // Passing a set to its own update method means the argument shrinks with the target; both this
    // and difference_update must still end empty.
    meth(s, "symmetric_difference_update", {s});
    EXPECT_EQ(repr(s), "set()");
    meth(s, "update", {L({I(1), I(2)})});
    meth(s, "difference_update", {s});
    EXPECT_EQ(repr(s), "set()");
    meth(s, "add", {I(8)});
    // Only 8 is in both, so the copy shows {8} and pop has a single possible result.
    meth(s, "intersection_update", {L({I(8), I(9)})});
    EXPECT_EQ(repr(meth(s, "copy")), "{8}");
    EXPECT_EQ(repr(meth(s, "pop")), "8");
}
