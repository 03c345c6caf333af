// The lexer: Python source bytes to tokens, on demand of the parser.
#include <cstring>
#include <initializer_list>

#include "py/lexer.h"
#include "py/nlr.h"
#include "py/runtime.h"
#include "py/vxstate.h"

#define CHR_EOF VX_LEXER_CHR_EOF

// ---- Character classes -----------------------------------------------------------
//
// One table for every byte plus the end-of-input value, so that a class test
// is a single load whatever the character.

enum : uint8_t {
    CC_SPACE = 0x01,      // space, tab, newline, vertical tab, form feed, return
    CC_DIGIT = 0x02,
    CC_HEX = 0x04,
    CC_LETTER = 0x08,     // ASCII letters
    CC_IDENT_HEAD = 0x10, // letters, '_' and every byte above 127
    CC_IDENT = 0x20,      // identifier head or digit
    CC_PREFIX = 0x40,     // b, f, r, u: may start a string literal
};

struct chr_class_table_t {
    uint8_t c[CHR_EOF + 1];
};

static constexpr chr_class_table_t make_chr_class() {
    chr_class_table_t t{};
    for (unsigned i = 0; i < 256; i++) {
        uint8_t k = 0;
        if (i == ' ' || (i >= '\t' && i <= '\r')) {
            k |= CC_SPACE;
        }
        if (i >= '0' && i <= '9') {
            k |= CC_DIGIT | CC_HEX | CC_IDENT;
        }
        if ((i >= 'a' && i <= 'f') || (i >= 'A' && i <= 'F')) {
            k |= CC_HEX;
        }
        if ((i >= 'a' && i <= 'z') || (i >= 'A' && i <= 'Z')) {
            k |= CC_LETTER | CC_IDENT_HEAD | CC_IDENT;
        }
        if (i == '_' || i >= 0x80) {
            k |= CC_IDENT_HEAD | CC_IDENT;
        }
        if (i == 'b' || i == 'f' || i == 'r' || i == 'u') {
            k |= CC_PREFIX;
        }
        t.c[i] = k;
    }
    return t;
}
static constexpr chr_class_table_t chr_class = make_chr_class();

VX_ALWAYS_INLINE static bool chr_is(uint32_t c, uint8_t cls) {
    return (chr_class.c[c] & cls) != 0;
}

VX_ALWAYS_INLINE static bool is_quote(uint32_t c) {
    return c == '\'' || c == '"';
}

static unsigned hex_value(uint32_t c) {
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

// ---- Reading characters --------------------------------------------------------

// The next raw character: from the injection buffer while it holds bytes
// (emptied once the last is taken), else from the reader.
VX_ALWAYS_INLINE static uint32_t fetch_chr(vx_lexer_t *lex) {
    if (VX_UNLIKELY(lex->inject_chrs.len != 0)) {
        uint32_t c = (byte)lex->inject_chrs.buf[lex->inject_chrs_idx++];
        if (lex->inject_chrs_idx == lex->inject_chrs.len) {
            lex->inject_chrs.len = 0;
            lex->inject_chrs_idx = 0;
        }
        return c;
    }
    vx_uint_t c = lex->reader.readbyte(lex->reader.data);
    return c == VX_READER_EOF ? CHR_EOF : (uint32_t)c;
}

// Moves the window one character on. Advances the position past the character
// left behind (tab stops every 8 columns), turns CR LF and lone CR into LF,
// and makes every non-empty input end with a newline.
static void next_char(vx_lexer_t *lex) {
    uint32_t c0 = lex->chr0;
    if (c0 == '\n') {
        lex->line += 1;
        lex->column = 1;
    } else if (c0 == '\t') {
        lex->column = ((lex->column + 7) & ~(size_t)7) + 1;
    } else {
        lex->column += 1;
    }
    lex->chr0 = lex->chr1;
    lex->chr1 = lex->chr2;
    lex->chr2 = fetch_chr(lex);
    if (lex->chr1 == '\r') {
        lex->chr1 = '\n';
        if (lex->chr2 == '\n') {
            lex->chr2 = fetch_chr(lex);
        }
    }
    if (lex->chr2 == CHR_EOF && lex->chr1 != CHR_EOF && lex->chr1 != '\n') {
        lex->chr2 = '\n';
    }
}

// Appends a byte to a token buffer; the common case stays inline.
VX_ALWAYS_INLINE static void add_byte(vstr_t *v, uint32_t c) {
    if (VX_LIKELY(v->len < v->alloc)) {
        v->buf[v->len++] = (char)c;
    } else {
        vstr_add_byte(v, (byte)c);
    }
}

// Appends chr0 to the token text and moves on.
VX_ALWAYS_INLINE static void take_chr(vx_lexer_t *lex) {
    add_byte(&lex->vstr, lex->chr0);
    next_char(lex);
}

// Skips spaces, comments and explicit line continuations. With
// stop_at_newline, stops at a newline outside brackets and returns true.
static bool skip_whitespace(vx_lexer_t *lex, bool stop_at_newline) {
    while (lex->chr0 != CHR_EOF) {
        uint32_t c = lex->chr0;
        if (c == '\n') {
            if (stop_at_newline && lex->nested_bracket_level == 0) {
                return true;
            }
            next_char(lex);
        } else if (chr_is(c, CC_SPACE)) {
            next_char(lex);
        } else if (c == '#') {
            while (lex->chr0 != '\n' && lex->chr0 != CHR_EOF) {
                next_char(lex);
            }
        } else if (c == '\\' && lex->chr1 == '\n') {
            next_char(lex);
            next_char(lex);
        } else {
            break;
        }
    }
    return false;
}

// ---- Keywords -------------------------------------------------------------------

// Byte-wise sorted; a keyword's token kind is VX_TOKEN_KW_FALSE + its index.
static const char *const tok_kw[] = {
    "False", "None", "True", "__debug__", "and", "as", "assert", "async", "await", "break", "class",
    "continue", "def", "del", "elif", "else", "except", "finally", "for", "from", "global", "if",
    "import", "in", "is", "lambda", "nonlocal", "not", "or", "pass", "raise", "return", "try",
    "while", "with", "yield",
};
static_assert(VX_ARRAY_SIZE(tok_kw) == VX_TOKEN_KW_YIELD - VX_TOKEN_KW_FALSE + 1);

// For each first byte, the range of keywords starting with it, so that a name
// is compared only with the few keywords that share its first letter.
struct kw_index_t {
    uint8_t first[128];
    uint8_t count[128];
};
static constexpr kw_index_t make_kw_index() {
    const char *const kw[] = {
        "False", "None", "True", "__debug__", "and", "as", "assert", "async", "await", "break", "class",
        "continue", "def", "del", "elif", "else", "except", "finally", "for", "from", "global", "if",
        "import", "in", "is", "lambda", "nonlocal", "not", "or", "pass", "raise", "return", "try",
        "while", "with", "yield",
    };
    kw_index_t t{};
    for (unsigned i = 0; i < VX_ARRAY_SIZE(kw); i++) {
        unsigned c = (unsigned char)kw[i][0];
        if (t.count[c] == 0) {
            t.first[c] = (uint8_t)i;
        }
        t.count[c]++;
    }
    return t;
}
static constexpr kw_index_t kw_index = make_kw_index();

// Kind of the name in the token text: a keyword's kind or NAME.
static vx_token_kind_t name_kind(const vstr_t *v) {
    unsigned c = (unsigned char)v->buf[0];
    if (c >= 128) {
        return VX_TOKEN_NAME;
    }
    for (unsigned i = kw_index.first[c], n = kw_index.count[c]; n > 0; i++, n--) {
        const char *kw = tok_kw[i];
        if (strlen(kw) == v->len && memcmp(kw, v->buf, v->len) == 0) {
            if (i + VX_TOKEN_KW_FALSE == VX_TOKEN_KW___DEBUG__) {
                // Optimisation level 0 keeps debugging code: __debug__ is True.
                return VX_STATE_VM(vx_optimise_value) == 0 ? VX_TOKEN_KW_TRUE : VX_TOKEN_KW_FALSE;
            }
            return (vx_token_kind_t)(i + VX_TOKEN_KW_FALSE);
        }
    }
    return VX_TOKEN_NAME;
}

// ---- Operators and delimiters ------------------------------------------------------
//
// Each entry of tok_enc is a first character followed by two-character suffix
// codes: "e" X takes X if it follows and stops (else tries the next code),
// "c" X takes X if it follows and goes on (else stops). Every code is one more
// alternative; tok_enc_kind gives the kind of each alternative in order. '!' and '.' are handled on their own.

static const char tok_enc[] = "()[]{},;~:e=<e=c<e=>e=c>e=*e=c*e=+e=-e=e>&e=|e=/e=c/e=%e=^e=@e==e=!.";

static const uint8_t tok_enc_kind[] = {
    VX_TOKEN_DEL_PAREN_OPEN, VX_TOKEN_DEL_PAREN_CLOSE, VX_TOKEN_DEL_BRACKET_OPEN, VX_TOKEN_DEL_BRACKET_CLOSE,
    VX_TOKEN_DEL_BRACE_OPEN, VX_TOKEN_DEL_BRACE_CLOSE, VX_TOKEN_DEL_COMMA, VX_TOKEN_DEL_SEMICOLON,
    VX_TOKEN_OP_TILDE,
    VX_TOKEN_DEL_COLON, VX_TOKEN_OP_ASSIGN,
    VX_TOKEN_OP_LESS, VX_TOKEN_OP_LESS_EQUAL, VX_TOKEN_OP_DBL_LESS, VX_TOKEN_DEL_DBL_LESS_EQUAL,
    VX_TOKEN_OP_MORE, VX_TOKEN_OP_MORE_EQUAL, VX_TOKEN_OP_DBL_MORE, VX_TOKEN_DEL_DBL_MORE_EQUAL,
    VX_TOKEN_OP_STAR, VX_TOKEN_DEL_STAR_EQUAL, VX_TOKEN_OP_DBL_STAR, VX_TOKEN_DEL_DBL_STAR_EQUAL,
    VX_TOKEN_OP_PLUS, VX_TOKEN_DEL_PLUS_EQUAL,
    VX_TOKEN_OP_MINUS, VX_TOKEN_DEL_MINUS_EQUAL, VX_TOKEN_DEL_MINUS_MORE,
    VX_TOKEN_OP_AMPERSAND, VX_TOKEN_DEL_AMPERSAND_EQUAL,
    VX_TOKEN_OP_PIPE, VX_TOKEN_DEL_PIPE_EQUAL,
    VX_TOKEN_OP_SLASH, VX_TOKEN_DEL_SLASH_EQUAL, VX_TOKEN_OP_DBL_SLASH, VX_TOKEN_DEL_DBL_SLASH_EQUAL,
    VX_TOKEN_OP_PERCENT, VX_TOKEN_DEL_PERCENT_EQUAL,
    VX_TOKEN_OP_CARET, VX_TOKEN_DEL_CARET_EQUAL,
    VX_TOKEN_OP_AT, VX_TOKEN_DEL_AT_EQUAL,
    VX_TOKEN_DEL_EQUAL, VX_TOKEN_OP_DBL_EQUAL,
};
static_assert(VX_ARRAY_SIZE(tok_enc_kind) == 44);

// Where each first character's entry starts: its offset in tok_enc plus one
// (0 = no entry) and the index of its first alternative in tok_enc_kind.
// Built at compile time by walking tok_enc once.
struct op_index_t {
    uint8_t enc_pos[128];
    uint8_t kind_idx[128];
};
static constexpr op_index_t make_op_index() {
    const char enc[] = "()[]{},;~:e=<e=c<e=>e=c>e=*e=c*e=+e=-e=e>&e=|e=/e=c/e=%e=^e=@e==e=!.";
    op_index_t t{};
    unsigned k = 0;
    for (unsigned p = 0; enc[p] != '\0';) {
        unsigned c = (unsigned char)enc[p];
        t.enc_pos[c] = (uint8_t)(p + 1);
        t.kind_idx[c] = (uint8_t)k;
        p++;
        k++;
        while (enc[p] == 'e' || enc[p] == 'c') {
            p += 2;
            k++;
        }
    }
    return t;
}
static constexpr op_index_t op_index = make_op_index();

// Lexes an operator or delimiter starting at chr0.
static vx_token_kind_t lex_operator(vx_lexer_t *lex) {
    uint32_t c = lex->chr0;
    if (c == '!') {
        next_char(lex);
        if (lex->chr0 == '=') {
            next_char(lex);
            return VX_TOKEN_OP_NOT_EQUAL;
        }
        return VX_TOKEN_INVALID;
    }
    if (c == '.') {
        next_char(lex);
        if (lex->chr0 == '.' && lex->chr1 == '.') {
            next_char(lex);
            next_char(lex);
            return VX_TOKEN_ELLIPSIS;
        }
        return VX_TOKEN_DEL_PERIOD;
    }
    unsigned p = c < 128 ? op_index.enc_pos[c] : 0;
    next_char(lex);
    if (p == 0) {
        return VX_TOKEN_INVALID;
    }
    unsigned alt = op_index.kind_idx[c];
    unsigned taken = alt;
    while (tok_enc[p] == 'e' || tok_enc[p] == 'c') {
        char mode = tok_enc[p];
        uint32_t want = (unsigned char)tok_enc[p + 1];
        p += 2;
        alt++;
        if (lex->chr0 == want) {
            next_char(lex);
            taken = alt;
            if (mode == 'e') {
                break;
            }
        } else if (mode == 'c') {
            break;
        }
    }
    vx_token_kind_t kind = (vx_token_kind_t)tok_enc_kind[taken];
    if (kind == VX_TOKEN_DEL_PAREN_OPEN || kind == VX_TOKEN_DEL_BRACKET_OPEN || kind == VX_TOKEN_DEL_BRACE_OPEN) {
        lex->nested_bracket_level += 1;
    } else if (kind == VX_TOKEN_DEL_PAREN_CLOSE || kind == VX_TOKEN_DEL_BRACKET_CLOSE ||
               kind == VX_TOKEN_DEL_BRACE_CLOSE) {
        lex->nested_bracket_level -= 1;
    }
    return kind;
}

// ---- Numbers ----------------------------------------------------------------------

// Gathers the text of a number; the parser converts it and reports bad forms.
// 0b/0o/0x numbers are forced integers, in which e and E are digits.
static vx_token_kind_t lex_number(vx_lexer_t *lex) {
    vx_token_kind_t kind = VX_TOKEN_INTEGER;
    bool forced_integer = false;
    if (lex->chr0 == '.') {
        kind = VX_TOKEN_FLOAT_OR_IMAG;
    } else if (lex->chr0 == '0') {
        uint32_t c1 = lex->chr1 | 0x20;
        forced_integer = c1 == 'b' || c1 == 'o' || c1 == 'x';
    }
    take_chr(lex);
    for (;;) {
        uint32_t c = lex->chr0;
        if (!forced_integer && (c == 'e' || c == 'E')) {
            kind = VX_TOKEN_FLOAT_OR_IMAG;
            add_byte(&lex->vstr, 'e');
            next_char(lex);
            if (lex->chr0 == '+' || lex->chr0 == '-') {
                take_chr(lex);
            }
        } else if (chr_is(c, CC_LETTER | CC_DIGIT) || c == '.') {
            if (c == '.' || c == 'j' || c == 'J') {
                kind = VX_TOKEN_FLOAT_OR_IMAG;
            }
            take_chr(lex);
        } else if (c == '_') {
            next_char(lex);
        } else {
            return kind;
        }
    }
}

// ---- String and bytes literals ------------------------------------------------------

// True when a string or bytes literal starts at chr0: a quote, or one of the
// prefixes b f r u br fr rb rf (lower case only) followed by a quote.
static bool is_string_or_bytes(vx_lexer_t *lex) {
    uint32_t c0 = lex->chr0;
    if (is_quote(c0)) {
        return true;
    }
    if (!chr_is(c0, CC_PREFIX)) {
        return false;
    }
    uint32_t c1 = lex->chr1;
    if (is_quote(c1)) {
        return true;
    }
    if (!is_quote(lex->chr2)) {
        return false;
    }
    return ((c0 == 'b' || c0 == 'f') && c1 == 'r') || (c0 == 'r' && (c1 == 'b' || c1 == 'f'));
}

// Copies the expression of an f-string replacement field (chr0 is its '{')
// into fstring_args as "(expr)," and leaves "{" in the literal text; the
// conversion, format spec and '}' that follow are then read as ordinary
// literal characters. Returns false for an empty expression.
static bool lex_fstring_field(vx_lexer_t *lex) {
    vstr_t *args = &lex->fstring_args;
    next_char(lex);
    add_byte(args, '(');
    size_t start = args->len;
    vx_int_t depth = 0;
    while (lex->chr0 != CHR_EOF) {
        uint32_t c = lex->chr0;
        if (depth == 0) {
            if (c == ':' || c == '}') {
                break;
            }
            if (c == '!' && (lex->chr1 == 'r' || lex->chr1 == 's') && (lex->chr2 == ':' || lex->chr2 == '}')) {
                break;
            }
        }
        if (c == '[' || c == '{') {
            depth++;
        } else if (c == ']' || c == '}') {
            depth--;
        }
        add_byte(args, c);
        next_char(lex);
    }
    if (args->len > start && args->buf[args->len - 1] == '=') {
        // Self-documenting field: the expression text and '=' join the literal.
        vstr_add_strn(&lex->vstr, args->buf + start, args->len - start);
        args->len -= 1;
    }
    bool ok = args->len > start;
    add_byte(args, ')');
    add_byte(args, ',');
    add_byte(&lex->vstr, '{');
    return ok;
}

// Reads one literal body after its opening quote(s), decoding escapes into the
// token text. Returns END when it closed properly, else the error kind (the
// first one met; LONELY_STRING_OPEN ends the literal at once).
static vx_token_kind_t lex_one_literal(vx_lexer_t *lex, uint32_t quote, size_t n_quotes, bool is_bytes, bool is_raw,
                                       bool is_fstring) {
    vstr_t *v = &lex->vstr;
    vx_token_kind_t error = VX_TOKEN_END;
    size_t n_closing = 0;
    for (;;) {
        uint32_t c = lex->chr0;
        if (c == quote) {
            add_byte(v, c);
            next_char(lex);
            if (++n_closing == n_quotes) {
                vstr_cut_tail_bytes(v, n_quotes);
                return error;
            }
            continue;
        }
        if (c == CHR_EOF || (c == '\n' && n_quotes == 1)) {
            return VX_TOKEN_LONELY_STRING_OPEN;
        }
        n_closing = 0;
        if (is_fstring && c == '{') {
            if (lex->chr1 == '{') {
                add_byte(v, '{');
                add_byte(v, '{');
                next_char(lex);
                next_char(lex);
            } else if (!lex_fstring_field(lex) && error == VX_TOKEN_END) {
                error = VX_TOKEN_MALFORMED_FSTRING;
            }
            continue;
        }
        if (c != '\\') {
            add_byte(v, c);
            next_char(lex);
            continue;
        }
        // A backslash.
        next_char(lex);
        c = lex->chr0;
        if (is_raw) {
            // Kept, and the next character taken as it is.
            add_byte(v, '\\');
            if (c != CHR_EOF) {
                add_byte(v, c);
                next_char(lex);
            }
            continue;
        }
        uint32_t value;
        unsigned num_digits = 0;
        switch (c) {
            case CHR_EOF:
                continue;
            case '\n':
                // Line continuation inside the literal.
                next_char(lex);
                continue;
            case '\\':
            case '\'':
            case '"':
                value = c;
                break;
            case 'a': value = 0x07; break;
            case 'b': value = 0x08; break;
            case 'f': value = 0x0c; break;
            case 'n': value = 0x0a; break;
            case 'r': value = 0x0d; break;
            case 't': value = 0x09; break;
            case 'v': value = 0x0b; break;
            case 'N':
                vx_raise_NotImplementedError(VX_ERROR_TEXT("unicode name escapes"));
            case 'x':
                num_digits = 2;
                value = 0;
                break;
            case 'u':
            case 'U':
                if (is_bytes) {
                    // Not escapes in bytes: backslash and letter stay.
                    add_byte(v, '\\');
                    add_byte(v, c);
                    next_char(lex);
                    continue;
                }
                num_digits = c == 'u' ? 4 : 8;
                value = 0;
                break;
            default:
                if (c >= '0' && c <= '7') {
                    // Octal: at most three digits in all.
                    value = c - '0';
                    for (int i = 0; i < 2 && lex->chr1 >= '0' && lex->chr1 <= '7'; i++) {
                        next_char(lex);
                        value = value * 8 + (lex->chr0 - '0');
                    }
                    break;
                }
                // Not an escape: backslash and character stay.
                add_byte(v, '\\');
                add_byte(v, c);
                next_char(lex);
                continue;
        }
        bool valid = true;
        for (unsigned i = 0; i < num_digits; i++) {
            if (!chr_is(lex->chr1, CC_HEX)) {
                valid = false;
                break;
            }
            next_char(lex);
            value = value * 16 + hex_value(lex->chr0);
        }
        next_char(lex);
        if (valid && value < 0x110000 && (!is_bytes || value <= 0xff)) {
            if (is_bytes || value < 0x80) {
                add_byte(v, value);
            } else {
                vstr_add_char(v, value);
            }
        } else if (error == VX_TOKEN_END) {
            error = VX_TOKEN_INVALID;
        }
    }
}

// Feeds the collected .format(...) call back into the input, ahead of the
// current look-ahead, and reloads the window from it.
static void inject_fstring_args(vx_lexer_t *lex) {
    vstr_t *args = &lex->fstring_args;
    vstr_t *inj = &lex->inject_chrs;
    add_byte(args, ')');
    char look[3];
    size_t n_look = 0;
    for (uint32_t c : {lex->chr0, lex->chr1, lex->chr2}) {
        if (c == CHR_EOF) {
            break;
        }
        look[n_look++] = (char)c;
    }
    size_t idx = inj->len == 0 ? 0 : lex->inject_chrs_idx;
    char *p = vstr_ins_blank_bytes(inj, idx, args->len + n_look);
    memcpy(p, args->buf, args->len);
    memcpy(p + args->len, look, n_look);
    lex->inject_chrs_idx = idx;
    args->len = 0;
    lex->chr0 = fetch_chr(lex);
    lex->chr1 = fetch_chr(lex);
    lex->chr2 = fetch_chr(lex);
}

// Lexes one or more adjacent literals of the same kind into one token.
static vx_token_kind_t lex_strings(vx_lexer_t *lex) {
    vx_token_kind_t kind = VX_TOKEN_END;
    vx_token_kind_t error = VX_TOKEN_END;
    do {
        vx_token_kind_t this_kind = VX_TOKEN_STRING;
        bool is_raw = false;
        bool is_fstring = false;
        unsigned n_prefix = 0;
        uint32_t c0 = lex->chr0;
        if (!is_quote(c0)) {
            uint32_t c1 = lex->chr1;
            n_prefix = is_quote(c1) ? 1 : 2;
            for (uint32_t p : {c0, n_prefix == 2 ? c1 : c0}) {
                if (p == 'b') {
                    this_kind = VX_TOKEN_BYTES;
                } else if (p == 'r') {
                    is_raw = true;
                } else if (p == 'f') {
                    is_fstring = true;
                }
            }
        }
        if (kind == VX_TOKEN_END) {
            kind = this_kind;
        } else if (kind != this_kind) {
            break;
        }
        while (n_prefix-- > 0) {
            next_char(lex);
        }
        uint32_t quote = lex->chr0;
        next_char(lex);
        size_t n_quotes = 1;
        if (lex->chr0 == quote && lex->chr1 == quote) {
            n_quotes = 3;
            next_char(lex);
            next_char(lex);
        }
        if (is_fstring && lex->fstring_args.len == 0) {
            vstr_add_str(&lex->fstring_args, ".format(");
        }
        vx_token_kind_t e = lex_one_literal(lex, quote, n_quotes, this_kind == VX_TOKEN_BYTES, is_raw, is_fstring);
        if (error == VX_TOKEN_END) {
            error = e;
        }
        if (e == VX_TOKEN_LONELY_STRING_OPEN) {
            break;
        }
        skip_whitespace(lex, true);
    } while (is_string_or_bytes(lex));
    if (lex->fstring_args.len != 0) {
        inject_fstring_args(lex);
    }
    return error != VX_TOKEN_END ? error : kind;
}

// ---- Tokens -----------------------------------------------------------------------

// Pushes or pops indentation levels for a new logical line starting at the
// current column; gives the token kind for the NEWLINE that ends the old one.
static vx_token_kind_t lex_indentation(vx_lexer_t *lex) {
    size_t indent = lex->column - 1;
    size_t top = lex->indent_level[lex->num_indent_level - 1];
    if (indent == top) {
        return VX_TOKEN_NEWLINE;
    }
    if (indent > top) {
        if (indent > 0xffff) {
            // Beyond what the indentation stack records.
            return VX_TOKEN_INVALID;
        }
        if (lex->num_indent_level >= lex->alloc_indent_level) {
            lex->indent_level = m_renew(uint16_t, lex->indent_level, lex->alloc_indent_level,
                lex->alloc_indent_level + 8);
            lex->alloc_indent_level += 8;
        }
        lex->indent_level[lex->num_indent_level++] = (uint16_t)indent;
        lex->emit_dent += 1;
        return VX_TOKEN_NEWLINE;
    }
    while (indent < lex->indent_level[lex->num_indent_level - 1]) {
        lex->num_indent_level -= 1;
        lex->emit_dent -= 1;
    }
    return indent == lex->indent_level[lex->num_indent_level - 1] ? VX_TOKEN_NEWLINE : VX_TOKEN_DEDENT_MISMATCH;
}

void vx_lexer_to_next(vx_lexer_t *lex) {
    lex->vstr.len = 0;
    bool had_physical_newline = skip_whitespace(lex, true);
    lex->tok_line = lex->line;
    lex->tok_column = lex->column;

    vx_token_kind_t kind;
    if (lex->emit_dent < 0) {
        kind = VX_TOKEN_DEDENT;
        lex->emit_dent += 1;
    } else if (lex->emit_dent > 0) {
        kind = VX_TOKEN_INDENT;
        lex->emit_dent -= 1;
    } else if (had_physical_newline) {
        // Blank and comment-only lines vanish here.
        skip_whitespace(lex, false);
        kind = lex_indentation(lex);
    } else if (lex->chr0 == CHR_EOF) {
        kind = VX_TOKEN_END;
    } else if (is_string_or_bytes(lex)) {
        kind = lex_strings(lex);
    } else if (chr_is(lex->chr0, CC_IDENT_HEAD)) {
        do {
            take_chr(lex);
        } while (chr_is(lex->chr0, CC_IDENT));
        kind = name_kind(&lex->vstr);
    } else if (chr_is(lex->chr0, CC_DIGIT) || (lex->chr0 == '.' && chr_is(lex->chr1, CC_DIGIT))) {
        kind = lex_number(lex);
    } else {
        kind = lex_operator(lex);
    }
    lex->tok_kind = kind;
}

// ---- Life cycle -----------------------------------------------------------------------

struct lexer_new_guard_t {
    nlr_jump_callback_node_t callback;
    vx_reader_t *reader;
    vx_lexer_t *lex;
};

// Releases what a lexer under construction holds when making it raises
// (running out of memory, or a \N escape in the first token).
static void lexer_new_cleanup(void *ctx) {
    lexer_new_guard_t *guard = static_cast<lexer_new_guard_t *>(ctx);
    if (guard->lex != nullptr) {
        vx_lexer_free(guard->lex);
    } else {
        guard->reader->close(guard->reader->data);
    }
}

vx_lexer_t *vx_lexer_new(qstr src_name, vx_reader_t reader) {
    lexer_new_guard_t guard;
    guard.reader = &reader;
    guard.lex = nullptr;
    nlr_push_jump_callback(&guard.callback, lexer_new_cleanup);

    // Every allocation comes zero-filled: unset buffers are null.
    vx_lexer_t *lex = m_new_obj(vx_lexer_t);
    lex->reader = reader;
    guard.lex = lex;
    lex->source_name = src_name;
    lex->line = 1;
    lex->column = (size_t)-2;
    lex->indent_level = m_new(uint16_t, 10);
    lex->alloc_indent_level = 10;
    lex->num_indent_level = 1;
    lex->indent_level[0] = 0;
    vstr_init(&lex->vstr, 32);
    vstr_init(&lex->inject_chrs, 0);
    vstr_init(&lex->fstring_args, 0);
    lex->chr0 = lex->chr1 = lex->chr2 = CHR_EOF;
    next_char(lex);
    next_char(lex);
    next_char(lex);
    vx_lexer_to_next(lex);
    // An indented first line: the parser reports "unexpected indent".
    if (lex->tok_column != 1 && lex->tok_kind != VX_TOKEN_NEWLINE) {
        lex->tok_kind = VX_TOKEN_INDENT;
    }

    nlr_pop_jump_callback(false);
    return lex;
}

vx_lexer_t *vx_lexer_new_from_str_len(qstr src_name, const char *str, size_t len, size_t free_len) {
    vx_reader_t reader;
    vx_reader_new_mem(&reader, reinterpret_cast<const byte *>(str), len, free_len);
    return vx_lexer_new(src_name, reader);
}

void vx_lexer_free(vx_lexer_t *lex) {
    if (lex == nullptr) {
        return;
    }
    lex->reader.close(lex->reader.data);
    if (lex->vstr.buf != nullptr) {
        vstr_clear(&lex->vstr);
    }
    if (lex->inject_chrs.buf != nullptr) {
        vstr_clear(&lex->inject_chrs);
    }
    if (lex->fstring_args.buf != nullptr) {
        vstr_clear(&lex->fstring_args);
    }
    m_del(uint16_t, lex->indent_level, lex->alloc_indent_level);
    m_del_obj(vx_lexer_t, lex);
}
