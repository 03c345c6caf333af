// Number parsers for the lexer, the constructors and int()/float()/complex().
//
// With a lexer given, a malformed number raises SyntaxError located at the
// lexer's current token; otherwise ValueError.
#pragma once

#include "py/obj.h"

struct vx_lexer_t;

// An integer in base 0 (from the prefix) or 2..36, with surrounding white
// space, an optional sign and '_' between digits.
vx_obj_t vx_parse_num_integer(const char *str, size_t len, int base, vx_lexer_t *lex);
// Skips a base prefix (0x, 0o, 0b) that agrees with *base, resolving base 0;
// returns the characters skipped. A leading 0 with base 0 gives base 1, which
// accepts only the digit 0.
size_t vx_parse_num_base(const char *str, size_t len, int *base);
// A float, or a complex when the number is imaginary or force_complex is set.
vx_obj_t vx_parse_num_decimal(const char *str, size_t len, bool allow_imag, bool force_complex, vx_lexer_t *lex);
// Digits, an optional point and an optional exponent; returns the position
// after them, or null when there are no digits or an exponent has none.
const char *vx_parse_float_internal(const char *str, size_t len, vx_float_t *result);
// x * 10^e in single precision.
vx_float_t vx_decimal_exp(int e, vx_float_t x);
