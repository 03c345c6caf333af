// The virtual machine's life cycle, the raise helpers and the basic runtime
// operations the object model relies on.
#include <cstring>

#include "py/runtime.h"
#include "py/builtin.h"
#include "py/namecache.h"
#include "py/objdict.h"
#include "py/objtype.h"
#include "py/stackctrl.h"
#include "py/gc.h"
#include "py/objexcept.h"
#include "py/objint.h"
#include "py/vxhal.h"
#include "py/vxprint.h"
#include "py/vxstate.h"

// sys.stdout until streams exist: the console, cooked.
static void stdout_print_strn(void *data, const char *str, size_t len) {
    vx_hal_stdout_tx_strn_cooked(str, len);
}
// Both printers go through the same callback. Their data pointer is null because the callback
// ignores it.
const vx_print_t vx_plat_print = {nullptr, stdout_print_strn};
const vx_print_t vx_sys_stdout_print = {nullptr, stdout_print_strn};

// Puts the whole interpreter state back to its starting values. The order matters in places: a
// dictionary is initialised before anything is stored in it, and the block that clears sys_mutable
// comes before the path list is put there. The list is a heap object, so the heap must be usable
// before this runs.
void vx_init() {
    qstr_init();
    // Name cache entries point at elements of earlier maps, so they have to go before any global
    // is looked up in this run.
    vx_name_cache_reset();
    // The records among the roots that outlive a heap start empty: pointers
    // into the previous heap would keep whatever now lies there alive.
    VX_STATE_THREAD(vx_pending_exception) = VX_OBJ_NULL;
    VX_STATE_THREAD(stop_iteration_arg) = VX_OBJ_NULL;
    VX_STATE_VM(m_tracked_head) = nullptr;
    memset(&VX_STATE_VM(vx_emergency_traceback_obj), 0, sizeof(VX_STATE_VM(vx_emergency_traceback_obj)));
    memset(&VX_STATE_VM(vx_emergency_exception_obj), 0, sizeof(VX_STATE_VM(vx_emergency_exception_obj)));
    vx_obj_exception_initialize0(&VX_STATE_VM(vx_gen_exit_obj), &vx_type_GeneratorExit);
    memset(VX_STATE_VM(readline_hist), 0, sizeof(VX_STATE_VM(readline_hist)));
    memset(VX_STATE_VM(sys_mutable), 0, sizeof(VX_STATE_VM(sys_mutable)));
    // These two exceptions are built in place inside the state, so scheduling one later needs no
    // new object. vx_sched_keyboard_interrupt hands out the first.
    vx_obj_exception_initialize0(&VX_STATE_VM(vx_kbd_exception), &vx_type_KeyboardInterrupt);
    vx_obj_exception_initialize0(&VX_STATE_VM(vx_reload_exception), &vx_type_ReloadException);
    VX_STATE_VM(vx_optimise_value) = 0;
    vx_obj_dict_init(&VX_STATE_VM(vx_loaded_modules_dict), 3);
    vx_obj_dict_init(&VX_STATE_VM(dict_main), 1);
    vx_obj_dict_store(VX_OBJ_FROM_PTR(&VX_STATE_VM(dict_main)), VX_OBJ_NEW_QSTR(VX_QSTR___name__),
        VX_OBJ_NEW_QSTR(VX_QSTR___main__));
    // While this is null, vx_load_global may use the name cache, and class building and imports go
    // straight to the built-in versions.
    VX_STATE_VM(vx_module_builtins_override_dict) = nullptr;
    // At module level locals and globals are one dictionary. vx_load_name compares the two
    // pointers to notice this.
    VX_STATE_THREAD(dict_locals) = VX_STATE_THREAD(dict_globals) = &VX_STATE_VM(dict_main);
    vx_obj_t empty = VX_OBJ_NEW_QSTR(VX_QSTR_);
    // The module search path starts with one entry, the empty string.
    VX_STATE_VM(sys_mutable)[VX_SYS_MUTABLE_PATH] = vx_obj_new_list(1, &empty);
    VX_STATE_VM(asyncio_context) = VX_OBJ_NULL;
    // This list object lives in the state itself, so its type and its empty contents are filled in
    // by hand.
    VX_STATE_VM(vx_sys_argv_obj).base.type = &vx_type_list;
    VX_STATE_VM(vx_sys_argv_obj).alloc = 0;
    VX_STATE_VM(vx_sys_argv_obj).len = 0;
    VX_STATE_VM(vx_sys_argv_obj).items = nullptr;
    // The mount table and the current mount belong to the supervisor: they
    // carry the filesystem over from one pass to the next.
    memset(VX_STATE_VM(map_lookup_cache), 0, sizeof(VX_STATE_VM(map_lookup_cache)));
    memset(VX_STATE_VM(map_text_cache), 0, sizeof(VX_STATE_VM(map_text_cache)));
}

void vx_deinit() {
}

// ---- Pending work --------------------------------------------------------------------

bool vx_has_pending() {
    // Looks at the exception only; queued background callbacks don't count as pending here.
    return VX_STATE_THREAD(vx_pending_exception) != VX_OBJ_NULL;
}

// Callbacks run first, so an exception that one of them schedules is raised by this same call.
// With raise_exc false the exception stays pending for a later check.
void vx_handle_pending(bool raise_exc) {
    background_callback_run_all();
    if (raise_exc && VX_STATE_THREAD(vx_pending_exception) != VX_OBJ_NULL) {
        vx_obj_t obj = VX_STATE_THREAD(vx_pending_exception);
        // Cleared before the raise, because nlr_raise doesn't return and the same exception would
        // otherwise be raised again at the next check.
        VX_STATE_THREAD(vx_pending_exception) = VX_OBJ_NULL;
        nlr_raise(obj);
    }
}

void vx_sched_keyboard_interrupt() {
    // The same exception object serves each interrupt, so the traceback of the previous one is
    // dropped first. An exception already pending is replaced.
    vx_obj_exception_clear_traceback(VX_OBJ_FROM_PTR(&VX_STATE_VM(vx_kbd_exception)));
    VX_STATE_THREAD(vx_pending_exception) = VX_OBJ_FROM_PTR(&VX_STATE_VM(vx_kbd_exception));
}


// ---- Namespaces ------------------------------------------------------------------

vx_obj_dict_t *vx_globals_get() {
    return VX_STATE_THREAD(dict_globals);
}

void vx_globals_set(vx_obj_dict_t *d) {
    // Leaves the locals alone: code that switches to another module's namespace has to set both.
    VX_STATE_THREAD(dict_globals) = d;
}

vx_obj_dict_t *vx_locals_get() {
    return VX_STATE_THREAD(dict_locals);
}

void vx_locals_set(vx_obj_dict_t *d) {
    VX_STATE_THREAD(dict_locals) = d;
}

vx_obj_t vx_load_name(qstr qst) {
    // When both are the same dictionary, the global lookup below covers it and a second search is
    // saved.
    if (VX_STATE_THREAD(dict_locals) != VX_STATE_THREAD(dict_globals)) {
        vx_map_elem_t *elem = vx_map_lookup(&VX_STATE_THREAD(dict_locals)->map, VX_OBJ_NEW_QSTR(qst), VX_MAP_LOOKUP);
        if (elem != nullptr) {
            return elem->value;
        }
    }
    return vx_load_global(qst);
}

// Searches the globals, then the override dictionary if there is one, then the built-ins, and
// raises NameError if none has the name. The first block is the cached route for the case without
// an override; the code after it is the plain search.
vx_obj_t vx_load_global(qstr qst) {
    vx_map_t *globals = &VX_STATE_THREAD(dict_globals)->map;
    vx_obj_t key = VX_OBJ_NEW_QSTR(qst);
    // Without a built-ins override the answer depends only on the globals
    // and the (read-only) built-ins: the name cache may remember it.
    if (VX_STATE_VM(vx_module_builtins_override_dict) == nullptr) {
        // The globals lookup's own first step, then the remembered answer.
        vx_map_elem_t *hit = vx_map_cached_slot(globals, key);
        if (hit != nullptr) {
            return hit->value;
        }
        vx_name_cache_entry_t *entry = vx_name_cache_find(globals, qst);
        // The remembered element is used only if it still holds this key. The value is read
        // through the element, so rebinding an existing name is seen without renewing the entry.
        if (entry != nullptr && entry->elem->key == key) {
            vx_name_cache_touch(entry, key);
            return entry->elem->value;
        }
        // A globals map with other keys than interned strings may run user
        // code to compare them: that answer is not remembered.
        bool exact = globals->all_keys_are_qstrs;
        // Records which map supplied the element, because the cache entry is stored with it.
        const vx_map_t *map = globals;
        vx_map_elem_t *elem = vx_map_lookup(globals, key, VX_MAP_LOOKUP);
        if (elem == nullptr) {
            map = &vx_builtins_map;
            elem = vx_map_lookup(const_cast<vx_map_t *>(map), key, VX_MAP_LOOKUP);
            if (elem == nullptr) {
                vx_raise_msg_varg(&vx_type_NameError, VX_ERROR_TEXT("name '%q' isn't defined"), qst);
            }
        }
        // A built-in answer goes stale once the globals gain the same name: after a lookup finds
        // the built-in len, a global len stored later must win. The globals are therefore watched
        // before the answer is remembered.
        if (exact) {
            vx_name_cache_watch(globals);
            vx_name_cache_add(entry, globals, qst, map, elem);
        }
        return elem->value;
    }
    vx_map_elem_t *elem = vx_map_lookup(globals, key, VX_MAP_LOOKUP);
    if (elem == nullptr) {
        // A name missing from the override falls through to the built-ins, so the override needs
        // to hold only the names it changes.
        if (VX_STATE_VM(vx_module_builtins_override_dict) != nullptr) {
            elem = vx_map_lookup(&VX_STATE_VM(vx_module_builtins_override_dict)->map, VX_OBJ_NEW_QSTR(qst),
                VX_MAP_LOOKUP);
        }
        if (elem == nullptr) {
            elem = vx_map_lookup(const_cast<vx_map_t *>(&vx_builtins_map), VX_OBJ_NEW_QSTR(qst), VX_MAP_LOOKUP);
        }
        if (elem == nullptr) {
            vx_raise_msg_varg(&vx_type_NameError, VX_ERROR_TEXT("name '%q' isn't defined"), qst);
        }
    }
    return elem->value;
}

vx_obj_t vx_load_build_class() {
    // An override may supply its own class builder; without one the built-in function is returned,
    // so this lookup has no NameError case.
    if (VX_STATE_VM(vx_module_builtins_override_dict) != nullptr) {
        vx_map_elem_t *elem = vx_map_lookup(&VX_STATE_VM(vx_module_builtins_override_dict)->map,
            VX_OBJ_NEW_QSTR(VX_QSTR___build_class__), VX_MAP_LOOKUP);
        if (elem != nullptr) {
            return elem->value;
        }
    }
    return VX_OBJ_FROM_PTR(&vx_builtin___build_class___obj);
}

void vx_store_name(qstr qst, vx_obj_t obj) {
    // Writes to the locals only. At module level that is also the globals dictionary, so the name
    // becomes global there.
    vx_obj_dict_store(VX_OBJ_FROM_PTR(VX_STATE_THREAD(dict_locals)), VX_OBJ_NEW_QSTR(qst), obj);
}

void vx_store_global(qstr qst, vx_obj_t obj) {
    vx_obj_dict_store(VX_OBJ_FROM_PTR(VX_STATE_THREAD(dict_globals)), VX_OBJ_NEW_QSTR(qst), obj);
}

// The dictionary's own delete: an absent name raises its KeyError, and a
// read-only dictionary (a built-in module's, run by exec) refuses.
static void dict_delete_name(vx_obj_dict_t *dict, qstr qst) {
    vx_obj_dict_delete(VX_OBJ_FROM_PTR(dict), VX_OBJ_NEW_QSTR(qst));
}

void vx_delete_name(qstr qst) {
    // Unlike vx_load_name, deletion doesn't fall back to the globals: a name absent from the
    // locals is an error even if a global has it.
    dict_delete_name(VX_STATE_THREAD(dict_locals), qst);
}

void vx_delete_global(qstr qst) {
    dict_delete_name(VX_STATE_THREAD(dict_globals), qst);
}

// ---- Imports --------------------------------------------------------------------

vx_obj_t vx_import_name(qstr name, vx_obj_t fromlist, vx_obj_t level) {
    // The five arguments of __import__ in order: name, globals, locals, fromlist, level. None
    // stands in for the locals.
    vx_obj_t args[5] = {
        VX_OBJ_NEW_QSTR(name), VX_OBJ_FROM_PTR(VX_STATE_THREAD(dict_globals)), vx_const_none, fromlist, level,
    };
    // An overriding __import__ gets the same five positional arguments as the default, and its
    // result is returned unchanged.
    if (VX_STATE_VM(vx_module_builtins_override_dict) != nullptr) {
        vx_map_elem_t *elem = vx_map_lookup(&VX_STATE_VM(vx_module_builtins_override_dict)->map,
            VX_OBJ_NEW_QSTR(VX_QSTR___import__), VX_MAP_LOOKUP);
        if (elem != nullptr) {
            return vx_call_function_n_kw(elem->value, 5, 0, args);
        }
    }
    return vx_builtin___import___default(5, args);
}

vx_obj_t vx_import_from(vx_obj_t module, qstr name) {
    vx_obj_t dest[2];
    vx_load_method_maybe(module, name, dest);
    // A non-null second slot means the lookup found a method and its self; the two are bound into
    // one object because the importer needs a single value.
    if (dest[1] != VX_OBJ_NULL) {
        return vx_obj_new_bound_meth(dest[0], dest[1]);
    }
    if (dest[0] != VX_OBJ_NULL) {
        return dest[0];
    }
    // A package: import the submodule by its dotted name.
    vx_obj_t path[2];
    vx_load_method_maybe(module, VX_QSTR___path__, path);
    // Only the presence of __path__ counts, as the mark of a package; its value isn't used.
    if (path[0] != VX_OBJ_NULL) {
        vx_load_method(module, VX_QSTR___name__, dest);
        if (!vx_obj_is_str(dest[0])) {
            vx_raise_TypeError(nullptr);
        }
        size_t pkg_len;
        const char *pkg = vx_obj_str_get_data(dest[0], &pkg_len);
        size_t name_len = qstr_len(name);
        // For package "a.b" and name "c" this is 3 + 1 + 1 = 5 bytes, "a.b.c". No terminating zero
        // is needed, since the length is passed along.
        size_t total = pkg_len + 1 + name_len;
        char *buf = static_cast<char *>(vx_pystack_alloc(total));
        memcpy(buf, pkg, pkg_len);
        buf[pkg_len] = '.';
        memcpy(buf + pkg_len + 1, qstr_str(name), name_len);
        qstr dotted = qstr_from_strn(buf, total);
        // The buffer is needed only until the name is interned, and is released before the import,
        // which may run a module's code.
        vx_pystack_free(buf);
        // The true fromlist makes the import return the submodule itself rather than the top
        // package; level 0 makes it absolute.
        return vx_import_name(dotted, vx_const_true, VX_OBJ_NEW_SMALL_INT(0));
    }
    vx_raise_msg_varg(&vx_type_ImportError, VX_ERROR_TEXT("can't import name %q"), name);
}

void vx_import_all(vx_obj_t module) {
    // The argument must be a module object, as its pointer is used as one without a check.
    vx_obj_module_t *mod = VX_OBJ_TO_PTR<vx_obj_module_t>(module);
    vx_map_t *map = &mod->globals->map;
    for (size_t i = 0; i < map->alloc; i++) {
        // An ordered map keeps its entries packed in the first used slots; a hashed one has gaps,
        // so each slot is tested.
        if (map->is_ordered ? i >= map->used : !vx_map_slot_is_filled(map, i)) {
            continue;
        }
        qstr name = vx_obj_str_get_qstr(map->table[i].key);
        // Names with a leading underscore are private by convention and stay out of a star import.
        if (*qstr_str(name) != '_') {
            vx_store_name(name, map->table[i].value);
        }
    }
}

// ---- Finalisers --------------------------------------------------------------------

void vx_call_finaliser(vx_obj_t obj) {
    vx_obj_t dest[2];
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        // The lookup is inside the protected region as well, because finding __del__ can itself
        // raise. An object without one leaves dest[0] null and nothing is called.
        vx_load_method_maybe(obj, VX_QSTR___del__, dest);
        if (dest[0] != VX_OBJ_NULL) {
            vx_call_method_n_kw(0, 0, dest);
        }
        // Needed on the normal path only; the other branch is reached by the raise itself.
        nlr_pop();
    } else {
        // An exception in a finaliser is reported and otherwise ignored.
        vx_obj_print_exception(&vx_plat_print, VX_OBJ_FROM_PTR(nlr.ret_val));
    }
}
