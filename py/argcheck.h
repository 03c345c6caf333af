// Table-driven argument parsing and the validators with their uniform messages.
#pragma once

#include "py/obj.h"

// Defines the parameter table that drives argument parsing, and declares the parser and the
// validators. A table entry combines a name, a flag word and a default; the flag word holds the
// value kind in its low byte and the required and keyword-only markers above it. The parser fills
// one result per table entry, and the kind tells which member of that result to read.
#define VX_ARG_KIND_MASK (0xff)
#define VX_ARG_BOOL (0x001)
#define VX_ARG_INT (0x002)
// Kinds are compared as whole numbers, not tested as bits: 3 is a kind of its own, not bool and
// int combined.
#define VX_ARG_OBJ (0x003)
#define VX_ARG_REQUIRED (0x100)
#define VX_ARG_KW_ONLY (0x200)

// Carries no tag of its own, so reading a member other than the one for the entry's kind gives a
// meaningless value.
union vx_arg_val_t {
    bool u_bool;
    vx_int_t u_int;
    vx_obj_t u_obj;
    vx_obj_t u_rom_obj;
};

struct vx_arg_t {
    uint16_t qst;
    uint16_t flags;
    // Used only when the argument is absent and not marked required.
    vx_arg_val_t defval;
};

// Packs a native function's signature: minimum and maximum positional counts
// and whether it takes keywords.
constexpr uint32_t VX_OBJ_FUN_MAKE_SIG(uint32_t n_args_min, uint32_t n_args_max, bool takes_kw) {
    // The maximum must fit in 16 bits, or it would spill into the minimum, which has the 15 bits
    // above it.
    return (n_args_min << 17) | (n_args_max << 1) | (takes_kw ? 1u : 0u);
}

void vx_arg_check_num_sig(size_t n_args, size_t n_kw, uint32_t sig);
void vx_arg_parse_all(size_t n_pos, const vx_obj_t *pos, vx_map_t *kws, size_t n_allowed, const vx_arg_t *allowed,
                      vx_arg_val_t *out_vals);
void vx_arg_parse_all_kw_array(size_t n_pos, size_t n_kw, const vx_obj_t *args, size_t n_allowed,
                               const vx_arg_t *allowed, vx_arg_val_t *out_vals);
// These helpers do not return, so a caller needs no return statement after them.
VX_NORETURN void vx_arg_error_terse_mismatch();
VX_NORETURN void vx_arg_error_invalid(qstr arg_name);
VX_NORETURN void vx_arg_error_unimpl_kw();

vx_int_t vx_arg_validate_int_min(vx_int_t i, vx_int_t min, qstr arg_name);
vx_int_t vx_arg_validate_int_max(vx_int_t i, vx_int_t j, qstr arg_name);
vx_int_t vx_arg_validate_int_range(vx_int_t i, vx_int_t min, vx_int_t max, qstr arg_name);
vx_int_t vx_arg_validate_index_range(vx_int_t index, vx_int_t min, vx_int_t max, qstr arg_name);
vx_float_t vx_arg_validate_float_range(vx_float_t f, vx_int_t min, vx_int_t max, qstr arg_name);
vx_float_t vx_arg_validate_type_float(vx_obj_t obj, qstr arg_name);
vx_float_t vx_arg_validate_obj_float_range(vx_obj_t float_in, vx_int_t min, vx_int_t max, qstr arg_name);
vx_float_t vx_arg_validate_obj_float_non_negative(vx_obj_t float_in, vx_float_t default_for_null, qstr arg_name);
vx_int_t vx_arg_validate_type_int(vx_obj_t obj, qstr arg_name);
vx_obj_t vx_arg_validate_type(vx_obj_t obj, const vx_obj_type_t *type, qstr arg_name);
vx_obj_t vx_arg_validate_type_or_none(vx_obj_t obj, const vx_obj_type_t *type, qstr arg_name);
size_t vx_arg_validate_length(size_t length, size_t required_length, qstr arg_name);
size_t vx_arg_validate_length_min(size_t length, size_t min, qstr arg_name);
size_t vx_arg_validate_length_max(size_t length, size_t max, qstr arg_name);
size_t vx_arg_validate_length_range(size_t length, size_t min, size_t max, qstr arg_name);

VX_NORETURN void raise_deinited_error();
