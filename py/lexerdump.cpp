// Debug listing of a lexer's token stream.
#include "py/lexer.h"
#include "py/vxprint.h"

// Names of the token kinds as the dump shows them: the kinds that carry text
// by kind, keywords, operators and delimiters by their spelling.
static const char *const token_names[] = {
    "END", "INVALID", "DEDENT_MISMATCH", "LONELY_STRING_OPEN", "MALFORMED_FSTRING",
    "NEWLINE", "INDENT", "DEDENT",
    "NAME", "INT", "FLOAT", "STRING", "BYTES",
    "...",
    "False", "None", "True", "__debug__", "and", "as", "assert", "async", "await", "break", "class",
    "continue", "def", "del", "elif", "else", "except", "finally", "for", "from", "global", "if",
    "import", "in", "is", "lambda", "nonlocal", "not", "or", "pass", "raise", "return", "try",
    "while", "with", "yield",
    ":=", "~",
    "<", ">", "==", "<=", ">=", "!=",
    "|", "^", "&", "<<", ">>", "+", "-", "*", "@", "//", "/", "%", "**",
    "|=", "^=", "&=", "<<=", ">>=", "+=", "-=", "*=", "@=", "//=", "/=", "%=", "**=",
    "(", ")", "[", "]", "{", "}", ",", ":", ".", ";", "=", "->",
};
static_assert(VX_ARRAY_SIZE(token_names) == VX_TOKEN_NUMBER_OF);

const char *vx_lexer_token_name(vx_token_kind_t kind) {
    return kind < VX_TOKEN_NUMBER_OF ? token_names[kind] : "?";
}

// Prints token text with the bytes that would not read back escaped, so that
// every dump is one line of printable ASCII per token.
static void print_escaped(const vx_print_t *print, const char *s, size_t len) {
    for (size_t i = 0; i < len; i++) {
        unsigned char c = (unsigned char)s[i];
        if (c == '\\' || c == '(' || c == ')') {
            vx_printf(print, "\\%c", c);
        } else if (c == '\n') {
            vx_print_str(print, "\\n");
        } else if (c >= 0x20 && c < 0x7f) {
            print->print_strn(print->data, reinterpret_cast<const char *>(&c), 1);
        } else {
            vx_printf(print, "\\x%02x", c);
        }
    }
}

void vx_lexer_dump(const vx_print_t *print, vx_lexer_t *lex, unsigned flags) {
    bool positions = (flags & VX_LEXER_DUMP_POSITIONS) != 0;
    for (bool first = true;; first = false) {
        vx_token_kind_t kind = lex->tok_kind;
        if (positions) {
            vx_printf(print, "%u:%u ", (unsigned)lex->tok_line, (unsigned)lex->tok_column);
        } else if (!first) {
            vx_print_str(print, " ");
        }
        vx_print_str(print, vx_lexer_token_name(kind));
        if (kind >= VX_TOKEN_NAME && kind <= VX_TOKEN_BYTES) {
            vx_print_str(print, "(");
            print_escaped(print, lex->vstr.buf, lex->vstr.len);
            vx_print_str(print, ")");
        }
        if (positions) {
            vx_print_str(print, "\n");
        }
        if (kind == VX_TOKEN_END) {
            break;
        }
        vx_lexer_to_next(lex);
    }
}
