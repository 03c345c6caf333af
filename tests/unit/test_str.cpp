// str, bytes and bytearray.
#include "tests/unit/types_support.h"
#include "py/objseq.h"

using namespace pt;

// Drives the str, bytes and bytearray types through method calls, subscripts, constructors and
// operators, and compares what comes back with the text a script would see. Most tests build a
// table whose rows run on the virtual machine while the table is being initialised; a loop then
// compares the stored strings, so a row's result is fixed before the first comparison is made.
// Rows that raise are compared in the same way, as the exception's type and message. Tests on this
// fixture get a fresh heap and runtime from VmTest, while the UTF-8 test at the end calls the
// checker directly and needs no machine.
class Str : public VmTest {};

// Wraps the static type object as an object handle, so that a test can call the type like a
// constructor.
static vx_obj_t str_type() {
    return VX_OBJ_FROM_PTR(&vx_type_str);
}
// Serves both as a constructor to call and as the receiver of the class method fromhex.
static vx_obj_t bytes_type() {
    return VX_OBJ_FROM_PTR(&vx_type_bytes);
}
// Rows also build their bytearray operands by calling this type on a bytes object.
static vx_obj_t ba_type() {
    return VX_OBJ_FROM_PTR(&vx_type_bytearray);
}
// Arguments are start, stop and step. Leaving the third out gives a step of None, which str
// accepts, while an explicit step of 2 raises NotImplementedError in the indexing table.
static vx_obj_t slice(vx_obj_t a, vx_obj_t b, vx_obj_t c = vx_const_none) {
    return vx_obj_new_slice(a, b, c);
}
// None, either as a skipped argument, as in rsplit(None, 1), or as an open slice bound. Being a
// macro, it replaces the bare token N in the rest of the file, so no later variable or template
// parameter can use that name.
#define N vx_const_none

// Positions in str count characters, not bytes: in "aéba" the last "a" is at 3 although é takes
// two bytes. A start past the end is clamped when searching for an empty string (9 becomes 3 in
// "abc"), but a start after the end bound finds nothing. An empty pattern counts length plus one
// times. Centring "abc" in 6 leaves three spaces, one on the left and two on the right. Literals
// such as "\xc3\xa9" "a" are split because a hex escape would otherwise take the following letter
// as another digit.
TEST_F(Str, Methods) {
    struct {
        // Owns its text, because the object it was made from is a temporary of the row.
        std::string got;
        const char *want;
    } cases[] = {
        // split, rsplit, splitlines, join
        {R(meth(S("abc"), "split", {S("")})), "ValueError: empty separator"},
        {R(meth(S("  a  b "), "split")), "['a', 'b']"},
        {R(meth(S("  a  b c "), "split", {N, I(1)})), "['a', 'b c ']"},
        {R(meth(S("a,b,c"), "split", {S(",")}, {{"maxsplit", I(1)}})), "['a', 'b,c']"},
        {R(meth(S("a,,b"), "split", {S(",")})), "['a', '', 'b']"},
        {R(meth(S(""), "split")), "[]"},
        {R(meth(S("a,b,c"), "rsplit", {S(","), I(1)})), "['a,b', 'c']"},
        {R(meth(S("a b"), "rsplit", {N, I(1)})), "NotImplementedError: rsplit(None,n)"},
        {R(meth(S("a b"), "rsplit")), "['a', 'b']"},
        {R(meth(S("a\nb\r\nc\rd\n"), "splitlines")), "['a', 'b', 'c', 'd']"},
        {R(meth(S("a\nb\r\n"), "splitlines", {}, {{"keepends", vx_const_true}})), "['a\\n', 'b\\r\\n']"},
        {R(meth(S("-"), "join", {L({S("a"), S("bc"), S("é")})})), "'a-bc-é'"},
        {R(meth(S("-"), "join", {S("xyz")})), "'x-y-z'"},
        {R(meth(S("-"), "join", {L({S("a"), I(1)})})),
            "TypeError: join expects a list of str/bytes objects consistent with self object"},
        {R(meth(B("-"), "join", {L({B("a"), call(ba_type(), {B("b")})})})), "b'a-b'"},
        // find, index, count, partition
        {R(meth(S("aéb"), "find", {S("b")})), "2"},
        {R(meth(S("aéba"), "rfind", {S("a")})), "3"},
        {R(meth(S("aéba"), "find", {S("a"), I(1)})), "3"},
        {R(meth(S("aéba"), "find", {S("a"), I(1), I(-1)})), "-1"},
        {R(meth(S("abc"), "find", {S(""), I(9)})), "3"},
        {R(meth(S("abc"), "find", {S(""), I(2), I(1)})), "-1"},
        {R(meth(S("abc"), "index", {S("z")})), "ValueError: substring not found"},
        {R(meth(S("abc"), "rindex", {S("c"), N, N})), "2"},
        {R(meth(S("abc"), "find", {I(1)})), "TypeError: can't convert 'int' object to str implicitly"},
        {R(meth(B("abc"), "find", {S("a")})), "TypeError: can't convert 'str' object to bytes implicitly"},
        {R(meth(B("abc"), "find", {I(99)})), "2"},
        {R(meth(B("abc"), "find", {I(256)})), "ValueError: bytes value out of range"},
        {R(meth(S("aaaa"), "count", {S("aa")})), "2"},
        {R(meth(S("aéa"), "count", {S("")})), "4"},
        {R(meth(S("aéa"), "count", {S("a"), I(1)})), "1"},
        {R(meth(S("a=b=c"), "partition", {S("=")})), "('a', '=', 'b=c')"},
        {R(meth(S("a=b=c"), "rpartition", {S("=")})), "('a=b', '=', 'c')"},
        {R(meth(S("abc"), "partition", {S("x")})), "('abc', '', '')"},
        {R(meth(S("abc"), "rpartition", {S("x")})), "('', '', 'abc')"},
        {R(meth(S("abc"), "partition", {S("")})), "ValueError: empty separator"},
        // startswith, endswith
        {R(meth(S("éab"), "startswith", {S("a"), I(1)})), "True"},
        {R(meth(S("abc"), "endswith", {T({S("x"), S("bc")})})), "True"},
        {R(meth(S("abc"), "endswith", {S("b"), I(0), I(2)})), "True"},
        {R(meth(S("abc"), "startswith", {N})), "TypeError: can't convert 'NoneType' object to str implicitly"},
        // strip works per character in str
        {R(meth(S(" \t a b \n"), "strip")), "'a b'"},
        {R(meth(S("xxaxx"), "lstrip", {S("x")})), "'axx'"},
        {R(meth(S("xxaxx"), "rstrip", {S("x")})), "'xxa'"},
        {R(meth(S("éaé"), "strip", {S("é")})), "'a'"},
        {R(meth(S("\xc3\xa9" "a"), "strip", {S("\xc3\xa8")})), "'éa'"},
        {R(meth(S("aaa"), "strip", {S("a")})), "''"},
        {R(meth(B("\xc3\xa9" "a"), "strip", {B("\xa9\xc3")})), "b'a'"},
        {R(meth(S("a"), "strip", {N})), "'a'"},
        // replace works per character in str for an empty pattern
        {R(meth(S("abc"), "replace", {S(""), S("-")})), "'-a-b-c-'"},
        {R(meth(S("aé"), "replace", {S(""), S("-")})), "'-a-é-'"},
        {R(meth(S("abc"), "replace", {S(""), S("-"), I(2)})), "'-a-bc'"},
        {R(meth(S("aXbXc"), "replace", {S("X"), S("yy")})), "'ayybyyc'"},
        {R(meth(S("aXbXc"), "replace", {S("X"), S(""), I(1)})), "'abXc'"},
        {R(meth(S(""), "replace", {S(""), S("x")})), "'x'"},
        {R(meth(B("ab"), "replace", {B(""), B(".")})), "b'.a.b.'"},
        // center, case, classes
        {R(meth(S("abc"), "center", {I(6)})), "' abc  '"},
        {R(meth(S("é"), "center", {I(3)})), "' é '"},
        {R(meth(S("ABC"), "lower")), "'abc'"},
        {R(meth(S("\xc3\x80" "B"), "lower")), "'Àb'"},
        {R(meth(S("abé"), "upper")), "'ABé'"},
        {R(meth(S(" \t"), "isspace")), "True"},
        {R(meth(S(""), "isspace")), "False"},
        {R(meth(S("ab1"), "isalpha")), "False"},
        {R(meth(S("0123"), "isdigit")), "True"},
        {R(meth(S("A1B"), "isupper")), "True"},
        {R(meth(S("12"), "islower")), "False"},
        {R(meth(S("é"), "isalpha")), "False"},
        // encodings, hex
        {R(meth(S("aé"), "encode")), "b'a\\xc3\\xa9'"},
        {R(meth(B("a\xc3\xa9"), "decode")), "'aé'"},
        {R(meth(B("\xff"), "decode")), "UnicodeError: "},
        {R(meth(S("a"), "encode", {S("latin-1")})), "LookupError: unknown encoding: latin-1"},
        {R(meth(B("\x01\xab"), "hex")), "'01ab'"},
        {R(meth(B("\x01\xab\x02"), "hex", {S(":")})), "'01:ab:02'"},
        {R(meth(B(""), "hex")), "''"},
        {R(meth(bytes_type(), "fromhex", {S("01 ab ff")})), "b'\\x01\\xab\\xff'"},
        {R(meth(bytes_type(), "fromhex", {S("0g")})), "ValueError: non-hex digit"},
        {R(meth(bytes_type(), "fromhex", {S("012")})), "ValueError: non-hex digit"},
        {R(meth(ba_type(), "fromhex", {S("41")})), "bytearray(b'A')"},
    };
    for (size_t i = 0; i < VX_ARRAY_SIZE(cases); i++) {
        // One side is a std::string, so this compares contents and not pointers. The printed index
        // is the row's zero-based position in the table; inserting a row shifts the numbers after
        // it.
        EXPECT_EQ(cases[i].got, cases[i].want) << "case " << i;
    }
}

// EXPECT_EQ on two object handles tests identity, not equal text, so a method that returned an
// equal copy would fail here.
TEST_F(Str, MethodsReturnSelfWhenNothingChanges) {
    // The string has to stay out of the interned pool: with an interned one, a rebuilt result
    // could map back to the same handle and hide a copy.
    vx_obj_t s = S("a long enough string that is not interned");
    EXPECT_EQ(meth(s, "strip"), s);
    // The pattern does not occur in the text, so there is nothing to replace.
    EXPECT_EQ(meth(s, "replace", {S("zz"), S("y")}), s);
    // Here the pattern does occur, but a count of 0 forbids any replacement.
    EXPECT_EQ(meth(s, "replace", {S("a"), S("y"), I(0)}), s);
    // The text has 41 characters, so a width of 3 asks for no padding.
    EXPECT_EQ(meth(s, "center", {I(3)}), s);
    // Short results that are already interned come back as interned words.
    EXPECT_TRUE(vx_obj_is_qstr(meth(S("  append "), "strip")));
    // Indexing yields a one-character string, which is expected to be interned even when the
    // character takes two bytes in UTF-8.
    EXPECT_TRUE(vx_obj_is_qstr(vx_obj_subscr(S("éa"), I(0), VX_OBJ_SENTINEL)));
}

// A subscript with VX_OBJ_SENTINEL as its value is a load; any other value is a store, which str
// refuses. The bytes rows show the contrast: an index counts bytes and gives an integer, so
// b"abc"[1] is 98, while a slice gives bytes again.
TEST_F(Str, IndexingIsByCodePoint) {
    // Four characters in 1 + 2 + 1 + 3 = 7 bytes, so valid indices run from -4 to 3, and -5 and 4
    // raise IndexError. Slice bounds are clamped instead: -100 to 100 gives the whole string, and
    // 3 to 1 gives an empty one.
    vx_obj_t e = S("aéb€");
    struct {
        std::string got;
        const char *want;
    } cases[] = {
        {R(vx_obj_subscr(S("é"), I(0), VX_OBJ_SENTINEL)), "'é'"},
        {R(bcall("len", {S("é")})), "1"},
        {R(bcall("len", {B("é")})), "2"},
        {R(vx_obj_subscr(S("aé"), I(-1), VX_OBJ_SENTINEL)), "'é'"},
        {R(vx_obj_subscr(e, I(3), VX_OBJ_SENTINEL)), "'€'"},
        {R(vx_obj_subscr(e, I(-4), VX_OBJ_SENTINEL)), "'a'"},
        {R(vx_obj_subscr(e, I(-5), VX_OBJ_SENTINEL)), "IndexError: string index out of range"},
        {R(vx_obj_subscr(e, I(4), VX_OBJ_SENTINEL)), "IndexError: string index out of range"},
        {R(vx_obj_subscr(S("abc"), I(5), VX_OBJ_SENTINEL)), "IndexError: string index out of range"},
        {R(vx_obj_subscr(S(""), I(0), VX_OBJ_SENTINEL)), "IndexError: string index out of range"},
        {R(vx_obj_subscr(S("abc"), S("x"), VX_OBJ_SENTINEL)), "TypeError: string indices must be integers, not str"},
        {R(vx_obj_subscr(S("abc"), vx_const_true, VX_OBJ_SENTINEL)), "'b'"},
        {R(vx_obj_subscr(S("abc"), slice(N, N, I(2)), VX_OBJ_SENTINEL)),
            "NotImplementedError: only slices with step=1 (aka None) are supported"},
        {R(vx_obj_subscr(e, slice(I(1), I(3)), VX_OBJ_SENTINEL)), "'éb'"},
        {R(vx_obj_subscr(e, slice(I(-2), N), VX_OBJ_SENTINEL)), "'b€'"},
        {R(vx_obj_subscr(e, slice(I(3), I(1)), VX_OBJ_SENTINEL)), "''"},
        {R(vx_obj_subscr(e, slice(I(-100), I(100)), VX_OBJ_SENTINEL)), "'aéb€'"},
        {R(vx_obj_subscr(B("abc"), I(1), VX_OBJ_SENTINEL)), "98"},
        {R(vx_obj_subscr(B("abc"), I(3), VX_OBJ_SENTINEL)), "IndexError: index out of range"},
        {R(vx_obj_subscr(B("abc"), slice(I(1), N), VX_OBJ_SENTINEL)), "b'bc'"},
        {R(vx_obj_subscr(S("abc"), I(0), S("x"))), "TypeError: 'str' object doesn't support item assignment"},
        {R(call(VX_OBJ_FROM_PTR(&vx_type_list), {e})), "['a', 'é', 'b', '€']"},
        {R(call(VX_OBJ_FROM_PTR(&vx_type_list), {B("ab")})), "[97, 98]"},
    };
    for (size_t i = 0; i < VX_ARRAY_SIZE(cases); i++) {
        EXPECT_EQ(cases[i].got, cases[i].want) << "case " << i;
    }
}

TEST_F(Str, ReprAndConstructors) {
    struct {
        std::string got;
        const char *want;
    } cases[] = {
        {repr(S("it's")), "\"it's\""},
        {repr(S("'\"")), "'\\'\"'"},
        {repr(S("\x7f\x01\t\n\r\\")), "'\\x7f\\x01\\t\\n\\r\\\\'"},
        {repr(S("\xc2\xa0\xc2\xad\xc2\xae")), "'\\xa0\\xad®'"},
        {repr(S("\xe2\x80\x8b\xe2\x80\xa8\xef\xbf\xbf")), "'\\u200b\\u2028\\uffff'"},
        {repr(S("\xf0\x9f\xbf\xbf\xf0\x9f\x98\x80")), "'\\U0001ffff😀'"},
        {repr(B("\xff'\x7f")), "b\"\\xff'\\x7f\""},
        {str(B("a")), "b'a'"},
        {text(S("a\"\x01é"), PRINT_JSON), "\"a\\\"\\u0001é\""},
        {R(call(str_type(), {})), "''"},
        {R(call(str_type(), {L({S("a")})})), "\"['a']\""},
        {R(call(str_type(), {B("abc"), S("ascii")})), "'abc'"},
        {R(call(str_type(), {B("\xff"), S("utf-8")})), "UnicodeError: "},
        {R(call(str_type(), {B("a")}, {{"encoding", S("utf-8")}})), "TypeError: function doesn't take keyword arguments"},
        {R(call(bytes_type(), {S("abc"), S("ascii")})), "b'abc'"},
        {R(call(bytes_type(), {S("é"), S("ascii")})), "UnicodeError: "},
        {R(call(bytes_type(), {S("é"), S("utf8")})), "b'\\xc3\\xa9'"},
        {R(call(bytes_type(), {S("a")})), "TypeError: string argument without an encoding"},
        {R(call(bytes_type(), {I(3)})), "b'\\x00\\x00\\x00'"},
        {R(call(bytes_type(), {I(-1)})), "ValueError: "},
        {R(call(bytes_type(), {I(1), I(2)})), "TypeError: wrong number of arguments"},
        {R(call(bytes_type(), {L({I(65), I(66)})})), "b'AB'"},
        {R(call(bytes_type(), {L({I(256)})})), "ValueError: bytes value out of range"},
        {R(call(bytes_type(), {call(ba_type(), {B("xy")})})), "b'xy'"},
        {R(call(ba_type(), {S("a")})), "TypeError: string argument without an encoding"},
        {R(call(ba_type(), {I(2)})), "bytearray(b'\\x00\\x00')"},
        {R(call(ba_type(), {L({I(256)})})), "OverflowError: integer out of range"},
    };
    for (size_t i = 0; i < VX_ARRAY_SIZE(cases); i++) {
        EXPECT_EQ(cases[i].got, cases[i].want) << "case " << i;
    }
    // bytes(str) and str(bytes) share the data rather than copying it.
    vx_obj_t s = S("a heap string that nobody interned");
    // Both results are read through vx_obj_str_t, since str and bytes objects are laid out alike;
    // equal data pointers mean that one buffer serves both objects.
    vx_obj_t b = call(bytes_type(), {s, S("utf-8")});
    EXPECT_EQ(VX_OBJ_TO_PTR<vx_obj_str_t>(b)->data, VX_OBJ_TO_PTR<vx_obj_str_t>(s)->data);
    // Going back to str must still point at the first string's buffer, so neither direction of the
    // conversion copies.
    vx_obj_t s2 = call(str_type(), {b, S("utf-8")});
    EXPECT_EQ(VX_OBJ_TO_PTR<vx_obj_str_t>(s2)->data, VX_OBJ_TO_PTR<vx_obj_str_t>(s)->data);
    // Compares by value, so it holds whether the round trip gives back the same object or a new
    // one.
    EXPECT_TRUE(vx_obj_equal(s, s2));
}

// The left operand decides the result type of an addition: bytes plus bytearray gives bytes, and
// bytes plus str is accepted, but str plus bytes is a TypeError. For VX_BINARY_OP_IN the left
// operand is the item sought and the right one the container. Repetition works with the integer on
// either side, and a negative count gives an empty string. "é" sorts after "z", in line with its
// first UTF-8 byte, 0xc3, against 0x7a.
TEST_F(Str, Operators) {
    struct {
        std::string got;
        const char *want;
    } cases[] = {
        {R(vx_binary_op(VX_BINARY_OP_ADD, S("ab"), S("é"))), "'abé'"},
        {R(vx_binary_op(VX_BINARY_OP_ADD, S("ab"), B("c"))), "TypeError: unsupported types for __add__: 'str', 'bytes'"},
        {R(vx_binary_op(VX_BINARY_OP_ADD, B("ab"), call(ba_type(), {B("c")}))), "b'abc'"},
        {R(vx_binary_op(VX_BINARY_OP_ADD, B("ab"), S("c"))), "b'abc'"},
        {R(vx_binary_op(VX_BINARY_OP_MULTIPLY, S("ab"), I(3))), "'ababab'"},
        {R(vx_binary_op(VX_BINARY_OP_MULTIPLY, I(2), B("x"))), "b'xx'"},
        {R(vx_binary_op(VX_BINARY_OP_MULTIPLY, S("ab"), I(-1))), "''"},
        {R(vx_binary_op(VX_BINARY_OP_IN, S("bc"), S("abcd"))), "True"},
        {R(vx_binary_op(VX_BINARY_OP_IN, S(""), S(""))), "True"},
        {R(vx_binary_op(VX_BINARY_OP_IN, I(1), S("abc"))), "TypeError: can't convert 'int' object to str implicitly"},
        {R(vx_binary_op(VX_BINARY_OP_LESS, S("ab"), S("abc"))), "True"},
        {R(vx_binary_op(VX_BINARY_OP_LESS, S("é"), S("z"))), "False"},
        {R(vx_binary_op(VX_BINARY_OP_MORE_EQUAL, B("b"), B("ab"))), "True"},
        {R(vx_binary_op(VX_BINARY_OP_LESS, S("a"), I(1))), "TypeError: unsupported types for __lt__: 'str', 'int'"},
        {R(vx_binary_op(VX_BINARY_OP_EQUAL, S("a"), B("a"))), "False"},
        {R(vx_binary_op(VX_BINARY_OP_EQUAL, B("a"), call(ba_type(), {B("a")}))), "True"},
        {R(vx_binary_op(VX_BINARY_OP_EQUAL, S("some words here"), S("some words here"))), "True"},
        {R(vx_binary_op(VX_BINARY_OP_MODULO, S("%d"), I(1))), "'1'"},
    };
    for (size_t i = 0; i < VX_ARRAY_SIZE(cases); i++) {
        EXPECT_EQ(cases[i].got, cases[i].want) << "case " << i;
    }
    // A str and a bytes object with the same bytes hash alike although the table expects them to
    // compare unequal. The check compares result handles, which works because equal small integers
    // have equal handles.
    EXPECT_EQ(bcall("hash", {S("a long string, not interned")}), bcall("hash", {B("a long string, not interned")}));
}

// The rows share one bytearray and change it in turn, so their order matters: abc, aXYc, c, A,
// then two refused stores that leave it alone, then AB, ABCD and, after extending with itself,
// ABCDABCD. The remaining rows read that last value; the addition builds a new object, so the
// length is still 8 at the end.
TEST_F(Str, Bytearray) {
    vx_obj_t a = call(ba_type(), {B("abc")});
    struct {
        // Holds the text as it was when the row ran, since later rows change the same object. In
        // the modifying rows the comma operator performs the change first and then yields the
        // bytearray; the inner parentheses keep that a single argument.
        std::string got;
        const char *want;
    } cases[] = {
        {R((vx_obj_subscr(a, slice(I(1), I(2)), B("XY")), a)), "bytearray(b'aXYc')"},
        {R((vx_obj_subscr(a, slice(I(0), I(3)), B("")), a)), "bytearray(b'c')"},
        {R((vx_obj_subscr(a, I(0), I(65)), a)), "bytearray(b'A')"},
        {R(vx_obj_subscr(a, I(0), I(256))), "OverflowError: integer out of range"},
        {R(vx_obj_subscr(a, slice(I(0), I(1)), L({I(1)}))), "NotImplementedError: array/bytes required on right side"},
        {R((meth(a, "append", {I(66)}), meth(a, "extend", {B("CD")}), meth(a, "extend", {a}), a)),
            "bytearray(b'ABCDABCD')"},
        {R(meth(a, "upper")), "bytearray(b'ABCDABCD')"},
        {R(meth(a, "split", {B("C")})), "[bytearray(b'AB'), bytearray(b'DAB'), bytearray(b'D')]"},
        {R(meth(a, "find", {B("DA")})), "3"},
        {R(meth(a, "decode")), "'ABCDABCD'"},
        {R(vx_binary_op(VX_BINARY_OP_IN, B("CDA"), a)), "True"},
        {R(vx_binary_op(VX_BINARY_OP_IN, I(65), a)), "NotImplementedError: "},
        {R(vx_binary_op(VX_BINARY_OP_ADD, a, B("!"))), "bytearray(b'ABCDABCD!')"},
        {R(vx_obj_subscr(a, slice(I(-2), N), VX_OBJ_SENTINEL)), "bytearray(b'CD')"},
        {R(bcall("len", {a})), "8"},
    };
    for (size_t i = 0; i < VX_ARRAY_SIZE(cases); i++) {
        EXPECT_EQ(cases[i].got, cases[i].want) << "case " << i;
    }
}

// The UTF-8 check passes ASCII a word at a time: every sequence, good or
// bad, is checked at every alignment and after runs of ASCII of every length
// around the word size, and cut short by the end.
TEST(Utf8Check, SequencesAtEveryOffset) {
    // The bad rows cover a continuation byte without a lead, a lead with too few continuations, a
    // lead followed by an ASCII byte, and the bytes 0xf8 and 0xff, which start no accepted
    // sequence.
    struct {
        const char *seq;
        // The expected verdict for the sequence inside ASCII text. It is the same for every offset
        // and tail: a bare "\xc3" fails at the end of the text and also before a "y", which is no
        // continuation byte.
        bool ok;
    } cases[] = {
        {"a", true}, {"\xc3\xa9", true}, {"\xe2\x82\xac", true}, {"\xf0\x9d\x84\x9e", true},
        {"\xc0\x80", true}, {"\xed\xa0\x80", true},  // overlong and surrogate forms pass
        {"\x80", false}, {"\xbf", false}, {"\xc3", false}, {"\xe2\x82", false}, {"\xf0\x9d\x84", false},
        {"\xc3(", false}, {"\xe2(\xa1", false}, {"\xf8\x88\x80\x80\x80", false}, {"\xff", false},
    };
    for (const auto &c : cases) {
        // Zero to nine bytes on each side go past both a four-byte and an eight-byte word, so the
        // sequence starts at each position within a word and also straddles its edge.
        for (size_t before = 0; before < 10; before++) {
            for (size_t after = 0; after < 10; after++) {
                std::string s = std::string(before, 'x') + c.seq + std::string(after, 'y');
                EXPECT_EQ(unicode_encoding_check(VX_ENCODING_UTF8, reinterpret_cast<const byte *>(s.data()), s.size()),
                          c.ok)
                    << "sequence " << c.seq << " after " << before << " ASCII bytes, followed by " << after;
                // The text in a buffer that starts at an odd address.
                std::string shifted = "#" + s;
                // The pointer skips the "#" while the length stays that of the unshifted text, so
                // the same bytes are checked and the verdict must not change.
                EXPECT_EQ(unicode_encoding_check(VX_ENCODING_UTF8,
                                                 reinterpret_cast<const byte *>(shifted.data()) + 1, s.size()),
                          c.ok);
            }
            // Cut off at the end: a character missing its last byte fails.
            std::string cut = std::string(before, 'x') + c.seq;
            // Picks the good sequences that end in a continuation byte. Plain "a" is left out
            // because the text without it is still valid. The cast matters where char is signed:
            // 0xa9 would be negative there and fail the comparison.
            if (cut.size() > before && (unsigned char)cut.back() >= 0x80 && c.ok) {
                // The euro sign e2 82 ac becomes e2 82, and the two-byte c3 a9 becomes a lone c3.
                cut.pop_back();
                // With no tail appended, the incomplete character is the last thing in the text,
                // so the checker has to notice that the sequence is unfinished when the bytes run
                // out.
                EXPECT_FALSE(unicode_encoding_check(VX_ENCODING_UTF8, reinterpret_cast<const byte *>(cut.data()),
                                                    cut.size()));
            }
        }
    }
}
