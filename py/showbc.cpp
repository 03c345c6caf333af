// The disassembler. Each instruction prints as its name followed by its
// decoded operands: names for interned-string operands, target offsets for
// jumps, the constant's repr for VX_BC_LOAD_CONST_OBJ.
#include "py/showbc.h"
#include "py/bc.h"
#include "py/vxprint.h"

// Names of the codes with an operand format of their own, by code.
static const char *opcode_name(unsigned op) {
    // A code without a case yields nullptr, which vx_bytecode_print_instr reports as unknown. The
    // folded one-byte forms are absent here because that function handles them before asking for a
    // name.
    switch (op) {
        case VX_BC_LOAD_CONST_STRING: return "LOAD_CONST_STRING";
        case VX_BC_LOAD_NAME: return "LOAD_NAME";
        case VX_BC_LOAD_GLOBAL: return "LOAD_GLOBAL";
        case VX_BC_LOAD_ATTR: return "LOAD_ATTR";
        case VX_BC_LOAD_METHOD: return "LOAD_METHOD";
        case VX_BC_LOAD_SUPER_METHOD: return "LOAD_SUPER_METHOD";
        case VX_BC_STORE_NAME: return "STORE_NAME";
        case VX_BC_STORE_GLOBAL: return "STORE_GLOBAL";
        case VX_BC_STORE_ATTR: return "STORE_ATTR";
        case VX_BC_DELETE_NAME: return "DELETE_NAME";
        case VX_BC_DELETE_GLOBAL: return "DELETE_GLOBAL";
        case VX_BC_IMPORT_NAME: return "IMPORT_NAME";
        case VX_BC_IMPORT_FROM: return "IMPORT_FROM";
        case VX_BC_MAKE_CLOSURE: return "MAKE_CLOSURE";
        case VX_BC_MAKE_CLOSURE_DEFARGS: return "MAKE_CLOSURE_DEFARGS";
        case VX_BC_LOAD_CONST_SMALL_INT: return "LOAD_CONST_SMALL_INT";
        case VX_BC_LOAD_CONST_OBJ: return "LOAD_CONST_OBJ";
        case VX_BC_LOAD_FAST_N: return "LOAD_FAST_N";
        case VX_BC_LOAD_DEREF: return "LOAD_DEREF";
        case VX_BC_STORE_FAST_N: return "STORE_FAST_N";
        case VX_BC_STORE_DEREF: return "STORE_DEREF";
        case VX_BC_DELETE_FAST: return "DELETE_FAST";
        case VX_BC_DELETE_DEREF: return "DELETE_DEREF";
        case VX_BC_BUILD_TUPLE: return "BUILD_TUPLE";
        case VX_BC_BUILD_LIST: return "BUILD_LIST";
        case VX_BC_BUILD_MAP: return "BUILD_MAP";
        case VX_BC_BUILD_SET: return "BUILD_SET";
        case VX_BC_BUILD_SLICE: return "BUILD_SLICE";
        case VX_BC_STORE_COMP: return "STORE_COMP";
        case VX_BC_UNPACK_SEQUENCE: return "UNPACK_SEQUENCE";
        case VX_BC_UNPACK_EX: return "UNPACK_EX";
        case VX_BC_MAKE_FUNCTION: return "MAKE_FUNCTION";
        case VX_BC_MAKE_FUNCTION_DEFARGS: return "MAKE_FUNCTION_DEFARGS";
        case VX_BC_CALL_FUNCTION: return "CALL_FUNCTION";
        case VX_BC_CALL_FUNCTION_VAR_KW: return "CALL_FUNCTION_VAR_KW";
        case VX_BC_CALL_METHOD: return "CALL_METHOD";
        case VX_BC_CALL_METHOD_VAR_KW: return "CALL_METHOD_VAR_KW";
        case VX_BC_UNWIND_JUMP: return "UNWIND_JUMP";
        case VX_BC_JUMP: return "JUMP";
        case VX_BC_POP_JUMP_IF_TRUE: return "POP_JUMP_IF_TRUE";
        case VX_BC_POP_JUMP_IF_FALSE: return "POP_JUMP_IF_FALSE";
        case VX_BC_JUMP_IF_TRUE_OR_POP: return "JUMP_IF_TRUE_OR_POP";
        case VX_BC_JUMP_IF_FALSE_OR_POP: return "JUMP_IF_FALSE_OR_POP";
        case VX_BC_SETUP_WITH: return "SETUP_WITH";
        case VX_BC_SETUP_EXCEPT: return "SETUP_EXCEPT";
        case VX_BC_SETUP_FINALLY: return "SETUP_FINALLY";
        case VX_BC_POP_EXCEPT_JUMP: return "POP_EXCEPT_JUMP";
        case VX_BC_FOR_ITER: return "FOR_ITER";
        case VX_BC_LOAD_CONST_FALSE: return "LOAD_CONST_FALSE";
        case VX_BC_LOAD_CONST_NONE: return "LOAD_CONST_NONE";
        case VX_BC_LOAD_CONST_TRUE: return "LOAD_CONST_TRUE";
        case VX_BC_LOAD_NULL: return "LOAD_NULL";
        case VX_BC_LOAD_BUILD_CLASS: return "LOAD_BUILD_CLASS";
        case VX_BC_LOAD_SUBSCR: return "LOAD_SUBSCR";
        case VX_BC_STORE_SUBSCR: return "STORE_SUBSCR";
        case VX_BC_DUP_TOP: return "DUP_TOP";
        case VX_BC_DUP_TOP_TWO: return "DUP_TOP_TWO";
        case VX_BC_POP_TOP: return "POP_TOP";
        case VX_BC_ROT_TWO: return "ROT_TWO";
        case VX_BC_ROT_THREE: return "ROT_THREE";
        case VX_BC_WITH_CLEANUP: return "WITH_CLEANUP";
        case VX_BC_END_FINALLY: return "END_FINALLY";
        case VX_BC_GET_ITER: return "GET_ITER";
        case VX_BC_GET_ITER_STACK: return "GET_ITER_STACK";
        case VX_BC_STORE_MAP: return "STORE_MAP";
        case VX_BC_RETURN_VALUE: return "RETURN_VALUE";
        case VX_BC_RAISE_LAST: return "RAISE_LAST";
        case VX_BC_RAISE_OBJ: return "RAISE_OBJ";
        case VX_BC_RAISE_FROM: return "RAISE_FROM";
        case VX_BC_YIELD_VALUE: return "YIELD_VALUE";
        case VX_BC_YIELD_FROM: return "YIELD_FROM";
        case VX_BC_IMPORT_STAR: return "IMPORT_STAR";
        default: return nullptr;
    }
}

// Prints an interned-string operand or name; the empty name shows as ''.
static void print_name(const vx_print_t *print, qstr q) {
    // Printing an empty name as it is would leave a gap in the listing that looks like a missing
    // operand.
    if (qstr_len(q) == 0) {
        vx_print_str(print, "''");
    } else {
        vx_printf(print, "%q", q);
    }
}

// Indexed by the distance of the opcode from VX_BC_UNARY_OP_MULTI, so the order must follow the
// operator numbering. Adding an operator without a name here would leave a null entry.
static const char *const unary_op_names[VX_BC_UNARY_OP_MULTI_NUM] = {"POSITIVE", "NEGATIVE", "INVERT", "NOT"};

// Indexed by the distance from VX_BC_BINARY_OP_MULTI: 0 is LESS, 9 is INPLACE_OR and 22 is OR.
// Reordering the operators elsewhere without this table would silently print wrong names.
static const char *const binary_op_names[VX_BC_BINARY_OP_MULTI_NUM] = {
    "LESS", "MORE", "EQUAL", "LESS_EQUAL", "MORE_EQUAL", "NOT_EQUAL", "IN", "IS", "EXCEPTION_MATCH",
    "INPLACE_OR", "INPLACE_XOR", "INPLACE_AND", "INPLACE_LSHIFT", "INPLACE_RSHIFT", "INPLACE_ADD",
    "INPLACE_SUBTRACT", "INPLACE_MULTIPLY", "INPLACE_MAT_MULTIPLY", "INPLACE_FLOOR_DIVIDE", "INPLACE_TRUE_DIVIDE",
    "INPLACE_MODULO", "INPLACE_POWER", "OR", "XOR", "AND", "LSHIFT", "RSHIFT", "ADD", "SUBTRACT", "MULTIPLY",
    "MAT_MULTIPLY", "FLOOR_DIVIDE", "TRUE_DIVIDE", "MODULO", "POWER",
};

// Tries the folded ranges first, then looks up a name and decodes the operand by its format. The
// ip cursor moves as bytes are consumed, so the returned address is right only if each branch
// reads exactly what the encoding holds.
const byte *vx_bytecode_print_instr(const vx_print_t *print, const byte *ip, const byte *opcodes,
                                    const vx_module_constants_t *cm) {
    unsigned op = *ip++;
    // The one-byte forms with their argument folded in.
    if (op >= VX_BC_LOAD_CONST_SMALL_INT_MULTI && op < VX_BC_LOAD_CONST_SMALL_INT_MULTI + 64) {
        vx_printf(print, "LOAD_CONST_SMALL_INT_MULTI %d", (int)op - VX_BC_LOAD_CONST_SMALL_INT_MULTI_EXCESS);
        return ip;
    }
    if (op >= VX_BC_LOAD_FAST_MULTI && op < VX_BC_LOAD_FAST_MULTI + 16) {
        // The distance from the base is the slot number, 0 to 15, so no operand byte follows.
        vx_printf(print, "LOAD_FAST_MULTI %u", op - VX_BC_LOAD_FAST_MULTI);
        return ip;
    }
    if (op >= VX_BC_STORE_FAST_MULTI && op < VX_BC_STORE_FAST_MULTI + 16) {
        vx_printf(print, "STORE_FAST_MULTI %u", op - VX_BC_STORE_FAST_MULTI);
        return ip;
    }
    if (op >= VX_BC_UNARY_OP_MULTI && op < VX_BC_UNARY_OP_MULTI + VX_BC_UNARY_OP_MULTI_NUM) {
        vx_printf(print, "UNARY_OP_MULTI %s", unary_op_names[op - VX_BC_UNARY_OP_MULTI]);
        return ip;
    }
    if (op >= VX_BC_BINARY_OP_MULTI && op < VX_BC_BINARY_OP_MULTI + VX_BC_BINARY_OP_MULTI_NUM) {
        vx_printf(print, "BINARY_OP_MULTI %s", binary_op_names[op - VX_BC_BINARY_OP_MULTI]);
        return ip;
    }
    const char *name = opcode_name(op);
    if (name == nullptr) {
        // The operand length of an unknown code cannot be known, so just the opcode byte is
        // skipped and the listing resumes at the next byte.
        vx_printf(print, "UNKNOWN 0x%02x", op);
        return ip;
    }
    vx_print_str(print, name);
    switch (vx_bc_format(op)) {
        case VX_BC_FORMAT_QSTR:
            vx_print_str(print, " ");
            // The operand is an index into the module's qstr table, not a qstr itself, so the code
            // can be printed only with the constants it was compiled against.
            print_name(print, cm->qstr_table[vx_decode_uint(&ip)]);
            break;
        case VX_BC_FORMAT_VAR_UINT:
            if (op == VX_BC_LOAD_CONST_SMALL_INT) {
                // Bit 0x40 of the first byte is the sign, so a negative number starts from all
                // ones and the shifts keep its upper bits set. The single byte 0x3f gives 63 and
                // 0x40 gives -64. The value 64 needs two bytes, 0x80 0x40, because the leading
                // zero group keeps the sign clear.
                vx_uint_t num = (*ip & 0x40) ? (vx_uint_t)-1 : 0;
                do {
                    // Groups of seven bits arrive with the highest first, and bit 0x80 marks that
                    // another byte follows.
                    num = (num << 7) | (*ip & 0x7f);
                } while (*ip++ & 0x80);
                vx_printf(print, " %d", (int)(vx_int_t)num);
            } else if (op == VX_BC_LOAD_CONST_OBJ) {
                vx_uint_t i = vx_decode_uint(&ip);
                // The table index is shown ahead of the repr, so that constants with the same repr
                // can be told apart.
                vx_printf(print, " %u ", (unsigned)i);
                vx_obj_print_helper(print, cm->obj_table[i], PRINT_REPR);
            } else if (op >= VX_BC_CALL_FUNCTION && op <= VX_BC_CALL_METHOD_VAR_KW) {
                // Two counts are packed into one operand, positional in the low byte and keyword
                // in the next: 0x0102 prints n=2 nkw=1.
                vx_uint_t u = vx_decode_uint(&ip);
                vx_printf(print, " n=%u nkw=%u", (unsigned)(u & 0xff), (unsigned)((u >> 8) & 0xff));
            } else if (op == VX_BC_UNPACK_EX) {
                // Packed in the same way, with the targets before the starred one in the low byte:
                // 0x0201 prints before=1 after=2.
                vx_uint_t u = vx_decode_uint(&ip);
                vx_printf(print, " before=%u after=%u", (unsigned)(u & 0xff), (unsigned)((u >> 8) & 0xff));
            } else {
                vx_printf(print, " %u", (unsigned)vx_decode_uint(&ip));
            }
            break;
        case VX_BC_FORMAT_OFFSET: {
            // Jump offsets take one byte when bit 0x80 is clear and two otherwise, low seven bits
            // first. Signed labels are stored with a bias, 0x40 for the short form and 0x4000 for
            // the long one, so 0x3e means -2 and the bytes 0x80 0x81 mean 16512 - 16384 = 128.
            // Unsigned labels use the stored value directly.
            vx_int_t off = *ip++;
            bool is_signed = vx_bc_label_is_signed(op);
            if (off & 0x80) {
                off = (off & 0x7f) | (*ip++ << 7);
                if (is_signed) {
                    off -= 0x4000;
                }
            } else if (is_signed) {
                off -= 0x40;
            }
            // The jump counts from the end of the offset bytes, where ip now stands. A two-byte
            // instruction at offset 10 with a decoded offset of 5 therefore prints 17.
            vx_printf(print, " %d", (int)(ip + off - opcodes));
            break;
        }
        default:
            break;
    }
    // The extra byte follows the operand, so it must be read after the switch. Taking it earlier
    // would shift the operand and move the base of a printed jump target.
    if (vx_bc_has_extra_byte(op)) {
        vx_printf(print, op == VX_BC_UNWIND_JUMP ? " 0x%02x" : " %u", (unsigned)*ip++);
    }
    return ip;
}

void vx_bytecode_print(const vx_print_t *print, const vx_raw_code_t *rc, const vx_module_constants_t *cm,
                       bool recursive) {
    // The decoded prelude supplies the signature, the cell list, the line table and the start of
    // the opcodes, so everything printed below depends on this step coming first.
    vx_bc_prelude_t prelude;
    vx_bc_prelude_decode(rc->fun_data, &prelude);
    const vx_bc_sig_t &sig = prelude.sig;
    const byte *p = prelude.code_info;
    // The code_info bytes are a run of variable-length indexes: the function's name, then its
    // argument names. The cursor p is carried on into the loop below, so this read cannot be moved
    // after it.
    qstr name = cm->qstr_table[vx_decode_uint(&p)];
    vx_printf(print, "code %q file %q\n", name, (qstr)cm->qstr_table[0]);
    vx_printf(print, "  state %u exc %u flags 0x%02x args %u kwonly %u defaults %u\n", (unsigned)sig.n_state,
        (unsigned)sig.n_exc_stack, sig.scope_flags, (unsigned)sig.n_pos_args, (unsigned)sig.n_kwonly_args,
        (unsigned)sig.n_def_pos_args);
    vx_print_str(print, "  arg names:");
    // Positional arguments come first, followed by the keyword-only ones, in one unbroken run.
    for (size_t i = 0; i < sig.n_pos_args + sig.n_kwonly_args; i++) {
        vx_print_str(print, " ");
        print_name(print, cm->qstr_table[vx_decode_uint(&p)]);
    }
    vx_print_str(print, "\n  cells:");
    for (size_t i = 0; i < prelude.n_cell; i++) {
        vx_printf(print, " %u", prelude.cells[i]);
    }
    vx_print_str(print, "\n");

    const byte *ip = prelude.opcodes;
    // The prelude and the opcodes share one buffer, so the end is measured from fun_data rather
    // than from the first opcode.
    const byte *end = rc->fun_data + rc->fun_data_len;
    size_t last_line = 0;
    while (ip < end) {
        size_t offset = ip - prelude.opcodes;
        size_t line = vx_bytecode_get_source_line(prelude.line_info, prelude.line_info_top, offset);
        // The line number is printed just where it changes. The five spaces otherwise printed
        // match the %5u field and keep the offsets aligned.
        if (line != last_line) {
            vx_printf(print, "%5u", (unsigned)line);
            last_line = line;
        } else {
            vx_print_str(print, "     ");
        }
        vx_printf(print, " %5u ", (unsigned)offset);
        // Instructions differ in length, so the next one can be found only through the returned
        // address.
        ip = vx_bytecode_print_instr(print, ip, prelude.opcodes, cm);
        vx_print_str(print, "\n");
    }

    if (recursive) {
        for (size_t i = 0; i < rc->n_children; i++) {
            // Children are printed depth first after the parent's own listing, with the same
            // constant tables.
            vx_bytecode_print(print, rc->children[i], cm, true);
        }
    }
}
