// Writing compiled module files (.vxy) on the host: the inverse of the
// firmware's loader (py/vxyload.cpp), byte for byte.
#pragma once

#include <string>

#include "py/emitglue.h"

// Appends to out the compiled file of a module body and its constant
// tables. Runs under the caller's virtual machine; raises (nlr) on a constant
// it cannot write. out must outlive the caller's protected region.
void vx_vxy_save(std::string &out, const vx_raw_code_t *rc, const vx_module_constants_t *cm);

// Compiles source text named source_name and appends its compiled file to
// out, or raises the compile error.
void vx_vxy_compile(std::string &out, const char *src, size_t len, qstr source_name);
