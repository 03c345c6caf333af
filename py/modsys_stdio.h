// The console streams of the sys module.
#pragma once

#include "py/obj.h"

struct vx_sys_stdio_obj_t {
    vx_obj_base_t base;
    int fd;  // 0 stdin, 1 stdout, 2 stderr
};

extern const vx_obj_type_t vx_type_sys_stdio;
extern const vx_sys_stdio_obj_t vx_sys_stdin_obj;
extern const vx_sys_stdio_obj_t vx_sys_stdout_obj;
extern const vx_sys_stdio_obj_t vx_sys_stderr_obj;
