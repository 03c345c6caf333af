// The compiler: a parse tree becomes the function object of a module body.
#pragma once

#include "py/obj.h"

struct vx_parse_tree_t;

// Compiles the tree (and clears it, also on error). is_repl makes
// expression statements at module level print their value. Raises the first
// compile error, with a traceback entry, as an exception.
vx_obj_t vx_compile(vx_parse_tree_t *parse_tree, qstr source_file, bool is_repl);
// The same, also handing back the module body's raw code (for the
// disassembler).
struct vx_raw_code_t;
vx_obj_t vx_compile_with_raw_code(vx_parse_tree_t *parse_tree, qstr source_file, bool is_repl,
                                  vx_raw_code_t **raw_code);
