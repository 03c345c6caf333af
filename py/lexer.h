// The lexer: Python source bytes to tokens, one token at a time.
//
// It tracks line and column, produces the indentation tokens, joins adjacent
// string literals, resolves escapes, and rewrites f-strings into a plain
// string followed by a .format(...) call by feeding the call's text back into
// its own input. It never raises for bad input: malformed input gives one of
// the error token kinds, which the parser turns into the right exception.
#pragma once

#include "py/obj.h"
#include "py/reader.h"

// Token kinds. The grammar tables store these numbers, and the ranges below
// are relied on: binary operators fold by (kind - 36) into the binary-operator
// numbers, unary + and - by (kind - 63), and the augmented assignments map in
// order onto the in-place operators.
enum vx_token_kind_t : uint8_t {
    VX_TOKEN_END,
    VX_TOKEN_INVALID,
    VX_TOKEN_DEDENT_MISMATCH,
    VX_TOKEN_LONELY_STRING_OPEN,
    VX_TOKEN_MALFORMED_FSTRING,

    VX_TOKEN_NEWLINE,
    VX_TOKEN_INDENT,
    VX_TOKEN_DEDENT,

    VX_TOKEN_NAME,
    VX_TOKEN_INTEGER,
    VX_TOKEN_FLOAT_OR_IMAG,
    VX_TOKEN_STRING,
    VX_TOKEN_BYTES,

    VX_TOKEN_ELLIPSIS,

    VX_TOKEN_KW_FALSE,
    VX_TOKEN_KW_NONE,
    VX_TOKEN_KW_TRUE,
    VX_TOKEN_KW___DEBUG__,
    VX_TOKEN_KW_AND,
    VX_TOKEN_KW_AS,
    VX_TOKEN_KW_ASSERT,
    VX_TOKEN_KW_ASYNC,
    VX_TOKEN_KW_AWAIT,
    VX_TOKEN_KW_BREAK,
    VX_TOKEN_KW_CLASS,
    VX_TOKEN_KW_CONTINUE,
    VX_TOKEN_KW_DEF,
    VX_TOKEN_KW_DEL,
    VX_TOKEN_KW_ELIF,
    VX_TOKEN_KW_ELSE,
    VX_TOKEN_KW_EXCEPT,
    VX_TOKEN_KW_FINALLY,
    VX_TOKEN_KW_FOR,
    VX_TOKEN_KW_FROM,
    VX_TOKEN_KW_GLOBAL,
    VX_TOKEN_KW_IF,
    VX_TOKEN_KW_IMPORT,
    VX_TOKEN_KW_IN,
    VX_TOKEN_KW_IS,
    VX_TOKEN_KW_LAMBDA,
    VX_TOKEN_KW_NONLOCAL,
    VX_TOKEN_KW_NOT,
    VX_TOKEN_KW_OR,
    VX_TOKEN_KW_PASS,
    VX_TOKEN_KW_RAISE,
    VX_TOKEN_KW_RETURN,
    VX_TOKEN_KW_TRY,
    VX_TOKEN_KW_WHILE,
    VX_TOKEN_KW_WITH,
    VX_TOKEN_KW_YIELD,

    VX_TOKEN_OP_ASSIGN,
    VX_TOKEN_OP_TILDE,

    // Order of these six matters: they are the comparison operators.
    VX_TOKEN_OP_LESS,
    VX_TOKEN_OP_MORE,
    VX_TOKEN_OP_DBL_EQUAL,
    VX_TOKEN_OP_LESS_EQUAL,
    VX_TOKEN_OP_MORE_EQUAL,
    VX_TOKEN_OP_NOT_EQUAL,

    // Order of these 13 matters: they are the binary operators.
    VX_TOKEN_OP_PIPE,
    VX_TOKEN_OP_CARET,
    VX_TOKEN_OP_AMPERSAND,
    VX_TOKEN_OP_DBL_LESS,
    VX_TOKEN_OP_DBL_MORE,
    VX_TOKEN_OP_PLUS,
    VX_TOKEN_OP_MINUS,
    VX_TOKEN_OP_STAR,
    VX_TOKEN_OP_AT,
    VX_TOKEN_OP_DBL_SLASH,
    VX_TOKEN_OP_SLASH,
    VX_TOKEN_OP_PERCENT,
    VX_TOKEN_OP_DBL_STAR,

    // Order of these 13 matters: they are the augmented assignments.
    VX_TOKEN_DEL_PIPE_EQUAL,
    VX_TOKEN_DEL_CARET_EQUAL,
    VX_TOKEN_DEL_AMPERSAND_EQUAL,
    VX_TOKEN_DEL_DBL_LESS_EQUAL,
    VX_TOKEN_DEL_DBL_MORE_EQUAL,
    VX_TOKEN_DEL_PLUS_EQUAL,
    VX_TOKEN_DEL_MINUS_EQUAL,
    VX_TOKEN_DEL_STAR_EQUAL,
    VX_TOKEN_DEL_AT_EQUAL,
    VX_TOKEN_DEL_DBL_SLASH_EQUAL,
    VX_TOKEN_DEL_SLASH_EQUAL,
    VX_TOKEN_DEL_PERCENT_EQUAL,
    VX_TOKEN_DEL_DBL_STAR_EQUAL,

    VX_TOKEN_DEL_PAREN_OPEN,
    VX_TOKEN_DEL_PAREN_CLOSE,
    VX_TOKEN_DEL_BRACKET_OPEN,
    VX_TOKEN_DEL_BRACKET_CLOSE,
    VX_TOKEN_DEL_BRACE_OPEN,
    VX_TOKEN_DEL_BRACE_CLOSE,
    VX_TOKEN_DEL_COMMA,
    VX_TOKEN_DEL_COLON,
    VX_TOKEN_DEL_PERIOD,
    VX_TOKEN_DEL_SEMICOLON,
    VX_TOKEN_DEL_EQUAL,
    VX_TOKEN_DEL_MINUS_MORE,

    VX_TOKEN_NUMBER_OF,
};
static_assert(VX_TOKEN_KW_FALSE == 14 && VX_TOKEN_KW_YIELD == 49);
static_assert(VX_TOKEN_OP_ASSIGN == 50 && VX_TOKEN_OP_DBL_STAR == 70);
static_assert(VX_TOKEN_DEL_PIPE_EQUAL == 71 && VX_TOKEN_DEL_DBL_STAR_EQUAL == 83);
static_assert(VX_TOKEN_DEL_PAREN_OPEN == 84 && VX_TOKEN_DEL_MINUS_MORE == 95 && VX_TOKEN_NUMBER_OF == 96);

// A character of the lexer's window: a byte 0..255, or the end of input.
// A NUL byte in the source is an ordinary character (kept in string literals,
// invalid elsewhere); the end of input is a value no byte can take.
#define VX_LEXER_CHR_EOF (0x100u)

struct vx_lexer_t {
    qstr source_name;
    vx_reader_t reader;

    // The current character and two of look-ahead.
    uint32_t chr0;
    uint32_t chr1;
    uint32_t chr2;

    // Position of chr0, both 1-based.
    size_t line;
    size_t column;

    // Pending INDENT (> 0) or DEDENT (< 0) tokens.
    vx_int_t emit_dent;
    // Depth of open (, [ and {.
    vx_int_t nested_bracket_level;

    // Stack of indentation columns (0-based).
    size_t alloc_indent_level;
    size_t num_indent_level;
    uint16_t *indent_level;

    // The current token.
    size_t tok_line;
    size_t tok_column;
    vx_token_kind_t tok_kind;
    // Its text: name, number digits, decoded string or bytes.
    vstr_t vstr;

    // Characters read before the reader's (the f-string rewrite feeds its
    // .format(...) call through here); idx is the read position, 0 when idle.
    vstr_t inject_chrs;
    size_t inject_chrs_idx;
    // The .format(...) argument text of the f-strings of the current token.
    vstr_t fstring_args;
};

// A lexer over a reader, positioned on the first token. It owns the reader.
vx_lexer_t *vx_lexer_new(qstr src_name, vx_reader_t reader);
// A lexer over a byte buffer (see vx_reader_new_mem for free_len).
vx_lexer_t *vx_lexer_new_from_str_len(qstr src_name, const char *str, size_t len, size_t free_len);
// A lexer over a file, named after it.
vx_lexer_t *vx_lexer_new_from_file(qstr filename);

// Advances to the next token: tok_kind, tok_line, tok_column and vstr.
void vx_lexer_to_next(vx_lexer_t *lex);
// Closes the reader and frees the lexer; tolerates null.
void vx_lexer_free(vx_lexer_t *lex);

// Debug listing of the token stream: the tokens from the current one to END.
// By default one line, tokens separated by spaces: keywords, operators and
// delimiters as their text, the rest by kind with their text in parentheses,
// e.g. NAME(x) = INT(1) NEWLINE END. With VX_LEXER_DUMP_POSITIONS, one token
// per line preceded by line:column.
#define VX_LEXER_DUMP_POSITIONS (1)
void vx_lexer_dump(const vx_print_t *print, vx_lexer_t *lex, unsigned flags);
// The name the dump gives a token kind (NAME, INT, NEWLINE, ...), or its text.
const char *vx_lexer_token_name(vx_token_kind_t kind);
