// The gc module: control and statistics of the collected heap.
#include "py/gc.h"
#include "py/builtin.h"
#include "py/objfun.h"
#include "py/runtime.h"
#include "py/vxstate.h"

// Exposes the collector to programs as small wrappers, each bound to a function object that the
// globals table publishes. Enabling, disabling and querying share one flag in the interpreter
// state, while the two memory figures come from a fresh gc_info snapshot on each call. An explicit
// collect does not consult the flag, so it still works after disable.
static vx_obj_t gc_collect_fn() {
    gc_collect();
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_0(gc_collect_obj, gc_collect_fn);

static vx_obj_t gc_disable_fn() {
    VX_STATE_MEM(gc_auto_collect_enabled) = 0;
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_0(gc_disable_obj, gc_disable_fn);

static vx_obj_t gc_enable_fn() {
    VX_STATE_MEM(gc_auto_collect_enabled) = 1;
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_0(gc_enable_obj, gc_enable_fn);

static vx_obj_t gc_isenabled_fn() {
    return vx_obj_new_bool(VX_STATE_MEM(gc_auto_collect_enabled));
}
static VX_DEFINE_CONST_FUN_OBJ_0(gc_isenabled_obj, gc_isenabled_fn);

static vx_obj_t gc_mem_alloc_fn() {
    gc_info_t info;
    gc_info(&info);
    // A small integer lives in the object word itself, so reporting the figure does not allocate
    // and disturb the heap being measured.
    return VX_OBJ_NEW_SMALL_INT(info.used);
}
static VX_DEFINE_CONST_FUN_OBJ_0(gc_mem_alloc_obj, gc_mem_alloc_fn);

// What could still be had: free blocks plus what heap growth could borrow.
static vx_obj_t gc_mem_free_fn() {
    gc_info_t info;
    gc_info(&info);
    // With 1000 bytes free and 4000 available for a new split, this reports 5000, so used plus
    // free can exceed the present heap size.
    return VX_OBJ_NEW_SMALL_INT(info.free + info.max_new_split);
}
static VX_DEFINE_CONST_FUN_OBJ_0(gc_mem_free_obj, gc_mem_free_fn);

static const vx_rom_map_elem_t vx_module_gc_globals_table[] = {
    {VX_ROM_QSTR(VX_QSTR___name__), VX_ROM_QSTR(VX_QSTR_gc)},
    {VX_ROM_QSTR(VX_QSTR_collect), VX_ROM_PTR(&gc_collect_obj)},
    {VX_ROM_QSTR(VX_QSTR_disable), VX_ROM_PTR(&gc_disable_obj)},
    {VX_ROM_QSTR(VX_QSTR_enable), VX_ROM_PTR(&gc_enable_obj)},
    {VX_ROM_QSTR(VX_QSTR_isenabled), VX_ROM_PTR(&gc_isenabled_obj)},
    {VX_ROM_QSTR(VX_QSTR_mem_free), VX_ROM_PTR(&gc_mem_free_obj)},
    {VX_ROM_QSTR(VX_QSTR_mem_alloc), VX_ROM_PTR(&gc_mem_alloc_obj)},
};
static VX_DEFINE_CONST_DICT(vx_module_gc_globals, vx_module_gc_globals_table);

const vx_obj_module_t vx_module_gc = {{&vx_type_module}, const_cast<vx_obj_dict_t *>(&vx_module_gc_globals)};
VX_REGISTER_MODULE(VX_QSTR_gc, vx_module_gc);
