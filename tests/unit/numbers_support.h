// Helpers for the tests of numbers and formatting.
#pragma once

#include <initializer_list>
#include <string>

#include "tests/unit/test_support.h"
#include "py/objint.h"
#include "py/parsenum.h"
#include "py/vxprint.h"

// The text o prints as.
inline std::string text_of(vx_obj_t o, vx_print_kind_t kind = PRINT_REPR) {
    std::string out;
    vx_print_t print = {&out, [](void *data, const char *str, size_t len) {
                            static_cast<std::string *>(data)->append(str, len);
                        }};
    vx_obj_print_helper(&print, o, kind);
    return out;
}

// An integer from decimal (or prefixed, base 0) text.
inline vx_obj_t num(const char *text) {
    return vx_parse_num_integer(text, strlen(text), 0, nullptr);
}

// Plain C strings, so that no destructor waits in a frame a raise may cross.
inline vx_obj_t str_obj(const char *s) {
    return vx_obj_new_str(s, strlen(s));
}

inline vx_obj_t bytes_obj(const char *s, size_t len) {
    return vx_obj_new_bytes(reinterpret_cast<const byte *>(s), len);
}

inline vx_obj_t bytes_obj(const char *s) {
    return bytes_obj(s, strlen(s));
}

inline vx_obj_t binop(vx_binary_op_t op, vx_obj_t a, vx_obj_t b) {
    return vx_binary_op(op, a, b);
}

// Calls f with positional arguments and (interned name, value) keyword pairs.
// The arguments sit in a plain array: a raise may cross this frame.
inline vx_obj_t call(vx_obj_t f, std::initializer_list<vx_obj_t> pos,
                     std::initializer_list<std::pair<qstr, vx_obj_t>> kw = {}) {
    vx_obj_t args[16] = {};
    size_t n = 0;
    for (vx_obj_t a : pos) {
        args[n++] = a;
    }
    for (auto &p : kw) {
        args[n++] = VX_OBJ_NEW_QSTR(p.first);
        args[n++] = p.second;
    }
    return vx_call_function_n_kw(f, pos.size(), kw.size(), args);
}

inline vx_obj_t type_obj(const vx_obj_type_t &t) {
    return VX_OBJ_FROM_PTR(&t);
}

// The exception text of running f, or "" when it raised nothing.
template <typename F>
std::string raised(F f) {
    vx_obj_t exc = catch_raise(f);
    return exc == VX_OBJ_NULL ? "" : exception_text(exc);
}

// The repr text of the object f returns, or the text of the exception it raised.
template <typename F>
std::string result_text(F f, vx_print_kind_t kind = PRINT_REPR) {
    vx_obj_t result = VX_OBJ_NULL;
    vx_obj_t exc = catch_raise([&] { result = f(); });
    return exc == VX_OBJ_NULL ? text_of(result, kind) : exception_text(exc);
}
