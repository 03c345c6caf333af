// Warnings: one global action for all of them.
#include "shared-bindings/warnings/__init__.h"

#include "py/runtime.h"
#include "py/vxprint.h"
#include "py/vxstate.h"

// Sends a warning one of three ways by a single setting shared by all categories: raised as an
// exception, dropped, or printed as category and message. The raising case leaves through
// nlr_raise, so it needs no break.
void common_hal_warnings_warn(const vx_obj_type_t *category, vx_obj_t message) {
    switch ((warnings_action_t)VX_STATE_THREAD(warnings_action)) {
        case WARNINGS_ERROR:
            nlr_raise(vx_call_function_1(VX_OBJ_FROM_PTR(category), message));
        case WARNINGS_IGNORE:
            return;
        default:
            vx_printf(&vx_plat_print, "%q: %s\n", (qstr)category->name, vx_obj_str_get_str(message));
            return;
    }
}

void common_hal_warnings_simplefilter(warnings_action_t action) {
    VX_STATE_THREAD(warnings_action) = action;
}
