// The per-machine state record: per-thread part, virtual-machine part and the
// memory manager. The collector treats a fixed range of it as roots.
#pragma once

#include "py/obj.h"
#include "py/objexcept.h"

struct nlr_buf_t;
struct nlr_jump_callback_node_t;

#define GC_MARK_STACK_SIZE (64)
#define VX_READLINE_HIST_SIZE (8)
#define VX_MAP_LOOKUP_CACHE_SIZE (128)
#define VX_MAP_TEXT_CACHE_SIZE (512)
#define VX_NAME_CACHE_BITS (7)
#define VX_NAME_CACHE_WAY_BITS (2)
#define VX_NAME_CACHE_SIZE (1 << VX_NAME_CACHE_BITS)
#define VX_NAME_CACHE_FILTER_WORDS (8)

// A remembered lookup (py/namecache.h): for a scope (a class or a module's
// globals) and a name, the map and the entry of it that answered, or null
// for a class that defines the name nowhere.
struct vx_name_cache_entry_t {
    const void *scope;
    const vx_map_t *map;
    vx_map_elem_t *elem;
    uint32_t tag;
};

// A heap area: its allocation tables and pool of 16-byte blocks.
// Run lengths the allocator keeps a search start for (py/gc.cpp).
#define VX_GC_RUN_CLASSES (6)
// The most table bytes an area has (an area of about 4 MiB): table byte
// indices fit 16 bits, which leaves the record room for the run hints.
#define VX_GC_AREA_MAX_ATB (0xffff)

struct vx_state_mem_area_t {
    vx_state_mem_area_t *next;
    byte *gc_alloc_table_start;
    uint16_t gc_alloc_table_byte_len;
    uint16_t gc_last_free_atb_index;
    byte *gc_finaliser_table_start;
    byte *gc_collect_table_start;
    byte *gc_pool_start;
    byte *gc_pool_end;
    // Entry k: no run of at least gc_run_class_min[k] free blocks starts
    // before this table byte (see py/gc.cpp), so a search for that many or
    // more may start there.
    uint16_t gc_run_hint[VX_GC_RUN_CLASSES];
    size_t gc_last_used_block;
};

struct vx_state_mem_t {
    vx_state_mem_area_t area;
    byte *area_pool_min;
    byte *area_pool_max;
    int gc_stack_overflow;
    size_t gc_block_stack[GC_MARK_STACK_SIZE];
    vx_state_mem_area_t *gc_area_stack[GC_MARK_STACK_SIZE];
    uint16_t gc_auto_collect_enabled;
    vx_state_mem_area_t *gc_last_free_area;
};

struct vx_state_thread_t {
    char *stack_top;
    size_t stack_limit;
    byte *pystack_start;
    byte *pystack_end;
    byte *pystack_cur;
    uint16_t gc_lock_depth;
    // Roots start here.
    vx_obj_dict_t *dict_locals;
    vx_obj_dict_t *dict_globals;
    nlr_buf_t *nlr_top;
    nlr_jump_callback_node_t *nlr_jump_callback_top;
    volatile vx_obj_t vx_pending_exception;
    vx_obj_t stop_iteration_arg;
    uint8_t warnings_action;
};

struct vx_state_vm_t {
    const qstr_pool_t *last_pool;
    void *m_tracked_head;
    vx_obj_traceback_t vx_emergency_traceback_obj;
    vx_obj_exception_t vx_emergency_exception_obj;
    vx_obj_exception_t vx_kbd_exception;
    vx_obj_exception_t vx_reload_exception;
    // The GeneratorExit instance close() throws in; kept among the roots so
    // that its traceback and context stay alive while it is in flight.
    vx_obj_exception_t vx_gen_exit_obj;
    vx_obj_dict_t vx_loaded_modules_dict;
    vx_obj_dict_t dict_main;
    vx_obj_dict_t *vx_module_builtins_override_dict;
    vx_obj_t cwd_path;
    vx_obj_t readline_hist[VX_READLINE_HIST_SIZE];
    vx_obj_list_t vx_sys_argv_obj;
    vx_obj_t sys_mutable[2];
    // The asyncio module's globals, as _asyncio's tasks read them.
    vx_obj_t asyncio_context;
    void *vfs_cur;
    void *vfs_mount_table;
    // Roots end at vfs_mount_table; the collector also marks the next three words.
    char *qstr_last_chunk;
    size_t qstr_last_alloc;
    size_t qstr_last_used;
    uint8_t vx_optimise_value;
    uint8_t map_lookup_cache[VX_MAP_LOOKUP_CACHE_SIZE];
    // Where a text key was last found, by a class of its hash, length and
    // last byte (see map.cpp); positions in whatever hashed map.
    uint16_t map_text_cache[VX_MAP_TEXT_CACHE_SIZE];
    // A bit per (hash, length) class of the names interned at run time.
    uint32_t qstr_runtime_filter[32];
    // The name cache, its stamp and a bit per (address) class of the
    // watched maps; none of it holds objects alive.
    uint16_t name_cache_stamp;
    uint32_t name_cache_filter[VX_NAME_CACHE_FILTER_WORDS];
    vx_name_cache_entry_t name_cache[VX_NAME_CACHE_SIZE];
};

struct vx_state_ctx_t {
    vx_state_thread_t thread;
    vx_state_vm_t vm;
    vx_state_mem_t mem;
};

extern vx_state_ctx_t vx_state_ctx;

#define VX_STATE_VM(x) (vx_state_ctx.vm.x)
#define VX_STATE_MEM(x) (vx_state_ctx.mem.x)
#define VX_STATE_THREAD(x) (vx_state_ctx.thread.x)
#define VX_STATE_MAIN_THREAD(x) (vx_state_ctx.thread.x)

// Index of sys.path and sys.argv in sys_mutable.
#define VX_SYS_MUTABLE_PATH (0)
#define VX_SYS_MUTABLE_STDOUT (1)
