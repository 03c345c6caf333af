// Scopes and identifier resolution.
#include "py/scope.h"
#include "py/emitglue.h"
#include "py/parse.h"
#include "py/runtime.h"

// Names of the scopes that have none of their own, by kind.
static const uint16_t scope_simple_name_table[] = {
    VX_QSTR__lt_module_gt_, 0, VX_QSTR__lt_lambda_gt_, VX_QSTR__lt_listcomp_gt_,
    VX_QSTR__lt_dictcomp_gt_, VX_QSTR__lt_setcomp_gt_, VX_QSTR__lt_genexpr_gt_, 0,
};

// The scope starts zeroed, so parent, next, the flags and all counts are null or 0 until the
// caller sets them.
scope_t *scope_new(scope_kind_t kind, vx_parse_node_t pn, uint16_t emit_options) {
    scope_t *scope = m_new0(scope_t, 1);
    scope->kind = kind;
    scope->pn = pn;
    if (kind == SCOPE_FUNCTION || kind == SCOPE_CLASS) {
        // The name leaf is the definition's first child.
        scope->simple_name = (uint16_t)vx_parse_node_leaf_arg(vx_parse_node_struct(pn)->nodes[0]);
    } else {
        scope->simple_name = scope_simple_name_table[kind];
    }
    scope->raw_code = vx_emit_glue_new_raw_code();
    scope->emit_options = emit_options;
    scope->id_info_alloc = 4;
    scope->id_info = m_new(id_info_t, scope->id_info_alloc);
    return scope;
}

// Frees the scope and its identifier table only. raw_code isn't released here, and pointers into
// the table are dead afterwards.
void scope_free(scope_t *scope) {
    m_del(id_info_t, scope->id_info, scope->id_info_alloc);
    m_del(scope_t, scope, 1);
}

// kind applies only to a new entry: a name already present keeps its kind, so callers must look at
// the result.
id_info_t *scope_find_or_add_id(scope_t *scope, qstr qst, id_info_kind_t kind) {
    id_info_t *id_info = scope_find(scope, qst);
    if (id_info != nullptr) {
        return id_info;
    }
    if (scope->id_info_len >= scope->id_info_alloc) {
        // Growing may move the table, so an id_info_t pointer obtained from this scope earlier
        // must not be used after a name was added to it.
        scope->id_info = m_renew(id_info_t, scope->id_info, scope->id_info_alloc, scope->id_info_alloc + 6);
        scope->id_info_alloc += 6;
    }
    id_info = &scope->id_info[scope->id_info_len++];
    id_info->kind = kind;
    id_info->flags = 0;
    id_info->local_num = 0;
    id_info->qst = qst;
    return id_info;
}

id_info_t *scope_find(scope_t *scope, qstr qst) {
    for (size_t i = 0; i < scope->id_info_len; i++) {
        if (scope->id_info[i].qst == qst) {
            return &scope->id_info[i];
        }
    }
    return nullptr;
}

id_info_t *scope_find_global(scope_t *scope, qstr qst) {
    while (scope->parent != nullptr) {
        scope = scope->parent;
    }
    return scope_find(scope, qst);
}

// Makes id a free variable if an enclosing function-like scope binds the
// name, turning that binding into a cell and passing it through every scope
// in between. Module-level names are never closed over.
void scope_check_to_close_over(scope_t *scope, id_info_t *id) {
    if (scope->parent == nullptr) {
        return;
    }
    // The nearest scope that knows the name decides. If it treats the name as global, id stays as
    // it is.
    for (scope_t *s = scope->parent; s->parent != nullptr; s = s->parent) {
        id_info_t *id2 = scope_find(s, id->qst);
        if (id2 == nullptr) {
            continue;
        }
        if (id2->kind == ID_INFO_KIND_LOCAL || id2->kind == ID_INFO_KIND_CELL || id2->kind == ID_INFO_KIND_FREE) {
            id->kind = ID_INFO_KIND_FREE;
            // If f binds x and h, nested in g within f, reads it, g gets a FREE entry and x in f
            // turns from LOCAL into CELL. Entries are added only to enclosing scopes, so id stays
            // valid.
            for (scope_t *s2 = scope->parent; s2->parent != nullptr; s2 = s2->parent) {
                id_info_t *id3 = scope_find(s2, id->qst);
                if (id3 == nullptr) {
                    scope_find_or_add_id(s2, id->qst, ID_INFO_KIND_FREE);
                    continue;
                }
                if (id3->kind == ID_INFO_KIND_LOCAL) {
                    id3->kind = ID_INFO_KIND_CELL;
                }
                break;
            }
        }
        return;
    }
}

// Only a name still implicitly global changes kind. One declared global, or already local, cell or
// free, is returned untouched, so a store goes where the earlier decision put it.
id_info_t *vx_emit_common_get_id_for_modification(scope_t *scope, qstr qst) {
    id_info_t *id = scope_find_or_add_id(scope, qst, ID_INFO_KIND_GLOBAL_IMPLICIT);
    if (id->kind == ID_INFO_KIND_GLOBAL_IMPLICIT) {
        if (SCOPE_IS_FUNC_LIKE(scope->kind)) {
            id->kind = ID_INFO_KIND_LOCAL;
        } else {
            id->kind = ID_INFO_KIND_GLOBAL_IMPLICIT_ASSIGNED;
        }
    }
    return id;
}
