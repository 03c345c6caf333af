// The bytecode interpreter loop.
//
// One call runs one activation until it returns, yields or lets an exception
// escape. Dispatch is a computed jump through a 256-entry table. The value
// stack, the locals and the try/with blocks all live in the code state, so a
// suspended generator resumes from it unchanged.
//
// Instructions that can raise record their own address in code_state->ip
// before doing anything that can raise (SAVE_IP at their start), so that an
// exception finds the instruction it came from; instructions that cannot
// raise skip that store. Debug builds poison code_state->ip at every dispatch
// and check that every exception found it set.
#include <cstring>

#include "py/bc.h"
#include "py/framecheck.h"
#include "py/mapcache.h"
#include "py/objclosure.h"
#include "py/objdict.h"
#include "py/objexcept.h"
#include "py/objfunbc.h"
#include "py/objslice.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "py/vxhal.h"
#include "py/vxstate.h"


#if VX_DEBUG
#define VM_IP_POISON (reinterpret_cast<const byte *>((uintptr_t)1))
#endif

// Raises the unbound-local error. Kept out of line: it is never hot.
VX_NORETURN VX_NOINLINE static void raise_unbound_local() {
    vx_raise_msg(&vx_type_NameError, VX_ERROR_TEXT("local variable referenced before assignment"));
}

// The entry of a name the position cache finds in a writable dictionary:
// rebinding it is a store of the value alone (no key is added). Null when
// the runtime's store must do it.
static inline vx_map_elem_t *vm_rebind_slot(vx_map_t *map, qstr qst) {
    return map->is_fixed ? nullptr : vx_map_cached_slot(map, VX_OBJ_NEW_QSTR(qst));
}

// The innermost exception being handled by a running handler at or below
// entry e, or null.
static vx_obj_t active_exception(vx_exc_stack_t *e, vx_exc_stack_t *exc_stack) {
    // The walk goes from the innermost entry outwards. prev_exc is null while a block's body runs
    // and is set when vx_execute_bytecode enters its handler, so a try nested in an except clause
    // is passed over and the outer handled exception is found. With no entries, e is exc_stack - 1
    // and the result is null.
    for (; e >= exc_stack; e--) {
        if (e->prev_exc != VX_OBJ_NULL) {
            return e->prev_exc;
        }
    }
    return VX_OBJ_NULL;
}

// Records the exception being handled as the context of a new exception.
static void set_context(vx_obj_t exc, vx_obj_t active, bool overwrite) {
    // Making an exception its own context would tie a loop into the chain. With nothing being
    // handled, an existing context is left as it is, even when overwrite is set.
    if (active == VX_OBJ_NULL || active == exc) {
        return;
    }
    // The raise statements pass overwrite as true, so the exception handled now replaces an older
    // context. vx_execute_bytecode passes false: it meets the same exception again after the
    // raise, and must keep what was recorded first.
    vx_obj_exception_t *native = vx_obj_exception_get_native(exc);
    if (overwrite || native->context == VX_OBJ_NULL) {
        native->context = active;
    }
}

// Adds this frame to an exception's traceback: file, line of the
// instruction at ip, and the function's name.
VX_NOINLINE static void add_traceback(vx_code_state_t *code_state, vx_obj_t exc, const byte *ip) {
    // The prelude is decoded again here, since the running frame does not keep it. The line comes
    // from the instruction's offset from the first opcode, so ip must be an opcode's address.
    // Entry 0 of the name table gives the file, and the first number in code_info is the table
    // index of the function's name.
    vx_bc_prelude_t prelude;
    vx_bc_prelude_decode(code_state->fun_bc->bytecode, &prelude);
    const uint16_t *qstr_table = code_state->fun_bc->context->constants.qstr_table;
    size_t line = vx_bytecode_get_source_line(prelude.line_info, prelude.line_info_top, ip - prelude.opcodes);
    qstr block = qstr_table[vx_decode_uint_value(prelude.code_info)];
    vx_obj_exception_add_traceback(exc, qstr_table[0], line, block);
}

// Runs queued background work, then raises a pending keyboard interrupt or
// reload request. The caller has stored the address of the instruction.
VX_NOINLINE static void pending_slow() {
    vx_handle_pending(true);
}

// What the loop hands back to vx_execute_bytecode: a return kind, or an
// exception raised by an instruction of this frame (in regs->exc).
#define VM_RAISE (3)

// State the loop shares with the exception handler of vx_execute_bytecode.
// It lives in that function's frame, so it stays valid across a raise.
struct vm_regs_t {
    vx_exc_stack_t *exc_sp; // innermost active entry, exc_stack - 1 when none
    vx_obj_t inject_exc; // the exception to inject; cleared once used
    vx_obj_t exc; // the exception of a VM_RAISE
};

// The dispatch loop, run inside the protected region that
// vx_execute_bytecode enters. Kept apart from the function that saves the
// context so that its registers are free for ip, sp and the locals.
VX_NOINLINE static int vm_run(vx_code_state_t *const cs, vm_regs_t *const regs) {
// Forms the label of an instruction's code. The colon is written at each use, so that ENTRY(X) :
// reads like a case label.
#define ENTRY(op) entry_##op
#define X4(x) x, x, x, x
#define X16(x) X4(x), X4(x), X4(x), X4(x)
// Stands for opcode values without an instruction; they lead to the default entry at the end of
// the loop.
#define D &&entry_default
    // The opcode byte is the index, so an entry's position is its encoding. Moving one entry would
    // send opcodes to the wrong code, and the order must agree with the VX_BC_ values and with the
    // operator enums that the generic operator entries derive from the opcode.
    static const void *const entry_table[256] = {
        // 0x00
        X16(D),
        // 0x10
        &&entry_LOAD_CONST_STRING, &&entry_LOAD_NAME, &&entry_LOAD_GLOBAL, &&entry_LOAD_ATTR, &&entry_LOAD_METHOD,
        &&entry_LOAD_SUPER_METHOD, &&entry_STORE_NAME, &&entry_STORE_GLOBAL, &&entry_STORE_ATTR,
        &&entry_DELETE_NAME, &&entry_DELETE_GLOBAL, &&entry_IMPORT_NAME, &&entry_IMPORT_FROM, D, D, D,
        // 0x20
        &&entry_MAKE_CLOSURE, &&entry_MAKE_CLOSURE_DEFARGS, &&entry_LOAD_CONST_SMALL_INT, &&entry_LOAD_CONST_OBJ,
        &&entry_LOAD_FAST_N, &&entry_LOAD_DEREF, &&entry_STORE_FAST_N, &&entry_STORE_DEREF, &&entry_DELETE_FAST,
        &&entry_DELETE_DEREF, &&entry_BUILD_TUPLE, &&entry_BUILD_LIST, &&entry_BUILD_MAP, &&entry_BUILD_SET,
        &&entry_BUILD_SLICE, &&entry_STORE_COMP,
        // 0x30
        &&entry_UNPACK_SEQUENCE, &&entry_UNPACK_EX, &&entry_MAKE_FUNCTION, &&entry_MAKE_FUNCTION_DEFARGS,
        &&entry_CALL_FUNCTION, &&entry_CALL_FUNCTION_VAR_KW, &&entry_CALL_METHOD, &&entry_CALL_METHOD_VAR_KW,
        D, D, D, D, D, D, D, D,
        // 0x40
        &&entry_UNWIND_JUMP, D, &&entry_JUMP, &&entry_POP_JUMP_IF_TRUE, &&entry_POP_JUMP_IF_FALSE,
        &&entry_JUMP_IF_TRUE_OR_POP, &&entry_JUMP_IF_FALSE_OR_POP, &&entry_SETUP_WITH, &&entry_SETUP_EXCEPT,
        &&entry_SETUP_FINALLY, &&entry_POP_EXCEPT_JUMP, &&entry_FOR_ITER, D, D, D, D,
        // 0x50
        &&entry_LOAD_CONST_FALSE, &&entry_LOAD_CONST_NONE, &&entry_LOAD_CONST_TRUE, &&entry_LOAD_NULL,
        &&entry_LOAD_BUILD_CLASS, &&entry_LOAD_SUBSCR, &&entry_STORE_SUBSCR, &&entry_DUP_TOP, &&entry_DUP_TOP_TWO,
        &&entry_POP_TOP, &&entry_ROT_TWO, &&entry_ROT_THREE, &&entry_WITH_CLEANUP, &&entry_END_FINALLY,
        &&entry_GET_ITER, &&entry_GET_ITER_STACK,
        // 0x60
        D, D, &&entry_STORE_MAP, &&entry_RETURN_VALUE, &&entry_RAISE_LAST, &&entry_RAISE_OBJ, &&entry_RAISE_FROM,
        &&entry_YIELD_VALUE, &&entry_YIELD_FROM, &&entry_IMPORT_STAR, D, D, D, D, D, D,
        // 0x70 - 0xaf
        X16(&&entry_LOAD_CONST_SMALL_INT_MULTI), X16(&&entry_LOAD_CONST_SMALL_INT_MULTI),
        X16(&&entry_LOAD_CONST_SMALL_INT_MULTI), X16(&&entry_LOAD_CONST_SMALL_INT_MULTI),
        // 0xb0
        &&entry_LOAD_FAST_0, &&entry_LOAD_FAST_1, &&entry_LOAD_FAST_2, &&entry_LOAD_FAST_3, &&entry_LOAD_FAST_4,
        &&entry_LOAD_FAST_5, &&entry_LOAD_FAST_6, &&entry_LOAD_FAST_7, &&entry_LOAD_FAST_8, &&entry_LOAD_FAST_9,
        &&entry_LOAD_FAST_10, &&entry_LOAD_FAST_11, &&entry_LOAD_FAST_12, &&entry_LOAD_FAST_13,
        &&entry_LOAD_FAST_14, &&entry_LOAD_FAST_15,
        // 0xc0
        &&entry_STORE_FAST_0, &&entry_STORE_FAST_1, &&entry_STORE_FAST_2, &&entry_STORE_FAST_3,
        &&entry_STORE_FAST_4, &&entry_STORE_FAST_5, &&entry_STORE_FAST_6, &&entry_STORE_FAST_7,
        &&entry_STORE_FAST_8, &&entry_STORE_FAST_9, &&entry_STORE_FAST_10, &&entry_STORE_FAST_11,
        &&entry_STORE_FAST_12, &&entry_STORE_FAST_13, &&entry_STORE_FAST_14, &&entry_STORE_FAST_15,
        // 0xd0
        &&entry_UNARY_OP_GENERIC, &&entry_UNARY_OP_NEGATIVE, &&entry_UNARY_OP_GENERIC, &&entry_UNARY_OP_NOT,
        D, D, D,
        // 0xd7: binary operators in vx_binary_op_t order, LESS to POWER
        &&entry_BINARY_OP_LESS, &&entry_BINARY_OP_MORE, &&entry_BINARY_OP_EQUAL, &&entry_BINARY_OP_LESS_EQUAL,
        &&entry_BINARY_OP_MORE_EQUAL, &&entry_BINARY_OP_NOT_EQUAL, &&entry_BINARY_OP_GENERIC, &&entry_BINARY_OP_IS,
        &&entry_BINARY_OP_EXCEPTION_MATCH,
        // in-place OR .. POWER
        &&entry_BINARY_OP_OR, &&entry_BINARY_OP_XOR, &&entry_BINARY_OP_AND, &&entry_BINARY_OP_GENERIC,
        &&entry_BINARY_OP_GENERIC, &&entry_BINARY_OP_ADD, &&entry_BINARY_OP_SUBTRACT, &&entry_BINARY_OP_MULTIPLY,
        &&entry_BINARY_OP_GENERIC, &&entry_BINARY_OP_FLOOR_DIVIDE, &&entry_BINARY_OP_GENERIC,
        &&entry_BINARY_OP_MODULO, &&entry_BINARY_OP_GENERIC,
        // OR .. POWER
        &&entry_BINARY_OP_OR, &&entry_BINARY_OP_XOR, &&entry_BINARY_OP_AND, &&entry_BINARY_OP_GENERIC,
        &&entry_BINARY_OP_GENERIC, &&entry_BINARY_OP_ADD, &&entry_BINARY_OP_SUBTRACT, &&entry_BINARY_OP_MULTIPLY,
        &&entry_BINARY_OP_GENERIC, &&entry_BINARY_OP_FLOOR_DIVIDE, &&entry_BINARY_OP_GENERIC,
        &&entry_BINARY_OP_MODULO, &&entry_BINARY_OP_GENERIC,
        // 0xfa
        D, D, D, D, D, D,
    };
    static_assert(sizeof(entry_table) / sizeof(entry_table[0]) == 256);
#undef D
#undef X16
#undef X4

    // Locals are counted down from the top slot while the value stack grows up from state[0], so
    // both share one array. With n_state 10, local 0 is state[9] and local 3 is fastn[-3], which
    // is state[6].
    vx_obj_t *const fastn = &cs->state[cs->n_state - 1];
    vx_exc_stack_t *const exc_stack = vx_code_state_exc_stack(cs);
    const vx_module_context_t *const context = cs->fun_bc->context;
    const uint16_t *const qstr_table = context->constants.qstr_table;
    // ip and sp are working copies. Code outside the loop sees them through cs alone, so they are
    // written back wherever a raise, a yield or a return needs them. vm_run starts again from cs
    // after each handled exception.
    const byte *ip = cs->ip;
    vx_obj_t *sp = cs->sp;
    // Declared for the whole function because END_FINALLY sets it and then jumps into the middle
    // of UNWIND_JUMP.
    vx_uint_t unum_unwind; // blocks left to unwind by a jump in progress
    // Set either by a jump's own test or by a comparison that enters the jump at its tail label.
    bool cond; // the outcome a conditional jump acts on

// sp points at the top value itself, not at the free slot above it, so an empty stack has sp at
// state - 1.
#define PUSH(val) (*++sp = (val))
#define POP() (*sp--)
#define TOP() (*sp)
#define SET_TOP(val) (*sp = (val))
// Dispatch has already moved ip past the opcode, so ip - 1 is the instruction's address only until
// an operand is decoded. This must therefore come before any DECODE_ macro in the same entry.
#define SAVE_IP() (cs->ip = ip - 1)
// Operands: most fit one byte.
#define DECODE_UINT                                 \
    vx_uint_t unum = *ip++;                         \
    if (VX_UNLIKELY(unum & 0x80)) {                 \
        unum &= 0x7f;                               \
        byte more_;                                 \
        do {                                        \
            more_ = *ip++;                          \
            unum = (unum << 7) | (more_ & 0x7f);    \
        } while (more_ & 0x80);                     \
    }
// A forward distance in one or two bytes, low seven bits first, up to 0x7fff. The bytes 0x85 0x02
// give 5 | 2 << 7, which is 261. The distance counts from the byte after the label, so it is added
// to ip after decoding.
#define DECODE_ULABEL                               \
    size_t ulab = *ip++;                            \
    if (ulab & 0x80) {                              \
        ulab = (ulab & 0x7f) | (*ip++ << 7);        \
    }
// A signed distance stored with a bias, so that backward jumps fit too: one byte covers -64 to 63,
// two bytes -16384 to 16383. The byte 0x3e gives 62 - 64 = -2; the bytes 0xff 0x7f give 16383 -
// 16384 = -1.
#define DECODE_SLABEL                                       \
    vx_int_t slab = *ip++;                                  \
    if (slab & 0x80) {                                      \
        slab = ((slab & 0x7f) | (*ip++ << 7)) - 0x4000;     \
    } else {                                                \
        slab -= 0x40;                                       \
    }
// The operand is an index into the module's name table, not the qstr itself. The inner braces keep
// unum out of the caller's scope. DECODE_UINT reads the high seven-bit group first, unlike the
// labels: 0x81 0x05 is 1 << 7 | 5, which is 133.
#define DECODE_QSTR                                 \
    qstr qst;                                       \
    {                                               \
        DECODE_UINT;                                \
        qst = qstr_table[unum];                     \
    }
// For an exception object already in hand: returning it avoids a jump through the nlr buffer, and
// vx_execute_bytecode treats both ways alike. It reads cs->ip afterwards, so the instruction's
// address must be stored there first.
#define RAISE(o)                                    \
    do {                                            \
        regs->exc = (o);                            \
        return VM_RAISE;                            \
    } while (0)
// The label is decoded first, since the handler's address counts from the byte after it. The
// current sp is kept so that a handler starts at the depth the block had, and the kind of block is
// a flag in the low bits of that pointer. prev_exc must be cleared, because an entry slot is used
// again by later blocks and an old exception there would count as being handled.
#define PUSH_EXC_BLOCK(with_or_finally)                                                           \
    do {                                                                                          \
        DECODE_ULABEL;                                                                            \
        vx_exc_stack_t *e = regs->exc_sp + 1;                                                     \
        e->handler = ip + ulab;                                                                   \
        e->val_sp = reinterpret_cast<vx_obj_t *>(reinterpret_cast<uintptr_t>(sp) |                \
                                                 ((with_or_finally) ? VX_EXC_STACK_FINALLY : 0)); \
        e->prev_exc = VX_OBJ_NULL;                                                                \
        regs->exc_sp = e;                                                                         \
    } while (0)
// The pending check: background work, then any pending interrupt or reload
// request. save_ip records the instruction for the exception.
#define PENDING_CHECK(save_ip)                                                     \
    do {                                                                           \
        vx_hal_preempt_point();                                                    \
        vx_background_run_if_queued();                                             \
        if (VX_UNLIKELY(VX_STATE_THREAD(vx_pending_exception) != VX_OBJ_NULL)) {   \
            save_ip;                                                               \
            pending_slow();                                                        \
        }                                                                          \
    } while (0)
// A running finally abandoned by a return or jump: drop its cause (and the
// data of a return or jump that was passing through it), keeping the top.
#define CANCEL_ACTIVE_FINALLY()                     \
    do {                                            \
        if (vx_obj_is_small_int(sp[-1])) {          \
            sp[-2] = sp[0];                         \
            sp -= 2;                                \
        } else {                                    \
            sp[-1] = sp[0];                         \
            sp -= 1;                                \
        }                                           \
    } while (0)
#if VX_DEBUG
    // The value stack must stay below the locals: a push past them means the
    // compiler sized this frame too small.
    vx_obj_t *const sp_end = cs->state + vx_framecheck_stack_slots(cs->fun_bc->bytecode, cs->n_state);
// The lowest legal sp is state - 1, the empty stack. The bounds are checked between instructions,
// so slots an instruction uses briefly above its final sp are not seen here.
#define DISPATCH()                                                          \
    do {                                                                    \
        if (sp < cs->state - 1 || sp >= sp_end) {                           \
            __builtin_trap(); /* the value stack left its frame */          \
        }                                                                   \
        cs->ip = VM_IP_POISON;                                              \
        goto *entry_table[*ip++];                                           \
    } while (0)
#else
#define DISPATCH()                                  \
    do {                                            \
        unsigned op_ = *ip;                         \
        ip += 1;                                    \
        goto *entry_table[op_];                     \
    } while (0)
#endif

    // An exception thrown into a suspended generator is raised where
    // it stopped, unless a sub-generator is being delegated to.
    if (regs->inject_exc != VX_OBJ_NULL && *ip != VX_BC_YIELD_FROM) {
        // The exception is cleared from regs before the raise. The same regs are passed in again
        // when a handler of this frame takes over, and an exception left there would be thrown a
        // second time inside that handler.
        vx_obj_t exc = regs->inject_exc;
        regs->inject_exc = VX_OBJ_NULL;
        exc = vx_make_raise_obj(exc);
        // No instruction has been dispatched yet, so cs->ip still holds the address where the
        // generator was to resume. Handler search and traceback work from that address.
        RAISE(exc);
    }

    DISPATCH();

    // ---- Constants -------------------------------------------------------------------
    ENTRY(LOAD_CONST_FALSE) : PUSH(vx_const_false);
    DISPATCH();
    ENTRY(LOAD_CONST_NONE) : PUSH(vx_const_none);
    DISPATCH();
    ENTRY(LOAD_CONST_TRUE) : PUSH(vx_const_true);
    DISPATCH();
    // A null marks an absent value for the instructions that follow; STORE_SUBSCR, for one, takes
    // a null value as a deletion.
    ENTRY(LOAD_NULL) : PUSH(VX_OBJ_NULL);
    DISPATCH();
    // The value is part of the opcode: 0x70 gives 112 - 128 = -16 and 0xaf gives 175 - 128 = 47.
    // No operand byte is read.
    ENTRY(LOAD_CONST_SMALL_INT_MULTI) : PUSH(VX_OBJ_NEW_SMALL_INT((vx_int_t)ip[-1] - 0x80));
    DISPATCH();
    ENTRY(LOAD_CONST_SMALL_INT) : {
        // Bit 6 of the first byte is the sign, so the accumulator starts as all ones for a
        // negative number. The single byte 0x7f gives -1. The value 64 needs two bytes, 0x80 0x40,
        // since 0x40 alone would read as -64.
        vx_uint_t num = (*ip & 0x40) ? (vx_uint_t)-1 : 0;
        do {
            num = (num << 7) | (*ip & 0x7f);
        } while ((*ip++ & 0x80) != 0);
        PUSH(VX_OBJ_NEW_SMALL_INT((vx_int_t)num));
        DISPATCH();
    }
    ENTRY(LOAD_CONST_STRING) : {
        DECODE_QSTR;
        // The interned string is encoded in the object word itself, so nothing is allocated.
        PUSH(VX_OBJ_NEW_QSTR(qst));
        DISPATCH();
    }
    ENTRY(LOAD_CONST_OBJ) : {
        DECODE_UINT;
        PUSH(context->constants.obj_table[unum]);
        DISPATCH();
    }

    // ---- Locals and cells -------------------------------------------------------------
#define LOAD_FAST_ENTRY(n)                    \
    ENTRY(LOAD_FAST_##n) : {                  \
        vx_obj_t v = fastn[-(n)];             \
        if (VX_UNLIKELY(v == VX_OBJ_NULL)) {  \
            SAVE_IP();                        \
            raise_unbound_local();            \
        }                                     \
        PUSH(v);                              \
        DISPATCH();                           \
    }
// Overwrites the slot whether it was bound or not. Nothing here can raise, so no address is
// stored.
#define STORE_FAST_ENTRY(n)                         \
    ENTRY(STORE_FAST_##n) : fastn[-(n)] = POP();    \
    DISPATCH();
    // In these one-byte forms there is no operand, so ip - 1 is still the opcode's address when a
    // null local is found, and the store to cs->ip can wait for that rare branch.
    LOAD_FAST_ENTRY(0)
    LOAD_FAST_ENTRY(1)
    LOAD_FAST_ENTRY(2)
    LOAD_FAST_ENTRY(3)
    LOAD_FAST_ENTRY(4)
    LOAD_FAST_ENTRY(5)
    LOAD_FAST_ENTRY(6)
    LOAD_FAST_ENTRY(7)
    LOAD_FAST_ENTRY(8)
    LOAD_FAST_ENTRY(9)
    LOAD_FAST_ENTRY(10)
    LOAD_FAST_ENTRY(11)
    LOAD_FAST_ENTRY(12)
    LOAD_FAST_ENTRY(13)
    LOAD_FAST_ENTRY(14)
    LOAD_FAST_ENTRY(15)
    STORE_FAST_ENTRY(0)
    STORE_FAST_ENTRY(1)
    STORE_FAST_ENTRY(2)
    STORE_FAST_ENTRY(3)
    STORE_FAST_ENTRY(4)
    STORE_FAST_ENTRY(5)
    STORE_FAST_ENTRY(6)
    STORE_FAST_ENTRY(7)
    STORE_FAST_ENTRY(8)
    STORE_FAST_ENTRY(9)
    STORE_FAST_ENTRY(10)
    STORE_FAST_ENTRY(11)
    STORE_FAST_ENTRY(12)
    STORE_FAST_ENTRY(13)
    STORE_FAST_ENTRY(14)
    STORE_FAST_ENTRY(15)
#undef LOAD_FAST_ENTRY
#undef STORE_FAST_ENTRY

    ENTRY(LOAD_FAST_N) : {
        // Stored on every run, unlike in the one-byte forms: after the operand is decoded, ip - 1
        // would no longer be the opcode's address.
        SAVE_IP();
        DECODE_UINT;
        // The cast comes before the minus so that the index is a true negative number and not a
        // wrapped unsigned one.
        vx_obj_t v = fastn[-(vx_int_t)unum];
        if (VX_UNLIKELY(v == VX_OBJ_NULL)) {
            raise_unbound_local();
        }
        PUSH(v);
        DISPATCH();
    }
    ENTRY(STORE_FAST_N) : {
        DECODE_UINT;
        fastn[-(vx_int_t)unum] = POP();
        DISPATCH();
    }
    ENTRY(LOAD_DEREF) : {
        SAVE_IP();
        DECODE_UINT;
        // The local's slot holds a cell, which closures share, and the variable's value is inside
        // it. The slot is filled even while the variable is unbound; the null to test for is the
        // one in the cell.
        vx_obj_t v = VX_OBJ_TO_PTR<vx_obj_cell_t>(fastn[-(vx_int_t)unum])->obj;
        if (VX_UNLIKELY(v == VX_OBJ_NULL)) {
            raise_unbound_local();
        }
        PUSH(v);
        DISPATCH();
    }
    ENTRY(STORE_DEREF) : {
        DECODE_UINT;
        // Writes into the cell and leaves the slot alone. Replacing the cell would cut the link to
        // the closures that hold it.
        VX_OBJ_TO_PTR<vx_obj_cell_t>(fastn[-(vx_int_t)unum])->obj = POP();
        DISPATCH();
    }
    ENTRY(DELETE_FAST) : {
        SAVE_IP();
        DECODE_UINT;
        // Deleting a name that is not bound is an error as well, so the null test comes before the
        // slot is cleared.
        if (fastn[-(vx_int_t)unum] == VX_OBJ_NULL) {
            raise_unbound_local();
        }
        fastn[-(vx_int_t)unum] = VX_OBJ_NULL;
        DISPATCH();
    }
    ENTRY(DELETE_DEREF) : {
        SAVE_IP();
        DECODE_UINT;
        vx_obj_cell_t *cell = VX_OBJ_TO_PTR<vx_obj_cell_t>(fastn[-(vx_int_t)unum]);
        if (cell->obj == VX_OBJ_NULL) {
            raise_unbound_local();
        }
        // The cell stays in place and is emptied, so every closure sharing it now finds the
        // variable unbound.
        cell->obj = VX_OBJ_NULL;
        DISPATCH();
    }

    // ---- Names, attributes, subscripts ----------------------------------------------
    ENTRY(LOAD_NAME) : {
        SAVE_IP();
        DECODE_QSTR;
        // At module level the names are the globals: their lookup's first
        // step, the position cache, is taken here.
        vx_map_elem_t *hit = VX_STATE_THREAD(dict_locals) == VX_STATE_THREAD(dict_globals)
                                 ? vx_map_cached_slot(&VX_STATE_THREAD(dict_globals)->map, VX_OBJ_NEW_QSTR(qst))
                                 : nullptr;
        // When the two dictionaries differ, or the cache does not know the name, hit is null and
        // vx_load_name does the whole lookup, including the error for an unknown name.
        PUSH(hit != nullptr ? hit->value : vx_load_name(qst));
        DISPATCH();
    }
    ENTRY(LOAD_GLOBAL) : {
        SAVE_IP();
        DECODE_QSTR;
        // The globals lookup's first step, the position cache, is taken here.
        vx_map_elem_t *hit = vx_map_cached_slot(&VX_STATE_THREAD(dict_globals)->map, VX_OBJ_NEW_QSTR(qst));
        PUSH(hit != nullptr ? hit->value : vx_load_global(qst));
        DISPATCH();
    }
    ENTRY(STORE_NAME) : {
        SAVE_IP();
        DECODE_QSTR;
        // No comparison with the globals is needed as in LOAD_NAME: a store by name goes to the
        // locals dictionary whichever one that is.
        vx_map_elem_t *hit = vm_rebind_slot(&VX_STATE_THREAD(dict_locals)->map, qst);
        if (hit != nullptr) {
            hit->value = POP();
        } else {
            vx_store_name(qst, POP());
        }
        DISPATCH();
    }
    ENTRY(STORE_GLOBAL) : {
        SAVE_IP();
        DECODE_QSTR;
        vx_map_elem_t *hit = vm_rebind_slot(&VX_STATE_THREAD(dict_globals)->map, qst);
        if (hit != nullptr) {
            hit->value = POP();
        } else {
            vx_store_global(qst, POP());
        }
        DISPATCH();
    }
    ENTRY(DELETE_NAME) : {
        SAVE_IP();
        DECODE_QSTR;
        vx_delete_name(qst);
        DISPATCH();
    }
    ENTRY(DELETE_GLOBAL) : {
        SAVE_IP();
        DECODE_QSTR;
        vx_delete_global(qst);
        DISPATCH();
    }
    ENTRY(LOAD_ATTR) : {
        SAVE_IP();
        DECODE_QSTR;
        vx_obj_t obj = TOP();
        // An instance of a class defined in Python answers from its own
        // attributes first.
        if (vx_obj_is_obj(obj) && (VX_OBJ_TO_PTR<vx_obj_base_t>(obj)->type->flags & TYPE_FLAG_PYTHON_CLASS)) {
            // The flag has to be tested before this cast, since it tells that the object has the
            // instance layout. A name missing here may still come from the class, so a null result
            // goes on to vx_load_attr and is not yet an error.
            vx_map_elem_t *elem = vx_obj_instance_member(VX_OBJ_TO_PTR<vx_obj_instance_t>(obj), qst);
            if (elem != nullptr) {
                SET_TOP(elem->value);
                DISPATCH();
            }
        }
        SET_TOP(vx_load_attr(obj, qst));
        DISPATCH();
    }
    ENTRY(LOAD_METHOD) : {
        SAVE_IP();
        DECODE_QSTR;
        // One slot becomes two: the object's slot takes the function, and the slot above takes the
        // self argument or null. CALL_METHOD depends on this layout. The object is passed by
        // value, so its slot may be overwritten as the result.
        vx_load_method(*sp, qst, sp);
        sp += 1;
        DISPATCH();
    }
    ENTRY(LOAD_SUPER_METHOD) : {
        SAVE_IP();
        DECODE_QSTR;
        // The pair of function and self is written from the lowest of the three slots the
        // instruction starts with, old sp - 2. After the decrement, sp is at the second slot of
        // that pair, just as LOAD_METHOD leaves it.
        sp -= 1;
        vx_load_super_method(qst, sp - 1);
        DISPATCH();
    }
    ENTRY(LOAD_BUILD_CLASS) : {
        SAVE_IP();
        PUSH(vx_load_build_class());
        DISPATCH();
    }
    ENTRY(STORE_ATTR) : {
        SAVE_IP();
        DECODE_QSTR;
        // The object is on top with the value beneath it. Both are dropped after the call has
        // returned.
        vx_store_attr(sp[0], qst, sp[-1]);
        sp -= 2;
        DISPATCH();
    }
    ENTRY(LOAD_SUBSCR) : {
        // A list or tuple indexed by a small int within its length is read
        // here; everything else (and every error) takes the general path.
        vx_obj_t index = sp[0];
        vx_obj_t base = sp[-1];
        if (vx_obj_is_small_int(index) && vx_obj_is_obj(base)) {
            const vx_obj_type_t *t = VX_OBJ_TO_PTR<vx_obj_base_t>(base)->type;
            vx_int_t i = VX_OBJ_SMALL_INT_VALUE(index);
            if (t == &vx_type_list) {
                vx_obj_list_t *l = VX_OBJ_TO_PTR<vx_obj_list_t>(base);
                // A negative index counts from the end. One that is still negative after adding
                // the length turns into a huge unsigned number, so the single test k < len covers
                // both ends. With three items, -1 gives 2, while -4 gives -1 and fails the test.
                size_t k = i < 0 ? (size_t)(i + (vx_int_t)l->len) : (size_t)i;
                if (k < l->len) {
                    sp -= 1;
                    SET_TOP(l->items[k]);
                    DISPATCH();
                }
            } else if (t == &vx_type_tuple) {
                vx_obj_tuple_t *tu = VX_OBJ_TO_PTR<vx_obj_tuple_t>(base);
                size_t k = i < 0 ? (size_t)(i + (vx_int_t)tu->len) : (size_t)i;
                if (k < tu->len) {
                    sp -= 1;
                    SET_TOP(tu->items[k]);
                    DISPATCH();
                }
            }
        }
        // The paths above cannot raise and there is no operand, so the address is stored as late
        // as this.
        SAVE_IP();
        sp -= 1;
        // The third argument of vx_obj_subscr chooses the operation: the sentinel reads, null
        // deletes and any other value is stored.
        SET_TOP(vx_obj_subscr(TOP(), index, VX_OBJ_SENTINEL));
        DISPATCH();
    }
    ENTRY(STORE_SUBSCR) : {
        // sp[-2] value, sp[-1] base, sp[0] index. A list item within the
        // length is stored here; a null value (del x[i]), everything else
        // and every error take the general path.
        vx_obj_t index = sp[0];
        vx_obj_t base = sp[-1];
        if (vx_obj_is_small_int(index) && vx_obj_is_obj(base) &&
            VX_OBJ_TO_PTR<vx_obj_base_t>(base)->type == &vx_type_list && sp[-2] != VX_OBJ_NULL) {
            vx_obj_list_t *l = VX_OBJ_TO_PTR<vx_obj_list_t>(base);
            vx_int_t i = VX_OBJ_SMALL_INT_VALUE(index);
            size_t k = i < 0 ? (size_t)(i + (vx_int_t)l->len) : (size_t)i;
            if (k < l->len) {
                l->items[k] = sp[-2];
                sp -= 3;
                DISPATCH();
            }
        }
        SAVE_IP();
        // The operands stay on the stack during the call; a null in sp[-2] is passed through and
        // asks for a deletion.
        vx_obj_subscr(sp[-1], sp[0], sp[-2]);
        sp -= 3;
        DISPATCH();
    }

    // ---- Stack shuffles ---------------------------------------------------------------
    ENTRY(DUP_TOP) : {
        vx_obj_t v = TOP();
        PUSH(v);
        DISPATCH();
    }
    ENTRY(DUP_TOP_TWO) : {
        // Turns a b into a b a b. sp moves first, so the originals are then at sp[-3] and sp[-2].
        sp += 2;
        sp[0] = sp[-2];
        sp[-1] = sp[-3];
        DISPATCH();
    }
    ENTRY(POP_TOP) : sp -= 1;
    DISPATCH();
    ENTRY(ROT_TWO) : {
        vx_obj_t v = sp[0];
        sp[0] = sp[-1];
        sp[-1] = v;
        DISPATCH();
    }
    ENTRY(ROT_THREE) : {
        // The top value goes below the other two: a b c becomes c a b.
        vx_obj_t v = sp[0];
        sp[0] = sp[-1];
        sp[-1] = sp[-2];
        sp[-2] = v;
        DISPATCH();
    }

    // ---- Jumps --------------------------------------------------------------------------
    // The pending check runs before the label is decoded, where ip - 1
    // is still the instruction's address; the jump itself follows.
    ENTRY(JUMP) : {
        PENDING_CHECK(SAVE_IP());
        DECODE_SLABEL;
        ip += slab;
        DISPATCH();
    }
    // A small-integer comparison followed by one of these jumps joins it at
    // its tail with the outcome in cond, without pushing a bool.
    ENTRY(POP_JUMP_IF_TRUE) : {
        vx_obj_t v; // no initializer: the comparisons jump past it
        v = POP();
        // The two bool objects are recognised by identity, with no call. Any other value goes to
        // vx_obj_is_true, which can run Python code and raise, so the address is stored for that
        // case.
        if (v == vx_const_true) {
            cond = true;
        } else if (v == vx_const_false) {
            cond = false;
        } else {
            SAVE_IP();
            cond = vx_obj_is_true(v);
        }
    // A comparison arriving here has already moved ip past the jump's opcode, so SAVE_IP records
    // the jump's address just as if it had been dispatched. The operands are gone from the stack
    // by then and cond carries the result through the pending check.
    pop_jump_if_true_tail:
        PENDING_CHECK(SAVE_IP());
        DECODE_SLABEL;
        if (cond) {
            ip += slab;
        }
        DISPATCH();
    }
    ENTRY(POP_JUMP_IF_FALSE) : {
        vx_obj_t v;
        v = POP();
        if (v == vx_const_false) {
            cond = false;
        } else if (v == vx_const_true) {
            cond = true;
        } else {
            SAVE_IP();
            cond = vx_obj_is_true(v);
        }
    pop_jump_if_false_tail:
        PENDING_CHECK(SAVE_IP());
        DECODE_SLABEL;
        if (!cond) {
            ip += slab;
        }
        DISPATCH();
    }
    ENTRY(JUMP_IF_TRUE_OR_POP) : {
        SAVE_IP();
        bool t = vx_obj_is_true(TOP());
        // No address needs storing, because SAVE_IP ran at the start of the entry. The label is
        // still undecoded and is read next.
        PENDING_CHECK((void)0);
        DECODE_ULABEL;
        // The tested value is the result of an expression like "a or b". When the jump is taken it
        // stays on the stack; otherwise it is dropped and the other operand is evaluated in its
        // place.
        if (t) {
            ip += ulab;
        } else {
            sp--;
        }
        DISPATCH();
    }
    ENTRY(JUMP_IF_FALSE_OR_POP) : {
        SAVE_IP();
        bool t = vx_obj_is_true(TOP());
        PENDING_CHECK((void)0);
        DECODE_ULABEL;
        if (!t) {
            ip += ulab;
        } else {
            sp--;
        }
        DISPATCH();
    }

    // ---- Blocks -------------------------------------------------------------------------
    ENTRY(SETUP_WITH) : {
        SAVE_IP();
        // m -> __exit__, m, __enter__()
        vx_obj_t obj = TOP();
        // The manager's slot becomes __exit__ and the slot above it self; the __enter__ pair then
        // goes into the two slots above those. __exit__ is looked up before __enter__ runs, so an
        // object lacking it fails before it has been entered.
        vx_load_method(obj, VX_QSTR___exit__, sp);
        vx_load_method(obj, VX_QSTR___enter__, sp + 2);
        vx_obj_t ret = vx_call_method_n_kw(0, 0, sp + 2);
        sp += 1;
        // The block is recorded after __enter__ has returned, so an exception from __enter__ does
        // not lead to __exit__. The saved sp is at self and does not include the value pushed
        // next, so a handler finds __exit__ and self directly below the cause.
        PUSH_EXC_BLOCK(1);
        PUSH(ret);
        DISPATCH();
    }
    ENTRY(SETUP_EXCEPT) : {
        // Marked as an except block: a return, break or continue leaves it by dropping the entry,
        // without running its handler.
        PUSH_EXC_BLOCK(0);
        DISPATCH();
    }
    ENTRY(SETUP_FINALLY) : {
        PUSH_EXC_BLOCK(1);
        DISPATCH();
    }
    ENTRY(POP_EXCEPT_JUMP) : {
        // Dropping the entry also ends the handling of its exception: active_exception no longer
        // reaches this prev_exc, so later raises do not take it as their context.
        regs->exc_sp = regs->exc_sp - 1;
        PENDING_CHECK(SAVE_IP());
        DECODE_ULABEL;
        ip += ulab;
        DISPATCH();
    }
    ENTRY(WITH_CLEANUP) : {
        SAVE_IP();
        // Stack: __exit__, self, cause (with its data under the cause
        // when a return or jump passes through).
        vx_obj_t cause = TOP();
        if (cause == vx_const_none) {
            // The None that is the cause serves as the first of the three arguments, and two more
            // go above it. Afterwards a single None replaces all of it, so END_FINALLY continues
            // normally. The result of __exit__ does not matter here.
            sp[1] = vx_const_none;
            sp[2] = vx_const_none;
            vx_call_method_n_kw(3, 0, sp - 2);
            sp -= 2;
            SET_TOP(vx_const_none);
        } else if (vx_obj_is_small_int(cause)) {
            // A return or jump is passing through, with its value or destination beneath the
            // cause. That data is lifted out so that the three None arguments can follow self
            // directly, then data and cause are put back two slots lower, where END_FINALLY
            // expects them. The result of __exit__ is ignored.
            vx_obj_t data = sp[-1];
            sp[-1] = vx_const_none;
            sp[0] = vx_const_none;
            sp[1] = vx_const_none;
            vx_call_method_n_kw(3, 0, sp - 3);
            sp[-3] = data;
            sp[-2] = cause;
            sp -= 2;
        } else {
            // __exit__ gets the type, the exception and None in the traceback's place.
            sp[0] = VX_OBJ_FROM_PTR(vx_obj_get_type(cause));
            sp[1] = cause;
            sp[2] = vx_const_none;
            vx_obj_t ret = vx_call_method_n_kw(3, 0, sp - 2);
            sp -= 2;
            // A true result swallows the exception: None in the cause's place makes END_FINALLY
            // carry on. Otherwise the exception goes back there and END_FINALLY raises it again.
            SET_TOP(vx_obj_is_true(ret) ? vx_const_none : cause);
        }
        DISPATCH();
    }
    ENTRY(END_FINALLY) : {
        SAVE_IP();
        // The entry is removed in all three cases, and before any unwinding or raising goes on.
        // The search for the next block then starts outside this one, and the exception is not
        // seen as its own context.
        regs->exc_sp = regs->exc_sp - 1;
        vx_obj_t cause = TOP();
        if (cause == vx_const_none) {
            sp--;
            DISPATCH();
        }
        if (vx_obj_is_small_int(cause)) {
            sp--;
            // The integer tells what was interrupted. -1 is a return, with its value now on top;
            // zero or more is the count of a jump, with its destination on top. The unwinding code
            // expects exactly that layout.
            vx_int_t n = VX_OBJ_SMALL_INT_VALUE(cause);
            if (n < 0) {
                goto unwind_return;
            }
            unum_unwind = (vx_uint_t)n;
            goto unwind_jump;
        }
        // An exception went through the finally without being handled. vx_execute_bytecode sees
        // that the instruction is END_FINALLY and adds no second traceback entry for the frame.
        RAISE(cause);
    }

    // break/continue through try/with blocks: run each finally that
    // has not started, cancel each that is running, then jump.
    ENTRY(UNWIND_JUMP) : {
        SAVE_IP();
        {
            // The destination, then the count byte: blocks to leave,
            // bit 7 set when a for loop's iterator goes too.
            DECODE_SLABEL;
            // The destination is kept on the value stack as a raw code address, so that it
            // outlives the finally handlers run on the way. The distance counts from the count
            // byte, which has not been read yet.
            PUSH(reinterpret_cast<vx_obj_t>(ip + slab));
        }
        // A count byte of 0x82 means two blocks and an iterator. Each block takes one off, so it
        // goes 0x82, 0x81, 0x80; the loop ends when the low seven bits are zero, and the remaining
        // bit 7 is then tested.
        unum_unwind = *ip++;
    unwind_jump:
        while ((unum_unwind & 0x7f) > 0) {
            unum_unwind -= 1;
            // A handler lies after the body it protects. A handler address at or beyond ip
            // therefore means the body is being left, and a smaller one means the handler itself
            // is running.
            vx_exc_stack_t *e = regs->exc_sp;
            if (vx_exc_stack_is_finally(e)) {
                if (e->handler >= ip) {
                    // Not started: run it; its END_FINALLY resumes here.
                    PUSH(VX_OBJ_NEW_SMALL_INT(unum_unwind));
                    // The entry stays in place while its finally runs, and END_FINALLY removes it.
                    // The count pushed has already been lowered for this block, so the jump
                    // resumes with the next one.
                    ip = e->handler;
                    DISPATCH();
                }
                // The destination is on top and the cause of the running finally is beneath it. A
                // small-int cause has data of its own, so two slots go: data, -1, destination
                // becomes destination. With None or an exception as the cause, one slot goes.
                CANCEL_ACTIVE_FINALLY();
            }
            regs->exc_sp = e - 1;
        }
        ip = reinterpret_cast<const byte *>(POP());
        if (unum_unwind != 0) {
            // Leaving a for loop: drop its iterator.
            sp -= VX_BC_ITER_NSLOTS;
        }
        // cs->ip already holds the address of the UNWIND_JUMP or END_FINALLY that led here, since
        // both store it at their start.
        PENDING_CHECK((void)0);
        DISPATCH();
    }

    // ---- Iteration ----------------------------------------------------------------------
    ENTRY(GET_ITER) : {
        SAVE_IP();
        SET_TOP(vx_getiter(TOP(), nullptr));
        DISPATCH();
    }
    ENTRY(GET_ITER_STACK) : {
        SAVE_IP();
        vx_obj_t obj = TOP();
        // The iterator's buffer lies on the value stack and starts at the slot of the object
        // itself. The object is read first because building the iterator may overwrite that slot.
        vx_obj_iter_buf_t *iter_buf = reinterpret_cast<vx_obj_iter_buf_t *>(sp);
        sp += VX_BC_ITER_NSLOTS - 1;
        obj = vx_getiter(obj, iter_buf);
        if (obj != VX_OBJ_FROM_PTR(iter_buf)) {
            // The iterator is a separate object and the buffer is not used. The null in the first
            // slot tells FOR_ITER to take the iterator from the second.
            sp[-3] = VX_OBJ_NULL;
            sp[-2] = obj;
        }
        DISPATCH();
    }
    ENTRY(FOR_ITER) : {
        SAVE_IP();
        DECODE_ULABEL;
        // Needed for an iterator that raises StopIteration: vx_execute_bytecode then drops the
        // iterator's slots from cs->sp, which would otherwise be out of date.
        cs->sp = sp;
        vx_obj_t iter = sp[-3] == VX_OBJ_NULL ? sp[-2] : VX_OBJ_FROM_PTR(&sp[-3]);
        vx_obj_t value = vx_iternext_allow_raise(iter);
        if (value == VX_OBJ_STOP_ITERATION) {
            // An exhausted loop removes its iterator and jumps past the body. An iterator that
            // raises StopIteration gets the same two steps in vx_execute_bytecode, so the two
            // places must stay in agreement.
            sp -= VX_BC_ITER_NSLOTS;
            ip += ulab;
        } else {
            PUSH(value);
        }
        DISPATCH();
    }

    // ---- Building ----------------------------------------------------------------------
    ENTRY(BUILD_TUPLE) : {
        SAVE_IP();
        DECODE_UINT;
        // Moves sp to the first item, where the result goes. The signed cast matters for an empty
        // tuple: with unum 0, sp moves up by one slot to make room. With three items it moves down
        // by two.
        sp -= (ptrdiff_t)unum - 1;
        SET_TOP(vx_obj_new_tuple(unum, sp));
        DISPATCH();
    }
    ENTRY(BUILD_LIST) : {
        SAVE_IP();
        DECODE_UINT;
        sp -= (ptrdiff_t)unum - 1;
        SET_TOP(vx_obj_new_list(unum, sp));
        DISPATCH();
    }
    ENTRY(BUILD_MAP) : {
        SAVE_IP();
        DECODE_UINT;
        // No entries are taken from the stack; each follows through its own STORE_MAP.
        PUSH(vx_obj_new_dict(unum));
        DISPATCH();
    }
    ENTRY(STORE_MAP) : {
        SAVE_IP();
        sp -= 2;
        // The key was on top and the value below it. After the move, sp[0] is the dictionary,
        // which stays on the stack for the next entry.
        vx_obj_dict_store(sp[0], sp[2], sp[1]);
        DISPATCH();
    }
    ENTRY(BUILD_SET) : {
        SAVE_IP();
        DECODE_UINT;
        sp -= (ptrdiff_t)unum - 1;
        SET_TOP(vx_obj_new_set(unum, sp));
        DISPATCH();
    }
    ENTRY(BUILD_SLICE) : {
        SAVE_IP();
        DECODE_UINT;
        vx_obj_t step = vx_const_none;
        if (unum == 3) {
            step = POP();
        }
        vx_obj_t stop = POP();
        vx_obj_t start = TOP();
        // Looks ahead at the next opcode. When it is a subscript, the slot below start holds the
        // object to be subscripted, so its type can be tested before the slice exists. Otherwise
        // sp[-1] may be any value and is not examined.
        if ((*ip == VX_BC_LOAD_SUBSCR || *ip == VX_BC_STORE_SUBSCR) &&
            (vx_obj_get_type(sp[-1])->flags & TYPE_FLAG_STACK_SLICE)) {
            // Used at once by the subscript: the slice lives on the machine stack.
            vx_obj_slice_t slice = {{&vx_type_slice}, start, stop, step};
            // The slice ceases to exist at the end of this block. TYPE_FLAG_STACK_SLICE therefore
            // belongs only on types whose subscript code does not keep the slice.
            vx_obj_t obj = sp[-1];
            // Steps over the subscript instruction, whose work is done here. cs->ip still points
            // at BUILD_SLICE, so an error is reported there.
            if (*ip++ == VX_BC_LOAD_SUBSCR) {
                sp -= 1;
                SET_TOP(vx_obj_subscr(obj, VX_OBJ_FROM_PTR(&slice), VX_OBJ_SENTINEL));
            } else {
                vx_obj_subscr(obj, VX_OBJ_FROM_PTR(&slice), sp[-2]);
                sp -= 3;
            }
            DISPATCH();
        }
        SET_TOP(vx_obj_new_slice(start, stop, step));
        DISPATCH();
    }
    ENTRY(STORE_COMP) : {
        SAVE_IP();
        DECODE_UINT;
        // The low two bits of the operand give the kind of container and the rest its depth below
        // the top. An operand of 14 is kind 2, a set, at sp[-3]. The container stays on the stack
        // while the comprehension runs.
        vx_obj_t obj = sp[-(vx_int_t)(unum >> 2)];
        switch (unum & 3) {
            case 0:
                vx_obj_list_append(obj, sp[0]);
                sp--;
                break;
            case 1:
                // The key is on top and the value beneath it, the same order as for STORE_MAP.
                vx_obj_dict_store(obj, sp[0], sp[-1]);
                sp -= 2;
                break;
            default:
                vx_obj_set_store(obj, sp[0]);
                sp--;
                break;
        }
        DISPATCH();
    }
    ENTRY(UNPACK_SEQUENCE) : {
        SAVE_IP();
        DECODE_UINT;
        // The items are written from the sequence's own slot upwards, so one slot becomes unum.
        // For an empty target list the following line moves sp down by one.
        vx_unpack_sequence(sp[0], unum, sp);
        sp += (ptrdiff_t)unum - 1;
        DISPATCH();
    }
    ENTRY(UNPACK_EX) : {
        SAVE_IP();
        DECODE_UINT;
        vx_unpack_ex(sp[0], unum, sp);
        // The two bytes of the operand count the plain targets on either side of the starred one.
        // One slot becomes their sum plus one for the starred list, so sp rises by the sum. For
        // "a, *b, c" the operand is 0x0101 and sp moves up by two.
        sp += (unum & 0xff) + (unum >> 8);
        DISPATCH();
    }

    // ---- Functions and calls --------------------------------------------------------
    ENTRY(MAKE_FUNCTION) : {
        SAVE_IP();
        DECODE_UINT;
        PUSH(vx_make_function_from_proto_fun(cs->fun_bc->child_table[unum], context, nullptr));
        DISPATCH();
    }
    ENTRY(MAKE_FUNCTION_DEFARGS) : {
        SAVE_IP();
        DECODE_UINT;
        // Two slots hold the defaults and sp is passed as their address. The function then
        // replaces both.
        sp -= 1;
        SET_TOP(vx_make_function_from_proto_fun(cs->fun_bc->child_table[unum], context, sp));
        DISPATCH();
    }
    ENTRY(MAKE_CLOSURE) : {
        SAVE_IP();
        DECODE_UINT;
        // The operand naming the child is followed by one plain byte with the number of
        // closed-over cells, which lie on top of the stack.
        size_t n_closed = *ip++;
        sp -= n_closed - 1;
        SET_TOP(vx_make_closure_from_proto_fun(cs->fun_bc->child_table[unum], context, n_closed, sp));
        DISPATCH();
    }
    ENTRY(MAKE_CLOSURE_DEFARGS) : {
        SAVE_IP();
        DECODE_UINT;
        size_t n_closed = *ip++;
        // Two slots of defaults lie below the cells. With three cells, sp goes down by four and
        // five slots become one. The 0x100 added to the count tells the callee that the defaults
        // come first.
        sp -= 2 + n_closed - 1;
        SET_TOP(vx_make_closure_from_proto_fun(cs->fun_bc->child_table[unum], context, 0x100 | n_closed, sp));
        DISPATCH();
    }
    ENTRY(CALL_FUNCTION) : {
        SAVE_IP();
        DECODE_UINT;
        // unum = n_positional | n_keyword << 8; keywords take two slots.
        sp -= (unum & 0xff) + ((unum >> 7) & 0x1fe);
        // Shifting by 7 instead of 8 doubles the keyword count. An operand of 0x0201 means one
        // positional argument and two keywords, so sp has moved down by 1 + 4 = 5 slots to the
        // function, with the arguments starting at sp + 1.
        vx_obj_t fun = *sp;
        // A bytecode function is called directly, without the general call having to look at its
        // type first.
        if (vx_obj_is_obj(fun) && VX_OBJ_TO_PTR<vx_obj_base_t>(fun)->type == &vx_type_fun_bc) {
            SET_TOP(vx_obj_fun_bc_call(fun, unum & 0xff, (unum >> 8) & 0xff, sp + 1));
        } else {
            SET_TOP(vx_call_function_n_kw(fun, unum & 0xff, (unum >> 8) & 0xff, sp + 1));
        }
        DISPATCH();
    }
    ENTRY(CALL_FUNCTION_VAR_KW) : {
        SAVE_IP();
        DECODE_UINT;
        // One slot more than for a plain call, for the extra entry that describes the starred
        // arguments. CALL_METHOD_VAR_KW takes off yet another one for self.
        sp -= (unum & 0xff) + ((unum >> 7) & 0x1fe) + 1;
        SET_TOP(vx_call_method_n_kw_var(false, unum, sp));
        DISPATCH();
    }
    ENTRY(CALL_METHOD) : {
        SAVE_IP();
        DECODE_UINT;
        sp -= (unum & 0xff) + ((unum >> 7) & 0x1fe) + 1;
        vx_obj_t fun = sp[0];
        // When self is present it lies directly before the positional arguments, so function, self
        // and arguments already have the layout of a plain call with one more argument. A null
        // self goes to the general call, which has to leave it out.
        if (sp[1] != VX_OBJ_NULL && vx_obj_is_obj(fun) &&
            VX_OBJ_TO_PTR<vx_obj_base_t>(fun)->type == &vx_type_fun_bc) {
            SET_TOP(vx_obj_fun_bc_call(fun, (unum & 0xff) + 1, (unum >> 8) & 0xff, sp + 1));
        } else {
            SET_TOP(vx_call_method_n_kw(unum & 0xff, (unum >> 8) & 0xff, sp));
        }
        // The saved address is still this instruction's, because the callee runs on a code state
        // of its own.
        PENDING_CHECK((void)0);
        DISPATCH();
    }
    ENTRY(CALL_METHOD_VAR_KW) : {
        SAVE_IP();
        DECODE_UINT;
        sp -= (unum & 0xff) + ((unum >> 7) & 0x1fe) + 2;
        SET_TOP(vx_call_method_n_kw_var(true, unum, sp));
        DISPATCH();
    }

    // A return passes through every finally that has not started
    // (each resumes the return from its END_FINALLY) and cancels those
    // that are running.
    ENTRY(RETURN_VALUE) : {
    unwind_return:
        // Entries are removed from the innermost outwards. An except block is just dropped; the
        // work is in the finally blocks. ip may also be just past an END_FINALLY here, when a
        // return resumes.
        while (regs->exc_sp >= exc_stack) {
            vx_exc_stack_t *e = regs->exc_sp;
            if (vx_exc_stack_is_finally(e)) {
                if (e->handler >= ip) {
                    vx_obj_t *v = vx_exc_stack_val_sp(e);
                    // The return value is moved down to the depth the block had, which discards
                    // loop iterators and anything else pushed inside it. The finally then finds
                    // the value with -1 above it as its cause.
                    v[1] = TOP();
                    sp = v + 1;
                    PUSH(VX_OBJ_NEW_SMALL_INT(-1));
                    ip = e->handler;
                    DISPATCH();
                }
                // The running finally was interrupted by a return of its own, so the exception,
                // return or jump that caused it is forgotten. The new return value stays on top.
                CANCEL_ACTIVE_FINALLY();
            }
            regs->exc_sp = e - 1;
        }
        // The return value is handed over as the top of the stack, at cs->sp.
        cs->sp = sp;
        cs->exc_sp_idx = 0;
        return VX_VM_RETURN_NORMAL;
    }

    // ---- Raising ---------------------------------------------------------------------------
    ENTRY(RAISE_LAST) : {
        SAVE_IP();
        // Finds the exception of the nearest running handler, even when the raise is inside a try
        // nested in that handler.
        vx_obj_t active = active_exception(regs->exc_sp, exc_stack);
        if (active == VX_OBJ_NULL) {
            vx_raise_RuntimeError(VX_ERROR_TEXT("no active exception to reraise"));
        }
        RAISE(active);
    }
    ENTRY(RAISE_OBJ) : {
        SAVE_IP();
        vx_obj_t obj = vx_make_raise_obj(TOP());
        // The context is set here, where it can replace an older one on an exception object that
        // is being raised again.
        set_context(obj, active_exception(regs->exc_sp, exc_stack), true);
        RAISE(obj);
    }
    ENTRY(RAISE_FROM) : {
        SAVE_IP();
        vx_obj_t cause = POP();
        // The object is left on the stack; a handler of this frame cuts the stack back to its own
        // depth anyway.
        vx_obj_t obj = vx_make_raise_obj(TOP());
        set_context(obj, active_exception(regs->exc_sp, exc_stack), true);
        // A cause given as a class is turned into an object to raise first. Other values, None
        // among them, go to the attribute store unchanged.
        if (vx_obj_is_exception_type(cause)) {
            cause = vx_make_raise_obj(cause);
        }
        vx_store_attr(obj, VX_QSTR___cause__, cause);
        RAISE(obj);
    }

    // ---- Generators ----------------------------------------------------------------------
    ENTRY(YIELD_VALUE) : {
    // YIELD_FROM joins here as well, with ip already set to where the generator is to resume. The
    // yielded value is on top of the stack at cs->sp.
    yield:
        cs->ip = ip;
        cs->sp = sp;
        // Stored as a count of active entries, not as a pointer: with none, exc_sp is exc_stack -
        // 1 and the index is 0. vx_execute_bytecode reverses this when the generator is resumed.
        cs->exc_sp_idx = (uint16_t)(regs->exc_sp - exc_stack + 1);
        return VX_VM_RETURN_YIELD;
    }
    ENTRY(YIELD_FROM) : {
        SAVE_IP();
        // The value sent in is on top of the sub-iterator, which remains below.
        vx_obj_t send_value = POP();
        // From here cs->sp points at the sub-iterator. If that raises StopIteration,
        // vx_execute_bytecode writes the result over this very slot.
        cs->sp = sp;
        vx_obj_t t_exc = regs->inject_exc;
        // The exception is handed to the sub-iterator, so it has to be cleared here or it would be
        // thrown again.
        regs->inject_exc = VX_OBJ_NULL;
        vx_obj_t ret_value;
        vx_vm_return_kind_t ret_kind;
        if (t_exc != VX_OBJ_NULL) {
            ret_kind = vx_resume(TOP(), VX_OBJ_NULL, t_exc, &ret_value);
        } else {
            ret_kind = vx_resume(TOP(), send_value, VX_OBJ_NULL, &ret_value);
        }
        if (ret_kind == VX_VM_RETURN_YIELD) {
            // Resuming the outer generator delegates again.
            ip--;
            // The pushed value occupies the slot from which the next run of this instruction takes
            // its sent value, so the stack has the same shape each time round.
            PUSH(ret_value);
            goto yield;
        }
        if (ret_kind == VX_VM_RETURN_NORMAL) {
            SET_TOP(ret_value);
            // A sub-generator that was told to exit and returned normally has done its part, but
            // the outer generator was asked to exit too, so the exception is raised on here.
            if (t_exc != VX_OBJ_NULL && vx_obj_exception_match(t_exc, VX_OBJ_FROM_PTR(&vx_type_GeneratorExit))) {
                RAISE(vx_make_raise_obj(t_exc));
            }
            DISPATCH();
        }
        // The sub-iterator ended with an exception. If it is StopIteration, vx_execute_bytecode
        // turns it into the result of this instruction.
        RAISE(ret_value);
    }

    // ---- Imports -----------------------------------------------------------------------------
    ENTRY(IMPORT_NAME) : {
        SAVE_IP();
        DECODE_QSTR;
        vx_obj_t fromlist = POP();
        SET_TOP(vx_import_name(qst, fromlist, TOP()));
        DISPATCH();
    }
    ENTRY(IMPORT_FROM) : {
        SAVE_IP();
        DECODE_QSTR;
        // The module remains on the stack below the value, ready for the next name of the same
        // import statement.
        vx_obj_t v = vx_import_from(TOP(), qst);
        PUSH(v);
        DISPATCH();
    }
    ENTRY(IMPORT_STAR) : {
        SAVE_IP();
        vx_import_all(POP());
        DISPATCH();
    }

    // ---- Operators -----------------------------------------------------------------------------
    ENTRY(UNARY_OP_NEGATIVE) : {
        vx_obj_t v = TOP();
        // The negation of every small integer but the smallest is small.
        if (vx_obj_is_small_int(v) && v != VX_OBJ_NEW_SMALL_INT(VX_SMALL_INT_MIN)) {
            SET_TOP(VX_OBJ_NEW_SMALL_INT(-VX_OBJ_SMALL_INT_VALUE(v)));
            DISPATCH();
        }
        // These instructions have no operand, so ip[-1] is still the opcode and the shared code
        // can work out the operator from it.
        goto unary_op_generic;
    }
    ENTRY(UNARY_OP_NOT) : {
        vx_obj_t v = TOP();
        if (v == vx_const_true) {
            SET_TOP(vx_const_false);
            DISPATCH();
        }
        if (v == vx_const_false) {
            SET_TOP(vx_const_true);
            DISPATCH();
        }
        goto unary_op_generic;
    }
    ENTRY(UNARY_OP_GENERIC) : {
    unary_op_generic:
        SAVE_IP();
        // The operator is the opcode's distance from the start of its group, so opcodes and enum
        // values must keep the same order.
        SET_TOP(vx_unary_op((vx_unary_op_t)(ip[-1] - VX_BC_UNARY_OP_MULTI), TOP()));
        DISPATCH();
    }

// Small-integer fast paths work on the tagged words: a word is 2v + 1, so
// sums and differences need one correction and comparisons none.
#define BOTH_SMALL(l, r) ((l) & (r) & 1)
// Two interned strings are equal exactly when they are the same word.
#define BOTH_QSTR(l, r) (vx_obj_is_qstr(l) && vx_obj_is_qstr(r))
// 2v + 1 grows with v, so the tagged words compare like their values: 3 < 5 is tested as 7 < 11.
// If the next opcode is a conditional jump, ip steps over it and control enters its tail directly.
// A bool object is chosen only when something else needs the result.
#define BINARY_COMPARE_ENTRY(name, cmp, fast)                         \
    ENTRY(BINARY_OP_##name) : {                                       \
        vx_obj_t rhs = sp[0];                                         \
        vx_obj_t lhs = sp[-1];                                        \
        if (fast(lhs, rhs)) {                                         \
            cond = (int32_t)lhs cmp (int32_t)rhs;                     \
            if (*ip == VX_BC_POP_JUMP_IF_FALSE) {                     \
                sp -= 2;                                              \
                ip += 1;                                              \
                goto pop_jump_if_false_tail;                          \
            }                                                         \
            if (*ip == VX_BC_POP_JUMP_IF_TRUE) {                      \
                sp -= 2;                                              \
                ip += 1;                                              \
                goto pop_jump_if_true_tail;                           \
            }                                                         \
            sp -= 1;                                                  \
            SET_TOP(vx_obj_new_bool(cond));                           \
            DISPATCH();                                               \
        }                                                             \
        goto binary_op_generic;                                       \
    }
// Accepted for == and != but not for the orderings, since the order of two qstr words says nothing
// about the order of their text.
#define SMALL_OR_QSTR(l, r) (BOTH_SMALL(l, r) || BOTH_QSTR(l, r))
    BINARY_COMPARE_ENTRY(LESS, <, BOTH_SMALL)
    BINARY_COMPARE_ENTRY(MORE, >, BOTH_SMALL)
    BINARY_COMPARE_ENTRY(LESS_EQUAL, <=, BOTH_SMALL)
    BINARY_COMPARE_ENTRY(MORE_EQUAL, >=, BOTH_SMALL)
    BINARY_COMPARE_ENTRY(EQUAL, ==, SMALL_OR_QSTR)
    BINARY_COMPARE_ENTRY(NOT_EQUAL, !=, SMALL_OR_QSTR)
#undef SMALL_OR_QSTR
#undef BINARY_COMPARE_ENTRY
    ENTRY(BINARY_OP_IS) : {
        vx_obj_t rhs = POP();
        SET_TOP(vx_obj_new_bool(TOP() == rhs));
        DISPATCH();
    }
    ENTRY(BINARY_OP_EXCEPTION_MATCH) : {
        // The except test against one class; tuples take the general path.
        vx_obj_t rhs = sp[0];
        if (vx_obj_is_exception_type(rhs)) {
            sp -= 1;
            SET_TOP(vx_obj_new_bool(vx_obj_exception_match(TOP(), rhs)));
            DISPATCH();
        }
        goto binary_op_generic;
    }
    ENTRY(BINARY_OP_ADD) : {
        vx_obj_t rhs = sp[0];
        vx_obj_t lhs = sp[-1];
        int32_t r;
        // One tag is taken off before adding: 3 + 4 is 7 + (9 - 1) = 15, the word for 7. An odd
        // word can lose 1 without overflowing. A sum too large for the word goes to the general
        // path.
        if (BOTH_SMALL(lhs, rhs) && !__builtin_add_overflow((int32_t)lhs, (int32_t)rhs - 1, &r)) {
            sp -= 1;
            SET_TOP((vx_obj_t)r);
            DISPATCH();
        }
        goto binary_op_generic;
    }
    ENTRY(BINARY_OP_SUBTRACT) : {
        vx_obj_t rhs = sp[0];
        vx_obj_t lhs = sp[-1];
        int32_t r;
        // Taking the tag off the right operand leaves the left one's in the result: 9 - 3 is 19 -
        // (7 - 1) = 13, the word for 6.
        if (BOTH_SMALL(lhs, rhs) && !__builtin_sub_overflow((int32_t)lhs, (int32_t)rhs - 1, &r)) {
            sp -= 1;
            SET_TOP((vx_obj_t)r);
            DISPATCH();
        }
        goto binary_op_generic;
    }
    ENTRY(BINARY_OP_MULTIPLY) : {
        vx_obj_t rhs = sp[0];
        vx_obj_t lhs = sp[-1];
        if (BOTH_SMALL(lhs, rhs)) {
            // The product is formed in 64 bits, where it cannot overflow, and is then tested
            // against the small-integer range.
            int64_t r = (int64_t)VX_OBJ_SMALL_INT_VALUE(lhs) * VX_OBJ_SMALL_INT_VALUE(rhs);
            if (r >= VX_SMALL_INT_MIN && r <= VX_SMALL_INT_MAX) {
                sp -= 1;
                SET_TOP(VX_OBJ_NEW_SMALL_INT((vx_int_t)r));
                DISPATCH();
            }
        }
        goto binary_op_generic;
    }
    ENTRY(BINARY_OP_FLOOR_DIVIDE) : {
        vx_obj_t rhs = sp[0];
        vx_obj_t lhs = sp[-1];
        // A zero divisor must not reach the C division; it goes to the general path, which deals
        // with the error.
        if (BOTH_SMALL(lhs, rhs) && rhs != VX_OBJ_NEW_SMALL_INT(0)) {
            vx_int_t a = VX_OBJ_SMALL_INT_VALUE(lhs), b = VX_OBJ_SMALL_INT_VALUE(rhs);
            vx_int_t q = a / b;
            // C rounds towards zero and Python downwards, which differ when there is a remainder
            // and the signs differ: -7 / 2 gives -3 with remainder -1, and is lowered to -4.
            if ((a % b != 0) && ((a < 0) != (b < 0))) {
                q -= 1;
            }
            // Of all quotients, only the smallest small integer divided by -1 falls outside the
            // range.
            if (VX_SMALL_INT_FITS(q)) {
                sp -= 1;
                SET_TOP(VX_OBJ_NEW_SMALL_INT(q));
                DISPATCH();
            }
        }
        goto binary_op_generic;
    }
    ENTRY(BINARY_OP_MODULO) : {
        vx_obj_t rhs = sp[0];
        vx_obj_t lhs = sp[-1];
        if (BOTH_SMALL(lhs, rhs) && rhs != VX_OBJ_NEW_SMALL_INT(0)) {
            vx_int_t a = VX_OBJ_SMALL_INT_VALUE(lhs), b = VX_OBJ_SMALL_INT_VALUE(rhs);
            vx_int_t m = a % b;
            // Python's remainder has the sign of the divisor: -7 % 2 is -1 in C and becomes 1,
            // while 7 % -2 is 1 and becomes -1. The result is smaller in size than the divisor, so
            // it needs no range test.
            if (m != 0 && ((m < 0) != (b < 0))) {
                m += b;
            }
            sp -= 1;
            SET_TOP(VX_OBJ_NEW_SMALL_INT(m));
            DISPATCH();
        }
        goto binary_op_generic;
    }
// The operators work on the tagged words directly. OR and AND keep the tag bit, but XOR clears it,
// so it is set again: 5 ^ 3 is 11 ^ 7 = 12, and 13 is the word for 6.
#define BINARY_BITWISE_ENTRY(name, op)  \
    ENTRY(BINARY_OP_##name) : {         \
        vx_obj_t rhs = sp[0];           \
        vx_obj_t lhs = sp[-1];          \
        if (BOTH_SMALL(lhs, rhs)) {     \
            sp -= 1;                    \
            SET_TOP((lhs op rhs) | 1);  \
            DISPATCH();                 \
        }                               \
        goto binary_op_generic;         \
    }
    BINARY_BITWISE_ENTRY(OR, |)
    BINARY_BITWISE_ENTRY(AND, &)
    BINARY_BITWISE_ENTRY(XOR, ^)
#undef BINARY_BITWISE_ENTRY
#undef BOTH_SMALL
    ENTRY(BINARY_OP_GENERIC) : {
    binary_op_generic:
        // Arithmetic and comparisons of floats (or a float and a small int)
        // stay here: float words need no allocation. A zero divisor takes
        // the general path and its error.
        if ((vx_obj_is_float(sp[0]) || vx_obj_is_small_int(sp[0])) &&
            (vx_obj_is_float(sp[-1]) || vx_obj_is_small_int(sp[-1])) && !(sp[0] & sp[-1] & 1)) {
            // The last part of the test above rules out two small integers, so at least one
            // operand is a float. The other is converted; an integer beyond 24 bits may be rounded
            // on the way.
            float a = vx_obj_is_small_int(sp[-1]) ? (float)VX_OBJ_SMALL_INT_VALUE(sp[-1]) : vx_obj_float_get(sp[-1]);
            float b = vx_obj_is_small_int(sp[0]) ? (float)VX_OBJ_SMALL_INT_VALUE(sp[0]) : vx_obj_float_get(sp[0]);
            vx_obj_t r = VX_OBJ_NULL;
            // r stays null for operators not listed, among them ==, !=, floor division, modulo and
            // power, and for a division by zero. These go on to vx_binary_op with the stack
            // untouched.
            switch ((vx_binary_op_t)(ip[-1] - VX_BC_BINARY_OP_MULTI)) {
                case VX_BINARY_OP_ADD:
                case VX_BINARY_OP_INPLACE_ADD:
                    r = vx_obj_new_float(a + b);
                    break;
                case VX_BINARY_OP_SUBTRACT:
                case VX_BINARY_OP_INPLACE_SUBTRACT:
                    r = vx_obj_new_float(a - b);
                    break;
                case VX_BINARY_OP_MULTIPLY:
                case VX_BINARY_OP_INPLACE_MULTIPLY:
                    r = vx_obj_new_float(a * b);
                    break;
                case VX_BINARY_OP_TRUE_DIVIDE:
                case VX_BINARY_OP_INPLACE_TRUE_DIVIDE:
                    if (b != 0.0f) {
                        r = vx_obj_new_float(a / b);
                    }
                    break;
                case VX_BINARY_OP_LESS:
                    r = vx_obj_new_bool(a < b);
                    break;
                case VX_BINARY_OP_MORE:
                    r = vx_obj_new_bool(a > b);
                    break;
                case VX_BINARY_OP_LESS_EQUAL:
                    r = vx_obj_new_bool(a <= b);
                    break;
                case VX_BINARY_OP_MORE_EQUAL:
                    r = vx_obj_new_bool(a >= b);
                    break;
                default:
                    break;
            }
            if (r != VX_OBJ_NULL) {
                sp -= 1;
                SET_TOP(r);
                DISPATCH();
            }
        }
        // Reached with both operands still in place and ip unmoved, whichever fast path gave up.
        SAVE_IP();
        vx_obj_t rhs = POP();
        SET_TOP(vx_binary_op((vx_binary_op_t)(ip[-1] - VX_BC_BINARY_OP_MULTI), TOP(), rhs));
        DISPATCH();
    }

    ENTRY(default) : {
        // A code without a handler: the frame ends with NotImplementedError
        // and no handler of the frame runs.
        SAVE_IP();
        vx_obj_t obj = vx_obj_new_exception_msg(&vx_type_NotImplementedError, VX_ERROR_TEXT("opcode"));
        // state[0] is where the caller finds the exception for VX_VM_RETURN_EXCEPTION, here and at
        // the end of vx_execute_bytecode.
        cs->state[0] = obj;
        return VX_VM_RETURN_EXCEPTION;
    }
}

// Runs vm_run under an nlr buffer until the frame ends. An exception, raised by a jump or returned
// as VM_RAISE, is either turned into the end of a loop or delegation, handed to a handler of this
// frame by changing code_state and going round again, or returned to the caller in state[0].
vx_vm_return_kind_t vx_execute_bytecode(vx_code_state_t *code_state, vx_obj_t inject_exc) {
    vm_regs_t regs;
    // Restores the innermost active entry from the stored count. A count of 0 gives exc_stack - 1,
    // meaning none.
    regs.exc_sp = vx_code_state_exc_stack(code_state) + code_state->exc_sp_idx - 1;
    regs.inject_exc = inject_exc;
    nlr_buf_t nlr;
    vx_obj_t exc_obj;

    for (;;) {
        // Entered anew in every round, because a raise uses up the buffer. A nonzero result means
        // that something called from the loop raised.
        if (nlr_push(&nlr) == 0) {
            int kind = vm_run(code_state, &regs);
            // vm_run came back by an ordinary return, so the buffer is still linked and has to be
            // removed before the exception is handled or the function returns.
            nlr_pop();
            if (kind != VM_RAISE) {
                if (kind == VX_VM_RETURN_NORMAL) {
                    vx_background_run_if_queued();
                }
                return (vx_vm_return_kind_t)kind;
            }
            exc_obj = regs.exc;
        } else {
            exc_obj = reinterpret_cast<vx_obj_t>(nlr.ret_val);
        }

        {
#if VX_DEBUG
        if (code_state->ip == VM_IP_POISON) {
            __builtin_trap(); // an instruction raised without recording where
        }
#endif
        vx_exc_stack_t *const exc_stack = vx_code_state_exc_stack(code_state);
        // The opcode's address, as the raising instruction stored it. The decisions below depend
        // on which instruction it was.
        const byte *ip = code_state->ip;

        if (vx_obj_exception_match(exc_obj, VX_OBJ_FROM_PTR(&vx_type_StopIteration))) {
            if (*ip == VX_BC_FOR_ITER) {
                // The iterator raised StopIteration itself: the loop ends.
                ip++;
                // ip is now at the label, which the interrupted FOR_ITER had read into variables
                // of its own; it is decoded again to find the loop's end.
                DECODE_ULABEL;
                code_state->ip = ip + ulab;
                code_state->sp -= VX_BC_ITER_NSLOTS;
                continue;
            }
            if (*ip == VX_BC_YIELD_FROM) {
                // The sub-generator finished; its value is the result.
                *code_state->sp = vx_obj_exception_get_value(exc_obj);
                // YIELD_FROM is a single byte, so the next instruction follows directly. Its
                // result has replaced the sub-iterator at the top of the stack.
                code_state->ip = ip + 1;
                continue;
            }
        }

        // An exception raised while another is handled (in this frame or an
        // outer one) keeps that one as its context.
        set_context(exc_obj, active_exception(regs.exc_sp, exc_stack), false);

        // Re-raises do not add a second entry for this frame.
        if (*ip != VX_BC_END_FINALLY && *ip != VX_BC_RAISE_LAST) {
            add_traceback(code_state, exc_obj, ip);
        }

        // Handlers at or before the instruction are already running.
        vx_exc_stack_t *e = regs.exc_sp;
        // A handler at or before ip is running or has been passed, so an exception in it belongs
        // to an outer block. With a handler at offset 40, a raise at 20 is caught by it and one at
        // 52 is not.
        while (e >= exc_stack && e->handler <= ip) {
            e--;
        }
        // The cut is made after the context was worked out above, since that search needs the
        // entries of the running handlers that are dropped here.
        regs.exc_sp = e;

        if (e >= exc_stack) {
            vx_obj_t *sp = vx_exc_stack_val_sp(e);
            // Marks the handler as running: active_exception now finds this exception for a bare
            // raise and as the context of later ones.
            e->prev_exc = exc_obj;
            *++sp = exc_obj;
            // The stack is back at the block's depth with the exception on top. There an except
            // clause tests it, and WITH_CLEANUP or END_FINALLY takes it as the cause.
            code_state->sp = sp;
            code_state->ip = e->handler;
            continue;
        }
        // No block of this frame takes the exception, so the activation ends and the caller
        // receives it.
        code_state->state[0] = exc_obj;
        return VX_VM_RETURN_EXCEPTION;
    }
    }
}
