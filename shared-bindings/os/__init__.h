// The os module: the Python face of the virtual filesystem, plus the
// system's name, random bytes and settings.
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/obj.h"

extern const vx_obj_module_t os_module;

// The absolute form of a path (str or bytes, same type out), normalised
// when it holds a ".." component.
vx_obj_t common_hal_os_path_abspath(vx_obj_t path);
void common_hal_os_chdir(vx_obj_t path);
vx_obj_t common_hal_os_getcwd();
vx_obj_t common_hal_os_getenv(const char *key, vx_obj_t default_val);
vx_obj_t common_hal_os_listdir(vx_obj_t path);
void common_hal_os_mkdir(vx_obj_t path);
void common_hal_os_remove(vx_obj_t path);
void common_hal_os_rename(vx_obj_t old_path, vx_obj_t new_path);
void common_hal_os_rmdir(vx_obj_t path);
vx_obj_t common_hal_os_stat(vx_obj_t path);
vx_obj_t common_hal_os_statvfs(vx_obj_t path);
void common_hal_os_sync();
void common_hal_os_utime(vx_obj_t path, vx_obj_t times);

// Port: length bytes from the cryptographically secure random source;
// false when there is none.
bool common_hal_os_urandom(uint8_t *buffer, size_t length);
