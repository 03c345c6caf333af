// The import machinery behind __import__: relative names, the search through
// the built-in tables and sys.path, packages and namespace packages, and
// loading source and compiled files into new modules.
#include <cstring>

#include "extmod/vfs.h"
#include "py/builtin.h"
#include "py/bc.h"
#include "py/frozen.h"
#include "py/gc.h"
#include "py/lexer.h"
#include "py/objstr.h"
#include "py/parse.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "py/vxstate.h"
#include "py/vxyfile.h"

// Candidate paths are built in a fixed buffer of this many bytes; a longer
// path raises the fixed buffer's overflow error.
#define IMPORT_PATH_MAX (96)

// The text of a name or path that must be a str: module names, sys.path
// entries, __path__ and __name__ may have been set to anything.
static const char *str_arg(vx_obj_t o, size_t *len) {
    if (!vx_obj_is_str(o)) {
        vx_raise_msg_varg(&vx_type_TypeError, VX_ERROR_TEXT("can't convert '%q' object to %q implicitly"),
            (qstr)vx_obj_get_type(o)->name, VX_QSTR_str);
    }
    return vx_obj_str_get_data(o, len);
}

// A path below the frozen root names a frozen file or directory; any other
// path is asked of the file system.
static const char *frozen_path(const char *path) {
    const size_t n = sizeof(VX_FROZEN_ROOT) - 1;
    return strncmp(path, VX_FROZEN_ROOT "/", n + 1) == 0 ? path + n + 1 : nullptr;
}

static vx_import_stat_t stat_path(vstr_t *path) {
    const char *p = vstr_null_terminated_str(path);
    const char *frozen = frozen_path(p);
    return frozen != nullptr ? vx_frozen_stat(frozen) : vx_vfs_import_stat(p);
}

// path ends in ".py": the file if it exists, else the same name ending in
// ".vxy" (path is left holding whichever was found).
static vx_import_stat_t stat_file_py_or_vxy(vstr_t *path) {
    if (stat_path(path) == VX_IMPORT_STAT_FILE) {
        return VX_IMPORT_STAT_FILE;
    }
    vstr_cut_tail_bytes(path, 2);
    vstr_add_str(path, "vxy");
    if (stat_path(path) == VX_IMPORT_STAT_FILE) {
        return VX_IMPORT_STAT_FILE;
    }
    return VX_IMPORT_STAT_NO_EXIST;
}

// What a candidate (a path without extension) names. A directory with an
// __init__ file is a package; a directory without one gives way to a file of
// the same name and otherwise is a namespace package. On return path holds
// the directory for a package and the full file name for a file.
static vx_import_stat_t stat_module(vstr_t *path) {
    size_t orig_len = path->len;
    if (stat_path(path) == VX_IMPORT_STAT_DIR) {
        vstr_add_str(path, "/__init__.py");
        bool is_package = stat_file_py_or_vxy(path) == VX_IMPORT_STAT_FILE;
        path->len = orig_len;
        if (is_package) {
            return VX_IMPORT_STAT_DIR;
        }
        vstr_add_str(path, ".py");
        if (stat_file_py_or_vxy(path) == VX_IMPORT_STAT_FILE) {
            return VX_IMPORT_STAT_FILE;
        }
        path->len = orig_len;
        return VX_IMPORT_STAT_DIR;
    }
    vstr_add_str(path, ".py");
    return stat_file_py_or_vxy(path);
}

// A top-level name: the first sys.path entry under which it names something.
static vx_import_stat_t stat_top_level(qstr mod_name, vstr_t *path) {
    size_t n;
    vx_obj_t *items;
    vx_obj_get_array(VX_STATE_VM(sys_mutable)[VX_SYS_MUTABLE_PATH], &n, &items);
    for (size_t i = 0; i < n; i++) {
        vstr_reset(path);
        size_t len;
        const char *p = str_arg(items[i], &len);
        if (len > 0) {
            vstr_add_strn(path, p, len);
            vstr_add_byte(path, '/');
        }
        vstr_add_str(path, qstr_str(mod_name));
        vx_import_stat_t stat = stat_module(path);
        if (stat != VX_IMPORT_STAT_NO_EXIST) {
            return stat;
        }
    }
    return VX_IMPORT_STAT_NO_EXIST;
}

// ---- Loading ------------------------------------------------------------------------------

// Restores the namespaces a compiled module ran in.
static void restore_globals_locals(void *ctx_in) {
    nlr_jump_callback_node_globals_locals_t *ctx = static_cast<nlr_jump_callback_node_globals_locals_t *>(ctx_in);
    vx_globals_set(ctx->globals);
    vx_locals_set(ctx->locals);
}

// Runs a compiled file's module body with the module as its context.
static void do_execute_raw_code(vx_module_context_t *context, const vx_raw_code_t *rc) {
    vx_obj_dict_t *mod_globals = context->module.globals;
    nlr_jump_callback_node_globals_locals_t ctx;
    ctx.globals = vx_globals_get();
    ctx.locals = vx_locals_get();
    vx_globals_set(mod_globals);
    vx_locals_set(mod_globals);
    nlr_push_jump_callback(&ctx.callback, restore_globals_locals);
    vx_obj_t module_fun = vx_make_function_from_proto_fun(rc, context, nullptr);
    vx_call_function_0(module_fun);
    nlr_pop_jump_callback(true);
}

// Loads the file at path into the module: a compiled file when the name ends
// in ".vxy", else source text.
static void do_load(vx_obj_module_t *module, vstr_t *path) {
    qstr file_name = qstr_from_strn(vstr_str(path), vstr_len(path));
    vx_obj_t globals = VX_OBJ_FROM_PTR(module->globals);
    // The module was made by vx_obj_new_module: it has room for a context.
    vx_module_context_t *context = reinterpret_cast<vx_module_context_t *>(module);
    if (path->len > 4 && memcmp(path->buf + path->len - 4, ".vxy", 4) == 0) {
        const vx_frozen_file_t *frozen = nullptr;
        const char *fp = frozen_path(vstr_null_terminated_str(path));
        if (fp != nullptr) {
            frozen = vx_frozen_find(fp);
        }
        vx_raw_code_t *rc = frozen != nullptr ? vx_raw_code_load_mem(frozen->data, frozen->len, context)
                                              : vx_raw_code_load_file(file_name, context);
        vx_obj_dict_store(globals, VX_OBJ_NEW_QSTR(VX_QSTR___file__), VX_OBJ_NEW_QSTR(file_name));
        do_execute_raw_code(context, rc);
        return;
    }
    vx_lexer_t *lex = vx_lexer_new_from_file(file_name);
    vx_obj_dict_store(globals, VX_OBJ_NEW_QSTR(VX_QSTR___file__), VX_OBJ_NEW_QSTR(lex->source_name));
    vx_parse_compile_execute(lex, VX_PARSE_FILE_INPUT, module->globals, module->globals);
}

// A module that fails to load leaves sys.modules again.
struct unregister_module_t {
    nlr_jump_callback_node_t callback;
    qstr name;
};

static void unregister_module_on_error(void *ctx_in) {
    unregister_module_t *ctx = static_cast<unregister_module_t *>(ctx_in);
    vx_map_lookup(&VX_STATE_VM(vx_loaded_modules_dict).map, VX_OBJ_NEW_QSTR(ctx->name),
        VX_MAP_LOOKUP_REMOVE_IF_FOUND);
}

// One component of a dotted name: full_mod_name up to this component,
// level_mod_name the component itself, outer the module found for the
// components before it (null for the first).
static vx_obj_t process_import_at_level(qstr full_mod_name, qstr level_mod_name, vx_obj_t outer) {
    // A loaded module, unless sys.path is empty: that forces built-ins.
    size_t n_path;
    vx_obj_t *path_items;
    vx_obj_get_array(VX_STATE_VM(sys_mutable)[VX_SYS_MUTABLE_PATH], &n_path, &path_items);
    if (n_path > 0) {
        vx_map_elem_t *elem = vx_map_lookup(&VX_STATE_VM(vx_loaded_modules_dict).map,
            VX_OBJ_NEW_QSTR(full_mod_name), VX_MAP_LOOKUP);
        if (elem != nullptr) {
            return elem->value;
        }
    }

    char path_buf[IMPORT_PATH_MAX];
    vstr_t path;
    vstr_init_fixed_buf(&path, sizeof(path_buf), path_buf);
    vx_import_stat_t stat = VX_IMPORT_STAT_NO_EXIST;

    if (outer == VX_OBJ_NULL) {
        vx_obj_t module = vx_module_get_builtin(level_mod_name, false);
        if (module != VX_OBJ_NULL) {
            return module;
        }
        stat = stat_top_level(level_mod_name, &path);
        if (stat == VX_IMPORT_STAT_NO_EXIST) {
            module = vx_module_get_builtin(level_mod_name, true);
            if (module != VX_OBJ_NULL) {
                return module;
            }
            // Last, the Python modules compiled into the firmware.
            vstr_reset(&path);
            vstr_add_str(&path, VX_FROZEN_ROOT "/");
            vstr_add_str(&path, qstr_str(level_mod_name));
            stat = stat_module(&path);
        }
    } else {
        vx_obj_module_t *outer_mod = VX_OBJ_TO_PTR<vx_obj_module_t>(outer);
        if (outer_mod->globals->map.is_fixed) {
            // A built-in package: its submodules sit in its own table.
            vx_map_elem_t *elem = vx_map_lookup(&outer_mod->globals->map, VX_OBJ_NEW_QSTR(level_mod_name),
                VX_MAP_LOOKUP);
            if (elem != nullptr && vx_obj_is_type(elem->value, &vx_type_module)) {
                return elem->value;
            }
        }
        vx_obj_t dest[2];
        vx_load_method_maybe(outer, VX_QSTR___path__, dest);
        if (dest[0] != VX_OBJ_NULL) {
            size_t len;
            const char *p = str_arg(dest[0], &len);
            vstr_add_strn(&path, p, len);
            vstr_add_byte(&path, '/');
            vstr_add_str(&path, qstr_str(level_mod_name));
            stat = stat_module(&path);
        }
    }

    if (stat == VX_IMPORT_STAT_NO_EXIST) {
        vx_raise_msg_varg(&vx_type_ImportError, VX_ERROR_TEXT("no module named '%q'"), full_mod_name);
    }

    vx_obj_t module = vx_obj_new_module(full_mod_name);
    unregister_module_t ctx;
    ctx.name = full_mod_name;
    nlr_push_jump_callback(&ctx.callback, unregister_module_on_error);

    if (stat == VX_IMPORT_STAT_DIR) {
        vx_store_attr(module, VX_QSTR___path__, vx_obj_new_str(vstr_str(&path), vstr_len(&path)));
        vstr_add_str(&path, "/__init__.py");
        if (stat_file_py_or_vxy(&path) == VX_IMPORT_STAT_FILE) {
            do_load(VX_OBJ_TO_PTR<vx_obj_module_t>(module), &path);
        }
        // Otherwise a namespace package: nothing to run.
    } else {
        do_load(VX_OBJ_TO_PTR<vx_obj_module_t>(module), &path);
    }
    gc_collect();

    if (outer != VX_OBJ_NULL) {
        vx_store_attr(outer, level_mod_name, module);
    }
    nlr_pop_jump_callback(false);
    return module;
}

// The absolute name of a relative import: __name__ of globals less `level`
// trailing components (the first level is the package itself when globals
// belong to a package's __init__), then "." and the name if there is one.
static qstr resolve_relative(size_t level, const char *name, size_t name_len, vx_obj_t globals) {
    vx_map_t *map = &VX_OBJ_TO_PTR<vx_obj_dict_t>(globals)->map;
    vx_obj_t current = vx_obj_dict_get(globals, VX_OBJ_NEW_QSTR(VX_QSTR___name__));
    size_t cur_len;
    const char *cur = str_arg(current, &cur_len);
    if (vx_map_lookup(map, VX_OBJ_NEW_QSTR(VX_QSTR___path__), VX_MAP_LOOKUP) != nullptr) {
        level--;
    }
    const char *p = cur + cur_len;
    while (level > 0 && p > cur) {
        if (*--p == '.') {
            level--;
        }
    }
    if (p == cur) {
        vx_raise_msg(&vx_type_ImportError, VX_ERROR_TEXT("can't perform relative import"));
    }
    size_t base_len = p - cur;
    size_t new_len = base_len + (name_len > 0 ? 1 + name_len : 0);
    char *buf = static_cast<char *>(vx_pystack_alloc(new_len));
    memcpy(buf, cur, base_len);
    if (name_len > 0) {
        buf[base_len] = '.';
        memcpy(buf + base_len + 1, name, name_len);
    }
    qstr q = qstr_from_strn(buf, new_len);
    vx_pystack_free(buf);
    return q;
}

vx_obj_t vx_builtin___import___default(size_t n_args, const vx_obj_t *args) {
    vx_obj_t fromlist = n_args >= 4 ? args[3] : vx_const_none;
    vx_int_t level = n_args >= 5 ? vx_obj_get_int(args[4]) : 0;
    if (level < 0) {
        vx_raise_ValueError(nullptr);
    }
    size_t name_len;
    const char *name = str_arg(args[0], &name_len);
    if (level > 0) {
        vx_obj_t globals = VX_OBJ_FROM_PTR(vx_globals_get());
        if (n_args >= 2 && args[1] != vx_const_none) {
            globals = args[1];
            if (!vx_obj_is_type(globals, &vx_type_dict)) {
                vx_raise_TypeError(nullptr);
            }
        }
        qstr q = resolve_relative((size_t)level, name, name_len, globals);
        name = qstr_str(q);
        name_len = qstr_len(q);
    }
    if (name_len == 0) {
        vx_raise_ValueError(nullptr);
    }

    // Each dotted prefix in turn; the module of one is the outer module of
    // the next.
    vx_obj_t top = VX_OBJ_NULL;
    vx_obj_t outer = VX_OBJ_NULL;
    size_t start = 0;
    for (size_t i = 1; i <= name_len; i++) {
        if (i == name_len || name[i] == '.') {
            qstr full = qstr_from_strn(name, i);
            qstr level_name = qstr_from_strn(name + start, i - start);
            vx_obj_t module = process_import_at_level(full, level_name, outer);
            if (outer == VX_OBJ_NULL) {
                top = module;
            }
            outer = module;
            start = i + 1;
        }
    }
    return fromlist != vx_const_none ? outer : top;
}
