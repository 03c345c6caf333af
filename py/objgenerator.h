// Generator and coroutine instances.
#pragma once

#include "py/runtime.h"

// Recognises generator and coroutine instances and resumes them, reporting how each run ended.
bool vx_obj_is_gen_instance(vx_obj_t o);
vx_vm_return_kind_t vx_obj_gen_resume(vx_obj_t self_in, vx_obj_t send_value, vx_obj_t throw_value,
                                      vx_obj_t *ret_val);
