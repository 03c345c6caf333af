// Compile-time evaluation of the operators on constant numbers, for the
// parser's constant folding. Each function says whether it folded; anything
// that would raise, give a complex number or an integer beyond
// VX_PARSE_FOLD_MAX_INT_BITS is left to run time.
#pragma once

#include "py/parse.h"

// The number a node holds: a small integer, or a const_object node holding an
// integer or a float.
bool vx_parse_fold_get_number(vx_parse_node_t pn, vx_obj_t *num);
bool vx_parse_fold_binary_op(vx_binary_op_t op, vx_obj_t lhs, vx_obj_t rhs, vx_obj_t *result);
bool vx_parse_fold_unary_op(vx_unary_op_t op, vx_obj_t arg, vx_obj_t *result);
