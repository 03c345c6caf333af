// The bytecode emitter: passes, prelude, line-number table, label
// resolution with the shortest jump forms, and one function per operation.
#include <cassert>
#include <cstring>

#include "py/emit.h"
#include "py/bc.h"
#include "py/framecheck.h"
#include "py/runtime.h"

// Token kinds load_const_tok accepts (numbered as the lexer numbers them).
#define TOKEN_ELLIPSIS (13)
#define TOKEN_KW_FALSE (14)
#define TOKEN_KW_NONE (15)
#define TOKEN_KW_TRUE (16)

// Passes of pass 4 after which the layout is forced to all-long jumps.
#define EMIT_MAX_REPEATS (8)

// The block comes back zeroed, so label_offsets is null until emit_bc_set_max_num_labels runs;
// that has to happen before pass 2, the first pass that records label offsets. The shared
// emit_common is borrowed, and emit_bc_free leaves it alone.
emit_t *emit_bc_new(vx_emit_common_t *emit_common) {
    emit_t *emit = m_new0(emit_t, 1);
    emit->emit_common = emit_common;
    return emit;
}

// The offsets start out uninitialised. That works because pass 2 writes them in
// vx_emit_bc_label_assign before pass 3 reads them for jumps. Label numbers index this array
// directly, so they must stay below max_num_labels.
void emit_bc_set_max_num_labels(emit_t *emit, size_t max_num_labels) {
    emit->max_num_labels = max_num_labels;
    emit->label_offsets = static_cast<size_t *>(m_malloc_without_collect(max_num_labels * sizeof(size_t)));
}

// Frees only the label array and the emitter itself. Finished code belongs to its raw code by
// then, since vx_emit_bc_end_pass hands the block over and clears code_base.
void emit_bc_free(emit_t *emit) {
    m_free(emit->label_offsets);
    m_free(emit);
}

// ---- Writing ------------------------------------------------------------------

// Room for num_bytes of code information. Measuring passes aim at the
// scratch area; the writing pass never writes past the information block.
static byte *emit_get_cur_to_write_code_info(emit_t *emit, size_t num_bytes) {
    assert(num_bytes <= sizeof(emit->dummy_data));
    size_t off = emit->code_info_offset;
    // The offset advances even when the bytes go to the scratch area, so the end of the pass sees
    // the true size. With a 20-byte block, two bytes at offset 19 are diverted, the offset becomes
    // 21, and the mismatch makes vx_emit_bc_end_pass ask for another pass.
    emit->code_info_offset += num_bytes;
    if (emit->pass < VX_PASS_EMIT || off + num_bytes > emit->code_info_size) {
        return emit->dummy_data;
    }
    return emit->code_base + off;
}

static void emit_write_code_info_byte(emit_t *emit, byte val) {
    *emit_get_cur_to_write_code_info(emit, 1) = val;
}

// Adapter for vx_encode_uint, which asks for its output space through a callback; env is the
// emitter.
static byte *code_info_allocator(void *env, size_t nbytes) {
    return emit_get_cur_to_write_code_info(static_cast<emit_t *>(env), nbytes);
}

static void emit_write_code_info_uint(emit_t *emit, vx_uint_t val) {
    vx_encode_uint(emit, code_info_allocator, val);
}

// Code refers to interned strings by their index in the compilation's shared table, not by their
// global number.
static void emit_write_code_info_qstr(emit_t *emit, qstr qst) {
    emit_write_code_info_uint(emit, vx_emit_common_use_qstr(emit->emit_common, qst));
}

// Room for num_bytes of bytecode; unreachable code is dropped, and the
// writing pass never writes past the end of the block.
static byte *emit_get_cur_to_write_bytecode(emit_t *emit, size_t num_bytes) {
    assert(num_bytes <= sizeof(emit->dummy_data));
    // Returning before the offset moves means dead code takes no room in any pass, so measured and
    // written layouts agree.
    if (emit->suppress) {
        return emit->dummy_data;
    }
    size_t off = emit->bytecode_offset;
    emit->bytecode_offset += num_bytes;
    // The limit is the allocated block, not bytecode_size: the instructions start right after the
    // code information, and both parts may have changed size since the allocation.
    if (emit->pass < VX_PASS_EMIT || emit->code_info_size + off + num_bytes > emit->code_alloc) {
        return emit->dummy_data;
    }
    return emit->code_base + emit->code_info_size + off;
}

static byte *bytecode_allocator(void *env, size_t nbytes) {
    return emit_get_cur_to_write_bytecode(static_cast<emit_t *>(env), nbytes);
}

void vx_emit_bc_adjust_stack_size(emit_t *emit, int delta) {
    if (emit->pass == VX_PASS_SCOPE) {
        return;
    }
    emit->stack_size += delta;
    if (emit->stack_size > emit->scope->stack_size) {
        // A frame counts its words in 16 bits.
        if (emit->stack_size > 0xffff) {
            emit->overflow = true;
        }
        emit->scope->stack_size = (uint16_t)emit->stack_size;
    }
}

// For bytes that follow an opcode, or instructions whose stack effect must not be counted.
static void emit_write_bytecode_raw_byte(emit_t *emit, byte b1) {
    *emit_get_cur_to_write_bytecode(emit, 1) = b1;
}

static void emit_write_bytecode_byte(emit_t *emit, int stack_adj, byte b1) {
    vx_emit_bc_adjust_stack_size(emit, stack_adj);
    *emit_get_cur_to_write_bytecode(emit, 1) = b1;
}

static void emit_write_bytecode_byte_uint(emit_t *emit, int stack_adj, byte b1, vx_uint_t val) {
    emit_write_bytecode_byte(emit, stack_adj, b1);
    vx_encode_uint(emit, bytecode_allocator, val);
}

static void emit_write_bytecode_byte_qstr(emit_t *emit, int stack_adj, byte b1, qstr qst) {
    emit_write_bytecode_byte_uint(emit, stack_adj, b1, vx_emit_common_use_qstr(emit->emit_common, qst));
}

static void emit_write_bytecode_byte_obj(emit_t *emit, int stack_adj, byte b1, vx_obj_t obj) {
    emit_write_bytecode_byte_uint(emit, stack_adj, b1, vx_emit_common_use_const_obj(emit->emit_common, obj));
}

// A child function's raw code: the running counter is the operand; the
// writing pass records the child at that index.
static void emit_write_bytecode_byte_child(emit_t *emit, int stack_adj, byte b1, vx_raw_code_t *rc) {
    vx_emit_common_t *ec = emit->emit_common;
    // The array was sized from the count of pass 2, so pass 4 has to reach the same children in
    // the same order.
    if (emit->pass == VX_PASS_EMIT) {
        ec->children[ec->ct_cur_child] = rc;
    }
    // The counter moves even when the instruction is suppressed, so a child keeps the same index
    // in every pass of the scope.
    emit_write_bytecode_byte_uint(emit, stack_adj, b1, ec->ct_cur_child++);
}

// A jump to label. The measuring passes count the long form; from pass 3 the
// offset (label - opcode offset - 2) takes the short form when it fits.
static void emit_write_bytecode_byte_label(emit_t *emit, int stack_adj, byte b1, size_t label) {
    // Adjusted before the check for unreachable code, so a dropped jump still has its stack effect
    // counted.
    vx_emit_bc_adjust_stack_size(emit, stack_adj);
    if (emit->suppress) {
        return;
    }
    bool is_signed = vx_bc_label_is_signed(b1);
    // Forward labels have no offset yet in these passes, so three placeholder bytes stand for the
    // jump and label_offsets is not read.
    if (emit->pass < VX_PASS_CODE_SIZE) {
        byte *c = emit_get_cur_to_write_bytecode(emit, 3);
        c[0] = b1;
        c[1] = 0x80;
        c[2] = 0;
        return;
    }
    // The offset counts from the end of a two-byte jump. An opcode at 10 with its label at 20
    // gives 8, since 12 + 8 = 20; the operand byte is 0x48 for a signed jump and 0x08 for an
    // unsigned one. A backward label already has this pass's offset, while a forward one still has
    // that of the previous pass.
    vx_int_t offset = (vx_int_t)emit->label_offsets[label] - (vx_int_t)emit->bytecode_offset - 2;
    bool fits_short = is_signed ? (-64 <= offset && offset <= 63) : (0 <= offset && offset <= 127);
    if (fits_short && !emit->jumps_long) {
        byte *c = emit_get_cur_to_write_bytecode(emit, 2);
        c[0] = b1;
        // Adding 0x40 maps -64..63 to 0..127, so bit 7 stays clear in both short forms; a set bit
        // 7 marks the long form.
        c[1] = (byte)(is_signed ? offset + 0x40 : offset);
        return;
    }
    // The long form is one byte longer, so its base moves by one. From opcode 10 to label 300 the
    // offset is 288, then 287; signed, 287 + 0x4000 = 0x411F, written as 0x9F 0x82 with the low
    // seven bits first.
    offset -= 1;
    if (is_signed) {
        offset += 0x4000;
    }
    // Fifteen bits are available: 0 to 32767 for unsigned jumps, -16384 to 16383 for signed ones.
    // The flag is only noted here, because a layout that has not settled may still change;
    // vx_emit_bc_end_pass raises the error once it has.
    if (emit->pass == VX_PASS_EMIT && (offset < 0 || offset > 0x7fff)) {
        emit->overflow = true;
    }
    byte *c = emit_get_cur_to_write_bytecode(emit, 3);
    c[0] = b1;
    c[1] = 0x80 | (offset & 0x7f);
    c[2] = (byte)((offset >> 7) & 0xff);
}

// ---- Passes ---------------------------------------------------------------------

void vx_emit_bc_start_pass(emit_t *emit, pass_kind_t pass, scope_t *scope) {
    // What is not reset below carries over from the previous pass on purpose: the label offsets,
    // n_info and n_cell, the block and its sizes, and the child count. Each pass builds its layout
    // on those results.
    vx_emit_common_t *ec = emit->emit_common;
    emit->pass = pass;
    ec->pass = pass;
    emit->stack_size = 0;
    emit->suppress = false;
    emit->scope = scope;
    emit->last_source_line_offset = 0;
    emit->last_source_line = 1;
    emit->bytecode_offset = 0;
    emit->code_info_offset = 0;
    emit->overflow = false;
    emit->labels_moved = false;
    // Pass 4 may run many times, so the repeat counter and the long-jump fallback restart here and
    // not at every pass. The children array lives in the shared state until pass 4 finishes, so
    // passes 3 and 4 of one scope must not be interleaved with pass 3 of another.
    if (pass == VX_PASS_CODE_SIZE) {
        ec->children = emit->num_children == 0 ? nullptr : m_new0(vx_raw_code_t *, emit->num_children);
        emit->emit_repeats = 0;
        emit->jumps_long = false;
    }
    ec->ct_cur_child = 0;

    // The signature.
    {
        size_t S = (size_t)(scope->num_locals + scope->stack_size);
        // Stored as one less than the number of state slots; an empty scope counts as one slot,
        // which keeps the subtraction from wrapping.
        S = (S < 1 ? 1 : S) - 1;
        size_t E = scope->exc_stack_size;
        unsigned F = scope->scope_flags & 0x1f;
        size_t A = scope->num_pos_args;
        size_t K = scope->num_kwonly_args;
        size_t D = scope->num_def_pos_args;
        // The first byte holds four bits of S, one of E and two of A; further bytes interleave the
        // remaining bits, and bit 7 means that more follow. Three locals, stack depth 4 and two
        // positional arguments give S = 6 and the single byte 0x32. One default argument on top of
        // that gives 0xB2 0x01.
        byte z = (byte)((S & 0xf) << 3 | (E & 1) << 2 | (A & 3));
        S >>= 4;
        E >>= 1;
        A >>= 2;
        while (S | E | F | A | K | D) {
            emit_write_code_info_byte(emit, 0x80 | z);
            z = (byte)((F & 1) << 6 | (S & 3) << 4 | (K & 1) << 3 | (A & 1) << 2 | (E & 1) << 1 | (D & 1));
            S >>= 2;
            E >>= 1;
            F >>= 1;
            A >>= 1;
            K >>= 1;
            D >>= 1;
        }
        emit_write_code_info_byte(emit, z);
    }

    // The size field, from the sizes of the previous pass.
    if (pass >= VX_PASS_CODE_SIZE) {
        size_t n_info = emit->n_info;
        size_t n_cell = emit->n_cell;
        // The loop below consumes its copies, so the written values are kept for
        // vx_emit_bc_end_pass to compare with what this pass really produces.
        emit->size_field_n_info = n_info;
        emit->size_field_n_cell = n_cell;
        for (;;) {
            // Each byte carries six bits of n_info and one of n_cell, low bits first. For n_info
            // 70 and n_cell 1 the bytes are 0x8D and 0x02. Two zeros still take one byte.
            byte z = (byte)((n_info & 0x3f) << 1 | (n_cell & 1));
            n_info >>= 6;
            n_cell >>= 1;
            if (n_info | n_cell) {
                emit_write_code_info_byte(emit, z | 0x80);
            } else {
                emit_write_code_info_byte(emit, z);
                break;
            }
        }
    }

    // The name and the parameter names; a slot without a named parameter
    // (a leading free variable) is named "*".
    emit->code_info_start = emit->code_info_offset;
    // n_info is counted from here, so the signature and the size field do not contribute to the
    // size they describe.
    emit_write_code_info_qstr(emit, scope->simple_name);
    for (size_t i = 0; i < (size_t)scope->num_pos_args + scope->num_kwonly_args; i++) {
        qstr qst = VX_QSTR__star_;
        for (size_t j = 0; j < scope->id_info_len; j++) {
            const id_info_t *id = &scope->id_info[j];
            if ((id->flags & ID_FLAG_IS_PARAM) && id->local_num == i) {
                qst = id->qst;
                break;
            }
        }
        emit_write_code_info_qstr(emit, qst);
    }
}

bool vx_emit_bc_end_pass(emit_t *emit) {
    // Every path through a scope leaves the stack as it found it; a drift here
    // means some construct sizes its frame wrongly.
    assert(emit->pass != VX_PASS_EMIT || emit->stack_size == 0);
    scope_t *scope = emit->scope;
    vx_emit_common_t *ec = emit->emit_common;
    emit->n_info = emit->code_info_offset - emit->code_info_start;

    // The cell list: locals to turn into cells on entry.
    size_t n_cell = 0;
    for (size_t i = 0; i < scope->id_info_len; i++) {
        const id_info_t *id = &scope->id_info[i];
        if (id->kind == ID_INFO_KIND_CELL) {
            emit_write_code_info_byte(emit, (byte)id->local_num);
            n_cell++;
        }
    }
    emit->n_cell = n_cell;
    emit->num_children = ec->ct_cur_child;

    if (emit->pass == VX_PASS_CODE_SIZE) {
        emit->code_info_size = emit->code_info_offset;
        emit->bytecode_size = emit->bytecode_offset;
        emit->code_alloc = emit->code_info_size + emit->bytecode_size;
        emit->code_base = static_cast<byte *>(m_malloc_without_collect(emit->code_alloc));
    } else if (emit->pass == VX_PASS_EMIT) {
        // With every jump long the layout no longer depends on the labels; a
        // label that still moves was placed twice, and waiting longer would
        // not settle it.
        bool labels_settled =
            !emit->labels_moved || (emit->jumps_long && emit->emit_repeats >= EMIT_MAX_REPEATS + 2);
        bool settled = emit->code_info_offset == emit->code_info_size &&
                       emit->bytecode_offset == emit->bytecode_size && labels_settled &&
                       emit->size_field_n_info == emit->n_info && emit->size_field_n_cell == emit->n_cell;
        if (!settled) {
            // Run pass 4 again with the sizes and labels of this one. Should
            // the passes not settle (a jump that grew can make another one
            // shrink and back), every jump takes its long form, which fixes
            // the layout in two more passes.
            emit->code_info_size = emit->code_info_offset;
            emit->bytecode_size = emit->bytecode_offset;
            size_t need = emit->code_info_size + emit->bytecode_size;
            if (need > emit->code_alloc) {
                emit->code_base = static_cast<byte *>(m_realloc(emit->code_base, need));
                emit->code_alloc = need;
            }
            if (++emit->emit_repeats >= EMIT_MAX_REPEATS) {
                emit->jumps_long = true;
            }
            return false;
        }
        if (emit->overflow || (size_t)scope->num_locals + scope->stack_size > 0xffff) {
            vx_raise_RuntimeError(VX_ERROR_TEXT("bytecode overflow"));
        }
        size_t len = emit->code_info_size + emit->bytecode_size;
        if (len < emit->code_alloc) {
            // Hand back whole blocks the code no longer needs (in place).
            m_realloc_maybe(emit->code_base, len, false);
        }
        vx_emit_glue_assign_bytecode(scope->raw_code, emit->code_base, ec->children, scope->scope_flags);
        // Debug builds: the interpreter traps a value stack that reaches the locals.
        size_t n_state = (size_t)scope->num_locals + scope->stack_size;
        vx_framecheck_record(emit->code_base, (n_state < 1 ? 1 : n_state) - scope->num_locals);
        scope->raw_code->fun_data_len = (uint32_t)len;
        scope->raw_code->n_children = emit->num_children;
        emit->code_base = nullptr;
    }
    return true;
}

// ---- Operations ------------------------------------------------------------------

// Line-table entries advance the offset by b and the line by l: one byte
// 0LLBBBBB, or two bytes 1LLLBBBB LLLLLLLL for bigger line steps.
void vx_emit_bc_set_source_line(emit_t *emit, size_t source_line) {
    // The table can only move forward. Code from an earlier line, such as a loop condition emitted
    // after its body, stays under the last line recorded.
    if (source_line <= emit->last_source_line) {
        return;
    }
    size_t b = emit->bytecode_offset - emit->last_source_line_offset;
    size_t l = source_line - emit->last_source_line;
    while (b > 0 || l > 0) {
        // Small line steps or large offset steps use the one-byte form. For b = 40 and l = 5 the
        // entries are 0x1F, 0x69 and 0x40: offset 31, then offset 9 with 3 lines, then the last 2
        // lines.
        if (l <= 6 || b > 15) {
            size_t bb = b < 31 ? b : 31;
            // While more offset remains than one entry can carry, the line step is held back, so
            // the line does not change before the code that belongs to it.
            size_t ll = b > 31 ? 0 : (l < 3 ? l : 3);
            emit_write_code_info_byte(emit, (byte)(ll << 5 | bb));
            b -= bb;
            l -= ll;
        } else {
            // The two-byte form has eleven bits for lines and four for the offset. For b = 4 and l
            // = 300 it writes 0x94 0x2C; steps above 2047 go round the loop again with b at 0.
            size_t ll = l < 2047 ? l : 2047;
            emit_write_code_info_byte(emit, (byte)(0x80 | ((ll >> 4) & 0x70) | b));
            emit_write_code_info_byte(emit, (byte)(ll & 0xff));
            b = 0;
            l -= ll;
        }
    }
    emit->last_source_line_offset = emit->bytecode_offset;
    emit->last_source_line = source_line;
}

void vx_emit_bc_label_assign(emit_t *emit, size_t l) {
    // A label can be reached by a jump, so code after it counts as reachable again, in pass 1 too.
    emit->suppress = false;
    if (emit->pass == VX_PASS_SCOPE) {
        return;
    }
    // Forward jumps written earlier in this pass used the old offset, so a difference makes them
    // wrong and forces another pass.
    if (emit->pass == VX_PASS_EMIT && emit->label_offsets[l] != emit->bytecode_offset) {
        emit->labels_moved = true;
    }
    emit->label_offsets[l] = emit->bytecode_offset;
}

void vx_emit_bc_load_const_tok(emit_t *emit, int tok) {
    switch (tok) {
        case TOKEN_KW_FALSE:
            emit_write_bytecode_byte(emit, 1, VX_BC_LOAD_CONST_FALSE);
            break;
        case TOKEN_KW_NONE:
            emit_write_bytecode_byte(emit, 1, VX_BC_LOAD_CONST_NONE);
            break;
        case TOKEN_KW_TRUE:
            emit_write_bytecode_byte(emit, 1, VX_BC_LOAD_CONST_TRUE);
            break;
        default:
            // Any other token ends up here. The ellipsis has no opcode of its own and goes through
            // the constant table.
            emit_write_bytecode_byte_obj(emit, 1, VX_BC_LOAD_CONST_OBJ, vx_const_ellipsis);
            break;
    }
}

// Small integers outside the one-byte range take signed groups of 7 bits,
// with a leading sign group when the top group's bit 6 does not show it.
void vx_emit_bc_load_const_small_int(emit_t *emit, vx_int_t arg) {
    if (VX_BC_LOAD_CONST_SMALL_INT_MULTI_MIN <= arg && arg <= VX_BC_LOAD_CONST_SMALL_INT_MULTI_MAX) {
        emit_write_bytecode_byte(emit, 1, (byte)(VX_BC_LOAD_CONST_SMALL_INT_MULTI_EXCESS + arg));
        return;
    }
    emit_write_bytecode_byte(emit, 1, VX_BC_LOAD_CONST_SMALL_INT);
    byte buf[(sizeof(vx_int_t) * 8 + 6) / 7 + 1];
    byte *p = buf + sizeof(buf);
    vx_int_t v = arg;
    // Groups are produced from the low end, filling the buffer backwards. The shift keeps the
    // sign, so positive values run down to 0 and negative ones to -1.
    do {
        *--p = v & 0x7f;
        v >>= 7;
    } while (v != 0 && v != -1);
    // The reader takes the sign from bit 6 of the first group. For 9000 the groups are 0x46 0x28,
    // which would read as negative, so a zero group goes in front: 0x80 0xC6 0x28. For -200 the
    // groups 0x7E 0x38 already show the sign and become 0xFE 0x38.
    if (arg < 0 && !(*p & 0x40)) {
        *--p = 0x7f;
    } else if (arg >= 0 && (*p & 0x40)) {
        *--p = 0;
    }
    size_t n = buf + sizeof(buf) - p;
    byte *c = emit_get_cur_to_write_bytecode(emit, n);
    for (size_t i = 0; i + 1 < n; i++) {
        c[i] = p[i] | 0x80;
    }
    c[n - 1] = p[n - 1];
}

void vx_emit_bc_load_const_str(emit_t *emit, qstr qst) {
    emit_write_bytecode_byte_qstr(emit, 1, VX_BC_LOAD_CONST_STRING, qst);
}

void vx_emit_bc_load_const_obj(emit_t *emit, vx_obj_t obj) {
    emit_write_bytecode_byte_obj(emit, 1, VX_BC_LOAD_CONST_OBJ, obj);
}

void vx_emit_bc_load_null(emit_t *emit) {
    emit_write_bytecode_byte(emit, 1, VX_BC_LOAD_NULL);
}

// Only the slot number reaches the bytecode; the name is not used. Fast slots 0 to 15 are folded
// into the opcode and take one byte, higher ones need an operand. The deref form reads through the
// cell in the slot.
void vx_emit_bc_load_local(emit_t *emit, qstr qst, size_t local_num, int kind) {
    if (kind == VX_EMIT_IDOP_LOCAL_FAST) {
        if (local_num <= 15) {
            emit_write_bytecode_byte(emit, 1, (byte)(VX_BC_LOAD_FAST_MULTI + local_num));
        } else {
            emit_write_bytecode_byte_uint(emit, 1, VX_BC_LOAD_FAST_N, local_num);
        }
    } else {
        emit_write_bytecode_byte_uint(emit, 1, VX_BC_LOAD_DEREF, local_num);
    }
}

void vx_emit_bc_store_local(emit_t *emit, qstr qst, size_t local_num, int kind) {
    if (kind == VX_EMIT_IDOP_LOCAL_FAST) {
        if (local_num <= 15) {
            emit_write_bytecode_byte(emit, -1, (byte)(VX_BC_STORE_FAST_MULTI + local_num));
        } else {
            emit_write_bytecode_byte_uint(emit, -1, VX_BC_STORE_FAST_N, local_num);
        }
    } else {
        emit_write_bytecode_byte_uint(emit, -1, VX_BC_STORE_DEREF, local_num);
    }
}

// Deleting has no one-byte forms and leaves the stack depth alone, since no value is involved.
void vx_emit_bc_delete_local(emit_t *emit, qstr qst, size_t local_num, int kind) {
    emit_write_bytecode_byte_uint(emit, 0, kind == VX_EMIT_IDOP_LOCAL_FAST ? VX_BC_DELETE_FAST : VX_BC_DELETE_DEREF,
        local_num);
}

void vx_emit_bc_load_global(emit_t *emit, qstr qst, int kind) {
    emit_write_bytecode_byte_qstr(emit, 1, kind == VX_EMIT_IDOP_GLOBAL_NAME ? VX_BC_LOAD_NAME : VX_BC_LOAD_GLOBAL, qst);
}

void vx_emit_bc_store_global(emit_t *emit, qstr qst, int kind) {
    emit_write_bytecode_byte_qstr(emit, -1, kind == VX_EMIT_IDOP_GLOBAL_NAME ? VX_BC_STORE_NAME : VX_BC_STORE_GLOBAL,
        qst);
}

void vx_emit_bc_delete_global(emit_t *emit, qstr qst, int kind) {
    emit_write_bytecode_byte_qstr(emit, 0, kind == VX_EMIT_IDOP_GLOBAL_NAME ? VX_BC_DELETE_NAME : VX_BC_DELETE_GLOBAL,
        qst);
}

// A method load turns the object into two stack items, hence +1, and vx_emit_bc_call_method takes
// the extra one back. For a call with one argument the depth goes 1, 2, 3 and back to 1. The super
// form consumes three items to leave the same two.
void vx_emit_bc_load_method(emit_t *emit, qstr qst, bool is_super) {
    emit_write_bytecode_byte_qstr(emit, is_super ? -1 : 1, is_super ? VX_BC_LOAD_SUPER_METHOD : VX_BC_LOAD_METHOD, qst);
}

void vx_emit_bc_load_build_class(emit_t *emit) {
    emit_write_bytecode_byte(emit, 1, VX_BC_LOAD_BUILD_CLASS);
}

void vx_emit_bc_attr(emit_t *emit, qstr qst, int kind) {
    if (kind == VX_EMIT_ATTR_LOAD) {
        emit_write_bytecode_byte_qstr(emit, 0, VX_BC_LOAD_ATTR, qst);
        return;
    }
    // There is no delete opcode: deleting stores a null. The rotation puts the null below the
    // object, where the store expects its value, and the whole sequence removes just the object.
    if (kind == VX_EMIT_ATTR_DELETE) {
        vx_emit_bc_load_null(emit);
        vx_emit_bc_rot_two(emit);
    }
    emit_write_bytecode_byte_qstr(emit, -2, VX_BC_STORE_ATTR, qst);
}

void vx_emit_bc_subscr(emit_t *emit, int kind) {
    if (kind == VX_EMIT_SUBSCR_LOAD) {
        emit_write_bytecode_byte(emit, -1, VX_BC_LOAD_SUBSCR);
        return;
    }
    // As with attributes, a null takes the place of the value. It has to go below both the
    // container and the index, so three items are rotated; the net effect is -2.
    if (kind == VX_EMIT_SUBSCR_DELETE) {
        vx_emit_bc_load_null(emit);
        vx_emit_bc_rot_three(emit);
    }
    emit_write_bytecode_byte(emit, -3, VX_BC_STORE_SUBSCR);
}

void vx_emit_bc_dup_top(emit_t *emit) {
    emit_write_bytecode_byte(emit, 1, VX_BC_DUP_TOP);
}

void vx_emit_bc_dup_top_two(emit_t *emit) {
    emit_write_bytecode_byte(emit, 2, VX_BC_DUP_TOP_TWO);
}

void vx_emit_bc_pop_top(emit_t *emit) {
    emit_write_bytecode_byte(emit, -1, VX_BC_POP_TOP);
}

void vx_emit_bc_rot_two(emit_t *emit) {
    emit_write_bytecode_byte(emit, 0, VX_BC_ROT_TWO);
}

void vx_emit_bc_rot_three(emit_t *emit) {
    emit_write_bytecode_byte(emit, 0, VX_BC_ROT_THREE);
}

void vx_emit_bc_jump(emit_t *emit, size_t label) {
    emit_write_bytecode_byte_label(emit, 0, VX_BC_JUMP, label);
    // Set after the jump is written, otherwise the jump itself would be dropped. Code stays
    // suppressed until the next label is placed.
    emit->suppress = true;
}

void vx_emit_bc_pop_jump_if(emit_t *emit, bool cond, size_t label) {
    emit_write_bytecode_byte_label(emit, -1, cond ? VX_BC_POP_JUMP_IF_TRUE : VX_BC_POP_JUMP_IF_FALSE, label);
}

// The -1 describes the path that falls through, where the value is popped. The jumping path keeps
// it, so the code before the label has to push one value for both paths to meet at the same depth.
void vx_emit_bc_jump_if_or_pop(emit_t *emit, bool cond, size_t label) {
    emit_write_bytecode_byte_label(emit, -1, cond ? VX_BC_JUMP_IF_TRUE_OR_POP : VX_BC_JUMP_IF_FALSE_OR_POP, label);
}

// break/continue: through try/with blocks an unwinding jump, else a plain
// jump, dropping a for loop's iterator when leaving one.
void vx_emit_bc_unwind_jump(emit_t *emit, size_t label, size_t except_depth) {
    bool from_for = (label & VX_EMIT_BREAK_FROM_FOR) != 0;
    // Bit 15 carries the flag, so real label numbers must stay below 0x8000; the flag is removed
    // before the label is used as an index.
    label &= ~(size_t)VX_EMIT_BREAK_FROM_FOR;
    if (except_depth == 0) {
        if (from_for) {
            // Raw bytes leave the tracked depth unchanged: the pops happen only on the way out,
            // while the code following the break in the loop body still has the iterator on its
            // stack.
            for (int i = 0; i < VX_BC_ITER_NSLOTS; i++) {
                emit_write_bytecode_raw_byte(emit, VX_BC_POP_TOP);
            }
        }
        emit_write_bytecode_byte_label(emit, 0, VX_BC_JUMP, label);
    } else {
        emit_write_bytecode_byte_label(emit, 0, VX_BC_UNWIND_JUMP, label);
        // The extra byte holds the number of blocks to unwind in its low seven bits and the
        // iterator flag in bit 7. Breaking out of a for loop through two blocks gives 0x82.
        emit_write_bytecode_raw_byte(emit, (byte)(except_depth | (from_for ? 0x80 : 0)));
    }
    emit->suppress = true;
}

void vx_emit_bc_setup_block(emit_t *emit, size_t label, int kind) {
    if (kind == VX_EMIT_SETUP_BLOCK_WITH) {
        // The context manager becomes __exit__, self and the value of __enter__().
        emit_write_bytecode_byte_label(emit, 2, VX_BC_SETUP_WITH, label);
    } else {
        emit_write_bytecode_byte_label(emit, 0,
            kind == VX_EMIT_SETUP_BLOCK_EXCEPT ? VX_BC_SETUP_EXCEPT : VX_BC_SETUP_FINALLY, label);
    }
}

void vx_emit_bc_with_cleanup(emit_t *emit, size_t label) {
    // Only normal completion runs this load. An exception enters at the label below with its own
    // value on the stack, so both paths arrive with one item on top. Counting from the context
    // manager, the depth goes 1, 3 after the setup, 2 once the entered value is taken, 1 after
    // this cleanup and 0 after END_FINALLY.
    emit_write_bytecode_byte(emit, 1, VX_BC_LOAD_CONST_NONE);
    vx_emit_bc_label_assign(emit, label);
    // Room to call __exit__ with three arguments, then back to the one item
    // END_FINALLY consumes.
    emit_write_bytecode_byte(emit, 2, VX_BC_WITH_CLEANUP);
    vx_emit_bc_adjust_stack_size(emit, -4);
}

void vx_emit_bc_end_finally(emit_t *emit) {
    emit_write_bytecode_byte(emit, -1, VX_BC_END_FINALLY);
}

// On the stack, the iterable is replaced by an iterator of VX_BC_ITER_NSLOTS slots; otherwise one
// iterator object takes its place.
void vx_emit_bc_get_iter(emit_t *emit, bool use_stack) {
    if (use_stack) {
        emit_write_bytecode_byte(emit, VX_BC_ITER_NSLOTS - 1, VX_BC_GET_ITER_STACK);
    } else {
        emit_write_bytecode_byte(emit, 0, VX_BC_GET_ITER);
    }
}

void vx_emit_bc_for_iter(emit_t *emit, size_t label) {
    emit_write_bytecode_byte_label(emit, 1, VX_BC_FOR_ITER, label);
}

// Writes no instruction and only corrects the tracked depth after a loop whose iterator lives on
// the stack. With four slots the depth runs 1 for the iterable, 4, 5 with the next item, 4 once it
// is stored, and 0 here.
void vx_emit_bc_for_iter_end(emit_t *emit) {
    vx_emit_bc_adjust_stack_size(emit, -VX_BC_ITER_NSLOTS);
}

void vx_emit_bc_pop_except_jump(emit_t *emit, size_t label) {
    emit_write_bytecode_byte_label(emit, 0, VX_BC_POP_EXCEPT_JUMP, label);
    emit->suppress = true;
}

void vx_emit_bc_start_except_handler(emit_t *emit) {
    // The exception, and room for a return or jump passing through.
    vx_emit_bc_adjust_stack_size(emit, 4);
}

void vx_emit_bc_end_except_handler(emit_t *emit) {
    // Together with the start of the handler one slot stays counted, which other operations must
    // take away, as vx_emit_bc_end_pass asserts a depth of 0.
    vx_emit_bc_adjust_stack_size(emit, -3);
}

void vx_emit_bc_unary_op(emit_t *emit, vx_unary_op_t op) {
    emit_write_bytecode_byte(emit, 0, (byte)(VX_BC_UNARY_OP_MULTI + op));
}

void vx_emit_bc_binary_op(emit_t *emit, vx_binary_op_t op) {
    // "not in" and "is not" have no opcodes of their own: the positive test is emitted, followed
    // by a logical not.
    bool invert = false;
    if (op == VX_BINARY_OP_NOT_IN) {
        invert = true;
        op = VX_BINARY_OP_IN;
    } else if (op == VX_BINARY_OP_IS_NOT) {
        invert = true;
        op = VX_BINARY_OP_IS;
    }
    emit_write_bytecode_byte(emit, -1, (byte)(VX_BC_BINARY_OP_MULTI + op));
    if (invert) {
        vx_emit_bc_unary_op(emit, VX_UNARY_OP_NOT);
    }
}

void vx_emit_bc_build(emit_t *emit, size_t n_args, int kind) {
    // Indexed by the VX_EMIT_BUILD_* values, so the order of the two must match.
    static const byte opcodes[] = {
        VX_BC_BUILD_TUPLE, VX_BC_BUILD_LIST, VX_BC_BUILD_MAP, VX_BC_BUILD_SET, VX_BC_BUILD_SLICE,
    };
    // A list of three items replaces three values with one, -2, and an empty one adds 1. A map
    // takes nothing from the stack, whatever n_args is; its entries come later through
    // vx_emit_bc_store_map.
    int stack_adj = kind == VX_EMIT_BUILD_MAP ? 1 : 1 - (int)n_args;
    emit_write_bytecode_byte_uint(emit, stack_adj, opcodes[kind], n_args);
}

void vx_emit_bc_store_map(emit_t *emit) {
    emit_write_bytecode_byte(emit, -2, VX_BC_STORE_MAP);
}

void vx_emit_bc_store_comp(emit_t *emit, int kind, size_t collection_stack_index) {
    int t = kind;
    int n = kind == VX_EMIT_STORE_COMP_DICT ? -2 : -1;
    // The kind sits in the low two bits and the stack index above them. A dict has a key and a
    // value on top instead of one item, so its collection lies one deeper; t & 1 is set for that
    // kind alone. A dict at index 3 gives 1 | 4 << 2 = 17.
    emit_write_bytecode_byte_uint(emit, n, VX_BC_STORE_COMP, t | ((collection_stack_index + (t & 1)) << 2));
}

void vx_emit_bc_unpack_sequence(emit_t *emit, size_t n_args) {
    emit_write_bytecode_byte_uint(emit, (int)n_args - 1, VX_BC_UNPACK_SEQUENCE, n_args);
}

void vx_emit_bc_unpack_ex(emit_t *emit, size_t n_left, size_t n_right) {
    // The sequence makes way for the left items, the starred list and the right items. For one
    // name on each side of the star the operand is 0x101 and the depth grows by 2. n_left must fit
    // in eight bits.
    emit_write_bytecode_byte_uint(emit, (int)(n_left + n_right), VX_BC_UNPACK_EX, n_left | (n_right << 8));
}

void vx_emit_bc_make_function(emit_t *emit, scope_t *scope, size_t n_pos_defaults, size_t n_kw_defaults) {
    if (n_pos_defaults == 0 && n_kw_defaults == 0) {
        emit_write_bytecode_byte_child(emit, 1, VX_BC_MAKE_FUNCTION, scope->raw_code);
    } else {
        // The effect is -1 whichever kind of default is present: two operands go and the function
        // comes. Both must therefore be on the stack even when one kind has no defaults.
        emit_write_bytecode_byte_child(emit, -1, VX_BC_MAKE_FUNCTION_DEFARGS, scope->raw_code);
    }
}

void vx_emit_bc_make_closure(emit_t *emit, scope_t *scope, size_t n_closed_over, size_t n_pos_defaults,
                             size_t n_kw_defaults) {
    if (n_pos_defaults == 0 && n_kw_defaults == 0) {
        emit_write_bytecode_byte_child(emit, 1 - (int)n_closed_over, VX_BC_MAKE_CLOSURE, scope->raw_code);
    } else {
        emit_write_bytecode_byte_child(emit, -1 - (int)n_closed_over, VX_BC_MAKE_CLOSURE_DEFARGS, scope->raw_code);
    }
    // The closed-over cells are popped as well, and their number follows the child index in a
    // single byte, which limits it to 255.
    emit_write_bytecode_raw_byte(emit, (byte)n_closed_over);
}

static void emit_bc_call_function_method_helper(emit_t *emit, int stack_adj, byte bytecode_base, size_t n_positional,
                                                size_t n_keyword, bool star_flags) {
    // A keyword argument takes two slots, name and value. Two positional and one keyword argument
    // remove four slots net, the result taking the place of the function, and give the operand
    // 0x102.
    stack_adj -= (int)n_positional + 2 * (int)n_keyword;
    if (star_flags) {
        // The star-argument descriptor lies on top.
        stack_adj -= 1;
        // The star variant of each call opcode must directly follow the plain one.
        bytecode_base += 1;
    }
    emit_write_bytecode_byte_uint(emit, stack_adj, bytecode_base, (n_keyword << 8) | n_positional);
}

void vx_emit_bc_call_function(emit_t *emit, size_t n_positional, size_t n_keyword, bool star_flags) {
    emit_bc_call_function_method_helper(emit, 0, VX_BC_CALL_FUNCTION, n_positional, n_keyword, star_flags);
}

void vx_emit_bc_call_method(emit_t *emit, size_t n_positional, size_t n_keyword, bool star_flags) {
    emit_bc_call_function_method_helper(emit, -1, VX_BC_CALL_METHOD, n_positional, n_keyword, star_flags);
}

void vx_emit_bc_return_value(emit_t *emit) {
    emit_write_bytecode_byte(emit, -1, VX_BC_RETURN_VALUE);
    emit->suppress = true;
}

void vx_emit_bc_raise_varargs(emit_t *emit, size_t n_args) {
    // The raise opcodes are consecutive, so the argument count selects one and is also the number
    // of values popped.
    emit_write_bytecode_byte(emit, -(int)n_args, (byte)(VX_BC_RAISE_LAST + n_args));
    emit->suppress = true;
}

void vx_emit_bc_yield(emit_t *emit, int kind) {
    // The kind doubles as the stack effect: a plain yield swaps the value for the one sent in,
    // while yield from also uses up one item.
    emit_write_bytecode_byte(emit, -kind, kind == VX_EMIT_YIELD_VALUE ? VX_BC_YIELD_VALUE : VX_BC_YIELD_FROM);
    // The flag goes into the prelude, which is written at the start of a pass. Setting it from
    // pass 1 on, even for an unreachable yield, has it in place when pass 3 measures.
    emit->scope->scope_flags |= VX_SCOPE_FLAG_GENERATOR;
}

void vx_emit_bc_import(emit_t *emit, qstr qst, int kind) {
    // Importing a name takes two operands and leaves the module. The from form keeps the module
    // below the fetched attribute, and the star form consumes it.
    if (kind == VX_EMIT_IMPORT_NAME) {
        emit_write_bytecode_byte_qstr(emit, -1, VX_BC_IMPORT_NAME, qst);
    } else if (kind == VX_EMIT_IMPORT_FROM) {
        emit_write_bytecode_byte_qstr(emit, 1, VX_BC_IMPORT_FROM, qst);
    } else {
        emit_write_bytecode_byte(emit, -1, VX_BC_IMPORT_STAR);
    }
}

// The end of an async with body: on normal completion None goes under the
// context manager and control jumps to the exit code; the finally block tells
// an exception from a return or jump in progress.
void vx_emit_bc_async_with_setup_finally(emit_t *emit, size_t label_aexit_no_exc, size_t label_finally_block,
                                         size_t label_ret_unwind_jump) {
    emit_write_bytecode_byte(emit, 1, VX_BC_LOAD_CONST_NONE);
    vx_emit_bc_rot_two(emit);
    vx_emit_bc_jump(emit, label_aexit_no_exc);
    vx_emit_bc_label_assign(emit, label_finally_block);
    // The match test uses up its operand, so it works on a copy and the original stays for
    // whichever path follows.
    vx_emit_bc_dup_top(emit);
    vx_emit_bc_load_global(emit, VX_QSTR_BaseException, VX_EMIT_IDOP_GLOBAL_GLOBAL);
    vx_emit_bc_binary_op(emit, VX_BINARY_OP_EXCEPTION_MATCH);
    vx_emit_bc_pop_jump_if(emit, false, label_ret_unwind_jump);
}
