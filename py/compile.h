// The compiler: a parse tree becomes the function object of a module body.
#pragma once

#include "py/obj.h"

struct vx_parse_tree_t;

// Compiles the tree (and clears it, also on error). is_repl makes
// expression statements at module level print their value. Raises the first
// compile error, with a traceback entry, as an exception.
vx_obj_t vx_compile(vx_parse_tree_t *parse_tree, qstr source_file, bool is_repl);
