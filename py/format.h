// The two Python-level formatting operations on str and bytes: s % args and
// s.format(*args, **kwargs) (f-strings arrive as format calls).
#pragma once

#include "py/obj.h"
#include "py/objstr.h"

struct vx_print_t;

// The two entry points of the str type (declared with it, in objstr.h):
//   vx_obj_str_modulo(pattern, rhs): pattern % rhs, where rhs is a tuple of
//     arguments, a dictionary (for %(key) conversions, and the single argument
//     otherwise), or the single argument;
//   vx_obj_str_format(n_args, args, kwargs): the format method, args[0] being
//     the format and args[1..] the positional arguments.
// Both give a result of the pattern's type (str or bytes).

// Formats str..top into result. arg_i is the automatic field counter shared
// with nested fields (-1 once manual numbering was used); args counts the
// format string itself as its first element.
void vx_obj_str_format_helper(vstr_t *result, const char *str, const char *top, int *arg_i, size_t n_args,
                              const vx_obj_t *args, vx_map_t *kwargs);

// Prints the integer x as the character with that code point, padded.
int vx_print_char(const vx_print_t *print, vx_obj_t x, unsigned flags, char fill, int width);
