// Scopes of a compilation and the identifiers each one uses: what the first
// pass of the compiler records and the later passes read.
#pragma once

#include "py/obj.h"

typedef uintptr_t vx_parse_node_t;
struct vx_raw_code_t;

enum scope_kind_t : uint8_t {
    SCOPE_MODULE = 0,
    SCOPE_CLASS = 1,
    SCOPE_LAMBDA = 2,
    SCOPE_LIST_COMP = 3,
    SCOPE_DICT_COMP = 4,
    SCOPE_SET_COMP = 5,
    SCOPE_GEN_EXPR = 6,
    SCOPE_FUNCTION = 7,
};

// Kinds at and after this one have fast locals and arguments.
#define SCOPE_IS_FUNC_LIKE(kind) ((kind) >= SCOPE_LAMBDA)
#define SCOPE_IS_COMP_LIKE(kind) (SCOPE_LIST_COMP <= (kind) && (kind) <= SCOPE_GEN_EXPR)

// Scope flags, as stored in a function's prelude.
#define VX_SCOPE_FLAG_GENERATOR (0x01)
#define VX_SCOPE_FLAG_VARKEYWORDS (0x02)
#define VX_SCOPE_FLAG_VARARGS (0x04)
#define VX_SCOPE_FLAG_DEFKWARGS (0x08)
#define VX_SCOPE_FLAG_ASYNC (0x10)

#define VX_EMIT_OPT_NONE (0)
#define VX_EMIT_OPT_BYTECODE (1)

enum id_info_kind_t : uint8_t {
    ID_INFO_KIND_UNDECIDED = 0,
    ID_INFO_KIND_GLOBAL_IMPLICIT = 1,
    ID_INFO_KIND_GLOBAL_IMPLICIT_ASSIGNED = 2,
    ID_INFO_KIND_GLOBAL_EXPLICIT = 3,
    ID_INFO_KIND_LOCAL = 4,
    ID_INFO_KIND_CELL = 5,
    ID_INFO_KIND_FREE = 6,
};

#define ID_FLAG_IS_PARAM (0x01)
#define ID_FLAG_IS_STAR_PARAM (0x02)
#define ID_FLAG_IS_DBL_STAR_PARAM (0x04)

struct id_info_t {
    uint8_t kind;
    uint8_t flags;
    uint16_t local_num;
    qstr qst;
};

struct scope_t {
    scope_kind_t kind;
    scope_t *parent;
    scope_t *next;
    vx_parse_node_t pn;
    vx_raw_code_t *raw_code;
    uint16_t simple_name;
    uint16_t scope_flags;
    uint16_t emit_options;
    uint16_t num_pos_args;
    uint16_t num_kwonly_args;
    uint16_t num_def_pos_args;
    uint16_t num_locals;
    uint16_t stack_size;
    uint16_t exc_stack_size;
    uint16_t id_info_alloc;
    uint16_t id_info_len;
    id_info_t *id_info;
};

scope_t *scope_new(scope_kind_t kind, vx_parse_node_t pn, uint16_t emit_options);
void scope_free(scope_t *scope);
id_info_t *scope_find_or_add_id(scope_t *scope, qstr qstr, id_info_kind_t kind);
id_info_t *scope_find(scope_t *scope, qstr qstr);
id_info_t *scope_find_global(scope_t *scope, qstr qstr);
void scope_check_to_close_over(scope_t *scope, id_info_t *id);

// The identifier a store or delete in scope names, bound there if it was
// only read so far.
id_info_t *vx_emit_common_get_id_for_modification(scope_t *scope, qstr qst);
