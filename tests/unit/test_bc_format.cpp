// The bytecode format and the emitter: exact bytes of preludes, operands,
// jumps and line tables, label resolution, constants and frame sizes.
#include <gtest/gtest.h>

#include "tests/unit/bc_test_util.h"

using Bytes = std::vector<byte>;

// Drives the bytecode emitter directly and checks what it writes, byte by byte, and in some tests
// what the code returns when run. A Scope describes the function and Asm's build runs the body
// callback once per pass, so a body is normally written to emit the same code each time. The raw
// code that comes back is then compared as bytes, decoded with the runtime's own readers or
// called. An Asm holds the string and constant tables, which functions built with the same one
// share.
class BcFormat : public VmTest {};

// For code too large for the fixture's usual heap. The size is set in the constructor because
// googletest runs that before SetUp.
class BcFormatBigHeap : public VmTest {
protected:
    BcFormatBigHeap() {
        heap_size = 256 * 1024;
    }
};

// def add(a, b): return a + b
TEST_F(BcFormat, SmallFunctionBytesAndDisassembly) {
    // Worked through: 0x1a is S=3 in bits 3 to 6, E=0 in bit 2 and A=2 in the low bits. 0x06 is
    // three information bytes shifted left by one, with a clear cell bit. 1, 2 and 3 index the
    // names add, a and b, since index 0 holds the file name. The last four bytes are the
    // instructions.
    Asm a;
    Scope s("add", 2);
    s.param("a", 0).param("b", 1);
    vx_raw_code_t *rc = a.build(s, [&](emit_t *e) {
        vx_emit_bc_load_local(e, qstr_from_str("a"), 0, VX_EMIT_IDOP_LOCAL_FAST);
        vx_emit_bc_load_local(e, qstr_from_str("b"), 1, VX_EMIT_IDOP_LOCAL_FAST);
        vx_emit_bc_binary_op(e, VX_BINARY_OP_ADD);
        vx_emit_bc_return_value(e);
    });
    // S = 2 locals + 2 stack - 1 = 3, A = 2: one signature byte; 3 bytes of
    // code information (name, a, b), no cells.
    EXPECT_EQ(code_bytes(rc), (Bytes{0x1a, 0x06, 0x01, 0x02, 0x03, 0xb0, 0xb1, 0xf2, 0x63}));
    EXPECT_EQ(s.s.stack_size, 2);
    EXPECT_EQ(rc->kind, VX_CODE_BYTECODE);
    EXPECT_EQ(a.disassemble(rc),
        "code add file test.py\n"
        "  state 4 exc 0 flags 0x00 args 2 kwonly 0 defaults 0\n"
        "  arg names: a b\n"
        "  cells:\n"
        "    1     0 LOAD_FAST_MULTI 0\n"
        "          1 LOAD_FAST_MULTI 1\n"
        "          2 BINARY_OP_MULTI ADD\n"
        "          3 RETURN_VALUE\n");
}

// Signatures pack S, E, F, A, K, D; decoding gives them back.
TEST_F(BcFormat, SignatureEncoding) {
    // The first byte holds four bits of S, one of E and two of A; bit 7 says that another byte
    // follows. Each further byte adds one bit of F, two of S and one each of K, A, E and D. S=16
    // leaves nothing in the first byte, giving 0x80, and its fifth bit lands in the next as 0x10.
    // F=0x04 needs three further bytes, because its only set bit is the third.
    struct Case {
        uint16_t S, E, F, A, K, D;
        Bytes bytes;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0, {0x00}}, // no locals, empty stack: still one slot
        {3, 0, 0, 2, 0, 0, {0x1a}},
        {15, 1, 0, 3, 0, 0, {0x7f}},
        {16, 0, 0, 0, 0, 0, {0x80, 0x10}},
        {0, 0, 0x04, 0, 0, 0, {0x80, 0x80, 0x80, 0x40}},
        {40, 3, 0x0e, 5, 2, 1, {0xc5, 0xa7, 0xc8, 0xc0, 0x40}},
        {300, 9, 0x1f, 40, 17, 33, {}},
    };
    for (const Case &c : cases) {
        Asm a;
        // The body emits nothing, so the stack adds no slots and the locals alone make the state.
        // S is stored as one less than the state size, hence c.S + 1 locals.
        Scope s("f", c.S + 1);
        s.s.exc_stack_size = c.E;
        s.s.scope_flags = c.F;
        s.s.num_pos_args = c.A;
        s.s.num_kwonly_args = c.K;
        s.s.num_def_pos_args = c.D;
        vx_raw_code_t *rc = a.build(s, [](emit_t *) {});
        const byte *p = rc->fun_data;
        // The last case lists no bytes: its values are only checked by decoding them again.
        if (!c.bytes.empty()) {
            EXPECT_EQ(Bytes(p, p + c.bytes.size()), c.bytes) << "S=" << c.S;
        }
        vx_bc_sig_t sig;
        vx_bc_decode_sig(&p, &sig);
        EXPECT_EQ(sig.n_state, c.S + 1u);
        EXPECT_EQ(sig.n_exc_stack, c.E);
        EXPECT_EQ(sig.scope_flags, c.F);
        EXPECT_EQ(sig.n_pos_args, c.A);
        EXPECT_EQ(sig.n_kwonly_args, c.K);
        EXPECT_EQ(sig.n_def_pos_args, c.D);
        size_t n_state, n_exc;
        // This reader takes the start of the prelude; p can't be used here, as decoding the
        // signature has moved it on.
        vx_bc_decode_state_size(rc->fun_data, &n_state, &n_exc);
        EXPECT_EQ(n_state, c.S + 1u);
        EXPECT_EQ(n_exc, c.E);
    }
}

TEST_F(BcFormat, SizeFieldAndVarints) {
    // The first byte keeps the low bit of n_cell in bit 0 and six bits of n_info above it. Later
    // bytes carry higher bits in the same layout. So {0x86, 0x01} gives n_info 3 from the first
    // byte and n_cell 2 from the second, while 64 is the first n_info to need a second byte.
    struct SizeCase {
        Bytes bytes;
        size_t n_info, n_cell;
    };
    const SizeCase sizes[] = {
        {{0x06}, 3, 0}, {{0x07}, 3, 1}, {{0x86, 0x01}, 3, 2}, {{0x80, 0x02}, 64, 0}, {{0x7e}, 63, 0},
    };
    for (const SizeCase &c : sizes) {
        const byte *p = c.bytes.data();
        size_t n_info, n_cell;
        vx_bc_decode_size(&p, &n_info, &n_cell);
        EXPECT_EQ(n_info, c.n_info);
        EXPECT_EQ(n_cell, c.n_cell);
        // The pointer must stop just past the field, since the code information begins there.
        EXPECT_EQ(p, c.bytes.data() + c.bytes.size());
    }

    // Groups of seven bits, highest first, with bit 7 set on every byte but the last. 128 is the
    // groups 1 and 0, so 0x81 0x00. All 32 bits take five bytes, the first holding just the top
    // four bits, 0x8f.
    struct UintCase {
        vx_uint_t v;
        Bytes bytes;
    };
    const UintCase uints[] = {
        {0, {0x00}}, {127, {0x7f}}, {128, {0x81, 0x00}}, {16383, {0xff, 0x7f}}, {16384, {0x81, 0x80, 0x00}},
        {0xffffffff, {0x8f, 0xff, 0xff, 0xff, 0x7f}},
    };
    for (const UintCase &c : uints) {
        Bytes out;
        // Grows the output by n bytes and returns the first new one. The pointer is taken after
        // the resize, which may move the storage. The lambda captures nothing, so that it can
        // convert to a plain function pointer; the vector comes in through env.
        auto alloc = [](void *env, size_t n) -> byte * {
            Bytes *b = static_cast<Bytes *>(env);
            b->resize(b->size() + n);
            return b->data() + b->size() - n;
        };
        vx_encode_uint(&out, alloc, c.v);
        EXPECT_EQ(out, c.bytes);
        EXPECT_EQ(vx_decode_uint_value(c.bytes.data()), c.v);
        EXPECT_EQ(vx_decode_uint_skip(c.bytes.data()), c.bytes.data() + c.bytes.size());
    }
}

// One-byte forms for -16..47, else signed groups with a sign group when the
// top group's bit 6 does not show the sign; every form loads its value.
TEST_F(BcFormat, SmallIntegerOperands) {
    // The one-byte form is 0x80 + v, so -16 is 0x70 and 47 is 0xaf. For 64 the single group 0x40
    // has bit 6 set and would read as -64, so a zero group goes in front: 0x80 0x40. For -65 the
    // low group 0x3f looks positive, so a group of ones goes in front: 0xff 0x3f.
    struct Case {
        vx_int_t v;
        Bytes ops;
    };
    const Case cases[] = {
        {0, {0x80}}, {-16, {0x70}}, {47, {0xaf}}, {48, {0x22, 0x30}}, {-17, {0x22, 0x6f}}, {63, {0x22, 0x3f}},
        {64, {0x22, 0x80, 0x40}}, {-64, {0x22, 0x40}}, {-65, {0x22, 0xff, 0x3f}}, {8191, {0x22, 0xbf, 0x7f}},
        {8192, {0x22, 0x80, 0xc0, 0x00}}, {VX_SMALL_INT_MAX, {}}, {VX_SMALL_INT_MIN, {}},
    };
    for (const Case &c : cases) {
        Asm a;
        Scope s("f");
        vx_raw_code_t *rc = a.build(s, [&](emit_t *e) {
            vx_emit_bc_load_const_small_int(e, c.v);
            vx_emit_bc_return_value(e);
        });
        Bytes ops = opcode_bytes(rc);
        // The two limits of the small integer range list no bytes and are checked only by the
        // value they load.
        if (!c.ops.empty()) {
            // The final byte is the return instruction, which is not part of the operand under
            // test.
            EXPECT_EQ(Bytes(ops.begin(), ops.end() - 1), c.ops) << c.v;
        }
        vx_obj_t ret = VX_OBJ_NULL;
        // A null result from call_fun means that nothing was raised; the returned value comes back
        // through ret.
        ASSERT_EQ(call_fun(a.function(rc), {}, &ret), VX_OBJ_NULL);
        EXPECT_EQ(ret, VX_OBJ_NEW_SMALL_INT(c.v)) << c.v;
    }
}

TEST_F(BcFormat, LineNumberTable) {
    // The table 0x25: five bytes on line 1, then line 2.
    const byte table[] = {0x25};
    for (size_t off = 0; off < 5; off++) {
        EXPECT_EQ(vx_bytecode_get_source_line(table, table + 1, off), 1u);
    }
    EXPECT_EQ(vx_bytecode_get_source_line(table, table + 1, 5), 2u);
    EXPECT_EQ(vx_bytecode_get_source_line(table, table + 1, 500), 2u);

    // What set_source_line writes after b bytes of code on the old line,
    // moving l lines ahead.
    struct Case {
        size_t b, l;
        Bytes entries;
    };
    const Case cases[] = {
        {5, 1, {0x25}},
        {0, 3, {0x60}},
        {3, 5, {0x63, 0x40}},
        {3, 100, {0x83, 0x64}},
        {40, 1, {0x1f, 0x29}},
        {16, 7, {0x70, 0x60, 0x20}},
        {0, 3000, {0xf0, 0xff, 0xb0, 0xb9}},
    };
    for (const Case &c : cases) {
        Asm a;
        Scope s("f");
        vx_raw_code_t *rc = a.build(s, [&](emit_t *e) {
            for (size_t i = 0; i < c.b; i++) {
                // Each turn emits exactly one byte. Lowering the stack figure by hand keeps it
                // level without emitting a pop, which would add a byte.
                vx_emit_bc_load_null(e);
                vx_emit_bc_adjust_stack_size(e, -1);
            }
            vx_emit_bc_set_source_line(e, 1 + c.l);
            // One byte of code on the new line, so that the step back below has code behind it and
            // could have produced an entry.
            vx_emit_bc_load_null(e);
            vx_emit_bc_set_source_line(e, c.l); // going back: no entry
            vx_emit_bc_return_value(e);
        });
        vx_bc_prelude_t pre;
        vx_bc_prelude_decode(rc->fun_data, &pre);
        EXPECT_EQ(Bytes(pre.line_info, pre.line_info_top), c.entries) << c.b << " " << c.l;
        EXPECT_EQ(vx_bytecode_get_source_line(pre.line_info, pre.line_info_top, c.b), 1 + c.l);
        // With no code on the old line there is no offset before the change, and c.b - 1 would
        // wrap around.
        if (c.b > 0) {
            EXPECT_EQ(vx_bytecode_get_source_line(pre.line_info, pre.line_info_top, c.b - 1), 1u);
        }
    }
}

// A backward jump over a 20-byte body takes 2 bytes, over 100 bytes 3;
// signed labels reach -64..63, unsigned ones 0..127 in two bytes.
TEST_F(BcFormat, JumpForms) {
    // Offsets count from the end of the jump instruction. Short signed labels store the offset
    // plus 0x40: 20 bytes of body and the 2-byte jump give -22, stored as 0x40 - 22. Long ones add
    // 0x4000 and put the low seven bits first with bit 7 set: -66 becomes 0x3fbe, written as 0xbe
    // 0x7f. Unsigned labels have no bias, so 200 is 0xc8 0x01.
    struct Case {
        bool backward;
        byte opcode;
        size_t filler;
        Bytes jump;
    };
    const Case cases[] = {
        {true, VX_BC_JUMP, 20, {VX_BC_JUMP, 0x40 - 22}},
        {true, VX_BC_JUMP, 62, {VX_BC_JUMP, 0x00}},
        {true, VX_BC_JUMP, 63, {VX_BC_JUMP, 0xbe, 0x7f}},
        {true, VX_BC_JUMP, 100, {VX_BC_JUMP, 0x99, 0x7f}},
        // Forward jumps are sized in pass 3 from labels of pass 2, where every
        // jump was long: one byte of their own reach goes to that.
        {false, VX_BC_POP_JUMP_IF_FALSE, 62, {VX_BC_POP_JUMP_IF_FALSE, 0x7e}},
        {false, VX_BC_POP_JUMP_IF_FALSE, 63, {VX_BC_POP_JUMP_IF_FALSE, 0xbf, 0x80}},
        {false, VX_BC_JUMP_IF_FALSE_OR_POP, 126, {VX_BC_JUMP_IF_FALSE_OR_POP, 0x7e}},
        {false, VX_BC_JUMP_IF_FALSE_OR_POP, 127, {VX_BC_JUMP_IF_FALSE_OR_POP, 0xff, 0x00}},
        {false, VX_BC_SETUP_EXCEPT, 200, {VX_BC_SETUP_EXCEPT, 0xc8, 0x01}},
    };
    for (const Case &c : cases) {
        Asm a;
        Scope s("f");
        auto filler = [&](emit_t *e) {
            for (size_t i = 0; i < c.filler; i++) {
                vx_emit_bc_load_null(e);
                vx_emit_bc_adjust_stack_size(e, -1);
            }
        };
        vx_raw_code_t *rc = a.build(s, [&](emit_t *e) {
            if (c.backward) {
                vx_emit_bc_label_assign(e, 0);
                filler(e);
                vx_emit_bc_jump(e, 0);
            } else {
                // The conditional jumps need a value to test. Its one byte places every forward
                // jump at offset 1.
                vx_emit_bc_load_null(e);
                switch (c.opcode) {
                    case VX_BC_POP_JUMP_IF_FALSE: vx_emit_bc_pop_jump_if(e, false, 0); break;
                    case VX_BC_JUMP_IF_FALSE_OR_POP: vx_emit_bc_jump_if_or_pop(e, false, 0); break;
                    default:
                        vx_emit_bc_setup_block(e, 0, VX_EMIT_SETUP_BLOCK_EXCEPT);
                        vx_emit_bc_adjust_stack_size(e, -1);
                        break;
                }
                filler(e);
                vx_emit_bc_label_assign(e, 0);
            }
            // Gives the forward label an instruction to land on. After the backward jump these two
            // are unreachable and are not written.
            vx_emit_bc_load_null(e);
            vx_emit_bc_return_value(e);
        });
        Bytes ops = opcode_bytes(rc);
        size_t at = c.backward ? c.filler : 1;
        // Must stop the test on failure, as the iterators below would otherwise run past the end
        // of the code.
        ASSERT_GE(ops.size(), at + c.jump.size());
        EXPECT_EQ(Bytes(ops.begin() + at, ops.begin() + at + c.jump.size()), c.jump) << c.filler;
        // The decoded target is the label.
        std::string dis = a.disassemble(rc);
        // A forward target lies behind the one-byte load, the jump itself and the filler. The
        // search needs the line to end right after the number, so a longer number that merely
        // starts with the target does not match.
        size_t target = c.backward ? 0 : 1 + c.jump.size() + c.filler;
        EXPECT_NE(dis.find(" " + std::to_string(target) + "\n"), std::string::npos) << dis;
    }
}

// Code after an unconditional transfer is dropped until the next label.
TEST_F(BcFormat, UnreachableCodeIsDropped) {
    Asm a;
    Scope s("f", 1);
    vx_raw_code_t *rc = a.build(s, [](emit_t *e) {
        vx_emit_bc_load_local(e, qstr_from_str("x"), 0, VX_EMIT_IDOP_LOCAL_FAST);
        vx_emit_bc_pop_jump_if(e, false, 0);
        vx_emit_bc_load_const_small_int(e, 1);
        vx_emit_bc_return_value(e);
        vx_emit_bc_load_const_small_int(e, 2); // after return: dropped
        vx_emit_bc_pop_top(e);
        vx_emit_bc_label_assign(e, 0); // reachable again
        vx_emit_bc_load_const_small_int(e, 3);
        vx_emit_bc_return_value(e);
        vx_emit_bc_raise_varargs(e, 0); // after return: dropped
    });
    // The jump operand 0x42 is 0x40 + 2: it skips just the two bytes 0x81 0x63. Had the dropped
    // instructions kept any room, the offset would be larger.
    EXPECT_EQ(opcode_bytes(rc), (Bytes{0xb0, VX_BC_POP_JUMP_IF_FALSE, 0x42, 0x81, 0x63, 0x83, 0x63}));
}

// Interned strings become indices shared by the whole compilation; constants
// are merged only when strictly equal.
TEST_F(BcFormat, SharedTablesOfStringsAndConstants) {
    Asm a;
    Scope f("f"), g("g");
    vx_obj_t t1 = VX_OBJ_NULL, t2 = VX_OBJ_NULL, t3 = VX_OBJ_NULL;
    // t1 and t2 are separate but equal tuples and must share a constant. t3 differs only in
    // holding 1.0 for 1, which compares equal in the language, yet merging it would change the
    // type a program sees.
    vx_obj_t items_int[2] = {VX_OBJ_NEW_SMALL_INT(1), VX_OBJ_NEW_SMALL_INT(2)};
    vx_obj_t items_float[2] = {vx_obj_new_float(1.0f), VX_OBJ_NEW_SMALL_INT(2)};
    t1 = vx_obj_new_tuple(2, items_int);
    t2 = vx_obj_new_tuple(2, items_int);
    t3 = vx_obj_new_tuple(2, items_float);
    auto body = [&](emit_t *e) {
        vx_emit_bc_load_const_str(e, qstr_from_str("shared"));
        // The two zeros also compare equal but need separate entries, or the sign would be lost.
        // Index 0 goes to 0.0, 1 to -0.0, 2 to 1.0, 3 to t1 and t2, 4 to t3 and 5 to the ellipsis.
        vx_emit_bc_load_const_obj(e, vx_obj_new_float(0.0f));
        vx_emit_bc_load_const_obj(e, vx_obj_new_float(-0.0f));
        vx_emit_bc_load_const_obj(e, vx_obj_new_float(1.0f));
        vx_emit_bc_load_const_obj(e, t1);
        vx_emit_bc_load_const_obj(e, t2);
        vx_emit_bc_load_const_obj(e, t3);
        vx_emit_bc_load_const_tok(e, 13); // ...
        vx_emit_bc_build(e, 8, VX_EMIT_BUILD_TUPLE);
        vx_emit_bc_return_value(e);
    };
    vx_raw_code_t *rf = a.build(f, body);
    vx_raw_code_t *rg = a.build(g, body);
    size_t shared = a.qstr_index("shared");
    const Bytes expect = {
        VX_BC_LOAD_CONST_STRING, (byte)shared,
        VX_BC_LOAD_CONST_OBJ, 0, VX_BC_LOAD_CONST_OBJ, 1, VX_BC_LOAD_CONST_OBJ, 2,
        VX_BC_LOAD_CONST_OBJ, 3, VX_BC_LOAD_CONST_OBJ, 3, VX_BC_LOAD_CONST_OBJ, 4, VX_BC_LOAD_CONST_OBJ, 5,
        VX_BC_BUILD_TUPLE, 8, VX_BC_RETURN_VALUE,
    };
    EXPECT_EQ(opcode_bytes(rf), expect);
    EXPECT_EQ(opcode_bytes(rg), expect);
    // Two functions with seven constant loads each leave six entries: the second build finds all
    // of its constants in the table.
    EXPECT_EQ(VX_OBJ_TO_PTR<vx_obj_list_t>(a.common.const_obj_list)->len, 6u);
    EXPECT_EQ(a.context()->constants.obj_table[5], vx_const_ellipsis);
    EXPECT_EQ(a.context()->constants.qstr_table[0], qstr_from_str("test.py"));
    EXPECT_EQ(a.context()->constants.qstr_table[shared], qstr_from_str("shared"));
}

// The stack-size figure is the deepest the value stack gets.
TEST_F(BcFormat, StackSizeFigure) {
    // In the first case the function, three arguments, the keyword's name and its value are all on
    // the stack before the call: 1 + 3 + 2 = 6. In the second, the method load turns one object
    // into two slots above the waiting 1, and the argument makes four.
    struct Case {
        const char *what;
        int expect;
        void (*body)(emit_t *);
    };
    const Case cases[] = {
        {"call with 3 args and a keyword", 6,
            [](emit_t *e) {
                vx_emit_bc_load_global(e, VX_QSTR_print, VX_EMIT_IDOP_GLOBAL_GLOBAL);
                for (int i = 0; i < 3; i++) {
                    vx_emit_bc_load_const_small_int(e, i);
                }
                vx_emit_bc_load_const_str(e, VX_QSTR_sep);
                vx_emit_bc_load_const_small_int(e, 9);
                vx_emit_bc_call_function(e, 3, 1, false);
                vx_emit_bc_return_value(e);
            }},
        {"method call then tuple", 4,
            [](emit_t *e) {
                vx_emit_bc_load_const_small_int(e, 1);
                vx_emit_bc_load_global(e, qstr_from_str("x"), VX_EMIT_IDOP_GLOBAL_NAME);
                vx_emit_bc_load_method(e, VX_QSTR_append, false);
                vx_emit_bc_load_const_small_int(e, 2);
                vx_emit_bc_call_method(e, 1, 0, false);
                vx_emit_bc_build(e, 2, VX_EMIT_BUILD_TUPLE);
                vx_emit_bc_return_value(e);
            }},
        {"for loop over a stack iterator", 5,
            [](emit_t *e) {
                vx_emit_bc_load_global(e, qstr_from_str("x"), VX_EMIT_IDOP_GLOBAL_NAME);
                vx_emit_bc_get_iter(e, true);
                vx_emit_bc_label_assign(e, 0);
                vx_emit_bc_for_iter(e, 1);
                vx_emit_bc_pop_top(e);
                vx_emit_bc_jump(e, 0);
                vx_emit_bc_label_assign(e, 1);
                vx_emit_bc_for_iter_end(e);
                vx_emit_bc_load_const_tok(e, 15);
                vx_emit_bc_return_value(e);
            }},
        {"with block", 5,
            [](emit_t *e) {
                vx_emit_bc_load_global(e, qstr_from_str("x"), VX_EMIT_IDOP_GLOBAL_NAME);
                vx_emit_bc_setup_block(e, 0, VX_EMIT_SETUP_BLOCK_WITH);
                vx_emit_bc_pop_top(e);
                vx_emit_bc_with_cleanup(e, 0);
                vx_emit_bc_end_finally(e);
                vx_emit_bc_load_const_tok(e, 15);
                vx_emit_bc_return_value(e);
            }},
    };
    for (const Case &c : cases) {
        Asm a;
        Scope s("f", 2);
        vx_raw_code_t *rc = a.build(s, c.body);
        EXPECT_EQ(s.s.stack_size, c.expect) << c.what;
        size_t n_state, n_exc;
        vx_bc_decode_state_size(rc->fun_data, &n_state, &n_exc);
        // The frame holds the two locals and the value stack together, so a figure that is too low
        // would let the running code write past its frame.
        EXPECT_EQ(n_state, 2u + c.expect) << c.what;
    }
}

// Children are numbered by the running counter and recorded in the final
// pass; cells are listed after the code information.
TEST_F(BcFormat, ChildrenAndCells) {
    Asm a;
    // inner is built first, because outer's children refer to its finished raw code.
    Scope inner("inner"), outer("outer", 2);
    outer.cell("v", 1);
    vx_raw_code_t *ri = a.build(inner, [](emit_t *e) {
        vx_emit_bc_load_const_tok(e, 15);
        vx_emit_bc_return_value(e);
    });
    vx_raw_code_t *ro = a.build(outer, [&](emit_t *e) {
        vx_emit_bc_make_function(e, &inner.s, 0, 0);
        // Slot 1 is a cell, and the fast load pushes the cell itself, which the closure below
        // takes as its one captured variable.
        vx_emit_bc_load_local(e, qstr_from_str("v"), 1, VX_EMIT_IDOP_LOCAL_FAST);
        vx_emit_bc_make_closure(e, &inner.s, 1, 0, 0);
        vx_emit_bc_build(e, 2, VX_EMIT_BUILD_TUPLE);
        vx_emit_bc_return_value(e);
    });
    // Each make instruction takes a fresh number, even for the same scope, so inner appears twice.
    EXPECT_EQ(ro->n_children, 2u);
    EXPECT_EQ(ro->children[0], ri);
    EXPECT_EQ(ro->children[1], ri);
    EXPECT_EQ(opcode_bytes(ro), (Bytes{VX_BC_MAKE_FUNCTION, 0, 0xb1, VX_BC_MAKE_CLOSURE, 1, 1, VX_BC_BUILD_TUPLE, 2,
                                    VX_BC_RETURN_VALUE}));
    vx_bc_prelude_t pre;
    vx_bc_prelude_decode(ro->fun_data, &pre);
    ASSERT_EQ(pre.n_cell, 1u);
    // Cells are listed by local slot number, here that of v.
    EXPECT_EQ(pre.cells[0], 1);
    EXPECT_EQ(vx_bc_get_name(ro->fun_data, a.context()->constants.qstr_table), qstr_from_str("outer"));
}

// A jump whose offset no long form holds is an error of the final pass.
TEST_F(BcFormatBigHeap, BytecodeOverflow) {
    Asm a;
    Scope s("f");
    vx_obj_t exc = catch_raise([&] {
        a.build(s, [](emit_t *e) {
            vx_emit_bc_load_const_tok(e, 16);
            vx_emit_bc_pop_jump_if(e, true, 0);
            // The jump takes a signed label, whose long form has 15 bits and so reaches at most
            // 16383 bytes forward.
            for (int i = 0; i < 33000; i++) {
                vx_emit_bc_load_null(e);
                vx_emit_bc_adjust_stack_size(e, -1);
            }
            vx_emit_bc_label_assign(e, 0);
            vx_emit_bc_load_null(e);
            vx_emit_bc_return_value(e);
        });
    });
    EXPECT_EQ(exception_text(exc), "RuntimeError: bytecode overflow");
}

// Writing passes never write past the code block, even if a pass produces
// more code than the one the block was sized by: the pass is repeated with
// a bigger block and the final code is consistent.
TEST_F(BcFormat, GrowingFinalPassStaysInsideTheBlock) {
    Asm a;
    Scope s("f");
    int pass4_seen = 0;
    vx_obj_t canary = VX_OBJ_NULL;
    PassLog log;
    vx_raw_code_t *rc = a.build(s, [&](emit_t *e) {
        // The counter lets only the first run of the final pass allocate the canary; repeated runs
        // must leave it as it is.
        if (e->pass == VX_PASS_EMIT && pass4_seen++ == 0) {
            // Right after the block sized by pass 3: what an overrun would hit.
            canary = vx_obj_new_bytes(reinterpret_cast<const byte *>("canary-canary-canary-canary-canary-canary"), 41);
        }
        // The last pass jumps over more code than the measuring passes saw,
        // so the jump needs its long form and everything after it moves.
        size_t filler = e->pass < VX_PASS_EMIT ? 40 : 200;
        vx_emit_bc_load_const_tok(e, 16);
        vx_emit_bc_pop_jump_if(e, true, 0);
        for (size_t i = 0; i < filler; i++) {
            vx_emit_bc_load_null(e);
            vx_emit_bc_adjust_stack_size(e, -1);
        }
        vx_emit_bc_label_assign(e, 0);
        vx_emit_bc_load_const_small_int(e, 7);
        vx_emit_bc_return_value(e);
    }, &log);
    // Proves that the case was really provoked: the final code outgrew the block that was sized
    // for the 40-byte filler.
    EXPECT_GT(log.bytecode_sizes[3], log.alloc_after_pass3);
    EXPECT_GE(log.pass4_runs, 2u);
    size_t len;
    const char *data = vx_obj_str_get_data(canary, &len);
    EXPECT_EQ(std::string(data, len), "canary-canary-canary-canary-canary-canary");
    Bytes ops = opcode_bytes(rc);
    // 200 + 0x4000 is 0x40c8, whose low seven bits with bit 7 set give 0xc8 and the rest 0x81. The
    // operand thus matches the filler of the last pass, not that of the measuring ones.
    EXPECT_EQ(Bytes(ops.begin(), ops.begin() + 4), (Bytes{VX_BC_LOAD_CONST_TRUE, VX_BC_POP_JUMP_IF_TRUE, 0xc8, 0x81}));
    vx_obj_t ret = VX_OBJ_NULL;
    // Running the code shows that the jump lands on the load of 7 after everything has moved.
    ASSERT_EQ(call_fun(a.function(rc), {}, &ret), VX_OBJ_NULL);
    EXPECT_EQ(ret, VX_OBJ_NEW_SMALL_INT(7));
}
