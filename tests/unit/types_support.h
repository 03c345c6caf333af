// Helpers for the built-in type tests: build values, call methods and
// builtins by name, and read results back as their repr text.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "tests/unit/test_support.h"
#include "py/builtin.h"
#include "py/objstr.h"
#include "py/vxprint.h"

namespace pt {

inline vx_obj_t I(vx_int_t v) {
    return VX_OBJ_NEW_SMALL_INT(v);
}
inline vx_obj_t S(const std::string &s) {
    return vx_obj_new_str(s.data(), s.size());
}
inline vx_obj_t B(const std::string &s) {
    return vx_obj_new_bytes(reinterpret_cast<const byte *>(s.data()), s.size());
}
inline vx_obj_t F(float f) {
    return vx_obj_new_float(f);
}
inline vx_obj_t L(std::initializer_list<vx_obj_t> items) {
    return vx_obj_new_list(items.size(), items.begin());
}
inline vx_obj_t T(std::initializer_list<vx_obj_t> items) {
    return vx_obj_new_tuple(items.size(), items.begin());
}

inline std::string text(vx_obj_t o, vx_print_kind_t kind) {
    std::string out;
    vx_print_t print = {&out, [](void *data, const char *str, size_t len) {
                            static_cast<std::string *>(data)->append(str, len);
                        }};
    vx_obj_print_helper(&print, o, kind);
    return out;
}
inline std::string repr(vx_obj_t o) {
    return text(o, PRINT_REPR);
}
inline std::string str(vx_obj_t o) {
    return text(o, PRINT_STR);
}

using Kw = std::vector<std::pair<const char *, vx_obj_t>>;

// Calls fun with positional and keyword arguments.
inline vx_obj_t call(vx_obj_t fun, std::initializer_list<vx_obj_t> args, const Kw &kw = {}) {
    std::vector<vx_obj_t> a(args);
    for (auto &k : kw) {
        a.push_back(VX_OBJ_NEW_QSTR(qstr_from_str(k.first)));
        a.push_back(k.second);
    }
    return vx_call_function_n_kw(fun, args.size(), kw.size(), a.data());
}

// Calls obj.name(args...).
inline vx_obj_t meth(vx_obj_t obj, const char *name, std::initializer_list<vx_obj_t> args = {},
                     const Kw &kw = {}) {
    std::vector<vx_obj_t> a(2);
    vx_load_method(obj, qstr_from_str(name), a.data());
    a.insert(a.end(), args.begin(), args.end());
    for (auto &k : kw) {
        a.push_back(VX_OBJ_NEW_QSTR(qstr_from_str(k.first)));
        a.push_back(k.second);
    }
    return vx_call_method_n_kw(args.size(), kw.size(), a.data());
}

// A builtin by name.
inline vx_obj_t builtin(const char *name) {
    return vx_load_global(qstr_from_str(name));
}
inline vx_obj_t bcall(const char *name, std::initializer_list<vx_obj_t> args, const Kw &kw = {}) {
    return call(builtin(name), args, kw);
}

// repr of what f returns, or the text of what it raises.
// The protected region holds no C++ object with a destructor: the result is
// printed only once the region is left.
template <typename Fn>
__attribute__((noinline)) vx_obj_t eval_protected(Fn f, vx_obj_t *exc) {
    vx_obj_t result = VX_OBJ_NULL;
    *exc = catch_raise([&] { result = f(); });
    return result;
}
template <typename Fn>
std::string eval(Fn f) {
    vx_obj_t exc;
    vx_obj_t result = eval_protected(f, &exc);
    return exc == VX_OBJ_NULL ? repr(result) : exception_text(exc);
}

} // namespace pt

// repr of expression e, or the "Type: message" it raises.
#define R(e) (pt::eval([&] { return (e); }))
