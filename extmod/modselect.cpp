// The select module: waiting until stream objects are ready, through the
// poll request of their stream protocol.
//
// A wait queries every registered object, and when none is ready sleeps in
// the port's idle state until the next event (a received byte, a timer, an
// interrupt) or the end of the timeout, then queries again: it never spins.
#include <cstring>

#include "py/argcheck.h"
#include "py/builtin.h"
#include "py/moderrno.h"
#include "py/objint.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "py/vxhal.h"
#include "supervisor/port.h"
#include "supervisor/shared/tick.h"

#define POLL_IN (0x0001)
#define POLL_OUT (0x0004)
#define POLL_ERR (0x0008)
#define POLL_HUP (0x0010)
// ipoll/poll flag: an object's mask is cleared once it has been reported.
#define POLL_FLAG_ONE_SHOT (0x0001)

struct poll_entry_t {
    vx_obj_t obj;
    vx_uint_t (*ioctl)(vx_obj_t obj, vx_uint_t request, uintptr_t arg, int *errcode);
    vx_uint_t events;
    vx_uint_t revents;
};

// The registered objects, in registration order (a handful at most: found by
// identity with a linear search).
struct vx_obj_poll_t {
    vx_obj_base_t base;
    size_t len;
    size_t alloc;
    poll_entry_t *entries;
    int flags;
    size_t iter_cnt;
    size_t iter_idx;
    vx_obj_t ret_tuple;
};

extern const vx_obj_type_t vx_type_poll;

static vx_obj_poll_t *poll_new() {
    vx_obj_poll_t *self = vx_obj_malloc(vx_obj_poll_t, &vx_type_poll);
    self->len = 0;
    self->alloc = 0;
    self->entries = nullptr;
    self->flags = 0;
    self->iter_cnt = 0;
    self->iter_idx = 0;
    self->ret_tuple = VX_OBJ_NULL;
    return self;
}

static poll_entry_t *poll_find(vx_obj_poll_t *self, vx_obj_t obj) {
    for (size_t i = 0; i < self->len; i++) {
        if (self->entries[i].obj == obj) {
            return &self->entries[i];
        }
    }
    return nullptr;
}

// Registers obj with the mask; a registered object has its masks merged
// when `merge`, replaced otherwise.
static void poll_add(vx_obj_poll_t *self, vx_obj_t obj, vx_uint_t events, bool merge) {
    poll_entry_t *e = poll_find(self, obj);
    if (e != nullptr) {
        e->events = merge ? e->events | events : events;
        return;
    }
    const vx_stream_p_t *stream_p = vx_get_stream_raise(obj, VX_STREAM_OP_IOCTL);
    if (self->len == self->alloc) {
        size_t alloc = self->alloc == 0 ? 4 : self->alloc * 2;
        self->entries = m_renew(poll_entry_t, self->entries, self->alloc, alloc);
        self->alloc = alloc;
    }
    e = &self->entries[self->len++];
    e->obj = obj;
    e->ioctl = stream_p->ioctl;
    e->events = events;
    e->revents = 0;
}

// Queries every object once; returns how many are ready.
static size_t poll_all(vx_obj_poll_t *self) {
    size_t n_ready = 0;
    for (size_t i = 0; i < self->len; i++) {
        poll_entry_t *e = &self->entries[i];
        int errcode;
        vx_uint_t ret = e->ioctl(e->obj, VX_STREAM_POLL, e->events, &errcode);
        if (ret == VX_STREAM_ERROR) {
            vx_raise_OSError(errcode);
        }
        // The ioctl may have run code that changed the registrations.
        if (i >= self->len) {
            break;
        }
        e = &self->entries[i];
        e->revents = ret & (e->events | POLL_ERR | POLL_HUP);
        if (e->revents != 0) {
            n_ready++;
            if (self->flags & POLL_FLAG_ONE_SHOT) {
                e->events = 0;
            }
        }
    }
    return n_ready;
}

// Waits up to timeout milliseconds (negative: for ever) until an object is
// ready, the time is up, or an exception (Ctrl-C) is pending, which is then
// raised. Returns the number of ready objects.
static size_t poll_wait(vx_obj_poll_t *self, vx_int_t timeout) {
    // The deadline as the first supervisor tick (1/1024 s) at which the
    // millisecond count reaches it: sleeping to that tick ends the wait on
    // the millisecond, with no rounding carried from one sleep to the next.
    uint64_t deadline_ms = supervisor_ticks_ms64() + (uint64_t)(timeout > 0 ? timeout : 0);
    uint64_t deadline = (deadline_ms * 1024 + 999) / 1000;
    for (;;) {
        vx_handle_pending(true);
        size_t n_ready = poll_all(self);
        if (n_ready > 0 || timeout == 0) {
            return n_ready;
        }
        uint64_t now = port_get_raw_ticks(nullptr);
        if (timeout > 0 && now >= deadline) {
            return 0;
        }
        background_callback_run_all();
        if (vx_has_pending()) {
            continue;
        }
        if (timeout > 0) {
            uint64_t rest = deadline - now;
            port_interrupt_after_ticks(rest > UINT32_MAX ? UINT32_MAX : (uint32_t)rest);
        }
        port_idle_until_interrupt();
    }
}

// The timeout argument of poll and ipoll: None or negative waits for ever.
static vx_int_t timeout_ms_arg(size_t n_args, const vx_obj_t *args, size_t i) {
    if (n_args <= i || args[i] == vx_const_none) {
        return -1;
    }
    return vx_obj_get_int(args[i]);
}

// ---- Poll objects ----------------------------------------------------------------------------

static vx_obj_t poll_register(size_t n_args, const vx_obj_t *args) {
    vx_obj_poll_t *self = VX_OBJ_TO_PTR<vx_obj_poll_t>(args[0]);
    vx_uint_t events = n_args > 2 ? (vx_uint_t)vx_obj_get_int(args[2]) : POLL_IN | POLL_OUT;
    poll_add(self, args[1], events, false);
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(poll_register_obj, 2, 3, poll_register);

static vx_obj_t poll_unregister(vx_obj_t self_in, vx_obj_t obj) {
    vx_obj_poll_t *self = VX_OBJ_TO_PTR<vx_obj_poll_t>(self_in);
    poll_entry_t *e = poll_find(self, obj);
    if (e != nullptr) {
        size_t i = e - self->entries;
        memmove(e, e + 1, (self->len - i - 1) * sizeof(poll_entry_t));
        self->len--;
        memset(&self->entries[self->len], 0, sizeof(poll_entry_t));
    }
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_2(poll_unregister_obj, poll_unregister);

static vx_obj_t poll_modify(vx_obj_t self_in, vx_obj_t obj, vx_obj_t eventmask) {
    vx_obj_poll_t *self = VX_OBJ_TO_PTR<vx_obj_poll_t>(self_in);
    poll_entry_t *e = poll_find(self, obj);
    if (e == nullptr) {
        vx_raise_OSError(VX_ENOENT);
    }
    e->events = (vx_uint_t)vx_obj_get_int(eventmask);
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_3(poll_modify_obj, poll_modify);

// The wait of poll and ipoll: poll([timeout[, flags]]).
static size_t poll_poll_internal(size_t n_args, const vx_obj_t *args) {
    vx_obj_poll_t *self = VX_OBJ_TO_PTR<vx_obj_poll_t>(args[0]);
    vx_int_t timeout = timeout_ms_arg(n_args, args, 1);
    self->flags = n_args > 2 ? (int)vx_obj_get_int(args[2]) : 0;
    return poll_wait(self, timeout);
}

static vx_obj_t poll_poll(size_t n_args, const vx_obj_t *args) {
    vx_obj_poll_t *self = VX_OBJ_TO_PTR<vx_obj_poll_t>(args[0]);
    size_t n_ready = poll_poll_internal(n_args, args);
    vx_obj_t ret = vx_obj_new_list(0, nullptr);
    for (size_t i = 0; i < self->len && n_ready > 0; i++) {
        poll_entry_t *e = &self->entries[i];
        if (e->revents != 0) {
            vx_obj_t t[2] = {e->obj, VX_OBJ_NEW_SMALL_INT(e->revents)};
            vx_obj_list_append(ret, vx_obj_new_tuple(2, t));
            n_ready--;
        }
    }
    return ret;
}
static VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(poll_poll_obj, 1, 3, poll_poll);

static vx_obj_t poll_ipoll(size_t n_args, const vx_obj_t *args) {
    vx_obj_poll_t *self = VX_OBJ_TO_PTR<vx_obj_poll_t>(args[0]);
    if (self->ret_tuple == VX_OBJ_NULL) {
        vx_obj_t t[2] = {vx_const_none, vx_const_none};
        self->ret_tuple = vx_obj_new_tuple(2, t);
    }
    self->iter_cnt = poll_poll_internal(n_args, args);
    self->iter_idx = 0;
    return args[0];
}
static VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(poll_ipoll_obj, 1, 3, poll_ipoll);

// Iteration after ipoll: the next ready object, in the one reused tuple.
static vx_obj_t poll_iternext(vx_obj_t self_in) {
    vx_obj_poll_t *self = VX_OBJ_TO_PTR<vx_obj_poll_t>(self_in);
    while (self->iter_cnt > 0 && self->iter_idx < self->len) {
        poll_entry_t *e = &self->entries[self->iter_idx++];
        if (e->revents != 0) {
            self->iter_cnt--;
            vx_obj_tuple_t *t = VX_OBJ_TO_PTR<vx_obj_tuple_t>(self->ret_tuple);
            t->items[0] = e->obj;
            t->items[1] = VX_OBJ_NEW_SMALL_INT(e->revents);
            return self->ret_tuple;
        }
    }
    self->iter_cnt = 0;
    return VX_OBJ_STOP_ITERATION;
}

static const vx_rom_map_elem_t poll_locals_dict_table[] = {
    {VX_ROM_QSTR(VX_QSTR_register), VX_ROM_PTR(&poll_register_obj)},
    {VX_ROM_QSTR(VX_QSTR_unregister), VX_ROM_PTR(&poll_unregister_obj)},
    {VX_ROM_QSTR(VX_QSTR_modify), VX_ROM_PTR(&poll_modify_obj)},
    {VX_ROM_QSTR(VX_QSTR_poll), VX_ROM_PTR(&poll_poll_obj)},
    {VX_ROM_QSTR(VX_QSTR_ipoll), VX_ROM_PTR(&poll_ipoll_obj)},
};
static VX_DEFINE_CONST_DICT(poll_locals_dict, poll_locals_dict_table);

VX_DEFINE_CONST_OBJ_TYPE(vx_type_poll, VX_QSTR_poll, TYPE_FLAG_ITER_IS_ITERNEXT,
    vx_slot_iter(poll_iternext),
    vx_slot_locals_dict(&poll_locals_dict));

// ---- Module functions ----------------------------------------------------------------------

static vx_obj_t select_poll() {
    return VX_OBJ_FROM_PTR(poll_new());
}
static VX_DEFINE_CONST_FUN_OBJ_0(select_poll_obj, select_poll);

// select(rlist, wlist, xlist[, timeout]): timeout in seconds, None for ever.
static vx_obj_t select_select(size_t n_args, const vx_obj_t *args) {
    vx_int_t timeout = -1;
    if (n_args > 3 && args[3] != vx_const_none) {
        vx_float_t secs = vx_obj_get_float(args[3]);
        timeout = secs <= 0 ? 0 : secs >= 2147483.0f ? VX_SMALL_INT_MAX : (vx_int_t)(secs * 1000);
    }
    static const vx_uint_t masks[3] = {POLL_IN, POLL_OUT, POLL_ERR | POLL_HUP};
    vx_obj_poll_t *poll = poll_new();
    for (int k = 0; k < 3; k++) {
        vx_obj_iter_buf_t iter_buf;
        vx_obj_t iter = vx_getiter(args[k], &iter_buf);
        vx_obj_t item;
        while ((item = vx_iternext(iter)) != VX_OBJ_STOP_ITERATION) {
            poll_add(poll, item, masks[k], true);
        }
    }
    poll_wait(poll, timeout);
    vx_obj_t lists[3] = {vx_obj_new_list(0, nullptr), vx_obj_new_list(0, nullptr), vx_obj_new_list(0, nullptr)};
    for (size_t i = 0; i < poll->len; i++) {
        background_callback_run_all();
        poll_entry_t *e = &poll->entries[i];
        for (int k = 0; k < 3; k++) {
            if (e->revents & masks[k]) {
                vx_obj_list_append(lists[k], e->obj);
            }
        }
    }
    return vx_obj_new_tuple(3, lists);
}
static VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(select_select_obj, 3, 4, select_select);

static const vx_rom_map_elem_t select_module_globals_table[] = {
    {VX_ROM_QSTR(VX_QSTR___name__), VX_ROM_QSTR(VX_QSTR_select)},
    {VX_ROM_QSTR(VX_QSTR_select), VX_ROM_PTR(&select_select_obj)},
    {VX_ROM_QSTR(VX_QSTR_poll), VX_ROM_PTR(&select_poll_obj)},
    {VX_ROM_QSTR(VX_QSTR_POLLIN), VX_ROM_INT(POLL_IN)},
    {VX_ROM_QSTR(VX_QSTR_POLLOUT), VX_ROM_INT(POLL_OUT)},
    {VX_ROM_QSTR(VX_QSTR_POLLERR), VX_ROM_INT(POLL_ERR)},
    {VX_ROM_QSTR(VX_QSTR_POLLHUP), VX_ROM_INT(POLL_HUP)},
};
static VX_DEFINE_CONST_DICT(select_module_globals, select_module_globals_table);

extern const vx_obj_module_t select_module;
const vx_obj_module_t select_module = {{&vx_type_module}, const_cast<vx_obj_dict_t *>(&select_module_globals)};
VX_REGISTER_EXTENSIBLE_MODULE(VX_QSTR_select, select_module);
