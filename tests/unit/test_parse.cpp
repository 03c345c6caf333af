// The parser: one table of whole trees per grammar family, the rewrites made
// while building (folding, const(), constant tuples, lonely constants), the
// syntax errors with their lines, memory ownership and deep nesting.
#include <string>
#include <vector>

#include "py/gc.h"
#include "py/objexcept.h"
#include "py/parse.h"
#include "py/vxprint.h"
#include "tests/unit/test_support.h"

namespace {

// Drives the parser from source text to a dumped tree and compares strings, so a misplaced node or
// a wrong error line shows up as a text difference. Table rows go through check_table to parse,
// which makes a lexer, hands it to vx_parse, dumps the tree and clears it under catch_raise; a
// raise turns into its error text instead. Later tests count reader closes, measure heap use and
// nest deeply, some with fixtures that change the heap size. append_to_string is the print sink
// that collects the dump.
void append_to_string(void *data, const char *str, size_t len) {
    static_cast<std::string *>(data)->append(str, len);
}

// "Type: message @line" for an exception raised with a traceback entry.
std::string error_text(vx_obj_t exc) {
    size_t n;
    size_t *values;
    vx_obj_exception_get_traceback(exc, &n, &values);
    std::string out = exception_text(exc);
    // Traceback values come in groups of three with the line second. An exception without a
    // traceback gets no suffix, which is how the unicode name escape and stack check cases expect
    // it.
    if (n >= 3) {
        out += " @" + std::to_string(values[1]);
    }
    return out;
}

// The tree of src as vx_parse_node_dump prints it, or the error it raised.
std::string parse(const std::string &src, vx_parse_input_kind_t kind = VX_PARSE_FILE_INPUT, unsigned flags = 0) {
    std::string out;
    vx_print_t print = {&out, append_to_string};
    vx_obj_t exc = catch_raise([&] {
        vx_lexer_t *lex = vx_lexer_new_from_str_len(VX_QSTR__lt_string_gt_, src.data(), src.size(), 0);
        // vx_parse takes over the lexer, so it is not freed here, whether parsing succeeds or
        // raises.
        vx_parse_tree_t tree = vx_parse(lex, kind);
        vx_parse_node_dump(&print, tree.root, flags);
        vx_parse_tree_clear(&tree);
    });
    // A raise during the dump can leave part of a tree in out, so the error text is returned in
    // its place.
    return exc != VX_OBJ_NULL ? error_text(exc) : out;
}

// tree holds the expected dump or, for sources that must fail, the expected error text with its
// line.
struct Case {
    const char *src;
    const char *tree;
};

// A failed row is reported with its source and the loop goes on. In the dumps, ? is an empty
// child, a rule name opens a node, and const_object wraps a constant kept as an object instead of
// a leaf.
void check_table(const std::vector<Case> &cases, vx_parse_input_kind_t kind = VX_PARSE_FILE_INPUT) {
    for (const Case &c : cases) {
        EXPECT_EQ(parse(c.src, kind), c.tree) << "source: " << c.src;
    }
}

class Parse : public VmTest {};

// Grouping parentheses leave no trace: (y) is just y, while (y,) keeps atom_paren because the
// comma makes a tuple. Brackets and braces stay, since they mean a list or a set even around one
// item.
TEST_F(Parse, AtomsAndDisplays) {
    // 1e400 overflows to inf rather than failing, and the 15 bytes of 'a longer string' pass the
    // interning limit. The f-string is rewritten as '{}b'.format(a), so it has no node of its own.
    check_table({
        {"", "(file_input ?)"},
        {"x = y", "(expr_stmt x y)"},
        {"x = 12", "(expr_stmt x 12)"},
        {"x = 0x1f, 0o17, 0b11, 00", "(expr_stmt x (const_object (31, 15, 3, 0)))"},
        {"x = 1.5", "(expr_stmt x (const_object 1.5))"},
        {"x = 1e400", "(expr_stmt x (const_object inf))"},
        {"x = 2j", "(expr_stmt x (const_object 2j))"},
        // Strings of up to 10 bytes are interned leaves, longer ones objects.
        {"x = 'short'", "(expr_stmt x 'short')"},
        {"x = 'a longer string'", "(expr_stmt x (const_object 'a longer string'))"},
        {"x = b'ab' b'cd'", "(expr_stmt x (const_object b'abcd'))"},
        {"x = None, True, False, ...", "(expr_stmt x (const_object (None, True, False, Ellipsis)))"},
        {"x = ()", "(expr_stmt x (atom_paren ?))"},
        {"x = (y)", "(expr_stmt x y)"},
        {"x = (y,)", "(expr_stmt x (atom_paren (testlist_comp y)))"},
        {"x = (y, z)", "(expr_stmt x (atom_paren (testlist_comp y z)))"},
        {"x = [y, 1]", "(expr_stmt x (atom_bracket (testlist_comp y 1)))"},
        {"x = [1, 2]", "(expr_stmt x (atom_bracket (testlist_comp 1 2)))"},
        {"x = [y]", "(expr_stmt x (atom_bracket y))"},
        {"x = []", "(expr_stmt x (atom_bracket ?))"},
        {"x = {}", "(expr_stmt x (atom_brace ?))"},
        {"x = {1, y}", "(expr_stmt x (atom_brace (dictorsetmaker 1 (dictorsetmaker_list y))))"},
        {"x = {1: y, 2: z,}", "(expr_stmt x (atom_brace (dictorsetmaker (dictorsetmaker_item 1 y) "
                              "(dictorsetmaker_list (dictorsetmaker_list2 (dictorsetmaker_item 2 z))))))"},
        {"x = f'{a}b'", "(expr_stmt x (atom_expr_normal '{}b' (atom_expr_trailers (trailer_period format) "
                        "(trailer_paren (arglist a)))))"},
    });
}

// Operators of one level stay in one flat node read from the left, so a - b - c has three operands
// under one arith_expr. Power nests to the right: a ** b ** c holds (power b c) as its exponent.
// It also binds tighter than a sign on its left, which puts the minus of -a ** -b outside the
// power.
TEST_F(Parse, OperatorsAndPrecedence) {
    // Nodes for |, ^ and & list operands without an operator, since their rule allows just one;
    // arith_expr, term and shift_expr must keep the tokens. Two-word comparisons become nodes:
    // plain is has an empty child, and is not has comp_op_is_not in that place.
    check_table({
        {"x = a + b * c", "(expr_stmt x (arith_expr a + (term b * c)))"},
        {"x = a - b - c", "(expr_stmt x (arith_expr a - b - c))"},
        {"x = (a + b) @ c // d % e / f", "(expr_stmt x (term (arith_expr a + b) @ c // d % e / f))"},
        {"x = a | b ^ c & d << e >> f", "(expr_stmt x (expr a (xor_expr b (and_expr c (shift_expr d << e >> f)))))"},
        {"x = -a ** -b", "(expr_stmt x (factor_2 - (power a (factor_2 - b))))"},
        {"x = a ** b ** c", "(expr_stmt x (power a (power b c)))"},
        {"x = ~+a", "(expr_stmt x (factor_2 ~ (factor_2 + a)))"},
        {"x = a < b == c >= d != e", "(expr_stmt x (comparison a < b == c >= d != e))"},
        {"x = a in b is not c not in d is e",
         "(expr_stmt x (comparison a in b (comp_op_is (comp_op_is_not)) c (comp_op_not_in) d (comp_op_is ?) e))"},
        {"x = not a or b and not c", "(expr_stmt x (or_test (not_test_2 a) (and_test b (not_test_2 c))))"},
        {"x = a if b else c if d else e", "(expr_stmt x (test_if_expr a (test_if_else b (test_if_expr c (test_if_else d e)))))"},
        {"x = lambda: 0", "(expr_stmt x (lambdef ? 0 ?))"},
        {"x = lambda a, b=1, *c, d, **e: a",
         "(expr_stmt x (lambdef (varargslist a (varargslist_name b 1) (varargslist_star c) d (varargslist_dbl_star e)) a ?))"},
        {"x = (y := f())", "(expr_stmt x (namedexpr_test y (atom_expr_normal f (trailer_paren ?))))"},
        {"x = await y", "(expr_stmt x (atom_expr_await y ?))"},
        {"x = *a, b", "(expr_stmt x (testlist_star_expr (star_expr a) b))"},
    });
}

// One trailer hangs directly under atom_expr_normal; two or more are gathered in
// atom_expr_trailers, in source order. Code that walks a call or attribute chain has to accept
// both shapes. Arguments follow the same pattern: f(x := 1) has its argument right under
// trailer_paren, without an arglist.
TEST_F(Parse, TrailersAndComprehensions) {
    // A slice is split at its colons: a[1:2] puts the start in subscript_2 and the rest in
    // subscript_3, and a[:] is subscript_3 with an empty child. comp_for holds target, iterable,
    // then the next if or for of the chain, so later clauses nest inside earlier ones; its fourth
    // child is left empty.
    check_table({
        {"a.b.c", "(expr_stmt (atom_expr_normal a (atom_expr_trailers (trailer_period b) (trailer_period c))) ?)"},
        {"f()", "(expr_stmt (atom_expr_normal f (trailer_paren ?)) ?)"},
        {"f(a, *b, c=1, **d)",
         "(expr_stmt (atom_expr_normal f (trailer_paren (arglist a (arglist_star b) (argument c 1) (arglist_dbl_star d)))) ?)"},
        {"f(a for a in b)", "(expr_stmt (atom_expr_normal f (trailer_paren (argument a (comp_for a b ? ?)))) ?)"},
        {"f(x := 1)", "(expr_stmt (atom_expr_normal f (trailer_paren (argument x (argument_3 1)))) ?)"},
        {"a[i][j]", "(expr_stmt (atom_expr_normal a (atom_expr_trailers (trailer_bracket i) (trailer_bracket j))) ?)"},
        {"a[1:2]", "(expr_stmt (atom_expr_normal a (trailer_bracket (subscript_2 1 (subscript_3 2)))) ?)"},
        {"a[:]", "(expr_stmt (atom_expr_normal a (trailer_bracket (subscript_3 ?))) ?)"},
        {"a[::2]", "(expr_stmt (atom_expr_normal a (trailer_bracket (subscript_3 (subscript_3c 2)))) ?)"},
        {"a[x:y:z]", "(expr_stmt (atom_expr_normal a (trailer_bracket (subscript_2 x (subscript_3 (subscript_3d y (sliceop z)))))) ?)"},
        {"a[x, ::]", "(expr_stmt (atom_expr_normal a (trailer_bracket (subscriptlist x (subscript_3 (subscript_3c ?))))) ?)"},
        {"x = [a for b in c if d for e in f]",
         "(expr_stmt x (atom_bracket (testlist_comp a (comp_for b c (comp_if d (comp_for e f ? ?)) ?))))"},
        {"x = {a for a in b}", "(expr_stmt x (atom_brace (dictorsetmaker a (comp_for a b ? ?))))"},
        {"x = {a: b for a, b in c}",
         "(expr_stmt x (atom_brace (dictorsetmaker (dictorsetmaker_item a b) (comp_for (exprlist a b) c ? ?))))"},
        {"x = (a for a in b)", "(expr_stmt x (atom_paren (testlist_comp a (comp_for a b ? ?))))"},
        {"x = [a for a in b if lambda: 1]", "(expr_stmt x (atom_bracket (testlist_comp a (comp_for a b (comp_if (lambdef_nocond ? 1 ?) ?) ?))))"},
    });
}

// A bare expression is an expr_stmt with an empty second child. In a = b = c the first target
// stays the first child and expr_stmt_assign_list holds the remaining target with the value last,
// while a single assignment has the value there directly.
TEST_F(Parse, SimpleStatements) {
    // Three dots are one ellipsis token but two dots are two periods, hence the different nodes in
    // the relative imports. A trailing comma after c still makes a list, here with one name.
    // import_as_name is built in from-imports even without an alias, whereas import d leaves a
    // bare name.
    check_table({
        {"a = b = c", "(expr_stmt a (expr_stmt_assign_list b c))"},
        {"a, *b = c", "(expr_stmt (testlist_star_expr a (star_expr b)) c)"},
        {"a += 1", "(expr_stmt a (expr_stmt_augassign += 1))"},
        {"a //= b", "(expr_stmt a (expr_stmt_augassign //= b))"},
        {"a: int", "(expr_stmt a (annassign int ?))"},
        {"a: int = b", "(expr_stmt a (annassign int b))"},
        {"x = yield", "(expr_stmt x (yield_expr ?))"},
        {"del a, b[0]", "(del_stmt (exprlist a (atom_expr_normal b (trailer_bracket 0))))"},
        {"pass; break; continue", "(simple_stmt_2 (pass_stmt) (break_stmt) (continue_stmt))"},
        {"return", "(return_stmt ?)"},
        {"return a, b", "(return_stmt (testlist a b))"},
        {"raise", "(raise_stmt ?)"},
        {"raise E from e", "(raise_stmt (raise_stmt_arg E e))"},
        {"yield from x", "(yield_stmt (yield_expr (yield_arg_from x)))"},
        {"global a, b", "(global_stmt (name_list a b))"},
        {"nonlocal a", "(nonlocal_stmt a)"},
        {"assert x, 'm'", "(assert_stmt x 'm')"},
        {"import a.b as c, d", "(import_name (dotted_as_names (dotted_as_name (dotted_name a b) c) d))"},
        {"from a import *", "(import_from a *)"},
        {"from . import (a, b as c)", "(import_from . (import_as_names (import_as_name a ?) (import_as_name b c)))"},
        {"from ...a.b import c", "(import_from (import_from_2b ... (dotted_name a b)) (import_as_name c ?))"},
        {"from .. import c,", "(import_from (one_or_more_period_or_ellipsis . .) (import_as_names (import_as_name c ?)))"},
    });
}

// Missing parts keep their places as ?, so a consumer can go by position: if_stmt has condition,
// body, elif and else, and funcdef has name, parameters, return annotation, body and a last child
// that stays empty.
TEST_F(Parse, CompoundStatements) {
    // A body of one statement is that statement itself; several become suite_block_stmts on lines
    // of their own and simple_stmt_2 when separated by semicolons. Likewise one statement is the
    // root of a file and two are wrapped in file_input_2. A bare except has ? for its type. A
    // parameter with neither annotation nor default is a plain name, not a typedargslist_name.
    check_table({
        {"if a:\n b\nelif c:\n d\nelse:\n e", "(if_stmt a (expr_stmt b ?) (if_stmt_elif c (expr_stmt d ?)) (expr_stmt e ?))"},
        {"if a: b; c", "(if_stmt a (simple_stmt_2 (expr_stmt b ?) (expr_stmt c ?)) ? ?)"},
        {"while a:\n b\n c\nelse: d", "(while_stmt a (suite_block_stmts (expr_stmt b ?) (expr_stmt c ?)) (expr_stmt d ?))"},
        {"for a, b in c, d: pass", "(for_stmt (exprlist a b) (testlist c d) (pass_stmt) ?)"},
        {"try:\n a\nexcept E as e:\n b\nexcept:\n c\nelse:\n d\nfinally:\n e",
         "(try_stmt (expr_stmt a ?) (try_stmt_except_and_more (try_stmt_except_list (try_stmt_except "
         "(try_stmt_as_name E e) (expr_stmt b ?)) (try_stmt_except ? (expr_stmt c ?))) (expr_stmt d ?) "
         "(try_stmt_finally (expr_stmt e ?))))"},
        {"try: a\nfinally: b", "(try_stmt (expr_stmt a ?) (try_stmt_finally (expr_stmt b ?)))"},
        {"with a as b, c: pass", "(with_stmt (with_stmt_list (with_item a b) c) (pass_stmt))"},
        {"def f(a, b: int = 1, *c, d, **e) -> r:\n  return a",
         "(funcdef f (typedargslist a (typedargslist_name b int 1) (typedargslist_star (tfpdef c ?)) d "
         "(typedargslist_dbl_star e ?)) r (return_stmt a) ?)"},
        {"def f(*, a): pass", "(funcdef f (typedargslist (typedargslist_star ?) a) ? (pass_stmt) ?)"},
        {"class A: pass", "(classdef A ? (pass_stmt) ?)"},
        {"class A(B, metaclass=M): pass", "(classdef A (arglist B (argument metaclass M)) (pass_stmt) ?)"},
        {"@a.b(1)\n@c\ndef f(): pass",
         "(decorated (decorators (decorator (dotted_name a b) (trailer_paren 1)) (decorator c ?)) (funcdef f ? ? (pass_stmt) ?))"},
        {"async def f():\n  async for a in b: pass\n  async with c: pass",
         "(async_stmt (funcdef f ? ? (suite_block_stmts (async_stmt (for_stmt a b (pass_stmt) ?)) "
         "(async_stmt (with_stmt c (pass_stmt)))) ?))"},
        {"x = 1\n\n# c\ny = 2\n", "(file_input_2 (expr_stmt x 1) (expr_stmt y 2))"},
    });
}

// Folding runs before lonely constants are removed, so 1 + 2 in a file becomes 3 and then
// pass_stmt. The pass_stmt keeps the statement's place in its block.
TEST_F(Parse, InputKinds) {
    // Single input: one statement of the prompt; a lonely constant is kept
    // (the prompt prints it) and a blank line is its NEWLINE.
    check_table({
        {"1", "(expr_stmt 1 ?)"},
        {"'doc'", "(expr_stmt 'doc' ?)"},
        {"\n", "NEWLINE"},
        {"if x:\n  y\n", "(if_stmt x (expr_stmt y ?) ? ?)"},
        {"x = 1\ny = 2", "SyntaxError: invalid syntax @2"},
    }, VX_PARSE_SINGLE_INPUT);
    check_table({
        {"1 + 2", "(eval_input 3 (eval_input_2))"},
        {"x, y", "(eval_input (testlist x y) (eval_input_2))"},
        {"", "SyntaxError: invalid syntax @1"},
        {"x = 1", "SyntaxError: invalid syntax @1"},
    }, VX_PARSE_EVAL_INPUT);
    // In a file, lonely constants (doc strings, folded expressions) vanish.
    check_table({
        {"'''doc'''\nx", "(file_input_2 (pass_stmt) (expr_stmt x ?))"},
        {"def f():\n  'doc'\n  return 1", "(funcdef f ? ? (suite_block_stmts (pass_stmt) (return_stmt 1)) ?)"},
        {"1 + 2\nNone\n(1, 2)\nb'x'\nx", "(file_input_2 (pass_stmt) (pass_stmt) (pass_stmt) (pass_stmt) (expr_stmt x ?))"},
    });
}

// The second row runs 3 * 3 = 9, 4 // 3 = 1, 1 % 2 = 1 and 9 - 1 = 8. Integer // and % round
// toward minus infinity: 7 // -2 is -4, and the remainder 7 - 8 = -1 takes the divisor's sign. /
// gives a float even for two integers, so 3 / 2 is 1.5.
TEST_F(Parse, ConstantFolding) {
    // Precedence decides 1 | 2 ^ 3 & 7: 3 & 7 = 3, 2 ^ 3 = 1, 1 | 1 = 1. The minus is applied
    // after the power, so -2 ** 2 is -4. errno.ENOENT.real isn't folded because a second trailer
    // follows the name.
    check_table({
        {"x = 2 ** 10", "(expr_stmt x 1024)"},
        {"x = (1 + 2) * 3 - 4 // 3 % 2", "(expr_stmt x 8)"},
        {"x = 7 // -2, 7 % -2, -7 // 2, -7 % 2", "(expr_stmt x (const_object (-4, -1, -4, 1)))"},
        {"x = 1 | 2 ^ 3 & 7", "(expr_stmt x 1)"},
        {"x = 1 << 3 >> 1, -1 >> 100, 0 << 100", "(expr_stmt x (const_object (4, -1, 0)))"},
        {"x = 2 ** 3 ** 2, -2 ** 2, 2 ** 29", "(expr_stmt x (const_object (512, -4, 536870912)))"},
        {"x = ~5, -(-5), +5", "(expr_stmt x (const_object (-6, 5, 5)))"},
        {"x = 1.5 * 2, 3 / 2, 1 - 0.5, -0.5", "(expr_stmt x (const_object (3.0, 1.5, 0.5, -0.5)))"},
        {"x = -(1 << 29) * 2", "(expr_stmt x -1073741824)"},
        {"x = 1 ** 1000000000", "(expr_stmt x 1)"},
        // Through the run-time operators.
        {"x = 2 ** -1, 2.0 ** 3, 7.0 // 2, 7.5 % 2", "(expr_stmt x (const_object (0.5, 8.0, 3.0, 1.5)))"},
        // errno.NAME is a constant; other attributes are not.
        {"x = errno.ENOENT", "(expr_stmt x 2)"},
        {"x = errno.FOO", "(expr_stmt x (atom_expr_normal errno (trailer_period FOO)))"},
        {"x = errno.ENOENT.real", "(expr_stmt x (atom_expr_normal errno (atom_expr_trailers (trailer_period ENOENT) (trailer_period real))))"},
    });
}

// A fold that raised while parsing would stop a program whose bad line might sit in a try block or
// not run at all. Operands are still folded on their own: the -1 in 1 << -1 and the (-8.0) are
// constants already. 1 + 2 + y keeps its 1 + 2, as the chain is one flat node that includes y.
TEST_F(Parse, FoldingLeavesFailuresToRunTime) {
    // Operations that raise, give complex numbers or are not numbers stay,
    // and a chain is folded whole or not at all.
    check_table({
        {"x = 1 / 0", "(expr_stmt x (term 1 / 0))"},
        {"x = 1 // 0, 1 % 0", "(expr_stmt x (testlist_star_expr (term 1 // 0) (term 1 % 0)))"},
        {"x = 1 << -1", "(expr_stmt x (shift_expr 1 << -1))"},
        {"x = 1 @ 2", "(expr_stmt x (term 1 @ 2))"},
        {"x = 1 + 2j", "(expr_stmt x (arith_expr 1 + (const_object 2j)))"},
        {"x = (-8.0) ** 0.5", "(expr_stmt x (power (const_object -8.0) (const_object 0.5)))"},
        {"x = 1 & 1.5", "(expr_stmt x (and_expr 1 (const_object 1.5)))"},
        {"x = ~1.5", "(expr_stmt x (factor_2 ~ (const_object 1.5)))"},
        {"x = 1.5 / 0", "(expr_stmt x (term (const_object 1.5) / 0))"},
        {"x = 1 + 2 + y", "(expr_stmt x (arith_expr 1 + 2 + y))"},
        {"x = 'a' * 2", "(expr_stmt x (term 'a' * 2))"},
        {"x = True + 1", "(expr_stmt x (arith_expr True + 1))"},
    });
}

TEST_F(Parse, FoldingIsBoundedInSize) {
    // Results beyond the limit are left to run time, and those far beyond it
    // are not even computed: these parse at once, whatever their size.
    static_assert(VX_PARSE_FOLD_MAX_INT_BITS == 128);
    // 2 ** 129 needs 130 bits and stays a power. In 10 ** 10 ** 8 the right-hand power folds to
    // 100000000 and the outer one is left. An unfolded part also blocks what surrounds it: 7 **
    // 1000 * 3 remains a term. Bases -1, 0 and 1 can't grow, so a huge exponent is harmless; an
    // odd one gives (-1) ** 1000000001 = -1.
    check_table({
        {"x = 2 ** 129", "(expr_stmt x (power 2 129))"},
        {"x = 2 ** 1000000000", "(expr_stmt x (power 2 1000000000))"},
        {"x = 10 ** 10 ** 8", "(expr_stmt x (power 10 100000000))"},
        {"x = 1 << 1000000000", "(expr_stmt x (shift_expr 1 << 1000000000))"},
        {"x = 7 ** 1000 * 3", "(expr_stmt x (term (power 7 1000) * 3))"},
        // The trivial bases fold for any exponent.
        {"x = (-1) ** 1000000001, 0 ** 1000000000, 1 ** 999999999", "(expr_stmt x (const_object (-1, 0, 1)))"},
    });
}

// An or chain is read from the left: a false constant before the last operand is dropped and a
// true one ends the chain, so a or 0 or b becomes a or b, and a or 1 or b becomes a or 1.
TEST_F(Parse, LogicalFolding) {
    // and works the other way round: a true constant before the last operand is dropped and a
    // false one ends the chain. What follows the end may go because it would not be evaluated: in
    // True or f() the call disappears. Variables stay, since their truth is unknown while parsing.
    check_table({
        {"x = True or f()", "(expr_stmt x True)"},
        {"x = a or 0 or b", "(expr_stmt x (or_test a b))"},
        {"x = a or 1 or b", "(expr_stmt x (or_test a 1))"},
        {"x = 0 or ''", "(expr_stmt x '')"},
        {"x = a and False and b", "(expr_stmt x (and_test a False))"},
        {"x = 1 and 2 and a", "(expr_stmt x a)"},
        {"x = () and a", "(expr_stmt x (atom_paren ?))"},
        {"x = not False, not 0, not 'a', not ()", "(expr_stmt x (const_object (True, True, False, True)))"},
        {"x = not a", "(expr_stmt x (not_test_2 a))"},
    });
}

// A declaration records the value for the source after it, and later uses are replaced and can
// then fold: X = const(1 << 4) stores 16 and X * 2 becomes 32. The assignment itself stays for FOO
// but turns into pass_stmt for _BAR with its leading underscore, so that declaration assigns
// nothing at run time.
TEST_F(Parse, ConstDeclarations) {
    check_table({
        {"FOO = const(1)\nx = FOO + 1", "(file_input_2 (expr_stmt FOO 1) (expr_stmt x 2))"},
        {"_BAR = const(3)\nx = _BAR", "(file_input_2 (pass_stmt) (expr_stmt x 3))"},
        {"X = const(1 << 4)\ny = X * 2", "(file_input_2 (expr_stmt X 16) (expr_stmt y 32))"},
        {"X = const(1.5)\ny = X", "(file_input_2 (expr_stmt X (const_object 1.5)) (expr_stmt y (const_object 1.5)))"},
        {"X = const((1, 2))\ny = X", "(file_input_2 (expr_stmt X (const_object (1, 2))) (expr_stmt y (const_object (1, 2))))"},
        {"X: int = const(5)\ny = X", "(file_input_2 (expr_stmt X (annassign int 5)) (expr_stmt y 5))"},
        // Only names used as atoms are replaced.
        {"FOO = const(2)\ndef FOO(FOO): a.FOO = FOO",
         "(file_input_2 (expr_stmt FOO 2) (funcdef FOO FOO ? (expr_stmt (atom_expr_normal a (trailer_period FOO)) 2) ?))"},
        // Not declarations: other shapes of assignment and call.
        {"a = b = const(1)", "(expr_stmt a (expr_stmt_assign_list b (atom_expr_normal const (trailer_paren 1))))"},
        {"a.b = const(1)", "(expr_stmt (atom_expr_normal a (trailer_period b)) (atom_expr_normal const (trailer_paren 1)))"},
        {"X = const(1)[0]", "(expr_stmt X (atom_expr_normal const (atom_expr_trailers (trailer_paren 1) (trailer_bracket 0))))"},
        {"X = const(y)", "SyntaxError: not a constant @1"},
        {"X = 1\nY = const(\n  a, b)", "SyntaxError: not a constant @2"},
        {"X = const()", "SyntaxError: not a constant @1"},
    });
}

// Folding works from the inside out: (3, 4) is a constant before the outer tuple looks at its
// items, and 3 * 4 is already 12. One item that isn't constant, like a, leaves the tuple as nodes.
// Lists and sets stay too, because they can be changed and an evaluation has to make a new one.
TEST_F(Parse, ConstantTuples) {
    // The comma makes the tuple, so folding also works without parentheses: in assignments,
    // subscripts, return values and the iterable of a for loop.
    check_table({
        {"x = 1, 2", "(expr_stmt x (const_object (1, 2)))"},
        {"x = (1,)", "(expr_stmt x (const_object (1,)))"},
        {"x = (1, 2, (3, 4))", "(expr_stmt x (const_object (1, 2, (3, 4))))"},
        {"x = ((), 1.5, 'a', None, b'b')", "(expr_stmt x (const_object ((), 1.5, 'a', None, b'b')))"},
        {"x = (1, -2, 3 * 4)", "(expr_stmt x (const_object (1, -2, 12)))"},
        {"x = (a, 1)", "(expr_stmt x (atom_paren (testlist_comp a 1)))"},
        {"x = [1, 2], {1, 2}", "(expr_stmt x (testlist_star_expr (atom_bracket (testlist_comp 1 2)) "
                               "(atom_brace (dictorsetmaker 1 (dictorsetmaker_list 2)))))"},
        {"a[1, 2]", "(expr_stmt (atom_expr_normal a (trailer_bracket (const_object (1, 2)))) ?)"},
        {"return 1, 2", "(return_stmt (const_object (1, 2)))"},
        {"for x in 1, 2: pass", "(for_stmt x (const_object (1, 2)) (pass_stmt) ?)"},
    });
}

TEST_F(Parse, SyntaxErrorsWithTheirLines) {
    check_table({
        // Unmatched brackets.
        {"x = (1", "SyntaxError: invalid syntax @2"},
        {"x = 1)", "SyntaxError: invalid syntax @1"},
        {"x = (1]", "SyntaxError: invalid syntax @1"},
        {"x = [1,\n 2,\n", "SyntaxError: invalid syntax @3"},
        {"}", "SyntaxError: invalid syntax @1"},
        {"f(a\n\nx = 1", "SyntaxError: invalid syntax @3"},
        // Indentation.
        {"  x", "IndentationError: unexpected indent @1"},
        {"x\n  y", "IndentationError: unexpected indent @2"},
        {"if x:\n    y\n  z", "IndentationError: unindent doesn't match any outer indent level @2"},
        {"if x:\ny", "SyntaxError: invalid syntax @2"},
        {"if x:\n", "SyntaxError: invalid syntax @2"},
        // Literals the lexer refused.
        {"x = 'abc", "SyntaxError: invalid syntax @1"},
        {"x = 1\ny = '''abc\n\n", "SyntaxError: invalid syntax @2"},
        {"x = '\\x4'", "SyntaxError: invalid syntax @1"},
        {"x = b'\\777'", "SyntaxError: invalid syntax @1"},
        {"x = '\\N{DASH}'", "NotImplementedError: unicode name escapes"},
        {"x = f'{}'", "SyntaxError: malformed f-string @1"},
        {"x = f'{x!a}'", "SyntaxError: invalid syntax @1"},
        {"x = 1 $ 2", "SyntaxError: invalid syntax @1"},
        // Numbers the number parser refused.
        {"x = 0x", "SyntaxError: invalid syntax for integer with base 16 @1"},
        {"x = 09", "SyntaxError: invalid syntax for integer with base 0 @1"},
        {"\nx = 12abc", "SyntaxError: invalid syntax for integer with base 10 @2"},
        {"x = 0b102", "SyntaxError: invalid syntax for integer with base 2 @1"},
        {"x = 1e", "SyntaxError: invalid syntax for number @1"},
        {"x = 1.5.6", "SyntaxError: invalid syntax for number @1"},
        {"x = 0x1j", "SyntaxError: invalid syntax for number @1"},
        // Grammar.
        {"x = = 1", "SyntaxError: invalid syntax @1"},
        {"a +", "SyntaxError: invalid syntax @1"},
        {"a b", "SyntaxError: invalid syntax @1"},
        {"def f(:\n  pass", "SyntaxError: invalid syntax @1"},
        {"@dec\nx = 1", "SyntaxError: invalid syntax @2"},
        {"try:\n  a\nx = 1", "SyntaxError: invalid syntax @3"},
        {"x = {1: 2, **d}", "SyntaxError: invalid syntax @1"},
        {"a not b", "SyntaxError: invalid syntax @1"},
        {"x = 1\n\n\ny = )", "SyntaxError: invalid syntax @4"},
        {"def f():\n  x = (\n  1 +\n  )\n", "SyntaxError: invalid syntax @4"},
    });
}

TEST_F(Parse, NodesCarryTheLineOfTheirFirstToken) {
    EXPECT_EQ(parse("x = 1\nif a:\n  y = (b +\n   c)\n", VX_PARSE_FILE_INPUT, VX_PARSE_DUMP_LINES),
        "(file_input_2@1 (expr_stmt@1 x 1) (if_stmt@2 a (expr_stmt@3 y (arith_expr@3 b + c)) ? ?))");
    EXPECT_EQ(parse("def f(a,\n      b):\n  pass", VX_PARSE_FILE_INPUT, VX_PARSE_DUMP_LINES),
        "(funcdef@1 f (typedargslist@1 a b) ? (pass_stmt@3) ?)");
}

// In this form a child is indented two spaces more than its node, and the last line ends with a
// newline too. A constant object stays on the line of its node.
TEST_F(Parse, IndentedDump) {
    EXPECT_EQ(parse("x = (a, 1.5)", VX_PARSE_FILE_INPUT, VX_PARSE_DUMP_INDENT | VX_PARSE_DUMP_LINES),
        "expr_stmt@1\n"
        "  x\n"
        "  atom_paren@1\n"
        "    testlist_comp@1\n"
        "      a\n"
        "      const_object@1 1.5\n");
}

TEST_F(Parse, NodeHelpers) {
    vx_parse_node_t one = vx_parse_node_new_small_int(1);
    vx_parse_node_t id = vx_parse_node_new_leaf(VX_PARSE_NODE_ID, VX_QSTR_const);
    vx_parse_node_t str = vx_parse_node_new_leaf(VX_PARSE_NODE_STRING, VX_QSTR_);
    vx_parse_node_t none = vx_parse_node_new_leaf(VX_PARSE_NODE_TOKEN, VX_TOKEN_KW_NONE);
    vx_parse_node_t ellipsis = vx_parse_node_new_leaf(VX_PARSE_NODE_TOKEN, VX_TOKEN_ELLIPSIS);
    vx_parse_node_t plus = vx_parse_node_new_leaf(VX_PARSE_NODE_TOKEN, VX_TOKEN_OP_PLUS);
    EXPECT_TRUE(vx_parse_node_is_const(one) && vx_parse_node_is_const_true(one));
    EXPECT_TRUE(vx_parse_node_is_const(str) && vx_parse_node_is_const_false(str));
    EXPECT_TRUE(vx_parse_node_is_const_false(none) && vx_parse_node_is_const_true(ellipsis));
    // A name's value isn't known while parsing, an operator is no value, and the null node stands
    // for a missing child, so none of the three counts as a constant.
    EXPECT_FALSE(vx_parse_node_is_const(id) || vx_parse_node_is_const(plus) || vx_parse_node_is_const(VX_PARSE_NODE_NULL));
    EXPECT_EQ(vx_parse_node_convert_to_obj(one), VX_OBJ_NEW_SMALL_INT(1));
    EXPECT_EQ(vx_parse_node_convert_to_obj(str), VX_OBJ_NEW_QSTR(VX_QSTR_));
    EXPECT_EQ(vx_parse_node_convert_to_obj(none), vx_const_none);
    EXPECT_EQ(vx_parse_node_convert_to_obj(ellipsis), vx_const_ellipsis);

    vx_parse_node_t *nodes;
    vx_parse_node_t pn = VX_PARSE_NODE_NULL;
    // vx_parse_node_extract_list evens out the collapsed shapes: a null node gives no items, a
    // node of another kind gives a list of one, and a node of the asked rule gives its children.
    // Callers can then loop without checking which shape they got.
    EXPECT_EQ(vx_parse_node_extract_list(&pn, RULE_testlist, &nodes), 0u);
    pn = one;
    EXPECT_EQ(vx_parse_node_extract_list(&pn, RULE_testlist, &nodes), 1u);
    EXPECT_EQ(nodes[0], one);
    vx_lexer_t *lex = vx_lexer_new_from_str_len(VX_QSTR__lt_string_gt_, "a, b, c", 7, 0);
    vx_parse_tree_t tree = vx_parse(lex, VX_PARSE_EVAL_INPUT);
    // The root is eval_input, whose first child is the expression, here the testlist. Its children
    // are read before the clear below releases the tree.
    pn = vx_parse_node_struct(tree.root)->nodes[0];
    ASSERT_EQ(vx_parse_node_extract_list(&pn, RULE_testlist, &nodes), 3u);
    EXPECT_TRUE(vx_parse_node_is_id(nodes[2]));
    vx_parse_tree_clear(&tree);
    // Clearing also resets the handle, so the freed chunk can't be reached through it.
    EXPECT_EQ(tree.chunk, nullptr);
}

// ---- Ownership and memory -------------------------------------------------------------

// A memory reader that counts how often it is closed.
int reader_closes;
// Passed as the data of the outer reader, it lets both functions below find the reader they
// forward to.
struct counting_reader_t {
    vx_reader_t inner;
};
vx_uint_t counting_readbyte(void *data) {
    vx_reader_t *inner = &static_cast<counting_reader_t *>(data)->inner;
    return inner->readbyte(inner->data);
}
void counting_close(void *data) {
    vx_reader_t *inner = &static_cast<counting_reader_t *>(data)->inner;
    // The real reader is closed first and the call counted after, so the count stands for closes
    // that were carried out.
    inner->close(inner->data);
    reader_closes++;
}

TEST_F(Parse, TheLexerIsFreedOnEveryPath) {
    const char *sources[] = {
        "x = 1",                       // success
        "x = (",                       // syntax error
        "x = 1\ny = '\\N{DASH}'",      // raised by the lexer while parsing
        "'\\N{DASH}'",                 // raised by the lexer while being made
        "x = 0x",                      // raised by the number parser
        "X = const(y)",                // raised by a const() declaration
    };
    for (const char *src : sources) {
        reader_closes = 0;
        // The lexer's reader refers to this object by address, and static storage keeps it in
        // place when a raise jumps out of the lambda.
        static counting_reader_t counting;
        vx_obj_t exc = catch_raise([&] {
            vx_reader_new_mem(&counting.inner, reinterpret_cast<const byte *>(src), strlen(src), 0);
            vx_reader_t reader = {&counting, counting_readbyte, counting_close};
            // The fourth source already raises here, before a lexer is returned for vx_parse to
            // take over, so vx_lexer_new has to close the reader itself.
            vx_lexer_t *lex = vx_lexer_new(VX_QSTR__lt_string_gt_, reader);
            vx_parse_tree_t tree = vx_parse(lex, VX_PARSE_FILE_INPUT);
            vx_parse_tree_clear(&tree);
        });
        // 0 would mean a leaked reader and 2 a double close.
        EXPECT_EQ(reader_closes, 1) << src << (exc ? " raised " + exception_text(exc) : "");
    }
}

TEST_F(Parse, ParsingAndClearingLeavesTheHeapAsItWas) {
    // Everything the parser owns is freed explicitly: stacks, lexer, reader
    // buffer, const() table and, on clearing, every node chunk.
    std::string src;
    // Names repeat by i % 7 and i % 5, so 200 rounds enlarge the tree and declare X0 to X6 many
    // times without adding many new names. The list, call and keyword argument bring different
    // rules onto the parser's stacks.
    for (int i = 0; i < 200; i++) {
        src += "X" + std::to_string(i % 7) + " = const(" + std::to_string(i) + ")\n";
        src += "if a" + std::to_string(i % 5) + ":\n  b = [c, d](e, f=X3) + " + std::to_string(i) + "\n";
    }
    auto run = [&] {
        char *copy = static_cast<char *>(m_malloc(src.size()));
        memcpy(copy, src.data(), src.size());
        // The copy comes from the VM's heap, and the last argument gives its size so that the
        // reader frees it; freeing it here as well would release it twice. Elsewhere that argument
        // is 0, as the text belongs to the caller.
        vx_lexer_t *lex = vx_lexer_new_from_str_len(VX_QSTR__lt_string_gt_, copy, src.size(), src.size());
        vx_parse_tree_t tree = vx_parse(lex, VX_PARSE_FILE_INPUT);
        EXPECT_NE(tree.chunk, nullptr);
        vx_parse_tree_clear(&tree);
    };
    run(); // interns the names once
    gc_info_t before, after;
    // Interned names outlive a parse, so a first run that adds them would look like a leak. No
    // collection is requested between the two readings, so that a block dropped without being
    // freed counts as used.
    gc_info(&before);
    run();
    gc_info(&after);
    EXPECT_EQ(after.used, before.used);
}

class ParseSmallHeap : public Parse {
protected:
    // GoogleTest builds the fixture before it calls SetUp, so the size is set in time for a heap
    // made there.
    ParseSmallHeap() {
        heap_size = 32 * 1024;
    }
};

TEST_F(ParseSmallHeap, TreesSurviveCollectionsDuringParsing) {
    // The tree under construction is larger than what the heap can hold
    // beside the garbage of a parse, so collections run while it grows.
    std::string src, expected = "(file_input_2";
    for (int i = 0; i < 300; i++) {
        std::string n = std::to_string(i);
        // w keeps the tuple from folding, and the text is longer than 10 bytes, so each statement
        // hangs a string object on the tree. If a collection missed the objects held by the
        // unfinished tree, their text in the final dump could come out wrong.
        src += "v" + n + " = (w, " + n + ", 'text number " + n + "')\n";
        expected += " (expr_stmt v" + n + " (atom_paren (testlist_comp w " + n + " (const_object 'text number " + n + "'))))";
    }
    EXPECT_EQ(parse(src), expected + ")");
}

TEST_F(ParseSmallHeap, RunningOutOfMemoryRaisesAndParsingGoesOn) {
    // Nesting deep enough to use up the heap and all the port heap can lend.
    std::string src = std::string(100000, '[') + std::string(100000, ']');
    // rfind with position 0 tests for a prefix, as the size at the end of the message depends on
    // which allocation failed. The second parse shows that the heap can be used again after the
    // failure.
    EXPECT_EQ(parse(src).rfind("MemoryError: memory allocation failed, allocating ", 0), 0u);
    EXPECT_EQ(parse("x = [[1]]"), "(expr_stmt x (atom_bracket (atom_bracket 1)))");
}

class ParseBigHeap : public Parse {
protected:
    ParseBigHeap() {
        heap_size = 1024 * 1024;
    }
};

TEST_F(ParseBigHeap, DeepNestingCostsHeapNotMachineStack) {
    // The parser does not recurse: 1000 nested parentheses parse like one
    // pair, under a machine-stack limit that leaves little room.
    vx_stack_set_limit(vx_stack_usage() + 16 * 1024);
    // 16 KiB over 1000 levels is about 16 bytes a level, too little for a recursive parser. The
    // parentheses collapse to 1, so the dump stays shallow and doesn't hit the limit itself.
    EXPECT_EQ(parse("x = " + std::string(1000, '(') + "1" + std::string(1000, ')')), "(expr_stmt x 1)");
    std::string nested = std::string(1000, '(') + "a," + std::string(1000, ')');
    // The comma sits in the innermost pair, so the 999 pairs around it vanish and one atom_paren
    // is left. The 27 characters end inside the name testlist_comp.
    EXPECT_EQ(parse(nested + " = 1").substr(0, 27), "(expr_stmt (atom_paren (tes");
    // The dump does recurse, and stops at the stack check.
    std::string lists = "x = " + std::string(1000, '[') + std::string(1000, ']');
    // Brackets keep a node each, so this tree really is 1000 deep. The error has no line since it
    // comes from the dump, after the parse has succeeded.
    EXPECT_EQ(parse(lists), "RuntimeError: maximum recursion depth exceeded");
}

} // namespace
