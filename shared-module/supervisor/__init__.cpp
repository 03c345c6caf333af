// The next-code record and the kept traceback.
#include "shared-module/supervisor/__init__.h"

#include <cstring>

#include "py/argcheck.h"
#include "py/runtime.h"
#include "shared-bindings/os/__init__.h"
#include "supervisor/port_heap.h"
#include "supervisor/shared/velorin_main.h"

namespace {

// Whether a stat of path succeeds.
bool path_exists(const char *path, size_t len) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        common_hal_os_stat(vx_obj_new_str(path, len));
        nlr_pop();
        return true;
    }
    return false;
}

// The directory the program will run in: the pass starts in "/", so a
// relative name is relative to it.
void add_from_root(vstr_t *out, const char *path, size_t len) {
    if (len == 0 || path[0] != '/') {
        vstr_add_byte(out, '/');
    }
    vstr_add_strn(out, path, len);
}

}  // namespace

// The file is checked where it will be run: in the working directory when
// one is given. No name (None) clears the choice and needs no file.
void common_hal_supervisor_set_next_code_file(vx_obj_t filename, vx_obj_t working_directory, uint8_t options) {
    size_t name_len = 0;
    const char *name = "";
    if (filename != vx_const_none) {
        name = vx_obj_str_get_data(filename, &name_len);
    }
    size_t dir_len = 0;
    const char *dir = nullptr;
    if (working_directory != vx_const_none) {
        dir = vx_obj_str_get_data(working_directory, &dir_len);
    }
    if (memchr(name, 0, name_len) != nullptr || (dir != nullptr && memchr(dir, 0, dir_len) != nullptr)) {
        vx_raise_ValueError(VX_ERROR_TEXT("File not found"));
    }
    vstr_t path;
    vstr_init(&path, 32);
    if (dir != nullptr) {
        add_from_root(&path, dir, dir_len);
        if (!path_exists(path.buf, path.len)) {
            vx_arg_error_invalid(VX_QSTR_working_directory);
        }
    }
    if (name_len > 0) {
        if (name[0] == '/') {
            path.len = 0;
            vstr_add_strn(&path, name, name_len);
        } else {
            if (dir == nullptr) {
                vstr_add_byte(&path, '/');
            } else if (path.buf[path.len - 1] != '/') {
                vstr_add_byte(&path, '/');
            }
            vstr_add_strn(&path, name, name_len);
        }
        if (!path_exists(path.buf, path.len)) {
            vx_raise_ValueError(VX_ERROR_TEXT("File not found"));
        }
    }
    vstr_clear(&path);
    if (options == 0 && name_len == 0) {
        supervisor_set_next_code(nullptr);
        return;
    }
    // Made before the old record goes, so that a failure keeps the old choice.
    size_t size = sizeof(supervisor_next_code_info_t) + name_len + 1 + (dir != nullptr ? dir_len + 1 : 0);
    supervisor_next_code_info_t *info = static_cast<supervisor_next_code_info_t *>(port_malloc(size, false));
    if (info == nullptr) {
        vx_raise_MemoryError();
    }
    char *text = reinterpret_cast<char *>(info + 1);
    memcpy(text, name, name_len);
    text[name_len] = 0;
    info->filename = text;
    info->working_directory = nullptr;
    if (dir != nullptr) {
        char *d = text + name_len + 1;
        memcpy(d, dir, dir_len);
        d[dir_len] = 0;
        info->working_directory = d;
    }
    info->options = options | NEXT_CODE_NEWLY_SET;
    supervisor_set_next_code(info);
}

vx_obj_t common_hal_supervisor_get_previous_traceback() {
    const char *text = supervisor_get_previous_traceback();
    if (text == nullptr || text[0] == 0) {
        return vx_const_none;
    }
    // The str shares the kept bytes: they outlive this pass's heap.
    vx_obj_str_t *o = vx_obj_malloc(vx_obj_str_t, &vx_type_str);
    o->hash = 0;
    o->len = strlen(text);
    o->data = reinterpret_cast<const byte *>(text);
    return VX_OBJ_FROM_PTR(o);
}
