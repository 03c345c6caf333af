// Shared fixtures for the core's unit tests.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "py/gc.h"
#include "py/nlr.h"
#include "py/obj.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "py/vxstate.h"
#include "supervisor/port_heap.h"

extern std::string test_console;
size_t host_port_heap_used();

// A fresh virtual machine per test: a heap of the given size from the port
// heap, a Python stack, interned strings and the runtime state.
class VmTest : public testing::Test {
protected:
    size_t heap_size = 64 * 1024;
    void *heap = nullptr;
    alignas(8) unsigned char pystack[2048];

    void SetUp() override {
        test_console.clear();
        heap = port_malloc(heap_size, false);
        gc_init(heap, static_cast<char *>(heap) + heap_size);
        vx_pystack_init(pystack, pystack + sizeof(pystack));
        vx_stack_set_limit(256 * 1024);
        vx_init();
    }

    void TearDown() override {
        vx_deinit();
        gc_deinit();
        port_free(heap);
    }
};

// Runs f under a protected region; returns the raised exception or null.
template <typename F>
vx_obj_t catch_raise(F f) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        f();
        nlr_pop();
        return VX_OBJ_NULL;
    }
    return reinterpret_cast<vx_obj_t>(nlr.ret_val);
}

// The text an exception prints as (type: message).
std::string exception_text(vx_obj_t exc);
