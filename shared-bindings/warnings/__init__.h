// The warnings module: issuing warnings and the one filter action that
// decides what a warning does. The action lives in the interpreter state and
// outlives a virtual machine: only simplefilter changes it.
#pragma once

#include "py/obj.h"

extern const vx_obj_module_t warnings_module;

enum warnings_action_t : uint8_t {
    WARNINGS_DEFAULT = 0,
    WARNINGS_ERROR = 1,
    WARNINGS_IGNORE = 2,
    WARNINGS_ALWAYS = 3,
};

// Prints "Category: message" on the console, raises category(message), or
// does nothing, by the filter action. category is Warning or a subclass.
void common_hal_warnings_warn(const vx_obj_type_t *category, vx_obj_t message);
void common_hal_warnings_simplefilter(warnings_action_t action);
