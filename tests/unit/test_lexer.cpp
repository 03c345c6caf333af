// The lexer: every token class, indentation, literals with their escapes,
// the f-string rewrite and the error tokens, compared as whole token streams.
#include <string>
#include <vector>

#include "py/lexer.h"
#include "py/vxprint.h"
#include "tests/unit/test_support.h"

namespace {

class Lexer : public VmTest {};

void append_to_string(void *data, const char *str, size_t len) {
    static_cast<std::string *>(data)->append(str, len);
}

// The whole token stream of src, or the exception text if lexing raised.
std::string lex(const std::string &src, unsigned flags = 0) {
    std::string out;
    vx_print_t print = {&out, append_to_string};
    vx_obj_t exc = catch_raise([&] {
        vx_lexer_t *lx = vx_lexer_new_from_str_len(VX_QSTR__lt_string_gt_, src.data(), src.size(), 0);
        vx_lexer_dump(&print, lx, flags);
        vx_lexer_free(lx);
    });
    return exc != VX_OBJ_NULL ? exception_text(exc) : out;
}

struct Case {
    const char *src;
    const char *tokens;
};

void check_table(const std::vector<Case> &cases, unsigned flags = 0) {
    for (const Case &c : cases) {
        EXPECT_EQ(lex(c.src, flags), c.tokens) << "source: " << c.src;
    }
}

TEST_F(Lexer, NamesAndKeywords) {
    check_table({
        {"abc _x x1 \xc3\xa9t\xc3\xa9", "NAME(abc) NAME(_x) NAME(x1) NAME(\\xc3\\xa9t\\xc3\\xa9) NEWLINE END"},
        {"False None True and as assert async await break class continue def del elif else except",
         "False None True and as assert async await break class continue def del elif else except NEWLINE END"},
        {"finally for from global if import in is lambda nonlocal not or pass raise return try while with yield",
         "finally for from global if import in is lambda nonlocal not or pass raise return try while with yield "
         "NEWLINE END"},
        // Near misses of keywords are names; __debug__ is the keyword True.
        {"iff Tru classy _if yields __debug__", "NAME(iff) NAME(Tru) NAME(classy) NAME(_if) NAME(yields) True NEWLINE END"},
    });
}

TEST_F(Lexer, OperatorsAndDelimiters) {
    check_table({
        {"( ) [ ] { } , ; ~ : := = == != -> ...", "( ) [ ] { } , ; ~ : := = == != -> ... NEWLINE END"},
        {"< <= << <<= > >= >> >>=", "< <= << <<= > >= >> >>= NEWLINE END"},
        {"* *= ** **= / /= // //= % %= @ @=", "* *= ** **= / /= // //= % %= @ @= NEWLINE END"},
        {"+ += - -= & &= | |= ^ ^=", "+ += - -= & &= | |= ^ ^= NEWLINE END"},
        // Longest match without spaces.
        {"a<<=b**-c//=d->e", "NAME(a) <<= NAME(b) ** - NAME(c) //= NAME(d) -> NAME(e) NEWLINE END"},
        {"a=-1<-2", "NAME(a) = - INT(1) < - INT(2) NEWLINE END"},
        // Two dots are two periods; only three make an ellipsis.
        {"a..b", "NAME(a) . . NAME(b) NEWLINE END"},
        {"a....b", "NAME(a) ... . NAME(b) NEWLINE END"},
        // Characters that are no token, and '!' without '='.
        {"a ! b", "NAME(a) INVALID NAME(b) NEWLINE END"},
        {"$ ? `", "INVALID INVALID INVALID NEWLINE END"},
    });
}

TEST_F(Lexer, Numbers) {
    check_table({
        {"0 7 123 1_000 0x1e5 0X_ff 0b101 0O17", "INT(0) INT(7) INT(123) INT(1000) INT(0x1e5) INT(0Xff) INT(0b101) INT(0O17) NEWLINE END"},
        {"1e5 1E+5 2e-3 1. .5 1.5 1j 2.5J 1_0.0_1", "FLOAT(1e5) FLOAT(1e+5) FLOAT(2e-3) FLOAT(1.) FLOAT(.5) FLOAT(1.5) FLOAT(1j) FLOAT(2.5J) FLOAT(10.01) NEWLINE END"},
        // In a forced integer e is a digit, so a sign after it is an operator.
        {"0xe+1", "INT(0xe) + INT(1) NEWLINE END"},
        // Malformed forms are gathered whole; the parser reports them.
        {"12abc 1.5.6 0x 09 1e", "INT(12abc) FLOAT(1.5.6) INT(0x) INT(09) FLOAT(1e) NEWLINE END"},
        {"x.5 x .5", "NAME(x) FLOAT(.5) NAME(x) FLOAT(.5) NEWLINE END"},
        {"1if", "INT(1if) NEWLINE END"},
    });
}

TEST_F(Lexer, StringLiteralsAndEscapes) {
    check_table({
        {"'ab' \"cd\" '''ef''' \"\"\"gh\"\"\"", "STRING(abcdefgh) NEWLINE END"},
        {"'ab' b'cd'", "STRING(ab) BYTES(cd) NEWLINE END"},
        {"b'ab' 'cd' b'ef'", "BYTES(ab) STRING(cd) BYTES(ef) NEWLINE END"},
        {"u'a' r'\\n' b'\\n' rb'\\x' br'\\'' R'x'", "STRING(a\\\\n) BYTES(\\n\\\\x\\\\') NAME(R) STRING(x) NEWLINE END"},
        {"'\\a\\b\\f\\n\\r\\t\\v\\\\\\'\\\"'", "STRING(\\x07\\x08\\x0c\\n\\x0d\\x09\\x0b\\\\'\") NEWLINE END"},
        {"'\\x41\\101\\u0041\\U00000041\\0'", "STRING(AAAA\\x00) NEWLINE END"},
        {"'\\u1234' b'\\u1234'", "STRING(\\xe1\\x88\\xb4) BYTES(\\\\u1234) NEWLINE END"},
        {"'\\xff' b'\\xff'", "STRING(\\xc3\\xbf) BYTES(\\xff) NEWLINE END"},
        // \x takes exactly two digits; octal at most three in all.
        {"b'\\x100' '\\1234'", "BYTES(\\x100) STRING(S4) NEWLINE END"},
        {"'\\400'", "STRING(\\xc4\\x80) NEWLINE END"},
        // Unknown escapes keep their backslash.
        {"'\\q\\8\\ '", "STRING(\\\\q\\\\8\\\\ ) NEWLINE END"},
        {"'''a\nb''' 'c\\\nd'", "STRING(a\\nbcd) NEWLINE END"},
        {"\"it's\" '\\'' '''x'' '''", "STRING(it's'x'' ) NEWLINE END"},
        // Adjacent literals join across lines inside brackets only.
        {"('a'\n 'b')", "( STRING(ab) ) NEWLINE END"},
        {"'a'\n'b'", "STRING(a) NEWLINE STRING(b) NEWLINE END"},
    });
    // NUL bytes: kept in literals, invalid elsewhere.
    EXPECT_EQ(lex(std::string("'a\0b' b'\0'", 10)), "STRING(a\\x00b) BYTES(\\x00) NEWLINE END");
    EXPECT_EQ(lex(std::string("a\0b", 3)), "NAME(a) INVALID NAME(b) NEWLINE END");
}

TEST_F(Lexer, FStringsBecomeFormatCalls) {
    check_table({
        {"f'a{x}b'", "STRING(a{}b) . NAME(format) ( ( NAME(x) ) , ) NEWLINE END"},
        {"f'{x=}'", "STRING(x={}) . NAME(format) ( ( NAME(x) ) , ) NEWLINE END"},
        {"f'{{x}}'", "STRING({{x}}) . NAME(format) ( ) NEWLINE END"},
        {"f'plain'", "STRING(plain) . NAME(format) ( ) NEWLINE END"},
        {"f'a{x!r:>4}b'", "STRING(a{!r:>4}b) . NAME(format) ( ( NAME(x) ) , ) NEWLINE END"},
        {"f'{a!=b}'", "STRING({}) . NAME(format) ( ( NAME(a) != NAME(b) ) , ) NEWLINE END"},
        {"f'{x!a}'", "STRING({}) . NAME(format) ( ( NAME(x) INVALID NAME(a) ) , ) NEWLINE END"},
        {"f'{d[1:2]}'", "STRING({}) . NAME(format) ( ( NAME(d) [ INT(1) : INT(2) ] ) , ) NEWLINE END"},
        {"f'{x:{w}}'", "STRING({:{}}) . NAME(format) ( ( NAME(x) ) , ( NAME(w) ) , ) NEWLINE END"},
        // Plain parts share the one format call.
        {"'{}' f'{x}' 'y'", "STRING({}{}y) . NAME(format) ( ( NAME(x) ) , ) NEWLINE END"},
        {"rf'\\n{x}' fr'{y}'", "STRING(\\\\n{}{}) . NAME(format) ( ( NAME(x) ) , ( NAME(y) ) , ) NEWLINE END"},
        // The rest of the line follows the call.
        {"f'{x}' + y\nz", "STRING({}) . NAME(format) ( ( NAME(x) ) , ) + NAME(y) NEWLINE NAME(z) NEWLINE END"},
        // An f-string inside an f-string is rewritten while being re-read.
        {"f'{f\"<{y}>\"}'",
         "STRING({}) . NAME(format) ( ( STRING(<{}>) . NAME(format) ( ( NAME(y) ) , ) ) , ) NEWLINE END"},
        {"f'{}' f'{=}'", "MALFORMED_FSTRING . NAME(format) ( ( ) , ( ) , ) NEWLINE END"},
    });
}

TEST_F(Lexer, IndentationAndLines) {
    check_table({
        {"", "END"},
        {"x", "NAME(x) NEWLINE END"},
        {"if x:\n  y\nz\n", "if NAME(x) : NEWLINE INDENT NAME(y) NEWLINE DEDENT NAME(z) NEWLINE END"},
        {"if a:\n if b:\n  c\nd", "if NAME(a) : NEWLINE INDENT if NAME(b) : NEWLINE INDENT NAME(c) NEWLINE DEDENT DEDENT NAME(d) NEWLINE END"},
        // Open blocks close before END.
        {"if a:\n  b", "if NAME(a) : NEWLINE INDENT NAME(b) NEWLINE DEDENT END"},
        // A tab at column 1 indents to 8, the same as eight spaces.
        {"if x:\n\ty\n        z", "if NAME(x) : NEWLINE INDENT NAME(y) NEWLINE NAME(z) NEWLINE DEDENT END"},
        // Blank and comment-only lines give nothing.
        {"x\n\n   \n# c\n      # d\ny # e", "NAME(x) NEWLINE NAME(y) NEWLINE END"},
        // No newlines inside brackets; a backslash continues any line.
        {"(a,\n b)\nc", "( NAME(a) , NAME(b) ) NEWLINE NAME(c) NEWLINE END"},
        {"a = \\\n  1", "NAME(a) = INT(1) NEWLINE END"},
        {"if x:\n    y\n  z", "if NAME(x) : NEWLINE INDENT NAME(y) DEDENT_MISMATCH DEDENT NAME(z) NEWLINE END"},
        // An indented first line starts with INDENT.
        {"  x", "INDENT NEWLINE END"},
    });
}

TEST_F(Lexer, PositionsAndLineEnds) {
    const char *expected = "1:1 NAME(x)\n1:3 =\n1:5 INT(1)\n1:7 NEWLINE\n2:1 END\n";
    EXPECT_EQ(lex("x = 1 \r\n", VX_LEXER_DUMP_POSITIONS), expected);
    EXPECT_EQ(lex("x = 1 \r", VX_LEXER_DUMP_POSITIONS), expected);
    EXPECT_EQ(lex("x = 1 \n", VX_LEXER_DUMP_POSITIONS), expected);
    // Without a final newline one is supplied, positioned after the text.
    EXPECT_EQ(lex("x = 1 ", VX_LEXER_DUMP_POSITIONS), expected);
    // Tab stops every 8 columns; CR alone ends a line.
    EXPECT_EQ(lex("a\tb\rc", VX_LEXER_DUMP_POSITIONS), "1:1 NAME(a)\n1:9 NAME(b)\n1:10 NEWLINE\n2:1 NAME(c)\n2:2 NEWLINE\n3:1 END\n");
    // A NEWLINE carries the position of the end of the line it ends; a
    // literal spanning lines carries its start.
    EXPECT_EQ(lex("s = '''a\nb''' # c\nt", VX_LEXER_DUMP_POSITIONS),
        "1:1 NAME(s)\n1:3 =\n1:5 STRING(a\\nb)\n2:9 NEWLINE\n3:1 NAME(t)\n3:2 NEWLINE\n4:1 END\n");
}

TEST_F(Lexer, MalformedLiterals) {
    check_table({
        // Unterminated: end of input, or a newline in a single-quoted literal.
        {"'abc", "LONELY_STRING_OPEN NEWLINE END"},
        {"x = \"abc\ny", "NAME(x) = LONELY_STRING_OPEN NEWLINE NAME(y) NEWLINE END"},
        {"'''abc\n", "LONELY_STRING_OPEN END"},
        {"'abc\\", "LONELY_STRING_OPEN END"},
        // Missing digits, values out of range.
        {"'\\x4' 'ok'", "INVALID NEWLINE END"},
        {"'\\u12x'", "INVALID NEWLINE END"},
        {"'\\U0011ffff'", "INVALID NEWLINE END"},
        {"'\\U0010ffff'", "STRING(\\xf4\\x8f\\xbf\\xbf) NEWLINE END"},
        {"b'\\400'", "INVALID NEWLINE END"},
        {"b'\\x4g'", "INVALID NEWLINE END"},
    });
    EXPECT_EQ(lex("'\\N{EM DASH}'"), "NotImplementedError: unicode name escapes");
    // Raised while making the lexer (first token) or later, the lexer's reader
    // is released either way.
    EXPECT_EQ(lex("x = '\\N{EM DASH}'"), "NotImplementedError: unicode name escapes");
}

TEST_F(Lexer, LongLiteralsAndDeepIndentationGrowTheirBuffers) {
    std::string body(5000, 'q');
    EXPECT_EQ(lex("'" + body + "'"), "STRING(" + body + ") NEWLINE END");
    std::string src, expected;
    for (int depth = 0; depth < 40; depth++) {
        src += std::string(depth, ' ') + "if x:\n";
        expected += "if NAME(x) : NEWLINE INDENT ";
    }
    src += std::string(40, ' ') + "y\n";
    expected += "NAME(y) NEWLINE";
    for (int depth = 0; depth < 40; depth++) {
        expected += " DEDENT";
    }
    EXPECT_EQ(lex(src), expected + " END");
}

} // namespace
