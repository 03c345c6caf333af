// The _asyncio module: the two pieces of the asyncio scheduler that run on
// every switch between tasks. TaskQueue is a pairing heap of tasks ordered
// by the tick at which each is due; Task carries a coroutine and the rules
// for awaiting and cancelling it. The rest of the scheduler is the asyncio
// package, in Python.
//
// Ticks are the supervisor's 29-bit wrapping millisecond count: keys are
// compared by the sign of their difference in that space, so the order
// holds across the wrap.
#include "py/argcheck.h"
#include "py/builtin.h"
#include "py/objexcept.h"
#include "py/runtime.h"
#include "py/vxhal.h"
#include "py/vxstate.h"

#define TICKS_PERIOD (1u << 29)
#define TICKS_MAX (TICKS_PERIOD - 1)
#define TICKS_HALFPERIOD (TICKS_PERIOD >> 1)

// The 29-bit tick count: milliseconds since start-up plus 0x1FFF0000, so it
// wraps 65.5 seconds after start-up (as supervisor.ticks_ms does).
static vx_uint_t asyncio_ticks() {
    return (vx_hal_ticks_ms() + 0x1fff0000u) & TICKS_MAX;
}

// a - b in the tick space, sign-extended from 29 bits.
static vx_int_t ticks_diff(vx_uint_t a, vx_uint_t b) {
    vx_uint_t d = (a - b) & TICKS_MAX;
    return d & TICKS_HALFPERIOD ? (vx_int_t)d - (vx_int_t)TICKS_PERIOD : (vx_int_t)d;
}

// ---- Pairing heap --------------------------------------------------------------------------

// A heap node. In a heap `next` is null for the root and for a node in no
// heap; for a child it is the next sibling, except that the last child's
// `next` is its parent's address with bit 0 set.
struct vx_pairheap_t {
    vx_obj_base_t base;
    vx_pairheap_t *child;
    vx_pairheap_t *child_last;
    vx_pairheap_t *next;
};

struct vx_obj_task_t {
    vx_pairheap_t pairheap;
    vx_obj_t coro;
    vx_obj_t data;
    vx_obj_t state;
    vx_obj_t ph_key;
};

struct vx_obj_task_queue_t {
    vx_obj_base_t base;
    vx_pairheap_t *heap;
};

extern const vx_obj_type_t task_queue_type;
extern const vx_obj_type_t task_type;

VX_ALWAYS_INLINE static bool ph_is_mark(const vx_pairheap_t *p) {
    return (reinterpret_cast<uintptr_t>(p) & 1) != 0;
}
VX_ALWAYS_INLINE static vx_pairheap_t *ph_mark(vx_pairheap_t *parent) {
    return reinterpret_cast<vx_pairheap_t *>(reinterpret_cast<uintptr_t>(parent) | 1);
}
VX_ALWAYS_INLINE static vx_pairheap_t *ph_unmark(vx_pairheap_t *p) {
    return reinterpret_cast<vx_pairheap_t *>(reinterpret_cast<uintptr_t>(p) & ~(uintptr_t)1);
}

// a before b: the difference of their keys has the tick space's top bit set.
static bool ph_lt(const vx_pairheap_t *a, const vx_pairheap_t *b) {
    vx_uint_t ka = (vx_uint_t)VX_OBJ_SMALL_INT_VALUE(reinterpret_cast<const vx_obj_task_t *>(a)->ph_key);
    vx_uint_t kb = (vx_uint_t)VX_OBJ_SMALL_INT_VALUE(reinterpret_cast<const vx_obj_task_t *>(b)->ph_key);
    return ((ka - kb) & TICKS_HALFPERIOD) != 0;
}

static vx_pairheap_t *vx_pairheap_meld(vx_pairheap_t *h1, vx_pairheap_t *h2) {
    if (h1 == nullptr) {
        return h2;
    }
    if (h2 == nullptr) {
        return h1;
    }
    if (ph_lt(h1, h2)) {
        // h2 becomes h1's last child.
        if (h1->child == nullptr) {
            h1->child = h2;
        } else {
            h1->child_last->next = h2;
        }
        h1->child_last = h2;
        h2->next = ph_mark(h1);
        return h1;
    }
    // h1 becomes h2's first child.
    h1->next = h2->child;
    h2->child = h1;
    if (h1->next == nullptr) {
        h2->child_last = h1;
        h1->next = ph_mark(h2);
    }
    return h2;
}

// The children from `child` on, paired left to right into one heap.
static vx_pairheap_t *vx_pairheap_pairing(vx_pairheap_t *child) {
    vx_pairheap_t *heap = nullptr;
    while (child != nullptr && !ph_is_mark(child)) {
        vx_pairheap_t *n1 = child;
        child = n1->next;
        n1->next = nullptr;
        if (child != nullptr && !ph_is_mark(child)) {
            vx_pairheap_t *n2 = child;
            child = n2->next;
            n2->next = nullptr;
            n1 = vx_pairheap_meld(n1, n2);
        }
        heap = vx_pairheap_meld(heap, n1);
    }
    if (heap != nullptr) {
        heap->next = nullptr;
    }
    return heap;
}

static vx_pairheap_t *vx_pairheap_pop(vx_pairheap_t *heap) {
    vx_pairheap_t *child = heap->child;
    heap->child = nullptr;
    heap->child_last = nullptr;
    return vx_pairheap_pairing(child);
}

// The heap without node (unchanged when node is in no heap).
static vx_pairheap_t *vx_pairheap_delete(vx_pairheap_t *heap, vx_pairheap_t *node) {
    if (node == heap) {
        return vx_pairheap_pop(heap);
    }
    if (node->next == nullptr) {
        return heap;
    }
    vx_pairheap_t *parent = node;
    while (!ph_is_mark(parent->next)) {
        parent = parent->next;
    }
    parent = ph_unmark(parent->next);
    vx_pairheap_t *next = node->next;
    if (parent->child == node && node->child == nullptr) {
        if (ph_is_mark(next)) {
            parent->child = nullptr;
            parent->child_last = nullptr;
        } else {
            parent->child = next;
        }
        node->next = nullptr;
        return heap;
    }
    vx_pairheap_t *repl = vx_pairheap_pairing(node->child);
    node->child = nullptr;
    node->child_last = nullptr;
    node->next = nullptr;
    if (parent->child == node) {
        parent->child = repl;
    } else {
        vx_pairheap_t *prev = parent->child;
        while (prev->next != node) {
            prev = prev->next;
        }
        if (repl != nullptr) {
            prev->next = repl;
        } else {
            prev->next = next;
            if (ph_is_mark(next)) {
                parent->child_last = prev;
            }
            return heap;
        }
    }
    repl->next = next;
    if (ph_is_mark(next)) {
        parent->child_last = repl;
    }
    return heap;
}

// ---- TaskQueue -----------------------------------------------------------------------------

static vx_obj_task_t *task_arg(vx_obj_t o) {
    if (!vx_obj_is_type(o, &task_type)) {
        vx_raise_TypeError_varg(VX_ERROR_TEXT("%q must be of type %q, not %q"), VX_QSTR_task, VX_QSTR_Task,
            (qstr)vx_obj_get_type(o)->name);
    }
    return VX_OBJ_TO_PTR<vx_obj_task_t>(o);
}

static vx_obj_t task_queue_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw, const vx_obj_t *args) {
    vx_arg_check_num_sig(n_args, n_kw, VX_OBJ_FUN_MAKE_SIG(0, 0, false));
    vx_obj_task_queue_t *self = vx_obj_malloc(vx_obj_task_queue_t, type);
    self->heap = nullptr;
    return VX_OBJ_FROM_PTR(self);
}

static vx_obj_t task_queue_peek(vx_obj_t self_in) {
    vx_obj_task_queue_t *self = VX_OBJ_TO_PTR<vx_obj_task_queue_t>(self_in);
    return self->heap == nullptr ? vx_const_none : VX_OBJ_FROM_PTR(self->heap);
}
static VX_DEFINE_CONST_FUN_OBJ_1(task_queue_peek_obj, task_queue_peek);

static void task_queue_push_key(vx_obj_task_queue_t *self, vx_obj_task_t *task, vx_uint_t key) {
    task->data = vx_const_none;
    task->ph_key = VX_OBJ_NEW_SMALL_INT(key & TICKS_MAX);
    self->heap = vx_pairheap_meld(&task->pairheap, self->heap);
}

// push(task[, key]): due at the key, or now.
static vx_obj_t task_queue_push(size_t n_args, const vx_obj_t *args) {
    vx_obj_task_queue_t *self = VX_OBJ_TO_PTR<vx_obj_task_queue_t>(args[0]);
    vx_obj_task_t *task = task_arg(args[1]);
    if (task->pairheap.next != nullptr || self->heap == &task->pairheap) {
        // Already queued somewhere: pushing it again would tie two heaps together.
        vx_raise_RuntimeError(VX_ERROR_TEXT("task already queued"));
    }
    vx_uint_t key = n_args > 2 ? (vx_uint_t)vx_obj_get_int(args[2]) : asyncio_ticks();
    task_queue_push_key(self, task, key);
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(task_queue_push_obj, 2, 3, task_queue_push);

static vx_obj_t task_queue_pop(vx_obj_t self_in) {
    vx_obj_task_queue_t *self = VX_OBJ_TO_PTR<vx_obj_task_queue_t>(self_in);
    vx_pairheap_t *top = self->heap;
    if (top == nullptr) {
        vx_raise_msg(&vx_type_IndexError, VX_ERROR_TEXT("empty heap"));
    }
    self->heap = vx_pairheap_pop(top);
    return VX_OBJ_FROM_PTR(top);
}
static VX_DEFINE_CONST_FUN_OBJ_1(task_queue_pop_obj, task_queue_pop);

static vx_obj_t task_queue_remove(vx_obj_t self_in, vx_obj_t task_in) {
    vx_obj_task_queue_t *self = VX_OBJ_TO_PTR<vx_obj_task_queue_t>(self_in);
    vx_obj_task_t *task = task_arg(task_in);
    self->heap = vx_pairheap_delete(self->heap, &task->pairheap);
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_2(task_queue_remove_obj, task_queue_remove);

static const vx_rom_map_elem_t task_queue_locals_dict_table[] = {
    {VX_ROM_QSTR(VX_QSTR_peek), VX_ROM_PTR(&task_queue_peek_obj)},
    {VX_ROM_QSTR(VX_QSTR_push), VX_ROM_PTR(&task_queue_push_obj)},
    {VX_ROM_QSTR(VX_QSTR_pop), VX_ROM_PTR(&task_queue_pop_obj)},
    {VX_ROM_QSTR(VX_QSTR_remove), VX_ROM_PTR(&task_queue_remove_obj)},
};
static VX_DEFINE_CONST_DICT(task_queue_locals_dict, task_queue_locals_dict_table);

VX_DEFINE_CONST_OBJ_TYPE(task_queue_type, VX_QSTR_TaskQueue, 0,
    vx_slot_make_new(task_queue_make_new),
    vx_slot_locals_dict(&task_queue_locals_dict));

// ---- Task ----------------------------------------------------------------------------------

// A name of the asyncio module's globals (cur_task, _task_queue,
// CancelledError), as the last Task(coro, globals) gave them.
static vx_obj_t context_get(qstr name) {
    vx_obj_t ctx = VX_STATE_VM(asyncio_context);
    if (ctx == VX_OBJ_NULL) {
        vx_raise_RuntimeError(VX_ERROR_TEXT("asyncio isn't running"));
    }
    return vx_obj_dict_get(ctx, VX_OBJ_NEW_QSTR(name));
}

static vx_obj_t task_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw, const vx_obj_t *args) {
    vx_arg_check_num_sig(n_args, n_kw, VX_OBJ_FUN_MAKE_SIG(1, 2, false));
    vx_obj_task_t *self = vx_obj_malloc(vx_obj_task_t, type);
    self->pairheap.child = nullptr;
    self->pairheap.child_last = nullptr;
    self->pairheap.next = nullptr;
    self->coro = args[0];
    self->data = vx_const_none;
    self->state = vx_const_true;
    self->ph_key = VX_OBJ_NEW_SMALL_INT(0);
    if (n_args > 1) {
        if (!vx_obj_is_type(args[1], &vx_type_dict)) {
            vx_raise_TypeError_varg(VX_ERROR_TEXT("%q must be of type %q, not %q"), VX_QSTR_globals, VX_QSTR_dict,
                (qstr)vx_obj_get_type(args[1])->name);
        }
        VX_STATE_VM(asyncio_context) = args[1];
    }
    return VX_OBJ_FROM_PTR(self);
}

static bool task_is_done(const vx_obj_task_t *self) {
    return self->state == vx_const_none || self->state == vx_const_false;
}

static vx_obj_t task_done(vx_obj_t self_in) {
    return vx_obj_new_bool(task_is_done(VX_OBJ_TO_PTR<vx_obj_task_t>(self_in)));
}
static VX_DEFINE_CONST_FUN_OBJ_1(task_done_obj, task_done);

static vx_obj_t task_cancel(vx_obj_t self_in) {
    vx_obj_task_t *self = VX_OBJ_TO_PTR<vx_obj_task_t>(self_in);
    if (task_is_done(self)) {
        return vx_const_false;
    }
    if (self_in == context_get(VX_QSTR_cur_task)) {
        vx_raise_RuntimeError(VX_ERROR_TEXT("can't cancel self"));
    }
    // A task that awaits another task: the cancellation goes to the one
    // it waits for, innermost first.
    while (vx_obj_is_type(self->data, &task_type)) {
        self = VX_OBJ_TO_PTR<vx_obj_task_t>(self->data);
    }
    vx_obj_t task_queue = context_get(VX_QSTR__task_queue);
    vx_obj_t dest[3];
    vx_load_method_maybe(self->data, VX_QSTR_remove, dest);
    if (dest[0] != VX_OBJ_NULL) {
        // It waits in some queue: out of it, and due now.
        dest[2] = VX_OBJ_FROM_PTR(self);
        vx_call_method_n_kw(1, 0, dest);
        vx_obj_t push[3];
        vx_load_method(task_queue, VX_QSTR_push, push);
        push[2] = VX_OBJ_FROM_PTR(self);
        vx_call_method_n_kw(1, 0, push);
    } else if (ticks_diff((vx_uint_t)VX_OBJ_SMALL_INT_VALUE(self->ph_key), asyncio_ticks()) > 0) {
        // Sleeping: woken now.
        vx_obj_t rm[3];
        vx_load_method(task_queue, VX_QSTR_remove, rm);
        rm[2] = VX_OBJ_FROM_PTR(self);
        vx_call_method_n_kw(1, 0, rm);
        vx_obj_t push[3];
        vx_load_method(task_queue, VX_QSTR_push, push);
        push[2] = VX_OBJ_FROM_PTR(self);
        vx_call_method_n_kw(1, 0, push);
    }
    self->data = context_get(VX_QSTR_CancelledError);
    return vx_const_true;
}
static VX_DEFINE_CONST_FUN_OBJ_1(task_cancel_obj, task_cancel);

// __await__() and iter(task): the task is its own iterator; awaiting it
// makes a queue of the tasks that wait for it.
static vx_obj_t task_getiter(vx_obj_t self_in, vx_obj_iter_buf_t *iter_buf) {
    vx_obj_task_t *self = VX_OBJ_TO_PTR<vx_obj_task_t>(self_in);
    if (task_is_done(self)) {
        self->state = vx_const_false;
    } else if (self->state == vx_const_true) {
        self->state = task_queue_make_new(&task_queue_type, 0, 0, nullptr);
    } else if (!vx_obj_is_type(self->state, &task_queue_type)) {
        vx_raise_RuntimeError(VX_ERROR_TEXT("can't wait"));
    }
    return self_in;
}

// One step of awaiting: a finished task gives its result (or raises what
// ended it); a running one queues the waiting task and yields.
static vx_obj_t task_iternext(vx_obj_t self_in) {
    vx_obj_task_t *self = VX_OBJ_TO_PTR<vx_obj_task_t>(self_in);
    if (task_is_done(self)) {
        if (self->data == vx_const_none) {
            return VX_OBJ_STOP_ITERATION;
        }
        nlr_raise(vx_make_raise_obj(self->data));
    }
    if (!vx_obj_is_type(self->state, &task_queue_type)) {
        vx_raise_RuntimeError(VX_ERROR_TEXT("can't wait"));
    }
    vx_obj_t cur = context_get(VX_QSTR_cur_task);
    vx_obj_task_t *waiter = task_arg(cur);
    if (waiter->pairheap.next != nullptr) {
        vx_raise_RuntimeError(VX_ERROR_TEXT("task already queued"));
    }
    task_queue_push_key(VX_OBJ_TO_PTR<vx_obj_task_queue_t>(self->state), waiter, asyncio_ticks());
    waiter->data = self_in;
    return vx_const_none;
}

static const vx_getiter_iternext_custom_t task_iter = {task_getiter, task_iternext};

static vx_obj_t task_await(vx_obj_t self_in) {
    return task_getiter(self_in, nullptr);
}
static VX_DEFINE_CONST_FUN_OBJ_1(task_await_obj, task_await);

static void task_attr(vx_obj_t self_in, qstr attr, vx_obj_t *dest) {
    vx_obj_task_t *self = VX_OBJ_TO_PTR<vx_obj_task_t>(self_in);
    if (dest[0] == VX_OBJ_NULL) {
        switch (attr) {
            case VX_QSTR_coro:
                dest[0] = self->coro;
                return;
            case VX_QSTR_data:
                dest[0] = self->data;
                return;
            case VX_QSTR_state:
                dest[0] = self->state;
                return;
            case VX_QSTR_ph_key:
                dest[0] = self->ph_key;
                return;
            default:
                // Methods come from the locals dictionary.
                dest[1] = VX_OBJ_SENTINEL;
                return;
        }
    }
    if (dest[0] == VX_OBJ_SENTINEL && dest[1] != VX_OBJ_NULL) {
        if (attr == VX_QSTR_data) {
            self->data = dest[1];
            dest[0] = VX_OBJ_NULL;
        } else if (attr == VX_QSTR_state) {
            self->state = dest[1];
            dest[0] = VX_OBJ_NULL;
        }
    }
}

static const vx_rom_map_elem_t task_locals_dict_table[] = {
    {VX_ROM_QSTR(VX_QSTR_done), VX_ROM_PTR(&task_done_obj)},
    {VX_ROM_QSTR(VX_QSTR_cancel), VX_ROM_PTR(&task_cancel_obj)},
    {VX_ROM_QSTR(VX_QSTR___await__), VX_ROM_PTR(&task_await_obj)},
};
static VX_DEFINE_CONST_DICT(task_locals_dict, task_locals_dict_table);

VX_DEFINE_CONST_OBJ_TYPE(task_type, VX_QSTR_Task, TYPE_FLAG_ITER_IS_CUSTOM,
    vx_slot_make_new(task_make_new),
    vx_slot_attr(task_attr),
    vx_slot_iter(&task_iter),
    vx_slot_locals_dict(&task_locals_dict));

// ---- Module --------------------------------------------------------------------------------

// ticks(): the tick count the queue's keys are taken from.
static vx_obj_t mod_asyncio_ticks() {
    return VX_OBJ_NEW_SMALL_INT(asyncio_ticks());
}
static VX_DEFINE_CONST_FUN_OBJ_0(mod_asyncio_ticks_obj, mod_asyncio_ticks);

static const vx_rom_map_elem_t asyncio_module_globals_table[] = {
    {VX_ROM_QSTR(VX_QSTR___name__), VX_ROM_QSTR(VX_QSTR__asyncio)},
    {VX_ROM_QSTR(VX_QSTR_TaskQueue), VX_ROM_PTR(&task_queue_type)},
    {VX_ROM_QSTR(VX_QSTR_Task), VX_ROM_PTR(&task_type)},
    {VX_ROM_QSTR(VX_QSTR_ticks), VX_ROM_PTR(&mod_asyncio_ticks_obj)},
};
static VX_DEFINE_CONST_DICT(asyncio_module_globals, asyncio_module_globals_table);

extern const vx_obj_module_t asyncio_native_module;
const vx_obj_module_t asyncio_native_module = {{&vx_type_module},
    const_cast<vx_obj_dict_t *>(&asyncio_module_globals)};
VX_REGISTER_MODULE(VX_QSTR__asyncio, asyncio_native_module);
