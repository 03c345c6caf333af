// collections.namedtuple: each call makes a new type derived from tuple,
// whose instances are tuples that also answer their fields by name.
#include "py/objnamedtuple.h"
#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objseq.h"
#include "py/objstr.h"
#include "py/runtime.h"
#include "py/qstr.h"
#include "py/vxprint.h"

vx_int_t vx_obj_namedtuple_find_field(const vx_obj_namedtuple_type_t *type, qstr name) {
    for (size_t i = 0; i < type->n_fields; i++) {
        if (type->fields[i] == name) {
            return (vx_int_t)i;
        }
    }
    return -1;
}

static const vx_obj_namedtuple_type_t *namedtuple_type_of(vx_obj_t o) {
    return reinterpret_cast<const vx_obj_namedtuple_type_t *>(vx_obj_get_type(o));
}

void vx_obj_namedtuple_print(const vx_print_t *print, vx_obj_t o_in, vx_print_kind_t kind) {
    vx_obj_tuple_t *o = VX_OBJ_TO_PTR<vx_obj_tuple_t>(o_in);
    vx_printf(print, "%q", (qstr)o->base.type->name);
    vx_obj_attrtuple_print_helper(print, namedtuple_type_of(o_in)->fields, o);
}

// Positional and keyword arguments together fill every field exactly once.
vx_obj_t vx_obj_namedtuple_make_new(const vx_obj_type_t *type_in, size_t n_args, size_t n_kw, const vx_obj_t *args) {
    const vx_obj_namedtuple_type_t *type = reinterpret_cast<const vx_obj_namedtuple_type_t *>(type_in);
    size_t n_fields = type->n_fields;
    if (n_args + n_kw != n_fields) {
        vx_raise_msg_varg(&vx_type_TypeError, VX_ERROR_TEXT("function takes %d positional arguments but %d were given"),
            (int)n_fields, (int)(n_args + n_kw));
    }
    // Allocated here rather than through vx_obj_new_tuple, which hands out the
    // shared empty tuple for a type without fields.
    vx_obj_tuple_t *o = vx_obj_malloc_var(vx_obj_tuple_t, items, vx_obj_t, n_fields, type_in);
    o->len = n_fields;
    for (size_t i = 0; i < n_args; i++) {
        o->items[i] = args[i];
    }
    const vx_obj_t *kw = args + n_args;
    for (size_t i = 0; i < n_kw; i++, kw += 2) {
        qstr name = vx_obj_str_get_qstr(kw[0]);
        vx_int_t id = vx_obj_namedtuple_find_field(type, name);
        if (id < 0) {
            vx_raise_msg_varg(&vx_type_TypeError, VX_ERROR_TEXT("unexpected keyword argument '%q'"), name);
        }
        if (o->items[id] != VX_OBJ_NULL) {
            vx_raise_msg_varg(&vx_type_TypeError, VX_ERROR_TEXT("function got multiple values for argument '%q'"),
                name);
        }
        o->items[id] = kw[1];
    }
    return VX_OBJ_FROM_PTR(o);
}

// Fields read as the items; nothing can be stored. Other names continue to
// the tuple methods.
void vx_obj_namedtuple_attr(vx_obj_t self_in, qstr attr, vx_obj_t *dest) {
    if (dest[0] != VX_OBJ_NULL) {
        vx_raise_AttributeError(VX_ERROR_TEXT("can't set attribute"));
    }
    vx_int_t id = vx_obj_namedtuple_find_field(namedtuple_type_of(self_in), attr);
    if (id < 0) {
        dest[1] = VX_OBJ_SENTINEL;
        return;
    }
    dest[0] = VX_OBJ_TO_PTR<vx_obj_tuple_t>(self_in)->items[id];
}

// No methods of their own: lookups go on to the parent, tuple.
static const vx_rom_map_elem_t namedtuple_locals_table[1] = {{VX_OBJ_NULL, VX_OBJ_NULL}};
const vx_obj_dict_t vx_namedtuple_locals_dict = {{&vx_type_dict},
    {1, 1, 1, 0, 1, const_cast<vx_map_elem_t *>(reinterpret_cast<const vx_map_elem_t *>(namedtuple_locals_table))}};

// The type record with its slots; the caller fills in the field names.
static vx_obj_namedtuple_type_t *namedtuple_type_alloc(qstr name, size_t n_fields) {
    vx_obj_namedtuple_type_t *o = static_cast<vx_obj_namedtuple_type_t *>(vx_obj_malloc_helper(
        offsetof(vx_obj_namedtuple_type_t, fields) + n_fields * sizeof(qstr), &vx_type_type));
    o->n_fields = n_fields;
    vx_obj_type_t *t = &o->type.hdr;
    t->flags = TYPE_FLAG_EQ_ANY_TYPE;
    t->name = (uint16_t)name;
    vx_slot_t *slots = o->type.slots;
    size_t n = 0;
    t->slot_index_make_new = (uint8_t)++n;
    slots[n - 1].make_new = vx_obj_namedtuple_make_new;
    t->slot_index_print = (uint8_t)++n;
    slots[n - 1].print = vx_obj_namedtuple_print;
    t->slot_index_unary_op = (uint8_t)++n;
    slots[n - 1].unary_op = vx_obj_tuple_unary_op;
    t->slot_index_binary_op = (uint8_t)++n;
    slots[n - 1].binary_op = vx_obj_tuple_binary_op;
    t->slot_index_attr = (uint8_t)++n;
    slots[n - 1].attr = vx_obj_namedtuple_attr;
    t->slot_index_subscr = (uint8_t)++n;
    slots[n - 1].subscr = vx_obj_tuple_subscr;
    // The tuple's own get-iterator function: it also tells the tuple
    // operations that these objects are tuples.
    t->slot_index_iter = (uint8_t)++n;
    slots[n - 1].getiter = vx_obj_tuple_getiter;
    t->slot_index_parent = (uint8_t)++n;
    slots[n - 1].parent = &vx_type_tuple;
    t->slot_index_locals_dict = (uint8_t)++n;
    slots[n - 1].locals_dict = const_cast<vx_obj_dict_t *>(&vx_namedtuple_locals_dict);
    static_assert(VX_NAMEDTUPLE_N_SLOTS == 9);
    return o;
}

vx_obj_t vx_obj_new_namedtuple(const vx_obj_type_t *type, size_t n, const vx_obj_t *items) {
    vx_obj_tuple_t *o = vx_obj_malloc_var(vx_obj_tuple_t, items, vx_obj_t, n, type);
    o->len = n;
    for (size_t i = 0; i < n; i++) {
        o->items[i] = items[i];
    }
    return VX_OBJ_FROM_PTR(o);
}

vx_obj_t vx_obj_new_namedtuple_type(qstr name, size_t n_fields, const qstr *fields) {
    vx_obj_namedtuple_type_t *o = namedtuple_type_alloc(name, n_fields);
    for (size_t i = 0; i < n_fields; i++) {
        o->fields[i] = fields[i];
    }
    return VX_OBJ_FROM_PTR(o);
}

// The words of a string separated by runs of white space, as interned names
// stored into fields (when not null); returns how many there are.
static size_t namedtuple_split(const byte *s, const byte *top, qstr *fields) {
    size_t n = 0;
    for (;;) {
        while (s < top && unichar_isspace(*s)) {
            s++;
        }
        if (s == top) {
            return n;
        }
        const byte *start = s;
        while (s < top && !unichar_isspace(*s)) {
            s++;
        }
        if (fields != nullptr) {
            fields[n] = qstr_from_strn(reinterpret_cast<const char *>(start), s - start);
        }
        n++;
    }
}

// namedtuple(name, fields): fields is a list or tuple of strings, or one
// string of names separated by white space.
static vx_obj_t namedtuple_fn(vx_obj_t name_in, vx_obj_t fields_in) {
    if (!vx_obj_is_str(name_in)) {
        vx_arg_validate_type(name_in, &vx_type_str, VX_QSTR_name);
    }
    qstr name = vx_obj_str_get_qstr(name_in);
    if (vx_obj_is_str(fields_in)) {
        size_t len;
        const byte *s = reinterpret_cast<const byte *>(vx_obj_str_get_data(fields_in, &len));
        vx_obj_namedtuple_type_t *o = namedtuple_type_alloc(name, namedtuple_split(s, s + len, nullptr));
        namedtuple_split(s, s + len, o->fields);
        return VX_OBJ_FROM_PTR(o);
    }
    size_t n_fields;
    vx_obj_t *fields;
    vx_obj_get_array(fields_in, &n_fields, &fields);
    vx_obj_namedtuple_type_t *o = namedtuple_type_alloc(name, n_fields);
    for (size_t i = 0; i < n_fields; i++) {
        if (!vx_obj_is_str(fields[i])) {
            vx_arg_validate_type(fields[i], &vx_type_str, VX_QSTR_fields);
        }
        o->fields[i] = vx_obj_str_get_qstr(fields[i]);
    }
    return VX_OBJ_FROM_PTR(o);
}
VX_DEFINE_CONST_FUN_OBJ_2(vx_collections_namedtuple_obj, namedtuple_fn);
