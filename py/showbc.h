// The disassembler: prints compiled code as readable instructions with their
// operands, bytecode offsets and source lines.
#pragma once

#include "py/obj.h"
#include "py/emitglue.h"

struct vx_print_t;

// Prints the prelude and every instruction of rc, then (when recursive) its
// children, each introduced by its own header.
void vx_bytecode_print(const vx_print_t *print, const vx_raw_code_t *rc, const vx_module_constants_t *cm,
                       bool recursive);

// Prints the instruction at ip (without offset or line) and returns the
// address of the next one. opcodes is the first instruction of the function,
// against which jump targets are printed as offsets.
const byte *vx_bytecode_print_instr(const vx_print_t *print, const byte *ip, const byte *opcodes,
                                    const vx_module_constants_t *cm);
