// Instruction codes of the bytecode.
//
// The high nibble of a code tells how its operand is encoded: 0x1 an index
// into the interned-string table, 0x2 and 0x3 an unsigned (or, for
// VX_BC_LOAD_CONST_SMALL_INT, signed) variable-length number, 0x4 a jump
// label; every other code has no operand. The two closure codes and
// VX_BC_UNWIND_JUMP carry one extra raw byte after their operand.
#pragma once

#define VX_BC_LOAD_CONST_STRING (0x10)
#define VX_BC_LOAD_NAME (0x11)
#define VX_BC_LOAD_GLOBAL (0x12)
#define VX_BC_LOAD_ATTR (0x13)
#define VX_BC_LOAD_METHOD (0x14)
#define VX_BC_LOAD_SUPER_METHOD (0x15)
#define VX_BC_STORE_NAME (0x16)
#define VX_BC_STORE_GLOBAL (0x17)
#define VX_BC_STORE_ATTR (0x18)
#define VX_BC_DELETE_NAME (0x19)
#define VX_BC_DELETE_GLOBAL (0x1a)
#define VX_BC_IMPORT_NAME (0x1b)
#define VX_BC_IMPORT_FROM (0x1c)

#define VX_BC_MAKE_CLOSURE (0x20)
#define VX_BC_MAKE_CLOSURE_DEFARGS (0x21)
#define VX_BC_LOAD_CONST_SMALL_INT (0x22)
#define VX_BC_LOAD_CONST_OBJ (0x23)
#define VX_BC_LOAD_FAST_N (0x24)
#define VX_BC_LOAD_DEREF (0x25)
#define VX_BC_STORE_FAST_N (0x26)
#define VX_BC_STORE_DEREF (0x27)
#define VX_BC_DELETE_FAST (0x28)
#define VX_BC_DELETE_DEREF (0x29)
#define VX_BC_BUILD_TUPLE (0x2a)
#define VX_BC_BUILD_LIST (0x2b)
#define VX_BC_BUILD_MAP (0x2c)
#define VX_BC_BUILD_SET (0x2d)
#define VX_BC_BUILD_SLICE (0x2e)
#define VX_BC_STORE_COMP (0x2f)

#define VX_BC_UNPACK_SEQUENCE (0x30)
#define VX_BC_UNPACK_EX (0x31)
#define VX_BC_MAKE_FUNCTION (0x32)
#define VX_BC_MAKE_FUNCTION_DEFARGS (0x33)
#define VX_BC_CALL_FUNCTION (0x34)
#define VX_BC_CALL_FUNCTION_VAR_KW (0x35)
#define VX_BC_CALL_METHOD (0x36)
#define VX_BC_CALL_METHOD_VAR_KW (0x37)

// Jumps. Codes up to VX_BC_POP_JUMP_IF_FALSE take a signed label, the others
// only jump forward and take an unsigned one.
#define VX_BC_UNWIND_JUMP (0x40)
#define VX_BC_JUMP (0x42)
#define VX_BC_POP_JUMP_IF_TRUE (0x43)
#define VX_BC_POP_JUMP_IF_FALSE (0x44)
#define VX_BC_JUMP_IF_TRUE_OR_POP (0x45)
#define VX_BC_JUMP_IF_FALSE_OR_POP (0x46)
#define VX_BC_SETUP_WITH (0x47)
#define VX_BC_SETUP_EXCEPT (0x48)
#define VX_BC_SETUP_FINALLY (0x49)
#define VX_BC_POP_EXCEPT_JUMP (0x4a)
#define VX_BC_FOR_ITER (0x4b)

#define VX_BC_LOAD_CONST_FALSE (0x50)
#define VX_BC_LOAD_CONST_NONE (0x51)
#define VX_BC_LOAD_CONST_TRUE (0x52)
#define VX_BC_LOAD_NULL (0x53)
#define VX_BC_LOAD_BUILD_CLASS (0x54)
#define VX_BC_LOAD_SUBSCR (0x55)
#define VX_BC_STORE_SUBSCR (0x56)
#define VX_BC_DUP_TOP (0x57)
#define VX_BC_DUP_TOP_TWO (0x58)
#define VX_BC_POP_TOP (0x59)
#define VX_BC_ROT_TWO (0x5a)
#define VX_BC_ROT_THREE (0x5b)
#define VX_BC_WITH_CLEANUP (0x5c)
#define VX_BC_END_FINALLY (0x5d)
#define VX_BC_GET_ITER (0x5e)
#define VX_BC_GET_ITER_STACK (0x5f)

#define VX_BC_STORE_MAP (0x62)
#define VX_BC_RETURN_VALUE (0x63)
#define VX_BC_RAISE_LAST (0x64)
#define VX_BC_RAISE_OBJ (0x65)
#define VX_BC_RAISE_FROM (0x66)
#define VX_BC_YIELD_VALUE (0x67)
#define VX_BC_YIELD_FROM (0x68)
#define VX_BC_IMPORT_STAR (0x69)

// One-byte forms with the argument folded into the code.
#define VX_BC_LOAD_CONST_SMALL_INT_MULTI (0x70) // 64 codes: the value code - 0x80, -16 to 47
#define VX_BC_LOAD_CONST_SMALL_INT_MULTI_EXCESS (0x80)
#define VX_BC_LOAD_CONST_SMALL_INT_MULTI_MIN (-16)
#define VX_BC_LOAD_CONST_SMALL_INT_MULTI_MAX (47)
#define VX_BC_LOAD_FAST_MULTI (0xb0) // 16 codes: locals 0 to 15
#define VX_BC_STORE_FAST_MULTI (0xc0) // 16 codes: locals 0 to 15
#define VX_BC_UNARY_OP_MULTI (0xd0) // 4 codes: VX_UNARY_OP_POSITIVE to VX_UNARY_OP_NOT
#define VX_BC_UNARY_OP_MULTI_NUM (4)
#define VX_BC_BINARY_OP_MULTI (0xd7) // 35 codes: VX_BINARY_OP_LESS to VX_BINARY_OP_POWER
#define VX_BC_BINARY_OP_MULTI_NUM (35)

// Slots a for-loop iterator takes on the value stack.
#define VX_BC_ITER_NSLOTS (4)

// Operand encoding of an instruction, from its code.
enum vx_bc_format_t {
    VX_BC_FORMAT_BYTE, // no operand
    VX_BC_FORMAT_QSTR, // unsigned varint index into the interned-string table
    VX_BC_FORMAT_VAR_UINT, // variable-length number (signed for VX_BC_LOAD_CONST_SMALL_INT)
    VX_BC_FORMAT_OFFSET, // jump label
};

constexpr vx_bc_format_t vx_bc_format(unsigned op) {
    switch (op >> 4) {
        case 1:
            return VX_BC_FORMAT_QSTR;
        case 2:
        case 3:
            return VX_BC_FORMAT_VAR_UINT;
        case 4:
            return VX_BC_FORMAT_OFFSET;
        default:
            return VX_BC_FORMAT_BYTE;
    }
}

// Jump codes whose label is signed.
constexpr bool vx_bc_label_is_signed(unsigned op) {
    return op <= VX_BC_POP_JUMP_IF_FALSE;
}

// Codes followed by one extra raw byte after their operand.
constexpr bool vx_bc_has_extra_byte(unsigned op) {
    return op == VX_BC_MAKE_CLOSURE || op == VX_BC_MAKE_CLOSURE_DEFARGS || op == VX_BC_UNWIND_JUMP;
}
