// Module objects (a namespace dictionary with a name) and the two tables of
// modules built into the firmware.
#include "py/builtin.h"
#include "py/emitglue.h"
#include "py/obj.h"
#include "py/objstr.h"
#include "py/runtime.h"
#include "py/vxprint.h"
#include "py/vxstate.h"
#include "genhdr/moduledefs.generated.h"

static vx_map_elem_t *module_lookup(vx_obj_module_t *self, qstr name) {
    return vx_map_lookup(&self->globals->map, VX_OBJ_NEW_QSTR(name), VX_MAP_LOOKUP);
}

// "<module 'name' from 'file'>", or without the file for modules not loaded
// from one.
static void module_print(const vx_print_t *print, vx_obj_t self_in, vx_print_kind_t kind) {
    vx_obj_module_t *self = VX_OBJ_TO_PTR<vx_obj_module_t>(self_in);
    vx_map_elem_t *name = module_lookup(self, VX_QSTR___name__);
    vx_map_elem_t *file = module_lookup(self, VX_QSTR___file__);
    const char *name_str = name != nullptr && vx_obj_is_str(name->value) ? vx_obj_str_get_str(name->value) : "?";
    if (file != nullptr && vx_obj_is_str(file->value)) {
        vx_printf(print, "<module '%s' from '%s'>", name_str, vx_obj_str_get_str(file->value));
    } else {
        vx_printf(print, "<module '%s'>", name_str);
    }
}

// Loads read the namespace (then __dict__, then the module's own
// __getattr__); stores and deletes change it. A built-in module's namespace
// is read-only: builtins sends them to the built-ins override dictionary and
// sys takes a new path; anything else is refused (dest[0] left set).
static void module_attr(vx_obj_t self_in, qstr attr, vx_obj_t *dest) {
    vx_obj_module_t *self = VX_OBJ_TO_PTR<vx_obj_module_t>(self_in);
    if (self == &vx_module_sys && vx_module_sys_attr(attr, dest)) {
        return;
    }
    if (dest[0] == VX_OBJ_NULL) {
        vx_map_elem_t *elem = module_lookup(self, attr);
        if (elem != nullptr) {
            dest[0] = elem->value;
            return;
        }
        if (attr == VX_QSTR___dict__) {
            dest[0] = VX_OBJ_FROM_PTR(self->globals);
            return;
        }
        vx_obj_dict_t *override = VX_STATE_VM(vx_module_builtins_override_dict);
        if (self == &vx_module_builtins && override != nullptr) {
            elem = vx_map_lookup(&override->map, VX_OBJ_NEW_QSTR(attr), VX_MAP_LOOKUP);
            if (elem != nullptr) {
                dest[0] = elem->value;
                return;
            }
        }
        if (attr != VX_QSTR___getattr__) {
            elem = module_lookup(self, VX_QSTR___getattr__);
            if (elem != nullptr) {
                dest[0] = vx_call_function_1(elem->value, VX_OBJ_NEW_QSTR(attr));
            }
        }
        return;
    }
    vx_obj_dict_t *dict = self->globals;
    if (dict->map.is_fixed) {
        if (self != &vx_module_builtins) {
            return;
        }
        dict = VX_STATE_VM(vx_module_builtins_override_dict);
        if (dict == nullptr) {
            if (dest[1] == VX_OBJ_NULL) {
                return;
            }
            dict = VX_OBJ_TO_PTR<vx_obj_dict_t>(vx_obj_new_dict(1));
            VX_STATE_VM(vx_module_builtins_override_dict) = dict;
        }
    }
    if (dest[1] == VX_OBJ_NULL) {
        // Deleting an absent name raises the dictionary's KeyError.
        if (vx_map_lookup(&dict->map, VX_OBJ_NEW_QSTR(attr), VX_MAP_LOOKUP_REMOVE_IF_FOUND) == nullptr) {
            vx_raise_type_arg(&vx_type_KeyError, VX_OBJ_NEW_QSTR(attr));
        }
    } else {
        vx_obj_dict_store(VX_OBJ_FROM_PTR(dict), VX_OBJ_NEW_QSTR(attr), dest[1]);
    }
    dest[0] = VX_OBJ_NULL;
}

VX_DEFINE_CONST_OBJ_TYPE(vx_type_module, VX_QSTR_module, 0,
    vx_slot_print(module_print),
    vx_slot_attr(module_attr));

vx_obj_t vx_obj_new_module(qstr module_name) {
    vx_map_t *loaded = &VX_STATE_VM(vx_loaded_modules_dict).map;
    vx_map_elem_t *elem = vx_map_lookup(loaded, VX_OBJ_NEW_QSTR(module_name), VX_MAP_LOOKUP);
    if (elem != nullptr) {
        return elem->value;
    }
    // Room for the module context: a compiled file uses the module itself as
    // the context of its functions.
    vx_module_context_t *o = m_new_obj(vx_module_context_t);
    o->module.base.type = &vx_type_module;
    o->module.globals = VX_OBJ_TO_PTR<vx_obj_dict_t>(vx_obj_new_dict(1));
    o->constants.qstr_table = nullptr;
    o->constants.obj_table = nullptr;
    o->constants.n_qstr = 0;
    o->constants.n_obj = 0;
    vx_obj_dict_store(VX_OBJ_FROM_PTR(o->module.globals), VX_OBJ_NEW_QSTR(VX_QSTR___name__),
        VX_OBJ_NEW_QSTR(module_name));
    // Registered only once it exists whole, so that a failed allocation
    // leaves no empty entry behind.
    vx_obj_t mod = VX_OBJ_FROM_PTR(&o->module);
    vx_map_lookup(loaded, VX_OBJ_NEW_QSTR(module_name), VX_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = mod;
    return mod;
}

// ---- Built-in modules -------------------------------------------------------------------

// __main__ is the namespace programs run in.
extern const vx_obj_module_t vx_module___main__;
const vx_obj_module_t vx_module___main__ = {{&vx_type_module}, &VX_STATE_VM(dict_main)};
VX_REGISTER_MODULE(VX_QSTR___main__, vx_module___main__);

static const vx_rom_map_elem_t vx_builtin_module_table[] = {VX_MODULE_TABLE_ORDINARY};
static VX_DEFINE_CONST_MAP(vx_builtin_module_map, vx_builtin_module_table);

static const vx_rom_map_elem_t vx_builtin_extensible_module_table[] = {VX_MODULE_TABLE_EXTENSIBLE};
static VX_DEFINE_CONST_MAP(vx_builtin_extensible_module_map, vx_builtin_extensible_module_table);

// A module of the firmware outside the core is a weak reference: in a build
// of the core alone its entry is null, and the module is absent.
static vx_map_elem_t *builtin_lookup(qstr module_name, bool extensible) {
    const vx_map_t *map = extensible ? &vx_builtin_extensible_module_map : &vx_builtin_module_map;
    vx_map_elem_t *elem = vx_map_lookup(const_cast<vx_map_t *>(map), VX_OBJ_NEW_QSTR(module_name), VX_MAP_LOOKUP);
    return elem != nullptr && elem->value != VX_OBJ_NULL ? elem : nullptr;
}

vx_obj_t vx_module_get_builtin(qstr module_name, bool extensible) {
    if (!extensible && module_name == VX_QSTR_usys) {
        module_name = VX_QSTR_sys;
    }
    vx_map_elem_t *elem = builtin_lookup(module_name, extensible);
    if (elem == nullptr) {
        return VX_OBJ_NULL;
    }
    // A module that sets itself up on import.
    vx_map_elem_t *init = module_lookup(VX_OBJ_TO_PTR<vx_obj_module_t>(elem->value), VX_QSTR___init__);
    if (init != nullptr) {
        vx_call_function_0(init->value);
    }
    return elem->value;
}

bool vx_builtin_module_exists(qstr name) {
    return builtin_lookup(name, false) != nullptr || builtin_lookup(name, true) != nullptr;
}

vx_obj_t vx_builtin_module_names() {
    vx_obj_t names = vx_obj_new_list(0, nullptr);
    static const vx_map_t *const maps[] = {&vx_builtin_module_map, &vx_builtin_extensible_module_map};
    for (const vx_map_t *map : maps) {
        for (size_t i = 0; i < map->used; i++) {
            if (map->table[i].value != VX_OBJ_NULL) {
                vx_obj_list_append(names, map->table[i].key);
            }
        }
    }
    return names;
}
