// Tables shared by all scopes of a compilation (interned strings and
// constants, indexed by the instructions), and identifier operations.
#include "py/emit.h"
#include "py/emitglue.h"
#include "py/runtime.h"

void vx_emit_common_init(vx_emit_common_t *emit_common, qstr source_file) {
    emit_common->pass = 0;
    emit_common->ct_cur_child = 0;
    emit_common->children = nullptr;
    vx_map_init(&emit_common->qstr_map, 1);
    emit_common->const_obj_list = vx_obj_new_list(0, nullptr);
    vx_emit_common_use_qstr(emit_common, source_file);
}

// A map grows only once it is full, and lookups in a nearly full one probe
// far; this one is looked up for every name operand of every pass, so it is
// given room before it gets two thirds full.
static void qstr_map_make_room(vx_map_t *map) {
    if (((size_t)map->used + 1) * 3 <= map->alloc * 2) {
        return;
    }
    vx_map_t bigger;
    vx_map_init(&bigger, map->alloc * 2 + 3);
    for (size_t i = 0; i < map->alloc; i++) {
        if (vx_map_slot_is_filled(map, i)) {
            vx_map_lookup(&bigger, map->table[i].key, VX_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = map->table[i].value;
        }
    }
    vx_map_deinit(map);
    *map = bigger;
}

// The key is the interned string's number as a small integer rather than
// the interned-string object: interned strings hash into one byte, which
// would crowd a map of a large module's names into its first slots.
size_t vx_emit_common_use_qstr(vx_emit_common_t *emit_common, qstr qst) {
    vx_map_t *map = &emit_common->qstr_map;
    vx_obj_t key = VX_OBJ_NEW_SMALL_INT(qst);
    vx_map_elem_t *elem = vx_map_lookup(map, key, VX_MAP_LOOKUP);
    if (elem == nullptr) {
        qstr_map_make_room(map);
        elem = vx_map_lookup(map, key, VX_MAP_LOOKUP_ADD_IF_NOT_FOUND);
        elem->value = VX_OBJ_NEW_SMALL_INT(map->used - 1);
    }
    return VX_OBJ_SMALL_INT_VALUE(elem->value);
}

// Constants are merged only when they are the same object, or equal objects
// of the same type whose parts are strictly equal too: 1, 1.0 and True stay
// apart, and so do 0.0 and -0.0.
static bool strictly_equal(vx_obj_t a, vx_obj_t b) {
    if (a == b) {
        return true;
    }
    const vx_obj_type_t *type = vx_obj_get_type(a);
    if (type != vx_obj_get_type(b)) {
        return false;
    }
    if (type == &vx_type_float) {
        // Equal floats share their word; only the two zeros differ and compare equal.
        return false;
    }
    if (type == &vx_type_tuple) {
        vx_obj_tuple_t *ta = VX_OBJ_TO_PTR<vx_obj_tuple_t>(a);
        vx_obj_tuple_t *tb = VX_OBJ_TO_PTR<vx_obj_tuple_t>(b);
        if (ta->len != tb->len) {
            return false;
        }
        for (size_t i = 0; i < ta->len; i++) {
            if (!strictly_equal(ta->items[i], tb->items[i])) {
                return false;
            }
        }
        return true;
    }
    return vx_obj_equal(a, b);
}

size_t vx_emit_common_use_const_obj(vx_emit_common_t *emit_common, vx_obj_t obj) {
    vx_obj_list_t *list = VX_OBJ_TO_PTR<vx_obj_list_t>(emit_common->const_obj_list);
    for (size_t i = 0; i < list->len; i++) {
        if (strictly_equal(list->items[i], obj)) {
            return i;
        }
    }
    vx_obj_list_append(emit_common->const_obj_list, obj);
    return list->len - 1;
}

// Fills the module's tables: qstr_table[index] = qstr, in one block with the
// constant objects after the interned strings (rounded up to a whole word).
void vx_emit_common_make_constants(vx_emit_common_t *emit_common, vx_module_constants_t *constants) {
    vx_map_t *map = &emit_common->qstr_map;
    vx_obj_list_t *list = VX_OBJ_TO_PTR<vx_obj_list_t>(emit_common->const_obj_list);
    size_t n_qstr = map->used;
    size_t qstr_bytes = (n_qstr * sizeof(uint16_t) + sizeof(vx_obj_t) - 1) & ~(sizeof(vx_obj_t) - 1);
    byte *block = static_cast<byte *>(m_malloc(qstr_bytes + list->len * sizeof(vx_obj_t)));
    constants->qstr_table = reinterpret_cast<uint16_t *>(block);
    constants->obj_table = reinterpret_cast<vx_obj_t *>(block + qstr_bytes);
    constants->n_qstr = n_qstr;
    constants->n_obj = list->len;
    for (size_t i = 0; i < map->alloc; i++) {
        if (vx_map_slot_is_filled(map, i)) {
            constants->qstr_table[VX_OBJ_SMALL_INT_VALUE(map->table[i].value)] =
                (uint16_t)VX_OBJ_SMALL_INT_VALUE(map->table[i].key);
        }
    }
    for (size_t i = 0; i < list->len; i++) {
        constants->obj_table[i] = list->items[i];
    }
}

void vx_emit_common_id_op(emit_t *emit, int op, scope_t *scope, qstr qst) {
    const id_info_t *id = nullptr;
    for (size_t i = 0; i < scope->id_info_len; i++) {
        if (scope->id_info[i].qst == qst) {
            id = &scope->id_info[i];
            break;
        }
    }
    int kind = id == nullptr ? (int)ID_INFO_KIND_GLOBAL_IMPLICIT : (int)id->kind;
    if (kind == ID_INFO_KIND_LOCAL || kind == ID_INFO_KIND_CELL || kind == ID_INFO_KIND_FREE) {
        int local_kind = kind == ID_INFO_KIND_LOCAL ? VX_EMIT_IDOP_LOCAL_FAST : VX_EMIT_IDOP_LOCAL_DEREF;
        if (op == VX_EMIT_ID_LOAD) {
            vx_emit_bc_load_local(emit, qst, id->local_num, local_kind);
        } else if (op == VX_EMIT_ID_STORE) {
            vx_emit_bc_store_local(emit, qst, id->local_num, local_kind);
        } else {
            vx_emit_bc_delete_local(emit, qst, id->local_num, local_kind);
        }
        return;
    }
    int global_kind = kind == ID_INFO_KIND_GLOBAL_EXPLICIT ? VX_EMIT_IDOP_GLOBAL_GLOBAL : VX_EMIT_IDOP_GLOBAL_NAME;
    if (op == VX_EMIT_ID_LOAD) {
        vx_emit_bc_load_global(emit, qst, global_kind);
    } else if (op == VX_EMIT_ID_STORE) {
        vx_emit_bc_store_global(emit, qst, global_kind);
    } else {
        vx_emit_bc_delete_global(emit, qst, global_kind);
    }
}
