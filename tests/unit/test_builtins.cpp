// The builtins module's functions, and the heap use of typical containers.
#include "tests/unit/types_support.h"
#include "py/objfun.h"
#include "py/objseq.h"

using namespace pt;

// Calls the builtins from C++ through bcall and checks what comes back, first in a table that
// compares text: R gives the result's repr, or the exception's type and message when the call
// raised. Functions that write are checked through test_console, which gathers output until a test
// clears it. dir is checked by membership in the names it returns. The last test reads the
// collector's used count before and after filling a container and bounds the difference.
class Builtins : public VmTest {};

// Reverses an ordering when used as a key: min over 4, 2, 9 then compares -4, -2, -9 and picks 9.
static vx_obj_t neg_key(vx_obj_t x) {
    return vx_unary_op(VX_UNARY_OP_NEGATIVE, x);
}
// The key argument has to be a callable object, so the C++ function is wrapped as a one-argument
// function.
static VX_DEFINE_CONST_FUN_OBJ_1(neg_key_obj, neg_key);

// Ties round to the even neighbour: at -2 digits 1250 gives 1200 but 1350 gives 1400. Among equal
// values max keeps the first, so 3 wins over 3.0. sum starts from the integer 0, which is why
// adding a string reports 'int' on the left.
TEST_F(Builtins, Functions) {
    vx_obj_t neg = VX_OBJ_FROM_PTR(&neg_key_obj);
    // The calls run from top to bottom while the array is initialised, before the first
    // comparison. The globals and dir rows expect nothing but __name__, so a row that stores a
    // global must not come ahead of them.
    struct {
        std::string got;
        const char *want;
    } cases[] = {
        {R(bcall("abs", {I(-3)})), "3"},
        {R(bcall("all", {L({I(1), I(0)})})), "False"},
        {R(bcall("all", {L({})})), "True"},
        {R(bcall("any", {L({I(0), S("x")})})), "True"},
        {R(bcall("bin", {I(5)})), "'0b101'"},
        {R(bcall("bin", {I(-5)})), "'-0b101'"},
        {R(bcall("bin", {I(0)})), "'0b0'"},
        {R(bcall("hex", {I(255)})), "'0xff'"},
        {R(bcall("oct", {I(8)})), "'0o10'"},
        {R(bcall("hex", {S("1")})), "TypeError: can't convert str to int"},
        {R(bcall("chr", {I(0xe9)})), "'é'"},
        {R(bcall("chr", {I(0x1f600)})), "'😀'"},
        {R(bcall("chr", {I(0x110000)})), "ValueError: char not in range(0x110000)"},
        {R(bcall("chr", {I(-1)})), "ValueError: char not in range(0x110000)"},
        {R(bcall("ord", {S("é")})), "233"},
        {R(bcall("ord", {B("a")})), "97"},
        {R(bcall("ord", {B("ab")})), "TypeError: ord() expected a character, but string of length 2 found"},
        {R(bcall("ord", {S("aé")})), "TypeError: ord() expected a character, but string of length 2 found"},
        {R(bcall("divmod", {I(7), I(-2)})), "(-4, -1)"},
        {R(bcall("divmod", {I(1), I(0)})), "ZeroDivisionError: division by zero"},
        {R(bcall("pow", {I(2), I(10)})), "1024"},
        {R(bcall("pow", {I(2), I(10), I(3)})), "NotImplementedError: 3-arg pow() not supported"},
        {R(bcall("round", {F(2.5f)})), "2"},
        {R(bcall("round", {F(3.5f)})), "4"},
        {R(bcall("round", {I(1250), I(-2)})), "1200"},
        {R(bcall("round", {I(1350), I(-2)})), "1400"},
        {R(bcall("round", {I(-1250), I(-2)})), "-1200"},
        {R(bcall("round", {I(7), I(2)})), "7"},
        {R(bcall("round", {F(1.25f), I(1)})), "1.2"},
        {R(bcall("round", {F(1.5f), I(100)})), "1.5"},
        {R(bcall("round", {F(1.5f), I(-100)})), "0.0"},
        {R(bcall("round", {F(-1.5f), I(-100)})), "-0.0"},
        {R(bcall("max", {L({})})), "ValueError: arg is an empty sequence"},
        {R(bcall("max", {L({})}, {{"default", I(0)}})), "0"},
        {R(bcall("max", {I(1), I(3), F(3.0f)})), "3"},
        {R(bcall("min", {L({I(4), I(2), I(9)})})), "2"},
        {R(bcall("min", {L({I(4), I(2), I(9)})}, {{"key", neg}})), "9"},
        {R(bcall("max", {I(1), I(2)}, {{"default", I(0)}})), "TypeError: argument num/types mismatch"},
        {R(bcall("sorted", {L({I(3), I(1)})}, {{"reverse", vx_const_true}})), "[3, 1]"},
        {R(bcall("sorted", {S("cab")})), "['a', 'b', 'c']"},
        {R(bcall("sorted", {L({I(1)}), builtin("len")})), "TypeError: must use keyword argument for key function"},
        {R(bcall("sum", {L({I(1), I(2), I(3)})})), "6"},
        {R(bcall("sum", {L({L({I(1)}), L({I(2)})}), L({})})), "[1, 2]"},
        {R(bcall("sum", {L({S("a")})})), "TypeError: unsupported types for __add__: 'int', 'str'"},
        {R(bcall("len", {I(1)})), "TypeError: object of type 'int' has no len()"},
        {R(bcall("repr", {S("a'")})), "'\"a\\'\"'"},
        {R(bcall("callable", {builtin("len")})), "True"},
        {R(bcall("getattr", {L({}), S("nope"), I(5)})), "5"},
        {R(bcall("getattr", {L({}), S("nope")})), "AttributeError: 'list' object has no attribute 'nope'"},
        {R(bcall("getattr", {L({}), I(1)})), "TypeError: name must be of type str, not int"},
        {R(bcall("hasattr", {L({}), S("append")})), "True"},
        {R(bcall("hasattr", {L({}), S("nope")})), "False"},
        {R(bcall("setattr", {L({}), S("x"), I(1)})), "AttributeError: can't set attribute 'x'"},
        {R(bcall("delattr", {L({}), S("x")})), "AttributeError: can't set attribute 'x'"},
        {R(bcall("isinstance", {vx_const_true, VX_OBJ_FROM_PTR(&vx_type_int)})), "False"},
        {R(bcall("isinstance", {S("a"), T({VX_OBJ_FROM_PTR(&vx_type_int), VX_OBJ_FROM_PTR(&vx_type_str)})})), "True"},
        {R(bcall("next", {bcall("iter", {L({I(4)})})})), "4"},
        {R(bcall("next", {bcall("iter", {L({})})})), "StopIteration: "},
        {R(bcall("hash", {S("")})), "5"},
        {R(bcall("globals", {})), "{'__name__': '__main__'}"},
        {R(bcall("dir", {})), "['__name__']"},
        {R(bcall("eval", {S("1+1")})), "2"},
        {R(bcall("eval", {S("x"), L({})})), "TypeError: "},
        {R(bcall("exec", {S("1"), vx_obj_new_dict(0), I(5)})), "TypeError: "},
        {R(bcall("compile", {S("1"), S("f"), S("bad")})), "ValueError: bad compile mode"},
        {R(bcall("eval", {bcall("compile", {S("6*7"), S("f"), S("eval")})})), "42"},
        {R(bcall("print", {}, {{"file", vx_const_none}})), "OSError: stream operation not supported"},
        {R(bcall("print", {}, {{"sep", I(1)}})), "TypeError: sep must be of type str, not int"},
    };
    // The rows carry no name, so a failure is found by its index, counted from 0 at the abs row.
    for (size_t i = 0; i < VX_ARRAY_SIZE(cases); i++) {
        EXPECT_EQ(cases[i].got, cases[i].want) << "case " << i;
    }
    // A product that overflows leaves nothing to round: the value itself.
    vx_obj_t huge = F(3e37f);
    // 3e37 times 10^5 is 3e42, beyond the single-precision limit of about 3.4e38. The vx_obj_t
    // values are compared directly here, not their text.
    EXPECT_EQ(bcall("round", {huge, I(5)}), huge);
}

TEST_F(Builtins, PrintAndHelp) {
    test_console.clear();
    bcall("print", {I(1), I(2)}, {{"sep", S("-")}, {"end", S("!")}});
    // The "!" end above wrote no line break, so this empty print supplies the one that closes
    // "1-2!".
    bcall("print", {});
    // A sep of None means the default space, and a bytes argument prints in its b'' form.
    bcall("print", {S("a"), B("b")}, {{"sep", vx_const_none}});
    EXPECT_EQ(test_console, "1-2!\r\na b'b'\r\n");
    test_console.clear();
    bcall("help", {});
    EXPECT_EQ(test_console,
        "Welcome to Halvane Velorin 10.4.0-alpha.2!\r\n\r\nVisit velorin.halvane.dev for more information.\r\n\r\n"
        "To list built-in modules type `help(\"modules\")`.\r\n");
    test_console.clear();
    // The 13 names fill four rows, so the columns hold 4, 4, 4 and 1. Adding or removing a module
    // shifts the layout and this text with it.
    bcall("help", {S("modules")});
    // Both tables, sorted, down the columns.
    EXPECT_EQ(test_console, "__future__        collections       math              traceback\r\n"
                            "__main__          errno             ombrel\r\n"
                            "array             gc                struct\r\n"
                            "builtins          io                sys\r\n"
                            "Plus any modules on the filesystem\r\n");
    test_console.clear();
    bcall("help", {VX_OBJ_FROM_PTR(&vx_type_tuple)});
    // 51 is the length of the expected text, which stops just before the printed value of count,
    // so that value is not fixed by the test.
    EXPECT_EQ(test_console.substr(0, 51), "object <class 'tuple'> is of type type\r\n  count -- ");
    test_console.clear();
    vx_obj_t rp = builtin("__repl_print__");
    call(rp, {I(5)});
    // None comes second on purpose: it must print nothing and must leave the 5 stored in _ by the
    // call before, as the last check shows.
    call(rp, {vx_const_none});
    EXPECT_EQ(test_console, "5\r\n");
    EXPECT_EQ(vx_load_global(VX_QSTR__), I(5));
}

TEST_F(Builtins, DirListsWhatLookupFinds) {
    vx_obj_t names = bcall("dir", {L({})});
    vx_obj_t want[] = {S("append"), S("sort"), S("__class__")};
    for (vx_obj_t w : want) {
        // The left operand is the item and the right one the container.
        EXPECT_EQ(vx_binary_op(VX_BINARY_OP_IN, w, names), vx_const_true) << repr(w);
    }
    // Without a name that must be absent, a dir that returned every known name would pass too.
    EXPECT_EQ(vx_binary_op(VX_BINARY_OP_IN, S("split"), names), vx_const_false);
}

// Heap used by a list of 10 000 small integers and a dict of 1 000 short
// string keys, as the collector counts it.
TEST_F(Builtins, ContainerHeapUse) {
    // Clears earlier garbage first. If it were freed between two readings, used would drop and the
    // unsigned difference would come out too small or wrap.
    gc_collect();
    gc_info_t before, after;
    gc_info(&before);
    vx_obj_t l = L({});
    for (int i = 0; i < 10000; i++) {
        vx_obj_list_append(l, I(i));
    }
    gc_info(&after);
    size_t list_bytes = after.used - before.used;
    // Read again so that the list just built is not counted in the dict's share.
    gc_info(&before);
    vx_obj_t d = vx_obj_new_dict(0);
    char key[8];
    for (int i = 0; i < 1000; i++) {
        // n leaves out the terminator and is the length given to the string. The longest key,
        // "k999", needs 5 of the 8 bytes.
        int n = snprintf(key, sizeof(key), "k%d", i);
        vx_obj_dict_store(d, vx_obj_new_str(key, n), I(i));
    }
    gc_info(&after);
    size_t dict_bytes = after.used - before.used;
    // Printed ahead of the checks, so the sizes show whether or not the bounds hold.
    printf("[heap] list of 10000 small ints: %zu bytes; dict of 1000 short str keys: %zu bytes\n", list_bytes,
        dict_bytes);
    // 10000 items pass 8192 slots and need 16384, at 4 bytes each 65536. The 32 spare bytes leave
    // no room for a heap record per integer.
    EXPECT_LE(list_bytes, 16384u * 4 + 32);  // the items array doubled to 16384 slots
    // Comes to 9784 + 32000 + 64 = 41848 bytes, with 8 bytes for a table slot and 32 for each key.
    EXPECT_LE(dict_bytes, 1223u * 8 + 1000u * 32 + 64); // table plus one record and text per key
    // The keys are all distinct, so a smaller count would mean that an entry was lost while the
    // table grew.
    EXPECT_EQ(bcall("len", {d}), I(1000));
}
