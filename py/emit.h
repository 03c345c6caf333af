// The bytecode emitter: the compiler calls one operation per instruction, in
// four passes over each scope, and the emitter sizes, encodes and finally
// writes the function's prelude, line-number table and instructions.
//
// Pass 1 only discovers; pass 2 tracks the value-stack depth; pass 3 sizes
// the code (jump encodings from the label offsets of pass 2) and allocates
// it; pass 4 writes it and is repeated until vx_emit_bc_end_pass reports that
// nothing moved any more.
#pragma once

#include "py/obj.h"
#include "py/scope.h"

enum pass_kind_t : uint8_t {
    VX_PASS_SCOPE = 1,
    VX_PASS_STACK_SIZE = 2,
    VX_PASS_CODE_SIZE = 3,
    VX_PASS_EMIT = 4,
};

// Operand kinds of the emitter operations.
enum {
    VX_EMIT_IDOP_LOCAL_FAST = 0,
    VX_EMIT_IDOP_LOCAL_DEREF = 1,
};
enum {
    VX_EMIT_IDOP_GLOBAL_NAME = 0,
    VX_EMIT_IDOP_GLOBAL_GLOBAL = 1,
};
enum {
    VX_EMIT_ATTR_LOAD = 0,
    VX_EMIT_ATTR_STORE = 1,
    VX_EMIT_ATTR_DELETE = 2,
};
enum {
    VX_EMIT_SUBSCR_LOAD = 0,
    VX_EMIT_SUBSCR_STORE = 1,
    VX_EMIT_SUBSCR_DELETE = 2,
};
enum {
    VX_EMIT_BUILD_TUPLE = 0,
    VX_EMIT_BUILD_LIST = 1,
    VX_EMIT_BUILD_MAP = 2,
    VX_EMIT_BUILD_SET = 3,
    VX_EMIT_BUILD_SLICE = 4,
};
enum {
    VX_EMIT_STORE_COMP_LIST = 0,
    VX_EMIT_STORE_COMP_DICT = 1,
    VX_EMIT_STORE_COMP_SET = 2,
};
enum {
    VX_EMIT_SETUP_BLOCK_WITH = 0,
    VX_EMIT_SETUP_BLOCK_EXCEPT = 1,
    VX_EMIT_SETUP_BLOCK_FINALLY = 2,
};
enum {
    VX_EMIT_YIELD_VALUE = 0,
    VX_EMIT_YIELD_FROM = 1,
};
enum {
    VX_EMIT_IMPORT_NAME = 0,
    VX_EMIT_IMPORT_FROM = 1,
    VX_EMIT_IMPORT_STAR = 2,
};
// Identifier operations of vx_emit_common_id_op.
enum {
    VX_EMIT_ID_LOAD = 0,
    VX_EMIT_ID_STORE = 1,
    VX_EMIT_ID_DELETE = 2,
};

// Bit 15 of a break label: the loop being left is a for loop whose iterator
// takes four stack slots.
#define VX_EMIT_BREAK_FROM_FOR (0x8000)

// State shared by every scope of one compilation.
struct vx_emit_common_t {
    uint8_t pass;
    uint16_t ct_cur_child; // children referenced so far in this scope and pass
    vx_raw_code_t **children; // the current scope's children, from pass 3
    vx_map_t qstr_map; // interned-string number (as a small int) -> index in the qstr table
    vx_obj_t const_obj_list; // list of the constant objects
};

struct emit_t {
    byte dummy_data[5]; // where measuring passes write
    uint8_t pass;
    bool suppress; // the code being emitted is unreachable
    int stack_size;
    vx_emit_common_t *emit_common;
    scope_t *scope;
    size_t last_source_line_offset;
    size_t last_source_line;
    size_t max_num_labels;
    size_t *label_offsets;
    size_t code_info_offset;
    size_t code_info_size;
    size_t bytecode_offset;
    size_t bytecode_size;
    byte *code_base;
    bool overflow;
    size_t n_info;
    size_t n_cell;

    // Guards of the writing pass. The layout of one pass 4 derives forward
    // jumps from the labels of the pass before, so a jump can need its long
    // form where the previous pass had the short one: writes are bounded by
    // the block actually allocated, and a pass is final only when no label
    // moved and the size field it wrote matches what followed it.
    size_t code_alloc; // bytes allocated at code_base
    size_t code_info_start; // offset of the name in the code information
    size_t size_field_n_info, size_field_n_cell; // what this pass wrote in the size field
    uint16_t num_children; // children counted by the previous pass
    uint8_t emit_repeats; // pass-4 repetitions of the current scope
    bool labels_moved;
    bool jumps_long; // every jump takes its long form (fallback when passes do not settle)
};

// Creation and passes.
emit_t *emit_bc_new(vx_emit_common_t *emit_common);
void emit_bc_set_max_num_labels(emit_t *emit, size_t max_num_labels);
void emit_bc_free(emit_t *emit);
// Starts a pass: writes the prelude. At pass 3 it also allocates the scope's
// children array (with the count found in pass 2); the child counter restarts
// at every pass.
void vx_emit_bc_start_pass(emit_t *emit, pass_kind_t pass, scope_t *scope);
// Ends a pass; false when pass 4 must be run again.
bool vx_emit_bc_end_pass(emit_t *emit);

// The shared tables: set up with the source file as interned string 0,
// indices of interned strings and constants, and the finished tables.
void vx_emit_common_init(vx_emit_common_t *emit_common, qstr source_file);
size_t vx_emit_common_use_qstr(vx_emit_common_t *emit_common, qstr qst);
size_t vx_emit_common_use_const_obj(vx_emit_common_t *emit_common, vx_obj_t obj);
struct vx_module_constants_t;
void vx_emit_common_make_constants(vx_emit_common_t *emit_common, vx_module_constants_t *constants);
// A load, store or delete of identifier qst as its kind in scope decides.
void vx_emit_common_id_op(emit_t *emit, int op, scope_t *scope, qstr qst);

// Operations, one per instruction or instruction group.
void vx_emit_bc_set_source_line(emit_t *emit, size_t line);
void vx_emit_bc_label_assign(emit_t *emit, size_t l);
void vx_emit_bc_adjust_stack_size(emit_t *emit, int delta);
void vx_emit_bc_load_const_tok(emit_t *emit, int tok);
void vx_emit_bc_load_const_small_int(emit_t *emit, vx_int_t arg);
void vx_emit_bc_load_const_str(emit_t *emit, qstr qst);
void vx_emit_bc_load_const_obj(emit_t *emit, vx_obj_t obj);
void vx_emit_bc_load_null(emit_t *emit);
void vx_emit_bc_load_local(emit_t *emit, qstr qst, size_t local_num, int kind);
void vx_emit_bc_store_local(emit_t *emit, qstr qst, size_t local_num, int kind);
void vx_emit_bc_delete_local(emit_t *emit, qstr qst, size_t local_num, int kind);
void vx_emit_bc_load_global(emit_t *emit, qstr qst, int kind);
void vx_emit_bc_store_global(emit_t *emit, qstr qst, int kind);
void vx_emit_bc_delete_global(emit_t *emit, qstr qst, int kind);
void vx_emit_bc_load_method(emit_t *emit, qstr qst, bool is_super);
void vx_emit_bc_load_build_class(emit_t *emit);
void vx_emit_bc_attr(emit_t *emit, qstr qst, int kind);
void vx_emit_bc_subscr(emit_t *emit, int kind);
void vx_emit_bc_dup_top(emit_t *emit);
void vx_emit_bc_dup_top_two(emit_t *emit);
void vx_emit_bc_pop_top(emit_t *emit);
void vx_emit_bc_rot_two(emit_t *emit);
void vx_emit_bc_rot_three(emit_t *emit);
void vx_emit_bc_jump(emit_t *emit, size_t label);
void vx_emit_bc_pop_jump_if(emit_t *emit, bool cond, size_t label);
void vx_emit_bc_jump_if_or_pop(emit_t *emit, bool cond, size_t label);
void vx_emit_bc_unwind_jump(emit_t *emit, size_t label, size_t except_depth);
void vx_emit_bc_setup_block(emit_t *emit, size_t label, int kind);
void vx_emit_bc_with_cleanup(emit_t *emit, size_t label);
void vx_emit_bc_end_finally(emit_t *emit);
void vx_emit_bc_get_iter(emit_t *emit, bool use_stack);
void vx_emit_bc_for_iter(emit_t *emit, size_t label);
void vx_emit_bc_for_iter_end(emit_t *emit);
void vx_emit_bc_pop_except_jump(emit_t *emit, size_t label);
void vx_emit_bc_start_except_handler(emit_t *emit);
void vx_emit_bc_end_except_handler(emit_t *emit);
void vx_emit_bc_unary_op(emit_t *emit, vx_unary_op_t op);
void vx_emit_bc_binary_op(emit_t *emit, vx_binary_op_t op);
void vx_emit_bc_build(emit_t *emit, size_t n_args, int kind);
void vx_emit_bc_store_map(emit_t *emit);
void vx_emit_bc_store_comp(emit_t *emit, int kind, size_t collection_stack_index);
void vx_emit_bc_unpack_sequence(emit_t *emit, size_t n_args);
void vx_emit_bc_unpack_ex(emit_t *emit, size_t n_left, size_t n_right);
void vx_emit_bc_make_function(emit_t *emit, scope_t *scope, size_t n_pos_defaults, size_t n_kw_defaults);
void vx_emit_bc_make_closure(emit_t *emit, scope_t *scope, size_t n_closed_over, size_t n_pos_defaults,
                             size_t n_kw_defaults);
void vx_emit_bc_call_function(emit_t *emit, size_t n_positional, size_t n_keyword, bool star_flags);
void vx_emit_bc_call_method(emit_t *emit, size_t n_positional, size_t n_keyword, bool star_flags);
void vx_emit_bc_return_value(emit_t *emit);
void vx_emit_bc_raise_varargs(emit_t *emit, size_t n_args);
void vx_emit_bc_yield(emit_t *emit, int kind);
void vx_emit_bc_import(emit_t *emit, qstr qst, int kind);
void vx_emit_bc_async_with_setup_finally(emit_t *emit, size_t label_aexit_no_exc, size_t label_finally_block,
                                         size_t label_ret_unwind_jump);
