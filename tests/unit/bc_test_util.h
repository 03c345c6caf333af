// Driving the bytecode emitter by hand, as the compiler would, and running
// the result. Objects of the collected heap are only held by records that
// live on the machine stack (the collector scans it), so a test keeps its
// Asm and Scope records as locals.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "py/bc.h"
#include "py/emit.h"
#include "py/objfunbc.h"
#include "py/showbc.h"
#include "py/vxprint.h"
#include "tests/unit/test_support.h"

// A scope as the compiler's first pass leaves it: counts, flags and the
// identifiers the prelude and the cell list are written from.
struct Scope {
    scope_t s{};
    id_info_t ids[16]{};

    explicit Scope(const char *name, uint16_t num_locals = 0) {
        s.kind = SCOPE_FUNCTION;
        s.simple_name = (uint16_t)qstr_from_str(name);
        s.num_locals = num_locals;
        s.id_info = ids;
        s.raw_code = vx_emit_glue_new_raw_code();
    }
    // A positional (or, with kwonly, keyword-only) parameter in slot local.
    Scope &param(const char *name, uint16_t local, bool kwonly = false) {
        id_info_t &id = ids[s.id_info_len++];
        id.kind = ID_INFO_KIND_LOCAL;
        id.flags = ID_FLAG_IS_PARAM;
        id.local_num = local;
        id.qst = qstr_from_str(name);
        if (kwonly) {
            s.num_kwonly_args++;
        } else {
            s.num_pos_args++;
        }
        return *this;
    }
    // A local that inner functions capture (written to the cell list).
    Scope &cell(const char *name, uint16_t local) {
        id_info_t &id = ids[s.id_info_len++];
        id.kind = ID_INFO_KIND_CELL;
        id.local_num = local;
        id.qst = qstr_from_str(name);
        return *this;
    }
    Scope &flags(uint16_t f) {
        s.scope_flags |= f;
        return *this;
    }
    Scope &defaults(uint16_t n) {
        s.num_def_pos_args = n;
        return *this;
    }
    Scope &exc_depth(uint16_t n) {
        s.exc_stack_size = n;
        return *this;
    }
};

// What one build saw, per pass.
struct PassLog {
    std::vector<size_t> bytecode_sizes; // bytes of bytecode each pass counted
    size_t alloc_after_pass3 = 0;
    size_t pass4_runs = 0;
};

struct Asm {
    vx_emit_common_t common;
    emit_t *emit;
    vx_module_context_t *ctx = nullptr;
    size_t n_qstr_in_tables = 0;

    explicit Asm(const char *file = "test.py") {
        vx_emit_common_init(&common, qstr_from_str(file));
        emit = emit_bc_new(&common);
        emit_bc_set_max_num_labels(emit, 64);
    }

    // Runs the passes over one scope, calling body(emit) once per pass.
    template <typename F>
    vx_raw_code_t *build(Scope &scope, F body, PassLog *log = nullptr) {
        scope.s.stack_size = 0;
        for (int pass = VX_PASS_SCOPE; pass <= VX_PASS_CODE_SIZE; pass++) {
            vx_emit_bc_start_pass(emit, (pass_kind_t)pass, &scope.s);
            body(emit);
            if (log) {
                log->bytecode_sizes.push_back(emit->bytecode_offset);
            }
            vx_emit_bc_end_pass(emit);
        }
        if (log) {
            log->alloc_after_pass3 = emit->code_alloc;
        }
        for (;;) {
            vx_emit_bc_start_pass(emit, VX_PASS_EMIT, &scope.s);
            body(emit);
            if (log) {
                log->bytecode_sizes.push_back(emit->bytecode_offset);
                log->pass4_runs++;
            }
            if (vx_emit_bc_end_pass(emit)) {
                break;
            }
        }
        return scope.s.raw_code;
    }

    // The module context of everything built so far, in the current globals.
    vx_module_context_t *context() {
        if (ctx == nullptr) {
            ctx = m_new0(vx_module_context_t, 1);
            ctx->module.base.type = &vx_type_module;
            ctx->module.globals = VX_STATE_THREAD(dict_globals);
            vx_emit_common_make_constants(&common, &ctx->constants);
            n_qstr_in_tables = common.qstr_map.used;
        }
        return ctx;
    }

    vx_obj_t function(vx_raw_code_t *rc, const vx_obj_t *def_args = nullptr) {
        vx_module_context_t *c = context();
        // The tables are made once: build every function before the first call.
        EXPECT_EQ(common.qstr_map.used, n_qstr_in_tables);
        (void)c;
        return vx_make_function_from_proto_fun(rc, context(), def_args);
    }

    std::string disassemble(vx_raw_code_t *rc, bool recursive = false) {
        vstr_t vstr;
        vx_print_t print;
        vstr_init_print(&vstr, 64, &print);
        vx_bytecode_print(&print, rc, &context()->constants, recursive);
        std::string s(vstr.buf, vstr.len);
        vstr_clear(&vstr);
        return s;
    }

    size_t qstr_index(const char *s) {
        return vx_emit_common_use_qstr(&common, qstr_from_str(s));
    }
};

// Short names for emitter operations, so that hand-written functions read
// like the bytecode they produce.
struct Em {
    emit_t *e;
    void line(size_t l) { vx_emit_bc_set_source_line(e, l); }
    void lab(size_t l) { vx_emit_bc_label_assign(e, l); }
    void ld(size_t n) { vx_emit_bc_load_local(e, VX_QSTR_, n, VX_EMIT_IDOP_LOCAL_FAST); }
    void st(size_t n) { vx_emit_bc_store_local(e, VX_QSTR_, n, VX_EMIT_IDOP_LOCAL_FAST); }
    void ld_deref(size_t n) { vx_emit_bc_load_local(e, VX_QSTR_, n, VX_EMIT_IDOP_LOCAL_DEREF); }
    void st_deref(size_t n) { vx_emit_bc_store_local(e, VX_QSTR_, n, VX_EMIT_IDOP_LOCAL_DEREF); }
    void del(size_t n) { vx_emit_bc_delete_local(e, VX_QSTR_, n, VX_EMIT_IDOP_LOCAL_FAST); }
    void num(vx_int_t v) { vx_emit_bc_load_const_small_int(e, v); }
    void none() { vx_emit_bc_load_const_tok(e, 15); }
    void truth(bool b) { vx_emit_bc_load_const_tok(e, b ? 16 : 14); }
    void null() { vx_emit_bc_load_null(e); }
    void obj(vx_obj_t o) { vx_emit_bc_load_const_obj(e, o); }
    void str(const char *s) { vx_emit_bc_load_const_str(e, qstr_from_str(s)); }
    void glob(const char *name) { vx_emit_bc_load_global(e, qstr_from_str(name), VX_EMIT_IDOP_GLOBAL_GLOBAL); }
    void st_glob(const char *name) { vx_emit_bc_store_global(e, qstr_from_str(name), VX_EMIT_IDOP_GLOBAL_GLOBAL); }
    void op(vx_binary_op_t o) { vx_emit_bc_binary_op(e, o); }
    void unop(vx_unary_op_t o) { vx_emit_bc_unary_op(e, o); }
    void pop() { vx_emit_bc_pop_top(e); }
    void dup() { vx_emit_bc_dup_top(e); }
    void jmp(size_t l) { vx_emit_bc_jump(e, l); }
    void jf(size_t l) { vx_emit_bc_pop_jump_if(e, false, l); }
    void jt(size_t l) { vx_emit_bc_pop_jump_if(e, true, l); }
    void call(size_t n, size_t n_kw = 0) { vx_emit_bc_call_function(e, n, n_kw, false); }
    void ret() { vx_emit_bc_return_value(e); }
    void tuple(size_t n) { vx_emit_bc_build(e, n, VX_EMIT_BUILD_TUPLE); }
    void raise(size_t n) { vx_emit_bc_raise_varargs(e, n); }
    // try: ... except <class global>: (handler entry pushes the exception)
    void setup_except(size_t l) { vx_emit_bc_setup_block(e, l, VX_EMIT_SETUP_BLOCK_EXCEPT); }
    void setup_finally(size_t l) { vx_emit_bc_setup_block(e, l, VX_EMIT_SETUP_BLOCK_FINALLY); }
    void end_finally() { vx_emit_bc_end_finally(e); }
    void pop_except_jump(size_t l) { vx_emit_bc_pop_except_jump(e, l); }
};

// The bytes of a raw code's bytecode, prelude included.
inline std::vector<byte> code_bytes(const vx_raw_code_t *rc) {
    return std::vector<byte>(rc->fun_data, rc->fun_data + rc->fun_data_len);
}

// The instructions only.
inline std::vector<byte> opcode_bytes(const vx_raw_code_t *rc) {
    vx_bc_prelude_t prelude;
    vx_bc_prelude_decode(rc->fun_data, &prelude);
    return std::vector<byte>(prelude.opcodes, rc->fun_data + rc->fun_data_len);
}

// Calls fun; returns the raised exception, or null with the result in *ret.
inline vx_obj_t call_fun(vx_obj_t fun, std::vector<vx_obj_t> args, vx_obj_t *ret, size_t n_kw = 0) {
    return catch_raise([&] { *ret = vx_call_function_n_kw(fun, args.size() - 2 * n_kw, n_kw, args.data()); });
}
