// Text to numbers: integer literals in any base, decimal floats and complex
// numbers. Used for literals in source code (then errors are SyntaxErrors at
// the lexer's position) and by int(), float() and complex().
#pragma once

#include "py/lexer.h"
#include "py/obj.h"

// An integer from text: base 0 (from the prefix) or 2..36; white space around,
// a sign, '_' anywhere. Raises "invalid syntax for integer with base %d".
vx_obj_t vx_parse_num_integer(const char *str, size_t len, int base, vx_lexer_t *lex);
// Reads a 0x/0o/0b prefix for *base (0 or matching) and gives the number of
// characters it takes; base 0 otherwise becomes 10, or 1 after a leading 0
// (which then accepts only the digit 0).
size_t vx_parse_num_base(const char *str, size_t len, int *base);
// A float or complex from text: white space around, a sign, inf/infinity/nan,
// a j suffix when allow_imag, a real+imag pair when force_complex. Raises
// "invalid syntax for number".
vx_obj_t vx_parse_num_decimal(const char *str, size_t len, bool allow_imag, bool force_complex, vx_lexer_t *lex);
// Reads digits, one '.', and an exponent into *result. Returns the position
// after the number (str itself when there are no digits), or null when an
// exponent letter has no digits.
const char *vx_parse_float_internal(const char *str, size_t len, vx_float_t *result);
// x times 10 to the e, scaled by 2^e and then by 5^e.
vx_float_t vx_decimal_exp(int e, vx_float_t x);
