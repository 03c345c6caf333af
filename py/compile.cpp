// The compiler: walks the parse tree once per pass and scope and drives the
// bytecode emitter. Pass 1 finds scopes and identifiers; passes 2 to 4 size
// the stack, size the code and write it.
#include <cstring>

#include "py/compile.h"
#include "py/emit.h"
#include "py/emitglue.h"
#include "py/lexer.h"
#include "py/objexcept.h"
#include "py/objfun.h"
#include "py/parse.h"
#include "py/runtime.h"
#include "py/scope.h"
#include "py/stackctrl.h"
#include "py/vxstate.h"

// ---- Parse nodes -----------------------------------------------------------------

namespace {

// A node is one word. Zero means no node, an odd word is a small integer, a word whose low two
// bits are 10 is a leaf with its kind in the low four bits, and a nonzero word with both low bits
// clear is a pointer to a struct node. The helpers below look at these bits alone, so struct nodes
// must lie at addresses divisible by four.
typedef vx_parse_node_t pn_t;
typedef vx_parse_node_struct_t pns_t;

inline bool pn_is_null(pn_t pn) {
    return pn == 0;
}
inline bool pn_is_small_int(pn_t pn) {
    return (pn & 1) != 0;
}
inline bool pn_is_struct(pn_t pn) {
    return pn != 0 && (pn & 3) == 0;
}
// Small integers count as leaves here, since their low bit is set: 15 & 3 is 3. A caller that
// wants an identifier, string or token has to rule them out first, as c_assign and compile_node
// do, because pn_leaf_arg reads a different layout.
inline bool pn_is_leaf(pn_t pn) {
    return pn != 0 && (pn & 3) != 0;
}
// Identifier, string and token leaves share the low bits 10 and differ in the two above them: 0x2,
// 0x6 and 0xa. The word 0x52 is therefore the identifier whose qstr is 5, and 0x5a is the token
// numbered 5.
inline bool pn_is_id(pn_t pn) {
    return (pn & 0xf) == 0x2;
}
inline bool pn_is_str(pn_t pn) {
    return (pn & 0xf) == 0x6;
}
inline bool pn_is_token(pn_t pn) {
    return (pn & 0xf) == 0xa;
}
// Compares the whole word, so kind and token number are tested together: token 5 has to be exactly
// (5 << 4) | 0xa = 0x5a. Null, struct nodes and small integers differ in the low bits and give
// false without a test of their own.
inline bool pn_is_token_kind(pn_t pn, unsigned tok) {
    return pn == (((pn_t)tok << 4) | 0xa);
}
// Valid for identifier, string and token leaves: it drops the four kind bits and leaves the qstr
// or token number, so 0x5a gives 5. A small integer has just one tag bit and needs
// pn_small_int_value.
inline size_t pn_leaf_arg(pn_t pn) {
    return pn >> 4;
}
// The shift is done on the signed type, so negative values keep their sign: the word 15 holds 7
// and the word for -5 holds -3.
inline vx_int_t pn_small_int_value(pn_t pn) {
    return ((vx_int_t)pn) >> 1;
}
inline pns_t *pn_struct(pn_t pn) {
    return reinterpret_cast<pns_t *>(pn);
}
// One field holds both the rule and the number of children, the rule in the low eight bits and the
// count above them: 0x0305 is rule 5 with 3 children.
inline unsigned pns_kind(const pns_t *pns) {
    return pns->kind_num_nodes & 0xff;
}
inline size_t pns_num(const pns_t *pns) {
    return pns->kind_num_nodes >> 8;
}
// Null and leaves give false before the node is dereferenced, so an optional child can be tested
// without asking first whether it is there.
inline bool pn_is_struct_kind(pn_t pn, unsigned kind) {
    return pn_is_struct(pn) && pns_kind(pn_struct(pn)) == kind;
}
inline pn_t pn_from_struct(pns_t *pns) {
    return reinterpret_cast<pn_t>(pns);
}

} // namespace

// ---- Compiler state ------------------------------------------------------------------

#define INVALID_LABEL (0xffff)

// How c_assign treats a target. ASSIGN_STORE evaluates the target's base and stores into it. An
// augmented assignment uses the other two in turn: ASSIGN_AUG_LOAD evaluates base and index once,
// leaves them on the stack and loads the old value; ASSIGN_AUG_STORE stores through those same
// words without evaluating them again.
enum {
    ASSIGN_STORE = 0,
    ASSIGN_AUG_LOAD = 1,
    ASSIGN_AUG_STORE = 2,
};

// The state the handlers share during one compilation. It is a zeroed local of
// vx_compile_with_raw_code. compile_scope sets the pass, the scope and the label counter for each
// scope, while the loop and exception fields rise and fall with the nesting of the statements
// being walked.
struct compiler_t {
    uint8_t is_repl;
    uint8_t pass;
    // Set once a * parameter has been passed. Pass 1 reads it to tell positional from keyword-only
    // parameters, and compile_funcdef_lambdef uses it again while emitting defaults, after saving
    // the outer value.
    uint8_t have_star;
    // Null until the first syntax error. The driver tests it before starting another scope or
    // pass, and raises it after freeing what it has built.
    vx_obj_t compile_error;
    // Zero stands for not known yet. An error on a leaf has no line of its own, so
    // compile_generic_all_nodes or the driver fills it in from an enclosing node.
    size_t compile_error_line;
    uint next_label;
    uint16_t num_dict_params;
    uint16_t num_default_params;
    // The label of the innermost loop, or INVALID_LABEL outside a loop. In an iterator loop the
    // break label also carries the VX_EMIT_BREAK_FROM_FOR bit, so it need not be a bare label
    // number.
    uint16_t break_label;
    uint16_t continue_label;
    // The number of open exception blocks in this scope. The next field holds what it was when the
    // innermost loop began, and the difference is how many blocks a break or continue has to
    // unwind.
    uint16_t cur_except_level;
    uint16_t break_continue_except_level;
    // The scopes in the order of discovery, the module first. A parent comes before the scopes
    // found inside it, which the name checks of pass 1 and scope_compute_things depend on.
    scope_t *scope_head;
    scope_t *scope_tail; // last of the list, where new scopes are appended
    scope_t *scope_cur;
    emit_t *emit;
    vx_emit_common_t emit_common;
};

static void compile_node(compiler_t *comp, pn_t pn);

// Records the first compile error; compilation continues to the end of the
// current construct but no later pass or scope starts.
static void compile_syntax_error(compiler_t *comp, pn_t pn, vx_rom_error_text_t msg) {
    // The first error is kept and later ones are ignored. The function returns normally, so a
    // handler that cannot go on after reporting an error has to return by itself.
    if (comp->compile_error == VX_OBJ_NULL) {
        comp->compile_error = vx_obj_new_exception_msg(&vx_type_SyntaxError, msg);
        if (pn_is_struct(pn)) {
            comp->compile_error_line = pn_struct(pn)->source_line;
        }
    }
}

// The walk must ask for labels in the same order in each pass, so that a label has the same number
// throughout. Taking one under a test of the pass would shift the numbers of those after it.
static uint comp_next_label(compiler_t *comp) {
    return comp->next_label++;
}

// The name is pasted onto vx_emit_bc_, so EMIT(pop_top) calls vx_emit_bc_pop_top. Handlers make
// these calls in pass 1 as well as in the later ones; the emitter learns which pass it is in from
// start_pass.
#define EMIT(fun) (vx_emit_bc_##fun(comp->emit))
#define EMIT_ARG(fun, ...) (vx_emit_bc_##fun(comp->emit, __VA_ARGS__))

// ---- Identifiers ----------------------------------------------------------------------

// Loads, stores or deletes a name according to how its scope resolved it.
static void compile_id_op(compiler_t *comp, qstr qst, int op) {
    // op is 0 to load, 1 to store and 2 to delete. This is reached after pass 1, through
    // compile_load_id, compile_store_id and compile_delete_id, when the kinds have been settled.
    id_info_t *id = scope_find(comp->scope_cur, qst);
    if (id == nullptr) {
        // Only happens for names a later pass sees first (never in pass 1).
        id = scope_find_or_add_id(comp->scope_cur, qst, ID_INFO_KIND_GLOBAL_EXPLICIT);
    }
    switch (id->kind) {
        // These kinds use the by-name form. A function's plain implicit globals do not come here,
        // because scope_compute_things has already turned them into the explicit kind handled
        // below.
        case ID_INFO_KIND_GLOBAL_IMPLICIT:
        case ID_INFO_KIND_GLOBAL_IMPLICIT_ASSIGNED:
        case ID_INFO_KIND_UNDECIDED:
            if (op == 0) {
                EMIT_ARG(load_global, qst, VX_EMIT_IDOP_GLOBAL_NAME);
            } else if (op == 1) {
                EMIT_ARG(store_global, qst, VX_EMIT_IDOP_GLOBAL_NAME);
            } else {
                EMIT_ARG(delete_global, qst, VX_EMIT_IDOP_GLOBAL_NAME);
            }
            break;
        case ID_INFO_KIND_GLOBAL_EXPLICIT:
            if (op == 0) {
                EMIT_ARG(load_global, qst, VX_EMIT_IDOP_GLOBAL_GLOBAL);
            } else if (op == 1) {
                EMIT_ARG(store_global, qst, VX_EMIT_IDOP_GLOBAL_GLOBAL);
            } else {
                EMIT_ARG(delete_global, qst, VX_EMIT_IDOP_GLOBAL_GLOBAL);
            }
            break;
        // The slot number comes from scope_compute_things and means nothing before that has run.
        case ID_INFO_KIND_LOCAL:
            if (op == 0) {
                EMIT_ARG(load_local, qst, id->local_num, VX_EMIT_IDOP_LOCAL_FAST);
            } else if (op == 1) {
                EMIT_ARG(store_local, qst, id->local_num, VX_EMIT_IDOP_LOCAL_FAST);
            } else {
                EMIT_ARG(delete_local, qst, id->local_num, VX_EMIT_IDOP_LOCAL_FAST);
            }
            break;
        default: // CELL, FREE
            if (op == 0) {
                EMIT_ARG(load_local, qst, id->local_num, VX_EMIT_IDOP_LOCAL_DEREF);
            } else if (op == 1) {
                EMIT_ARG(store_local, qst, id->local_num, VX_EMIT_IDOP_LOCAL_DEREF);
            } else {
                EMIT_ARG(delete_local, qst, id->local_num, VX_EMIT_IDOP_LOCAL_DEREF);
            }
            break;
    }
}

// In pass 1 a read records the name as an implicit global and no more: a binding further down may
// still claim it, or an enclosing function may own it. The driver looks for such an owner once the
// whole scope has been walked.
static void compile_load_id(compiler_t *comp, qstr qst) {
    if (comp->pass == VX_PASS_SCOPE) {
        scope_find_or_add_id(comp->scope_cur, qst, ID_INFO_KIND_GLOBAL_IMPLICIT);
    } else {
        compile_id_op(comp, qst, 0);
    }
}

// A store counts as a binding. Pass 1 therefore asks for an entry fit for modification, not the
// implicit global that a read gets; the instruction itself is chosen in the later passes.
static void compile_store_id(compiler_t *comp, qstr qst) {
    if (comp->pass == VX_PASS_SCOPE) {
        vx_emit_common_get_id_for_modification(comp->scope_cur, qst);
    } else {
        compile_id_op(comp, qst, 1);
    }
}

// Deleting a name binds it in its scope just as storing does, so pass 1 treats the two alike.
static void compile_delete_id(compiler_t *comp, qstr qst) {
    if (comp->pass == VX_PASS_SCOPE) {
        vx_emit_common_get_id_for_modification(comp->scope_cur, qst);
    } else {
        compile_id_op(comp, qst, 2);
    }
}

// ---- Helpers over node lists ----------------------------------------------------------

// Compiles each child; stops after one that raised an error, recording its line.
static void compile_generic_all_nodes(compiler_t *comp, pns_t *pns) {
    // The test after each child is what ends a block at its first failing statement. A line
    // already recorded by compile_syntax_error is kept, since it comes from a node at or below
    // this child; a zero is replaced by the child's own line.
    size_t num_nodes = pns_num(pns);
    for (size_t i = 0; i < num_nodes; i++) {
        compile_node(comp, pns->nodes[i]);
        if (comp->compile_error != VX_OBJ_NULL) {
            if (comp->compile_error_line == 0 && pn_is_struct(pns->nodes[i])) {
                comp->compile_error_line = pn_struct(pns->nodes[i])->source_line;
            }
            return;
        }
    }
}

// Opens an exception block whose handler is at label, and keeps the deepest nesting seen in
// exc_stack_size: a try inside a try gives 2, even if both are closed long before the scope ends.
// The caller has to lower the level again with compile_decrease_except_level once the handler code
// has been emitted.
static void compile_increase_except_level(compiler_t *comp, uint label, int kind) {
    EMIT_ARG(setup_block, label, kind);
    comp->cur_except_level += 1;
    if (comp->cur_except_level > comp->scope_cur->exc_stack_size) {
        comp->scope_cur->exc_stack_size = comp->cur_except_level;
    }
}

// Changes the count alone; the instructions that end the block are emitted by the caller. The
// maximum in exc_stack_size stays as it is.
static void compile_decrease_except_level(compiler_t *comp) {
    comp->cur_except_level -= 1;
}

// Makes a scope as a child of the one being compiled and appends it to the list. The driver's pass
// 1 loop is walking that list at the time, so the same loop reaches the new scope later. For the
// module scope the parent is null, as no scope is current yet. The driver frees the scopes at the
// end.
static scope_t *scope_new_and_link(compiler_t *comp, scope_kind_t kind, pn_t pn, uint16_t emit_options) {
    scope_t *scope = scope_new(kind, pn, emit_options);
    scope->parent = comp->scope_cur;
    scope->next = nullptr;
    if (comp->scope_head == nullptr) {
        comp->scope_head = scope;
    } else {
        comp->scope_tail->next = scope;
    }
    comp->scope_tail = scope;
    return scope;
}

// Applies f to every node of pn as a list of rule pn_list_kind.
static void apply_to_single_or_list(compiler_t *comp, pn_t pn, unsigned pn_list_kind,
                                    void (*f)(compiler_t *, pn_t)) {
    // A list of one item arrives collapsed to the item itself, and an empty list as null. So f is
    // called for each child of a list node, once for a lone item, and not at all for null.
    if (pn_is_struct_kind(pn, pn_list_kind)) {
        pns_t *pns = pn_struct(pn);
        size_t num_nodes = pns_num(pns);
        for (size_t i = 0; i < num_nodes; i++) {
            f(comp, pns->nodes[i]);
        }
    } else if (!pn_is_null(pn)) {
        f(comp, pn);
    }
}

// Items of a tuple display (testlist and friends), with a possible star.
// A long display is built in tuples of TUPLE_STACK_ITEMS joined by +, so it
// needs no more frame than a short one.
#define TUPLE_STACK_ITEMS (64)
static void compile_generic_tuple(compiler_t *comp, pns_t *pns) {
    // With 130 items the first round builds a tuple of 64, the second builds 64 more and adds
    // them, and the third builds the last 2 and adds them. The test comes after the body so that a
    // node without items still yields an empty tuple.
    size_t total = pns_num(pns);
    size_t done = 0;
    do {
        size_t n = total - done < TUPLE_STACK_ITEMS ? total - done : TUPLE_STACK_ITEMS;
        for (size_t i = 0; i < n; i++) {
            compile_node(comp, pns->nodes[done + i]);
        }
        EMIT_ARG(build, n, VX_EMIT_BUILD_TUPLE);
        if (done != 0) {
            EMIT_ARG(binary_op, VX_BINARY_OP_ADD);
        }
        done += n;
    } while (done < total);
}

// ---- Conditional branches ---------------------------------------------------------------

// Compiles pn as a jump to label taken when its truth equals jump_if.
static void c_if_cond(compiler_t *comp, pn_t pn, bool jump_if, int label) {
    // Nested and/or/not conditions recurse here without passing compile_node.
    vx_cstack_check();
    // A constant condition is settled here and leaves no test in the code. Constant false with
    // jump_if false becomes a plain jump; with jump_if true it emits nothing and control falls
    // through.
    if (vx_parse_node_is_const_false(pn)) {
        if (jump_if == false) {
            EMIT_ARG(jump, label);
        }
        return;
    } else if (vx_parse_node_is_const_true(pn)) {
        if (jump_if == true) {
            EMIT_ARG(jump, label);
        }
        return;
    } else if (pn_is_struct(pn)) {
        pns_t *pns = pn_struct(pn);
        int n = (int)pns_num(pns);
        if (pns_kind(pns) == RULE_or_test) {
            // For a or b with jump_if false, a true operand settles the matter early: a jumps to
            // the local label2 when true, and the last operand jumps to label when false. a and b
            // with jump_if true is the mirror image, which is why both use the block at
            // and_or_logic1.
            if (jump_if == false) {
            and_or_logic1:;
                uint label2 = comp_next_label(comp);
                for (int i = 0; i < n - 1; i++) {
                    c_if_cond(comp, pns->nodes[i], !jump_if, label2);
                }
                c_if_cond(comp, pns->nodes[n - 1], jump_if, label);
                EMIT_ARG(label_assign, label2);
            } else {
            and_or_logic2:
                // Here one operand is enough to take the jump, so each tests against label
                // directly: a or b with jump_if true jumps as soon as a is true, a and b with
                // jump_if false as soon as a is false.
                for (int i = 0; i < n; i++) {
                    c_if_cond(comp, pns->nodes[i], jump_if, label);
                }
            }
            return;
        } else if (pns_kind(pns) == RULE_and_test) {
            if (jump_if == false) {
                goto and_or_logic2;
            } else {
                goto and_or_logic1;
            }
        } else if (pns_kind(pns) == RULE_not_test_2) {
            // A not emits nothing itself; the wanted truth value is turned round instead, so not
            // (a or b) still gets its short-circuit jumps.
            c_if_cond(comp, pns->nodes[0], !jump_if, label);
            return;
        }
    }
    // Anything else is evaluated and the jump pops its value, so the stack is at its old depth on
    // both paths.
    compile_node(comp, pn);
    EMIT_ARG(pop_jump_if, jump_if, label);
}

// ---- Assignment targets -------------------------------------------------------------------

static void c_assign(compiler_t *comp, pn_t pn, int kind);

// base.trailers...[i] or .name as a target.
static void c_assign_atom_expr(compiler_t *comp, pns_t *pns, int assign_kind) {
    // For a.b[i] the first child and the trailers before the last are loaded as an ordinary
    // expression, and the last trailer says how to store. A lone trailer has no list around it and
    // is used as it stands. For ASSIGN_AUG_STORE nothing is loaded, since base and index are still
    // on the stack.
    if (pn_is_struct(pns->nodes[1])) {
        pns_t *pns1 = pn_struct(pns->nodes[1]);
        if (pns_kind(pns1) == RULE_atom_expr_trailers) {
            size_t n1 = pns_num(pns1) - 1;
            if (assign_kind != ASSIGN_AUG_STORE) {
                compile_node(comp, pns->nodes[0]);
                for (size_t i = 0; i < n1; i++) {
                    compile_node(comp, pns1->nodes[i]);
                }
            }
            pn_t last = pns1->nodes[n1];
            if (!pn_is_struct(last)) {
                goto cannot_assign;
            }
            pns1 = pn_struct(last);
        } else if (assign_kind != ASSIGN_AUG_STORE) {
            compile_node(comp, pns->nodes[0]);
        }
        if (pns_kind(pns1) == RULE_trailer_bracket) {
            if (assign_kind == ASSIGN_AUG_STORE) {
                // The stack holds base, index, result. Rotating the top word down two places gives
                // result, base, index, the same order in which a plain store builds them up.
                EMIT(rot_three);
                EMIT_ARG(subscr, VX_EMIT_SUBSCR_STORE);
            } else {
                compile_node(comp, pns1->nodes[0]);
                if (assign_kind == ASSIGN_AUG_LOAD) {
                    // The load uses up one copy of base and index, and the other waits for the
                    // store. For a[i] += 1 the stack goes from a, i to a, i, a, i and then to a,
                    // i, old value.
                    EMIT(dup_top_two);
                    EMIT_ARG(subscr, VX_EMIT_SUBSCR_LOAD);
                } else {
                    EMIT_ARG(subscr, VX_EMIT_SUBSCR_STORE);
                }
            }
            return;
        } else if (pns_kind(pns1) == RULE_trailer_period) {
            // An attribute needs just its base. ASSIGN_AUG_LOAD duplicates it ahead of the load,
            // and ASSIGN_AUG_STORE swaps base, result into result, base, the order a plain store
            // has.
            qstr attr = pn_leaf_arg(pns1->nodes[0]);
            if (assign_kind == ASSIGN_AUG_LOAD) {
                EMIT(dup_top);
                EMIT_ARG(attr, attr, VX_EMIT_ATTR_LOAD);
            } else {
                if (assign_kind == ASSIGN_AUG_STORE) {
                    EMIT(rot_two);
                }
                EMIT_ARG(attr, attr, VX_EMIT_ATTR_STORE);
            }
            return;
        }
    }
cannot_assign:
    compile_syntax_error(comp, pn_from_struct(pns), VX_ERROR_TEXT("can't assign to expression"));
}

// Unpacks the value into the targets (node_head first, then the list tail).
static void c_assign_tuple(compiler_t *comp, size_t num_tail, pn_t *nodes_tail) {
    uint num_head = 0;
    // Find a starred target.
    uint have_star_index = (uint)-1;
    // The star has to be found before a target is stored, because the unpack instruction comes
    // first and must know the split. For a, *b, c that is 1 target before and 1 after; with no
    // star, unpack_sequence asks for exactly num_tail values.
    for (size_t i = 0; i < num_tail; i++) {
        if (pn_is_struct_kind(nodes_tail[i], RULE_star_expr)) {
            if (have_star_index == (uint)-1) {
                // The operand packs the targets before the star into 8 bits.
                if (i > 0xff || num_tail - i - 1 > 0xffffff) {
                    compile_syntax_error(comp, nodes_tail[i],
                                         VX_ERROR_TEXT("too many expressions in star-unpacking assignment"));
                    return;
                }
                EMIT_ARG(unpack_ex, (uint)i, (uint)(num_tail - i - 1));
                have_star_index = (uint)i;
            } else {
                compile_syntax_error(comp, nodes_tail[i], VX_ERROR_TEXT("multiple *x in assignment"));
                return;
            }
        }
    }
    (void)num_head;
    if (have_star_index == (uint)-1) {
        EMIT_ARG(unpack_sequence, (uint)num_tail);
    }
    // Targets are stored from the left, so the unpack instruction has to leave the first value on
    // top. For the starred one the node inside the star is the target, and it takes the list
    // gathered for it.
    for (size_t i = 0; i < num_tail; i++) {
        if (i == have_star_index) {
            c_assign(comp, pn_struct(nodes_tail[i])->nodes[0], ASSIGN_STORE);
        } else {
            c_assign(comp, nodes_tail[i], ASSIGN_STORE);
        }
    }
}

// Compiles a store to target pn (or the load and store of an augmented
// assignment).
static void c_assign(compiler_t *comp, pn_t pn, int assign_kind) {
    // Nested tuple and list targets recurse here.
    vx_cstack_check();
    if (pn_is_null(pn)) {
        goto cannot_assign;
    }
    // Of the leaves, just an identifier can be a target; strings and tokens such as None are
    // refused. A name puts no base on the stack, so the store of an augmented assignment needs no
    // rotation for it.
    if (pn_is_leaf(pn) && !pn_is_small_int(pn)) {
        if (pn_is_id(pn)) {
            qstr arg = pn_leaf_arg(pn);
            if (assign_kind == ASSIGN_AUG_LOAD) {
                compile_load_id(comp, arg);
            } else {
                compile_store_id(comp, arg);
            }
            return;
        }
        goto cannot_assign;
    }
    if (pn_is_small_int(pn)) {
        goto cannot_assign;
    }
    {
        pns_t *pns = pn_struct(pn);
        switch (pns_kind(pns)) {
            case RULE_atom_expr_normal:
                c_assign_atom_expr(comp, pns, assign_kind);
                return;
            case RULE_testlist_star_expr:
            case RULE_exprlist:
                // Several targets cannot be augmented: a, b += 1 is refused here, and the
                // bracketed and parenthesised lists below make the same test.
                if (assign_kind != ASSIGN_STORE) {
                    goto cannot_assign;
                }
                c_assign_tuple(comp, pns_num(pns), pns->nodes);
                return;
            case RULE_atom_paren:
                if (pn_is_null(pns->nodes[0])) {
                    goto cannot_assign;
                }
                pn = pns->nodes[0];
                if (pn_is_struct_kind(pn, RULE_testlist_comp)) {
                    if (assign_kind != ASSIGN_STORE) {
                        goto cannot_assign;
                    }
                    pns = pn_struct(pn);
                    goto testlist_comp;
                }
                // A parenthesised single target.
                c_assign(comp, pn, assign_kind);
                return;
            case RULE_atom_bracket:
                if (assign_kind != ASSIGN_STORE) {
                    goto cannot_assign;
                }
                // Empty brackets are a valid target and unpack zero values, so [] = v still checks
                // at run time that v is empty. Empty parentheses are refused above.
                if (pn_is_null(pns->nodes[0])) {
                    c_assign_tuple(comp, 0, nullptr);
                    return;
                }
                if (pn_is_struct_kind(pns->nodes[0], RULE_testlist_comp)) {
                    pns = pn_struct(pns->nodes[0]);
                    goto testlist_comp;
                }
                // A single target in brackets unpacks a sequence of one, so [a] = v differs from
                // (a) = v, which stores v itself.
                c_assign_tuple(comp, 1, &pns->nodes[0]);
                return;
            default:
                goto cannot_assign;
        }
    testlist_comp:
        // A generator expression is no target.
        if (pns_num(pns) == 2 && pn_is_struct_kind(pns->nodes[1], RULE_comp_for)) {
            goto cannot_assign;
        }
        c_assign_tuple(comp, pns_num(pns), pns->nodes);
        return;
    }
cannot_assign:
    compile_syntax_error(comp, pn, VX_ERROR_TEXT("can't assign to expression"));
}

// ---- Functions, lambdas and classes ----------------------------------------------------------

// Makes the function (or closure) for this_scope in the enclosing scope; the
// defaults, if any, are already on the stack.
static void close_over_variables_etc(compiler_t *comp, scope_t *this_scope, int n_pos_defaults, int n_kw_defaults) {
    // The counts go into the new function's scope as well as into the instruction below, because
    // the function's own code is produced later, from that scope.
    this_scope->num_def_pos_args = (uint16_t)n_pos_defaults;
    if (n_kw_defaults > 0) {
        this_scope->scope_flags |= VX_SCOPE_FLAG_DEFKWARGS;
    }
    // Pushes the cells the new function closes over, in the order of the enclosing scope's
    // id_info. scope_compute_things numbers the function's free variables with the same double
    // loop, so the first cell pushed fills the first slot; a change of order in one must be made
    // in the other. In pass 1 the new scope is still empty and no cell is found. Module names are
    // globals and need no cells.
    int nfree = 0;
    if (comp->scope_cur->kind != SCOPE_MODULE) {
        for (int i = 0; i < comp->scope_cur->id_info_len; i++) {
            id_info_t *id = &comp->scope_cur->id_info[i];
            if (id->kind == ID_INFO_KIND_CELL || id->kind == ID_INFO_KIND_FREE) {
                for (int j = 0; j < this_scope->id_info_len; j++) {
                    id_info_t *id2 = &this_scope->id_info[j];
                    if (id2->kind == ID_INFO_KIND_FREE && id->qst == id2->qst) {
                        // The cell itself, not its content.
                        EMIT_ARG(load_local, id->qst, id->local_num, VX_EMIT_IDOP_LOCAL_FAST);
                        nfree += 1;
                    }
                }
            }
        }
    }
    if (nfree > 0xff) {
        // The closure instruction counts its cells in one byte.
        compile_syntax_error(comp, this_scope->pn, VX_ERROR_TEXT("too many closed-over variables"));
        return;
    }
    if (nfree == 0) {
        EMIT_ARG(make_function, this_scope, n_pos_defaults, n_kw_defaults);
    } else {
        EMIT_ARG(make_closure, this_scope, nfree, n_pos_defaults, n_kw_defaults);
    }
}

// Compiles the default of one parameter while walking the list in order.
static void compile_funcdef_lambdef_param(compiler_t *comp, pn_t pn) {
    // Defaults are evaluated where the definition stands, so they are compiled in the enclosing
    // scope. A bare name is a leaf and has no rule; (unsigned)-1 stands for that and matches none
    // of the rules tested below.
    unsigned pn_kind;
    if (pn_is_id(pn)) {
        pn_kind = (unsigned)-1;
    } else {
        pn_kind = pns_kind(pn_struct(pn));
    }
    if (pn_kind == RULE_typedargslist_star || pn_kind == RULE_varargslist_star) {
        comp->have_star = true;
    } else if (pn_kind == RULE_typedargslist_dbl_star || pn_kind == RULE_varargslist_dbl_star) {
        // Nothing to do.
    } else {
        pn_t pn_id;
        pn_t pn_equal;
        if (pn_kind == (unsigned)-1) {
            pn_id = pn;
            pn_equal = 0;
        } else if (pn_kind == RULE_typedargslist_name) {
            pns_t *pns = pn_struct(pn);
            pn_id = pns->nodes[0];
            pn_equal = pns->nodes[2];
        } else {
            // RULE_varargslist_name
            pns_t *pns = pn_struct(pn);
            pn_id = pns->nodes[0];
            pn_equal = pns->nodes[1];
        }
        // The order of defaults matters for the positional part alone: f(a=1, b) is refused, while
        // f(a=1, *, b) passes because b can be given by keyword.
        if (pn_is_null(pn_equal)) {
            if (!comp->have_star && comp->num_default_params != 0) {
                compile_syntax_error(comp, pn, VX_ERROR_TEXT("non-default argument follows default argument"));
                return;
            }
        } else {
            if (comp->have_star) {
                comp->num_dict_params += 1;
                if (comp->num_dict_params == 1) {
                    // The positional defaults become a tuple (or null), then a map.
                    if (comp->num_default_params > 0) {
                        EMIT_ARG(build, comp->num_default_params, VX_EMIT_BUILD_TUPLE);
                    } else {
                        EMIT(load_null);
                    }
                    EMIT_ARG(build, 0, VX_EMIT_BUILD_MAP);
                }
                // The value goes first and the name second, as store_map takes them. For def
                // f(a=1, *, b=2) the stack comes to hold the tuple (1,) and above it a map with 2
                // under 'b'.
                compile_node(comp, pn_equal);
                EMIT_ARG(load_const_str, pn_leaf_arg(pn_id));
                EMIT(store_map);
            } else {
                comp->num_default_params += 1;
                compile_node(comp, pn_equal);
            }
        }
    }
}

// Emits the defaults and then the function. Before close_over_variables_etc the stack holds either
// no defaults at all or two words, the positional tuple and the keyword map, one of which may be
// null. The walk over the parameters makes both words as soon as a keyword-only default turns up;
// otherwise they are completed below.
static void compile_funcdef_lambdef(compiler_t *comp, scope_t *scope, pn_t pn_params, unsigned pn_list_kind) {
    // Definitions nest: save the state of an outer one.
    uint8_t orig_have_star = comp->have_star;
    uint16_t orig_num_dict_params = comp->num_dict_params;
    uint16_t orig_num_default_params = comp->num_default_params;
    comp->have_star = false;
    comp->num_dict_params = 0;
    comp->num_default_params = 0;
    apply_to_single_or_list(comp, pn_params, pn_list_kind, compile_funcdef_lambdef_param);
    if (comp->compile_error != VX_OBJ_NULL) {
        return;
    }
    // Positional defaults alone: f(a=1, b=2) has pushed 1 and 2, which become a tuple of two, and
    // a null takes the place of the keyword map.
    if (comp->num_default_params > 0 && comp->num_dict_params == 0) {
        EMIT_ARG(build, comp->num_default_params, VX_EMIT_BUILD_TUPLE);
        EMIT(load_null);
    }
    close_over_variables_etc(comp, scope, comp->num_default_params, comp->num_dict_params);
    comp->have_star = orig_have_star;
    comp->num_dict_params = orig_num_dict_params;
    comp->num_default_params = orig_num_default_params;
}

// Leaves the new function on the stack; returns its name.
static qstr compile_funcdef_helper(compiler_t *comp, pns_t *pns, uint16_t emit_options) {
    // Pass 1 makes the scope and keeps its address in child slot 4 of the tree, where the later
    // passes find it. From then on the slot holds no parse node and must not be walked as one. The
    // body is not compiled here but when the driver comes to the scope in its list.
    if (comp->pass == VX_PASS_SCOPE) {
        scope_t *s = scope_new_and_link(comp, SCOPE_FUNCTION, pn_from_struct(pns), emit_options);
        pns->nodes[4] = reinterpret_cast<pn_t>(s);
    }
    scope_t *fscope = reinterpret_cast<scope_t *>(pns->nodes[4]);
    compile_funcdef_lambdef(comp, fscope, pns->nodes[1], RULE_typedargslist);
    return fscope->simple_name;
}

// Builds the call that makes a class: the build-class function, the class body as a function, the
// name, then the bases and keywords. The scope's address is kept in child slot 3 by pass 1, as
// compile_funcdef_helper does in slot 4.
static qstr compile_classdef_helper(compiler_t *comp, pns_t *pns, uint16_t emit_options) {
    if (comp->pass == VX_PASS_SCOPE) {
        scope_t *s = scope_new_and_link(comp, SCOPE_CLASS, pn_from_struct(pns), emit_options);
        pns->nodes[3] = reinterpret_cast<pn_t>(s);
    }
    EMIT(load_build_class);
    scope_t *cscope = reinterpret_cast<scope_t *>(pns->nodes[3]);
    close_over_variables_etc(comp, cscope, 0, 0);
    EMIT_ARG(load_const_str, cscope->simple_name);
    // Bases and keywords are the arguments of an ordinary call.
    pn_t parents = pns->nodes[1];
    // A node of this kind is taken as an empty argument list, so the call gets no bases.
    if (pn_is_struct_kind(parents, RULE_classdef_2)) {
        parents = 0;
    }
    // Declared in the block because the definition comes further down. A block declaration cannot
    // be static, so that function has external linkage, unlike its neighbours.
    void compile_trailer_paren_helper(compiler_t *, pn_t, bool, int);
    // The body function and the name are on the stack already, so the count starts at 2: class
    // C(A, B) becomes a call with 4 positional arguments. The star mask counts them too, so class
    // C(*x) sets bit 2.
    compile_trailer_paren_helper(comp, parents, false, 2);
    return cscope->simple_name;
}

// ---- Decorators and definitions -------------------------------------------------------------

static bool compile_built_in_decorator(compiler_t *comp, size_t name_len, pn_t *name_nodes, uint16_t *emit_options) {
    // Tells the compiler's own decorators from ordinary ones. True means the decorator has been
    // dealt with, if only by reporting an error, and the caller must emit nothing for it.
    if (pn_leaf_arg(name_nodes[0]) != VX_QSTR_ombrel) {
        return false;
    }
    if (name_len != 2) {
        compile_syntax_error(comp, name_nodes[0], VX_ERROR_TEXT("invalid ombrel decorator"));
        return true;
    }
    qstr attr = pn_leaf_arg(name_nodes[1]);
    if (attr == VX_QSTR_bytecode) {
        *emit_options = VX_EMIT_OPT_BYTECODE;
    } else {
        compile_syntax_error(comp, name_nodes[1], VX_ERROR_TEXT("invalid ombrel decorator"));
    }
    return true;
}

// Pushes the decorators from top to bottom, then the function or class, then makes one call for
// each decorator. The stack does the nesting: with @a above @b it holds a, b, f, so the first call
// gives b(f) and the second a(b(f)). The name is stored once, after the last call.
static void compile_decorated(compiler_t *comp, pns_t *pns) {
    pn_t *nodes;
    size_t n = vx_parse_node_extract_list(&pns->nodes[0], RULE_decorators, &nodes);
    uint16_t emit_options = VX_EMIT_OPT_NONE;
    int num_non_built_in = 0;
    for (size_t i = 0; i < n; i++) {
        pns_t *pns_decorator = pn_struct(nodes[i]);
        pn_t *name_nodes;
        size_t name_len = vx_parse_node_extract_list(&pns_decorator->nodes[0], RULE_dotted_name, &name_nodes);
        if (compile_built_in_decorator(comp, name_len, name_nodes, &emit_options)) {
            continue;
        }
        num_non_built_in += 1;
        compile_node(comp, name_nodes[0]);
        for (size_t j = 1; j < name_len; j++) {
            EMIT_ARG(attr, pn_leaf_arg(name_nodes[j]), VX_EMIT_ATTR_LOAD);
        }
        // The optional child is the decorator's argument list. @a.b(1) loads a, takes b from it
        // and calls that at once; what the call returns is the decorator.
        if (!pn_is_null(pns_decorator->nodes[1])) {
            compile_node(comp, pns_decorator->nodes[1]);
        }
    }
    pn_t pn_body = pns->nodes[1];
    pns_t *pns_body = pn_struct(pn_body);
    qstr body_name = 0;
    if (pns_kind(pns_body) == RULE_funcdef) {
        body_name = compile_funcdef_helper(comp, pns_body, emit_options);
    } else if (pns_kind(pns_body) == RULE_async_funcdef) {
        pns_t *pns0 = pn_struct(pns_body->nodes[0]);
        body_name = compile_funcdef_helper(comp, pns0, emit_options);
        scope_t *fscope = reinterpret_cast<scope_t *>(pns0->nodes[4]);
        // This is early enough, because the function's scope stands later in the list and has not
        // been compiled yet in pass 1. Its body needs the async flag there: compile_async_stmt
        // refuses async for and async with in a scope without it.
        fscope->scope_flags |= VX_SCOPE_FLAG_GENERATOR | VX_SCOPE_FLAG_ASYNC;
    } else {
        body_name = compile_classdef_helper(comp, pns_body, emit_options);
    }
    for (int i = 0; i < num_non_built_in; i++) {
        EMIT_ARG(call_function, 1, 0, 0);
    }
    compile_store_id(comp, body_name);
}

static void compile_funcdef(compiler_t *comp, pns_t *pns) {
    qstr fname = compile_funcdef_helper(comp, pns, VX_EMIT_OPT_NONE);
    compile_store_id(comp, fname);
}

static void compile_classdef(compiler_t *comp, pns_t *pns) {
    qstr cname = compile_classdef_helper(comp, pns, VX_EMIT_OPT_NONE);
    compile_store_id(comp, cname);
}

// ---- Simple statements --------------------------------------------------------------------

static void c_del_stmt(compiler_t *comp, pn_t pn);

// Deletes one target and calls itself for what is inside parentheses. Trailers before the last are
// loaded as an expression, so del a.b[i] loads a.b and i and then deletes the item. Empty
// parentheses and generator expressions are refused.
static void c_del_stmt(compiler_t *comp, pn_t pn) {
    vx_cstack_check();
    if (pn_is_id(pn)) {
        compile_delete_id(comp, pn_leaf_arg(pn));
        return;
    }
    if (pn_is_struct_kind(pn, RULE_atom_expr_normal)) {
        pns_t *pns = pn_struct(pn);
        compile_node(comp, pns->nodes[0]);
        if (pn_is_struct(pns->nodes[1])) {
            pns_t *pns1 = pn_struct(pns->nodes[1]);
            if (pns_kind(pns1) == RULE_atom_expr_trailers) {
                size_t n = pns_num(pns1);
                for (size_t i = 0; i < n - 1; i++) {
                    compile_node(comp, pns1->nodes[i]);
                }
                pns1 = pn_struct(pns1->nodes[n - 1]);
            }
            if (pns_kind(pns1) == RULE_trailer_bracket) {
                compile_node(comp, pns1->nodes[0]);
                EMIT_ARG(subscr, VX_EMIT_SUBSCR_DELETE);
                return;
            } else if (pns_kind(pns1) == RULE_trailer_period) {
                EMIT_ARG(attr, pn_leaf_arg(pns1->nodes[0]), VX_EMIT_ATTR_DELETE);
                return;
            }
        }
        goto cannot_delete;
    }
    if (pn_is_struct_kind(pn, RULE_atom_paren)) {
        pn = pn_struct(pn)->nodes[0];
        if (pn_is_null(pn)) {
            goto cannot_delete;
        }
        if (pn_is_struct_kind(pn, RULE_testlist_comp)) {
            pns_t *pns = pn_struct(pn);
            if (pns_num(pns) == 2 && pn_is_struct_kind(pns->nodes[1], RULE_comp_for)) {
                goto cannot_delete;
            }
            for (size_t i = 0; i < pns_num(pns); i++) {
                c_del_stmt(comp, pns->nodes[i]);
            }
            return;
        }
        c_del_stmt(comp, pn);
        return;
    }
cannot_delete:
    compile_syntax_error(comp, pn, VX_ERROR_TEXT("can't delete expression"));
}

static void compile_del_stmt(compiler_t *comp, pns_t *pns) {
    apply_to_single_or_list(comp, pns->nodes[0], RULE_exprlist, c_del_stmt);
}

static void compile_break_cont_stmt(compiler_t *comp, pns_t *pns) {
    uint16_t label;
    if (pns_kind(pns) == RULE_break_stmt) {
        label = comp->break_label;
    } else {
        label = comp->continue_label;
    }
    // Functions and comprehensions are compiled as scopes of their own and not in the middle of
    // their parent's walk, so a loop around a def does not count for a break inside the def.
    if (label == INVALID_LABEL) {
        compile_syntax_error(comp, pn_from_struct(pns), VX_ERROR_TEXT("'break'/'continue' outside loop"));
        return;
    }
    // The second argument is the number of exception blocks opened since the loop began, which the
    // jump has to leave on its way. For a break inside a try inside a with, both within the loop,
    // it is 2.
    EMIT_ARG(unwind_jump, label, comp->cur_except_level - comp->break_continue_except_level);
}

static void compile_return_stmt(compiler_t *comp, pns_t *pns) {
    // Class bodies and module code are walked with this same handler but are not function-like, so
    // a return there is refused.
    if (!SCOPE_IS_FUNC_LIKE(comp->scope_cur->kind)) {
        compile_syntax_error(comp, pn_from_struct(pns), VX_ERROR_TEXT("'return' outside function"));
        return;
    }
    if (pn_is_null(pns->nodes[0])) {
        EMIT_ARG(load_const_tok, VX_TOKEN_KW_NONE);
    } else {
        compile_node(comp, pns->nodes[0]);
    }
    EMIT(return_value);
}

// The yield expression leaves the value it was resumed with. As a statement it has no use for that
// value and drops it.
static void compile_yield_stmt(compiler_t *comp, pns_t *pns) {
    compile_node(comp, pns->nodes[0]);
    EMIT(pop_top);
}

// The operand count tells the forms apart: 0 for a bare raise, 1 for raise x and 2 for raise x
// from y.
static void compile_raise_stmt(compiler_t *comp, pns_t *pns) {
    if (pn_is_null(pns->nodes[0])) {
        EMIT_ARG(raise_varargs, 0);
    } else if (pn_is_struct_kind(pns->nodes[0], RULE_raise_stmt_arg)) {
        pns = pn_struct(pns->nodes[0]);
        compile_node(comp, pns->nodes[0]);
        compile_node(comp, pns->nodes[1]);
        EMIT_ARG(raise_varargs, 2);
    } else {
        compile_node(comp, pns->nodes[0]);
        EMIT_ARG(raise_varargs, 1);
    }
}

// Imports the dotted name pn; returns in q_base the first component (which
// is what `import a.b.c` binds) after emitting the import.
static void do_import_name(compiler_t *comp, pn_t pn, qstr *q_base) {
    // The level and the list of wanted names must be on the stack already. When pn is null q_base
    // is left unset, which is why compile_import_from passes a dummy and does not read it.
    bool is_as = false;
    if (pn_is_struct_kind(pn, RULE_dotted_as_name)) {
        pns_t *pns = pn_struct(pn);
        *q_base = pn_leaf_arg(pns->nodes[1]);
        pn = pns->nodes[0];
        is_as = true;
    }
    if (pn_is_null(pn)) {
        // from . import x
        EMIT_ARG(import, VX_QSTR_, VX_EMIT_IMPORT_NAME);
    } else if (pn_is_id(pn)) {
        qstr q_full = pn_leaf_arg(pn);
        if (!is_as) {
            *q_base = q_full;
        }
        EMIT_ARG(import, q_full, VX_EMIT_IMPORT_NAME);
    } else {
        pns_t *pns = pn_struct(pn);
        // The dotted name, joined with '.' in a temporary buffer.
        size_t n = pns_num(pns);
        // There are n - 1 dots besides the parts: a.bc.d needs 2 + 4 = 6 bytes. The buffer takes
        // no terminator, as the length is handed to qstr_from_strn.
        size_t len = n - 1;
        for (size_t i = 0; i < n; i++) {
            len += qstr_len(pn_leaf_arg(pns->nodes[i]));
        }
        char *q_ptr = static_cast<char *>(vx_pystack_alloc(len));
        char *str_dest = q_ptr;
        for (size_t i = 0; i < n; i++) {
            if (i > 0) {
                *str_dest++ = '.';
            }
            size_t str_src_len;
            const byte *str_src = qstr_data(pn_leaf_arg(pns->nodes[i]), &str_src_len);
            memcpy(str_dest, str_src, str_src_len);
            str_dest += str_src_len;
        }
        qstr q_full = qstr_from_strn(q_ptr, len);
        vx_pystack_free(q_ptr);
        if (!is_as) {
            *q_base = pn_leaf_arg(pns->nodes[0]);
        }
        EMIT_ARG(import, q_full, VX_EMIT_IMPORT_NAME);
        // Without a list of names the import returns the module of the first component. For import
        // a.b.c as x the attributes b and c are therefore loaded one after the other, so that x is
        // bound to the last; plain import a.b.c binds a and needs no such walk.
        if (is_as) {
            for (size_t i = 1; i < n; i++) {
                EMIT_ARG(attr, pn_leaf_arg(pns->nodes[i]), VX_EMIT_ATTR_LOAD);
            }
        }
    }
}

// One clause of an import statement. The None pushed as the list of names makes the import return
// the top module, which do_import_name counts on when it follows the remaining components.
static void compile_dotted_as_name(compiler_t *comp, pn_t pn) {
    EMIT_ARG(load_const_small_int, 0); // level 0
    EMIT_ARG(load_const_tok, VX_TOKEN_KW_NONE);
    qstr q_base;
    do_import_name(comp, pn, &q_base);
    compile_store_id(comp, q_base);
}

static void compile_import_name(compiler_t *comp, pns_t *pns) {
    apply_to_single_or_list(comp, pns->nodes[0], RULE_dotted_as_names, compile_dotted_as_name);
}

// Emits one import with the level and a tuple of names, then takes each name out of the module and
// binds it. As the tuple is not None, the import returns the innermost module and not the top one.
// The module stays on the stack beneath each name taken from it and is popped at the end.
static void compile_import_from(compiler_t *comp, pns_t *pns) {
    pn_t pn_import_source = pns->nodes[0];
    // Leading dots give the level: '.' counts 1, '...' counts 3.
    uint import_level = 0;
    // The loop runs once and exists for its break: a source without leading dots leaves the level
    // at 0. from .. import b has two periods and no name, so the level becomes 2 and the source
    // null; from ...a import b has an ellipsis and gives 3.
    do {
        pn_t pn_rel;
        if (pn_is_token(pn_import_source) || pn_is_struct_kind(pn_import_source, RULE_one_or_more_period_or_ellipsis)) {
            pn_rel = pn_import_source;
            pn_import_source = 0;
        } else if (pn_is_struct_kind(pn_import_source, RULE_import_from_2b)) {
            pns_t *pns_2b = pn_struct(pn_import_source);
            pn_rel = pns_2b->nodes[0];
            pn_import_source = pns_2b->nodes[1];
        } else {
            break;
        }
        pn_t *nodes;
        size_t n = vx_parse_node_extract_list(&pn_rel, RULE_one_or_more_period_or_ellipsis, &nodes);
        for (size_t i = 0; i < n; i++) {
            if (pn_is_token_kind(nodes[i], VX_TOKEN_DEL_PERIOD)) {
                import_level++;
            } else {
                import_level += 3;
            }
        }
    } while (0);

    // The names that a star brings in are unknown until the import runs, so no local slots could
    // be reserved for them in a function. The star instruction is the last use of the module, and
    // no pop follows it as in the other branch.
    if (pn_is_token_kind(pns->nodes[1], VX_TOKEN_OP_STAR)) {
        if (comp->scope_cur->kind != SCOPE_MODULE) {
            compile_syntax_error(comp, pn_from_struct(pns), VX_ERROR_TEXT("import * not at module level"));
            return;
        }
        EMIT_ARG(load_const_small_int, import_level);
        EMIT_ARG(load_const_str, VX_QSTR__star_);
        EMIT_ARG(build, 1, VX_EMIT_BUILD_TUPLE);
        qstr dummy_q;
        do_import_name(comp, pn_import_source, &dummy_q);
        EMIT_ARG(import, VX_QSTR_NULL, VX_EMIT_IMPORT_STAR);
    } else {
        EMIT_ARG(load_const_small_int, import_level);
        pn_t *pn_nodes;
        size_t n = vx_parse_node_extract_list(&pns->nodes[1], RULE_import_as_names, &pn_nodes);
        for (size_t i = 0; i < n; i++) {
            pns_t *pns3 = pn_struct(pn_nodes[i]);
            EMIT_ARG(load_const_str, pn_leaf_arg(pns3->nodes[0]));
        }
        EMIT_ARG(build, n, VX_EMIT_BUILD_TUPLE);
        qstr dummy_q;
        do_import_name(comp, pn_import_source, &dummy_q);
        for (size_t i = 0; i < n; i++) {
            pns_t *pns3 = pn_struct(pn_nodes[i]);
            qstr id2 = pn_leaf_arg(pns3->nodes[0]);
            EMIT_ARG(import, id2, VX_EMIT_IMPORT_FROM);
            if (pn_is_null(pns3->nodes[1])) {
                compile_store_id(comp, id2);
            } else {
                compile_store_id(comp, pn_leaf_arg(pns3->nodes[1]));
            }
        }
        EMIT(pop_top);
    }
}

// The declaration has to come before other uses of the name in the scope. A name that was already
// read, stored or taken as a parameter has another kind by now and is refused; repeating the
// global declaration is accepted.
static void compile_declare_global(compiler_t *comp, pn_t pn, id_info_t *id_info) {
    if (id_info->kind != ID_INFO_KIND_UNDECIDED && id_info->kind != ID_INFO_KIND_GLOBAL_EXPLICIT) {
        compile_syntax_error(comp, pn, VX_ERROR_TEXT("identifier redefined as global"));
        return;
    }
    id_info->kind = ID_INFO_KIND_GLOBAL_EXPLICIT;
    // The module's own entry becomes explicit too.
    id_info = scope_find_global(comp->scope_cur, id_info->qst);
    if (id_info != nullptr) {
        id_info->kind = ID_INFO_KIND_GLOBAL_EXPLICIT;
    }
}

// The kind is set to implicit global so that scope_check_to_close_over looks outward for an owner.
// If the kind has not changed afterwards, no enclosing function binds the name. The scopes around
// this one have finished pass 1 by now, so their bindings are known. A name that is already free
// passes without another search.
static void compile_declare_nonlocal(compiler_t *comp, pn_t pn, id_info_t *id_info) {
    if (id_info->kind == ID_INFO_KIND_UNDECIDED) {
        id_info->kind = ID_INFO_KIND_GLOBAL_IMPLICIT;
        scope_check_to_close_over(comp->scope_cur, id_info);
        if (id_info->kind == ID_INFO_KIND_GLOBAL_IMPLICIT) {
            compile_syntax_error(comp, pn, VX_ERROR_TEXT("no binding for nonlocal found"));
        }
    } else if (id_info->kind != ID_INFO_KIND_FREE) {
        compile_syntax_error(comp, pn, VX_ERROR_TEXT("identifier redefined as nonlocal"));
    }
}

static void compile_declare_global_or_nonlocal(compiler_t *comp, pn_t pn, id_info_t *id_info, bool is_global) {
    if (is_global) {
        compile_declare_global(comp, pn, id_info);
    } else {
        compile_declare_nonlocal(comp, pn, id_info);
    }
}

// These statements change entries of the scope and produce no code, so the passes after the first
// have nothing to do here.
static void compile_global_nonlocal_stmt(compiler_t *comp, pns_t *pns) {
    if (comp->pass != VX_PASS_SCOPE) {
        return;
    }
    bool is_global = pns_kind(pns) == RULE_global_stmt;
    if (!is_global && comp->scope_cur->kind == SCOPE_MODULE) {
        compile_syntax_error(comp, pn_from_struct(pns), VX_ERROR_TEXT("can't declare nonlocal in outer code"));
        return;
    }
    pn_t *nodes;
    size_t n = vx_parse_node_extract_list(&pns->nodes[0], RULE_name_list, &nodes);
    for (size_t i = 0; i < n; i++) {
        qstr qst = pn_leaf_arg(nodes[i]);
        id_info_t *id_info = scope_find_or_add_id(comp->scope_cur, qst, ID_INFO_KIND_UNDECIDED);
        compile_declare_global_or_nonlocal(comp, pn_from_struct(pns), id_info, is_global);
    }
}

// Jumps over the raise when the condition holds. The message is compiled inside the failing
// branch, so it is evaluated on failure alone. Without a message the class itself is raised, with
// one the instance that the call makes.
static void compile_assert_stmt(compiler_t *comp, pns_t *pns) {
    uint l_end = comp_next_label(comp);
    c_if_cond(comp, pns->nodes[0], true, l_end);
    EMIT_ARG(load_global, VX_QSTR_AssertionError, VX_EMIT_IDOP_GLOBAL_GLOBAL);
    if (!pn_is_null(pns->nodes[1])) {
        compile_node(comp, pns->nodes[1]);
        EMIT_ARG(call_function, 1, 0, 0);
    }
    EMIT_ARG(raise_varargs, 1);
    EMIT_ARG(label_assign, l_end);
}

// ---- Compound statements ---------------------------------------------------------------------

static void compile_if_stmt(compiler_t *comp, pns_t *pns) {
    // A removed clause is left out in pass 1 too, so its names and functions do not reach the
    // scope at all: a name assigned nowhere but under if False does not become a local. Because
    // the test depends on the tree alone, the passes agree about which labels and scopes exist.
    uint l_end = comp_next_label(comp);

    // The if clause: a constant-false condition removes the body, a
    // constant-true one everything after it.
    if (!vx_parse_node_is_const_false(pns->nodes[0])) {
        uint l_fail = comp_next_label(comp);
        c_if_cond(comp, pns->nodes[0], false, l_fail);
        compile_node(comp, pns->nodes[1]);
        // What follows a constant-true clause cannot run and is not compiled. c_if_cond has
        // emitted no jump to l_fail in that case, so the label can stay without a position.
        if (vx_parse_node_is_const_true(pns->nodes[0])) {
            goto done;
        }
        // With no elif and no else there is nothing to jump over: l_fail and l_end then fall on
        // the same place.
        if (!(pn_is_null(pns->nodes[2]) && pn_is_null(pns->nodes[3]))) {
            EMIT_ARG(jump, l_end);
        }
        EMIT_ARG(label_assign, l_fail);
    }

    {
        pn_t *pn_elif;
        size_t n_elif = vx_parse_node_extract_list(&pns->nodes[2], RULE_if_stmt_elif_list, &pn_elif);
        for (size_t i = 0; i < n_elif; i++) {
            pns_t *pns_elif = pn_struct(pn_elif[i]);
            if (!vx_parse_node_is_const_false(pns_elif->nodes[0])) {
                uint l_fail = comp_next_label(comp);
                c_if_cond(comp, pns_elif->nodes[0], false, l_fail);
                compile_node(comp, pns_elif->nodes[1]);
                if (vx_parse_node_is_const_true(pns_elif->nodes[0])) {
                    goto done;
                }
                // The last elif without an else runs straight into l_end, so the jump is left out
                // for it as well.
                if (!(pn_is_null(pns->nodes[3]) && i == n_elif - 1)) {
                    EMIT_ARG(jump, l_end);
                }
                EMIT_ARG(label_assign, l_fail);
            }
        }
        compile_node(comp, pns->nodes[3]);
    }
done:
    EMIT_ARG(label_assign, l_end);
}

// Opens a loop: saves the outer loop's labels and exception level in locals of the calling
// function and makes new ones current. It declares variables, so it can stand once in a block, and
// END_BREAK_CONTINUE_BLOCK has to follow in reach of them. The locals break_label and
// continue_label are the bare numbers, for placing the labels.
#define START_BREAK_CONTINUE_BLOCK                                  \
    uint16_t old_break_label = comp->break_label;                   \
    uint16_t old_continue_label = comp->continue_label;             \
    uint16_t old_break_continue_except_level = comp->break_continue_except_level; \
    uint break_label = comp_next_label(comp);                       \
    uint continue_label = comp_next_label(comp);                    \
    comp->break_label = (uint16_t)break_label;                      \
    comp->continue_label = (uint16_t)continue_label;                \
    comp->break_continue_except_level = comp->cur_except_level;

// Comes before the loop's else clause is compiled, so a break in that else belongs to the loop
// outside. The local break_label stays in reach, because its position is fixed later.
#define END_BREAK_CONTINUE_BLOCK                                    \
    comp->break_label = old_break_label;                            \
    comp->continue_label = old_continue_label;                      \
    comp->break_continue_except_level = old_break_continue_except_level;

// The test stands at the bottom: the loop is entered by a jump to continue_label, and each round
// ends with one conditional jump back to top_label. while True needs no entry jump, and c_if_cond
// turns its test into a plain jump. When the condition fails, control runs on into the else; a
// break lands after it.
static void compile_while_stmt(compiler_t *comp, pns_t *pns) {
    START_BREAK_CONTINUE_BLOCK

    if (!vx_parse_node_is_const_false(pns->nodes[0])) {
        uint top_label = comp_next_label(comp);
        if (!vx_parse_node_is_const_true(pns->nodes[0])) {
            EMIT_ARG(jump, continue_label);
        }
        EMIT_ARG(label_assign, top_label);
        compile_node(comp, pns->nodes[1]);
        EMIT_ARG(label_assign, continue_label);
        c_if_cond(comp, pns->nodes[0], true, top_label);
    }

    END_BREAK_CONTINUE_BLOCK

    compile_node(comp, pns->nodes[2]);
    EMIT_ARG(label_assign, break_label);
}

// for name in range(...) without an iterator object: the counter (and end,
// when not a literal) stay on the stack.
static void compile_for_stmt_optimised_range(compiler_t *comp, pn_t pn_var, pn_t pn_start, pn_t pn_end,
                                             pn_t pn_step, pn_t pn_body, pn_t pn_else) {
    START_BREAK_CONTINUE_BLOCK
    // The break label is not an iterator loop: nothing extra to pop.

    uint top_label = comp_next_label(comp);
    uint entry_label = comp_next_label(comp);

    // A literal end is pushed afresh for each test. Any other end is evaluated once and kept
    // beneath the counter, as range fixes its limits when the loop starts.
    bool end_on_stack = !pn_is_small_int(pn_end);
    if (end_on_stack) {
        compile_node(comp, pn_end);
    }
    compile_node(comp, pn_start);
    EMIT_ARG(jump, entry_label);
    EMIT_ARG(label_assign, top_label);

    // The variable gets a copy, so assigning to it in the body does not disturb the count. It is
    // stored at the top of a round: range(0, 10, 3) gives 0, 3, 6 and 9, the counter then reaches
    // 12 and the test fails, leaving 9 in the variable. An empty range does not store to it at
    // all.
    EMIT(dup_top);
    c_assign(comp, pn_var, ASSIGN_STORE);
    compile_node(comp, pn_body);

    EMIT_ARG(label_assign, continue_label);
    compile_node(comp, pn_step);
    EMIT_ARG(binary_op, VX_BINARY_OP_INPLACE_ADD);

    EMIT_ARG(label_assign, entry_label);
    // The comparison wants the counter and then the end. From end, counter the pair is copied and
    // the copies swapped, giving end, counter, counter, end. With a literal the counter is copied
    // and the literal pushed on top of it.
    if (end_on_stack) {
        EMIT(dup_top_two);
        EMIT(rot_two);
    } else {
        EMIT(dup_top);
        compile_node(comp, pn_end);
    }
    // The step is a nonzero literal, which compile_for_stmt has made sure of, so its sign picks
    // the comparison here. range(5, 0, -2) goes on while the counter is greater than the end,
    // through 5, 3 and 1.
    if (pn_small_int_value(pn_step) >= 0) {
        EMIT_ARG(binary_op, VX_BINARY_OP_LESS);
    } else {
        EMIT_ARG(binary_op, VX_BINARY_OP_MORE);
    }
    EMIT_ARG(pop_jump_if, true, top_label);

    END_BREAK_CONTINUE_BLOCK

    if (!pn_is_null(pn_else)) {
        // Pop the counter (and end) before the else: a break skips it.
        EMIT(pop_top);
        if (end_on_stack) {
            EMIT(pop_top);
        }
        compile_node(comp, pn_else);
        uint end_label = comp_next_label(comp);
        EMIT_ARG(jump, end_label);
        // The pops ahead of the else have lowered the emitter's idea of the stack depth, but a
        // break arrives with the counter, and the end if it is kept, still in place. This corrects
        // the count without emitting an instruction.
        EMIT_ARG(adjust_stack_size, 1 + (end_on_stack ? 1 : 0));
        EMIT_ARG(label_assign, break_label);
        EMIT(pop_top);
        if (end_on_stack) {
            EMIT(pop_top);
        }
        EMIT_ARG(label_assign, end_label);
    } else {
        EMIT_ARG(label_assign, break_label);
        EMIT(pop_top);
        if (end_on_stack) {
            EMIT(pop_top);
        }
    }
}

static void compile_for_stmt(compiler_t *comp, pns_t *pns) {
    // The range form, when the call has the right shape.
    if (pn_is_id(pns->nodes[0]) && pn_is_struct_kind(pns->nodes[1], RULE_atom_expr_normal)) {
        // The match is by shape: a simple name as loop variable and the name range followed by a
        // single argument list. In range(n).x the trailers form a list, so that goes the general
        // way.
        pns_t *pns_it = pn_struct(pns->nodes[1]);
        if (pn_is_id(pns_it->nodes[0]) && pn_leaf_arg(pns_it->nodes[0]) == VX_QSTR_range &&
            pn_is_struct_kind(pns_it->nodes[1], RULE_trailer_paren)) {
            pn_t pn_range_args = pn_struct(pns_it->nodes[1])->nodes[0];
            pn_t *args;
            size_t n_args = vx_parse_node_extract_list(&pn_range_args, RULE_arglist, &args);
            pn_t pn_range_start;
            pn_t pn_range_end;
            pn_t pn_range_step;
            bool optimise = true;
            // With no arguments or more than three the general path is taken, and the call to
            // range reports the mistake when it runs.
            if (1 <= n_args && n_args <= 3) {
                if (n_args == 1) {
                    pn_range_start = vx_parse_node_new_small_int(0);
                    pn_range_end = args[0];
                    pn_range_step = vx_parse_node_new_small_int(1);
                } else if (n_args == 2) {
                    pn_range_start = args[0];
                    pn_range_end = args[1];
                    pn_range_step = vx_parse_node_new_small_int(1);
                } else {
                    pn_range_start = args[0];
                    pn_range_end = args[1];
                    pn_range_step = args[2];
                    // Without a literal step the direction of the test is unknown at compile time,
                    // and a step of 0 has to reach range itself, which raises the error for it.
                    if (!pn_is_small_int(pn_range_step) || pn_small_int_value(pn_range_step) == 0) {
                        optimise = false;
                    }
                }
                // Only plain positional arguments.
                for (size_t i = 0; optimise && i < n_args; i++) {
                    if (pn_is_struct(args[i])) {
                        unsigned k = pns_kind(pn_struct(args[i]));
                        if (k == RULE_arglist_star || k == RULE_arglist_dbl_star || k == RULE_argument) {
                            optimise = false;
                        }
                    }
                }
                if (optimise) {
                    compile_for_stmt_optimised_range(comp, pns->nodes[0], pn_range_start, pn_range_end,
                        pn_range_step, pns->nodes[2], pns->nodes[3]);
                    return;
                }
            }
        }
    }

    START_BREAK_CONTINUE_BLOCK
    comp->break_label |= VX_EMIT_BREAK_FROM_FOR;

    uint pop_label = comp_next_label(comp);

    // The iterator is kept on the stack for the length of the loop. When it is exhausted for_iter
    // goes to pop_label, where for_iter_end settles the stack and the else follows. A break goes
    // past for_iter_end, and the flag added to its label above tells the emitter that an iterator
    // loop is being left.
    compile_node(comp, pns->nodes[1]);
    EMIT_ARG(get_iter, true);
    EMIT_ARG(label_assign, continue_label);
    EMIT_ARG(for_iter, pop_label);
    c_assign(comp, pns->nodes[0], ASSIGN_STORE);
    compile_node(comp, pns->nodes[2]);
    EMIT_ARG(jump, continue_label);
    EMIT_ARG(label_assign, pop_label);
    EMIT(for_iter_end);

    END_BREAK_CONTINUE_BLOCK

    compile_node(comp, pns->nodes[3]);
    EMIT_ARG(label_assign, break_label);
}

static void compile_try_except(compiler_t *comp, pn_t pn_body, size_t n_except, pn_t *pn_excepts, pn_t pn_else) {
    // The body ends with a jump to success_label, where the else part stands. An exception lands
    // on l1 with the exception on the stack, and a clause that matches ends with a jump to l2,
    // past the else. An exception that matches no clause runs down to end_finally, which raises it
    // again.
    uint l1 = comp_next_label(comp);
    uint success_label = comp_next_label(comp);

    compile_increase_except_level(comp, l1, VX_EMIT_SETUP_BLOCK_EXCEPT);
    compile_node(comp, pn_body);
    EMIT_ARG(pop_except_jump, success_label);

    EMIT_ARG(label_assign, l1);
    EMIT(start_except_handler);

    uint l2 = comp_next_label(comp);

    for (size_t i = 0; i < n_except; i++) {
        pns_t *pns_except = pn_struct(pn_excepts[i]);
        qstr qstr_exception_local = 0;
        uint end_finally_label = comp_next_label(comp);

        if (pn_is_null(pns_except->nodes[0])) {
            // A bare except must be the last clause.
            if (i + 1 != n_except) {
                compile_syntax_error(comp, pn_excepts[i], VX_ERROR_TEXT("default 'except' must be last"));
                compile_decrease_except_level(comp);
                return;
            }
        } else {
            pn_t pns_exception_expr = pns_except->nodes[0];
            if (pn_is_struct_kind(pns_exception_expr, RULE_try_stmt_as_name)) {
                pns_t *p = pn_struct(pns_exception_expr);
                pns_exception_expr = p->nodes[0];
                qstr_exception_local = pn_leaf_arg(p->nodes[1]);
            }
            // The match uses up this copy and leaves the exception itself for the clause, or for
            // the test of the next one.
            EMIT(dup_top);
            compile_node(comp, pns_exception_expr);
            EMIT_ARG(binary_op, VX_BINARY_OP_EXCEPTION_MATCH);
            EMIT_ARG(pop_jump_if, false, end_finally_label);
        }

        // The exception leaves the stack here, dropped or bound to its name, before the body of
        // the clause runs.
        if (qstr_exception_local == 0) {
            EMIT(pop_top);
        } else {
            compile_store_id(comp, qstr_exception_local);
        }

        uint l3 = 0;
        // With except E as e the body gets a finally block of its own, which sets e to None and
        // deletes it, so the name is gone however the body ends. Storing None first keeps the
        // delete from failing when the body has already deleted e.
        if (qstr_exception_local != 0) {
            l3 = comp_next_label(comp);
            compile_increase_except_level(comp, l3, VX_EMIT_SETUP_BLOCK_FINALLY);
        }
        compile_node(comp, pns_except->nodes[1]);
        if (qstr_exception_local != 0) {
            // Pushed on the normal way into the block, where it tells end_finally that there is
            // nothing to raise again.
            EMIT_ARG(load_const_tok, VX_TOKEN_KW_NONE);
            EMIT_ARG(label_assign, l3);
            EMIT_ARG(adjust_stack_size, 1); // the exception or None
            EMIT_ARG(load_const_tok, VX_TOKEN_KW_NONE);
            compile_store_id(comp, qstr_exception_local);
            compile_delete_id(comp, qstr_exception_local);
            EMIT_ARG(adjust_stack_size, -1);
            compile_decrease_except_level(comp);
            EMIT(end_finally);
        }

        EMIT_ARG(pop_except_jump, l2);
        EMIT_ARG(label_assign, end_finally_label);
        EMIT_ARG(adjust_stack_size, 1); // the unmatched exception
    }

    // The level is lowered after the clauses and not before them, because the handler's block is
    // still open while a clause runs: a break inside a clause has to unwind it too.
    compile_decrease_except_level(comp);
    EMIT(end_finally);
    EMIT(end_except_handler);

    EMIT_ARG(label_assign, success_label);
    compile_node(comp, pn_else);
    EMIT_ARG(label_assign, l2);
}

// A try with both except and finally is compiled as a try/except inside a try/finally, so the
// finally part also covers the handlers and the else.
static void compile_try_finally(compiler_t *comp, pn_t pn_body, size_t n_except, pn_t *pn_except, pn_t pn_else,
                                pn_t pn_finally) {
    uint l_finally_block = comp_next_label(comp);

    compile_increase_except_level(comp, l_finally_block, VX_EMIT_SETUP_BLOCK_FINALLY);

    if (n_except == 0) {
        compile_node(comp, pn_body);
    } else {
        compile_try_except(comp, pn_body, n_except, pn_except, pn_else);
    }
    EMIT_ARG(load_const_tok, VX_TOKEN_KW_NONE);
    EMIT_ARG(label_assign, l_finally_block);
    // Entered normally or by an exception, the block finds one word (None or
    // the exception); a return or break passing through leaves two (the
    // value or destination, and the -1 or count under which it resumes).
    EMIT_ARG(adjust_stack_size, 1);
    compile_node(comp, pn_finally);
    EMIT_ARG(adjust_stack_size, -1);

    compile_decrease_except_level(comp);
    EMIT(end_finally);
}

// The second child comes in three shapes: a finally part alone, the clauses together with an
// optional else and finally, or the clauses alone. An absent else is null and compiles to nothing.
static void compile_try_stmt(compiler_t *comp, pns_t *pns) {
    pn_t pn2 = pns->nodes[1];
    if (pn_is_struct(pn2)) {
        pns_t *pns2 = pn_struct(pn2);
        if (pns_kind(pns2) == RULE_try_stmt_finally) {
            // try/finally
            compile_try_finally(comp, pns->nodes[0], 0, nullptr, 0, pns2->nodes[0]);
            return;
        } else if (pns_kind(pns2) == RULE_try_stmt_except_and_more) {
            pn_t *pn_excepts;
            size_t n_except = vx_parse_node_extract_list(&pns2->nodes[0], RULE_try_stmt_except_list, &pn_excepts);
            if (pn_is_null(pns2->nodes[2])) {
                compile_try_except(comp, pns->nodes[0], n_except, pn_excepts, pns2->nodes[1]);
            } else {
                compile_try_finally(comp, pns->nodes[0], n_except, pn_excepts, pns2->nodes[1],
                    pn_struct(pns2->nodes[2])->nodes[0]);
            }
            return;
        }
    }
    // A single except clause (the list collapsed to one node).
    pn_t *pn_excepts;
    size_t n_except = vx_parse_node_extract_list(&pn2, RULE_try_stmt_except_list, &pn_excepts);
    compile_try_except(comp, pns->nodes[0], n_except, pn_excepts, 0);
}

static void compile_with_stmt_helper(compiler_t *comp, size_t n, pn_t *nodes, pn_t body) {
    // One level per item.
    vx_cstack_check();
    // with a, b: is compiled as one with inside the other. The rest of the items and the body go
    // inside the first item's block, so b is left before a, and an exception raised while entering
    // b still passes through a.
    if (n == 0) {
        compile_node(comp, body);
        return;
    }
    uint l_end = comp_next_label(comp);
    if (pn_is_struct_kind(nodes[0], RULE_with_item)) {
        pns_t *pns = pn_struct(nodes[0]);
        compile_node(comp, pns->nodes[0]);
        // The setup leaves the result of entering the manager on top of the stack, to be assigned
        // or, in the other branch, dropped. The assignment comes after the level has been raised,
        // so an error in it is covered by the block.
        compile_increase_except_level(comp, l_end, VX_EMIT_SETUP_BLOCK_WITH);
        c_assign(comp, pns->nodes[1], ASSIGN_STORE);
    } else {
        compile_node(comp, nodes[0]);
        compile_increase_except_level(comp, l_end, VX_EMIT_SETUP_BLOCK_WITH);
        EMIT(pop_top);
    }
    compile_with_stmt_helper(comp, n - 1, nodes + 1, body);
    // l_end gets no label_assign in this function. It is handed to with_cleanup, as the label that
    // the setup was given for its handler.
    EMIT_ARG(with_cleanup, l_end);
    compile_decrease_except_level(comp);
    EMIT(end_finally);
}

static void compile_with_stmt(compiler_t *comp, pns_t *pns) {
    pn_t *nodes;
    size_t n = vx_parse_node_extract_list(&pns->nodes[0], RULE_with_stmt_list, &nodes);
    compile_with_stmt_helper(comp, n, nodes, pns->nodes[1]);
}

// ---- async for / async with ------------------------------------------------------------------

static void compile_yield_from(compiler_t *comp) {
    // Hands over to the object on the stack until it is finished, and leaves its result. The false
    // asks get_iter for an iterator object and not for the form kept on the stack by a for loop,
    // and None is the first value sent to it.
    EMIT_ARG(get_iter, false);
    EMIT_ARG(load_const_tok, VX_TOKEN_KW_NONE);
    EMIT_ARG(yield, VX_EMIT_YIELD_FROM);
}

static void compile_await_object_method(compiler_t *comp, qstr method) {
    // Replaces the object on the stack by the awaited result of calling its method without
    // arguments.
    EMIT_ARG(load_method, method, false);
    EMIT_ARG(call_method, 0, 0, 0);
    compile_yield_from(comp);
}

static void compile_async_for_stmt(compiler_t *comp, pns_t *pns) {
    // Allocate labels.
    uint while_else_label = comp_next_label(comp);
    uint try_exception_label = comp_next_label(comp);
    uint try_else_label = comp_next_label(comp);
    uint try_finally_label = comp_next_label(comp);

    // The loop is written out around a small try: each round awaits __anext__, and a
    // StopAsyncIteration from it ends the loop by way of the else. The body is compiled after that
    // try has been closed, so a StopAsyncIteration raised by the body itself is not taken for the
    // end of the loop.
    compile_node(comp, pns->nodes[1]); // iterator
    EMIT_ARG(load_method, VX_QSTR___aiter__, false);
    EMIT_ARG(call_method, 0, 0, 0);

    START_BREAK_CONTINUE_BLOCK
    // The async iterator stays on the stack during the loop.

    EMIT_ARG(label_assign, continue_label);

    compile_increase_except_level(comp, try_exception_label, VX_EMIT_SETUP_BLOCK_EXCEPT);

    // The call to __anext__ uses up the copy, and the async iterator beneath it stays for the next
    // round.
    EMIT(dup_top);
    compile_await_object_method(comp, VX_QSTR___anext__);
    c_assign(comp, pns->nodes[0], ASSIGN_STORE);

    EMIT_ARG(pop_except_jump, try_else_label);

    EMIT_ARG(label_assign, try_exception_label);
    EMIT(start_except_handler);
    EMIT(dup_top);
    EMIT_ARG(load_global, VX_QSTR_StopAsyncIteration, VX_EMIT_IDOP_GLOBAL_GLOBAL);
    EMIT_ARG(binary_op, VX_BINARY_OP_EXCEPTION_MATCH);
    EMIT_ARG(pop_jump_if, false, try_finally_label);
    EMIT(pop_top);
    EMIT_ARG(pop_except_jump, while_else_label);

    EMIT_ARG(label_assign, try_finally_label);
    // The matching path above has popped the exception, but the jump to this label still has it on
    // the stack. The emitter's count is raised by one to agree, and end_finally raises the
    // exception again.
    EMIT_ARG(adjust_stack_size, 1);
    compile_decrease_except_level(comp);
    EMIT(end_finally);
    EMIT(end_except_handler);

    EMIT_ARG(label_assign, try_else_label);
    compile_node(comp, pns->nodes[2]); // body

    EMIT_ARG(jump, continue_label);

    END_BREAK_CONTINUE_BLOCK

    EMIT_ARG(label_assign, while_else_label);
    compile_node(comp, pns->nodes[3]); // else

    EMIT_ARG(label_assign, break_label);
    // An exhausted loop and a break both arrive here with the async iterator still on the stack.
    // The break label has no iterator flag in this loop, so this pop is what removes it.
    EMIT(pop_top);
}

static void compile_async_with_stmt_helper(compiler_t *comp, size_t n, pn_t *nodes, pn_t body) {
    vx_cstack_check();
    if (n == 0) {
        compile_node(comp, body);
        return;
    }
    // The manager stays on the stack below everything else, as __aexit__ is looked up on it at the
    // end. There are three ways out of the body, which async_with_setup_finally keeps apart: a
    // normal end goes to l_aexit_no_exc, a return or a jump out goes to l_ret_unwind_jump, and an
    // exception is handled by the code right after it.
    uint l_finally_block = comp_next_label(comp);
    uint l_aexit_no_exc = comp_next_label(comp);
    uint l_ret_unwind_jump = comp_next_label(comp);
    uint l_end = comp_next_label(comp);

    if (pn_is_struct_kind(nodes[0], RULE_with_item)) {
        pns_t *pns = pn_struct(nodes[0]);
        compile_node(comp, pns->nodes[0]);
        // One copy is used up by the __aenter__ call, the other is kept for __aexit__.
        EMIT(dup_top);
        compile_await_object_method(comp, VX_QSTR___aenter__);
        c_assign(comp, pns->nodes[1], ASSIGN_STORE);
    } else {
        compile_node(comp, nodes[0]);
        EMIT(dup_top);
        compile_await_object_method(comp, VX_QSTR___aenter__);
        EMIT(pop_top);
    }

    compile_increase_except_level(comp, l_finally_block, VX_EMIT_SETUP_BLOCK_FINALLY);
    // Room for the state of an unwind jump.
    EMIT_ARG(adjust_stack_size, 3);
    compile_async_with_stmt_helper(comp, n - 1, nodes + 1, body);
    EMIT_ARG(adjust_stack_size, -3);

    EMIT_ARG(async_with_setup_finally, l_aexit_no_exc, l_finally_block, l_ret_unwind_jump);

    // Exception: call __aexit__(type, value, None).
    EMIT(dup_top);
    // The stack is manager, exception, exception. The two moves here bring the manager to the top,
    // and load_method puts the method and the manager in its place. Two rotations then lift the
    // second exception over that pair, giving exception, __aexit__, manager, exception: the lowest
    // is kept to be raised again, the upper one becomes an argument, preceded by its class.
    EMIT(rot_three);
    EMIT(rot_two);
    EMIT_ARG(load_method, VX_QSTR___aexit__, false);
    EMIT(rot_three);
    EMIT(rot_three);
    EMIT(dup_top);
    EMIT_ARG(attr, VX_QSTR___class__, VX_EMIT_ATTR_LOAD);
    EMIT(rot_two);
    EMIT_ARG(load_const_tok, VX_TOKEN_KW_NONE);
    EMIT_ARG(call_method, 3, 0, 0);
    compile_yield_from(comp);
    // A false result leaves the exception in place for end_finally to raise again. A true one
    // swallows it: the exception is popped and None put where end_finally looks.
    EMIT_ARG(pop_jump_if, false, l_end);
    EMIT(pop_top);
    EMIT_ARG(load_const_tok, VX_TOKEN_KW_NONE);
    EMIT_ARG(jump, l_end);
    EMIT_ARG(adjust_stack_size, 2);

    EMIT_ARG(label_assign, l_ret_unwind_jump);
    // The stack is manager, value, count, the last two being what the return or jump needs to
    // carry on. Two rotations give value, count, manager, so the call can use up the manager and
    // leave the other two for end_finally.
    EMIT(rot_three);
    EMIT(rot_three);
    EMIT_ARG(label_assign, l_aexit_no_exc);
    // The normal end and the return or jump share this call, __aexit__(None, None, None). Its
    // awaited result is dropped, since there is no exception that it could swallow.
    EMIT_ARG(load_method, VX_QSTR___aexit__, false);
    EMIT_ARG(load_const_tok, VX_TOKEN_KW_NONE);
    EMIT(dup_top);
    EMIT(dup_top);
    EMIT_ARG(call_method, 3, 0, 0);
    compile_yield_from(comp);
    EMIT(pop_top);
    EMIT_ARG(adjust_stack_size, -1);

    EMIT_ARG(label_assign, l_end);
    compile_decrease_except_level(comp);
    EMIT(end_finally);
}

static void compile_async_with_stmt(compiler_t *comp, pns_t *pns) {
    pn_t *nodes;
    size_t n = vx_parse_node_extract_list(&pns->nodes[0], RULE_with_stmt_list, &nodes);
    compile_async_with_stmt_helper(comp, n, nodes, pns->nodes[1]);
}

static void compile_async_stmt(compiler_t *comp, pns_t *pns) {
    pns_t *pns0 = pn_struct(pns->nodes[0]);
    if (pns_kind(pns0) == RULE_funcdef) {
        // The definition just makes the function's scope and does not walk the body, so flags set
        // after it are in time for the function's own pass 1.
        compile_funcdef(comp, pns0);
        scope_t *fscope = reinterpret_cast<scope_t *>(pns0->nodes[4]);
        fscope->scope_flags |= VX_SCOPE_FLAG_GENERATOR | VX_SCOPE_FLAG_ASYNC;
        return;
    }
    if (!(comp->scope_cur->scope_flags & VX_SCOPE_FLAG_ASYNC)) {
        compile_syntax_error(comp, pns->nodes[0], VX_ERROR_TEXT("async for/with outside async function"));
        return;
    }
    if (pns_kind(pns0) == RULE_for_stmt) {
        compile_async_for_stmt(comp, pns0);
    } else {
        compile_async_with_stmt(comp, pns0);
    }
}

// ---- Expression statements -----------------------------------------------------------------

static bool is_lonely_const(pn_t pn) {
    // Identifiers are left out because loading an undefined name has to raise, so a name on a line
    // of its own does need its code.
    return (pn_is_leaf(pn) && !pn_is_id(pn)) || pn_is_struct_kind(pn, RULE_const_object);
}

// One handler for a bare expression and for annotated, augmented, chained and plain assignments,
// told apart by the second child. In the forms that simply store, the value is compiled ahead of
// the target's base and index, so in a[f()] = g() the call of g comes first; an augmented
// assignment evaluates the target first.
static void compile_expr_stmt(compiler_t *comp, pns_t *pns) {
    if (pn_is_null(pns->nodes[1])) {
        if (comp->is_repl && comp->scope_cur->kind == SCOPE_MODULE) {
            // The REPL prints the value of an expression statement.
            EMIT_ARG(load_global, VX_QSTR___repl_print__, VX_EMIT_IDOP_GLOBAL_GLOBAL);
            compile_node(comp, pns->nodes[0]);
            EMIT_ARG(call_function, 1, 0, 0);
            EMIT(pop_top);
        } else if (is_lonely_const(pns->nodes[0])) {
            // No code for a doc string or other lonely constant.
        } else {
            compile_node(comp, pns->nodes[0]);
            EMIT(pop_top);
        }
        return;
    }
    // The value of a plain assignment comes here directly (its rule has
    // collapsed); the other forms keep their node.
    pns_t *pns1 = pn_is_struct(pns->nodes[1]) ? pn_struct(pns->nodes[1]) : nullptr;
    unsigned kind = pns1 != nullptr ? pns_kind(pns1) : (unsigned)-1;
    if (kind == RULE_annassign) {
        // t: ann [= v]; the annotation is never evaluated.
        pn_t pn_rhs = pns1->nodes[1];
        if (pn_is_null(pn_rhs)) {
            if (comp->pass == VX_PASS_SCOPE && SCOPE_IS_FUNC_LIKE(comp->scope_cur->kind) &&
                pn_is_id(pns->nodes[0])) {
                // x: int without a value makes x a local of the function, as an assignment would,
                // but emits nothing. A kind settled earlier, by a global statement for instance,
                // is left alone.
                id_info_t *id = scope_find_or_add_id(comp->scope_cur, pn_leaf_arg(pns->nodes[0]),
                    ID_INFO_KIND_UNDECIDED);
                if (id->kind == ID_INFO_KIND_UNDECIDED) {
                    id->kind = ID_INFO_KIND_LOCAL;
                }
            }
        } else {
            if (pn_is_struct_kind(pn_rhs, RULE_expr_stmt_assign)) {
                pn_rhs = pn_struct(pn_rhs)->nodes[0];
            }
            compile_node(comp, pn_rhs);
            c_assign(comp, pns->nodes[0], ASSIGN_STORE);
        }
    } else if (kind == RULE_expr_stmt_augassign) {
        c_assign(comp, pns->nodes[0], ASSIGN_AUG_LOAD);
        compile_node(comp, pns1->nodes[1]);
        unsigned tok = pn_leaf_arg(pns1->nodes[0]);
        // The token's number less 62 is used directly as the operator, so the augmented-assignment
        // tokens have to follow one another in the order of vx_binary_op_t. Renumbering either
        // list would change the operators without a compile error. comparison_op, compile_term and
        // compile_factor_2 do the same with offsets of their own.
        vx_binary_op_t op = (vx_binary_op_t)(tok - 62);
        EMIT_ARG(binary_op, op);
        c_assign(comp, pns->nodes[0], ASSIGN_AUG_STORE);
    } else if (kind == RULE_expr_stmt_assign_list) {
        // a = b = v: the list holds b and v (each "= x" collapsed to x).
        size_t rhs = pns_num(pns1) - 1;
        // For a = b = c = v the list is b, c, v and rhs is 2. v is evaluated once, a and b are
        // stored from copies, and c takes the last word. The targets are stored from left to
        // right.
        compile_node(comp, pns1->nodes[rhs]);
        for (size_t i = 0; i < rhs; i++) {
            EMIT(dup_top);
            if (i == 0) {
                c_assign(comp, pns->nodes[0], ASSIGN_STORE);
            } else {
                c_assign(comp, pns1->nodes[i - 1], ASSIGN_STORE);
            }
        }
        // The last target takes the value without a copy.
        if (rhs == 0) {
            c_assign(comp, pns->nodes[0], ASSIGN_STORE);
        } else {
            c_assign(comp, pns1->nodes[rhs - 1], ASSIGN_STORE);
        }
    } else {
        // A plain assignment: t = v (the second child is the value node).
        pn_t pn_rhs = pns->nodes[1];
        if (pn_is_struct_kind(pn_rhs, RULE_expr_stmt_assign)) {
            pn_rhs = pn_struct(pn_rhs)->nodes[0];
        }
        pn_t pn_lhs = pns->nodes[0];
        // a, b = c, d: no tuple is built.
        if (pn_is_struct_kind(pn_rhs, RULE_testlist_star_expr) && pn_is_struct_kind(pn_lhs, RULE_testlist_star_expr) &&
            pns_num(pn_struct(pn_rhs)) == 2 && pns_num(pn_struct(pn_lhs)) == 2) {
            pns_t *pl = pn_struct(pn_lhs);
            pns_t *pr = pn_struct(pn_rhs);
            if (!pn_is_struct_kind(pl->nodes[0], RULE_star_expr) && !pn_is_struct_kind(pl->nodes[1], RULE_star_expr) &&
                !pn_is_struct_kind(pr->nodes[0], RULE_star_expr) && !pn_is_struct_kind(pr->nodes[1], RULE_star_expr)) {
                // c and d go on the stack with d on top, and after the swap a takes c and then b
                // takes d. Both values are read before either is stored, so a, b = b, a exchanges
                // the two. A star on either side needs real unpacking and goes the general way.
                compile_node(comp, pr->nodes[0]);
                compile_node(comp, pr->nodes[1]);
                EMIT(rot_two);
                c_assign(comp, pl->nodes[0], ASSIGN_STORE);
                c_assign(comp, pl->nodes[1], ASSIGN_STORE);
                return;
            }
        }
        compile_node(comp, pn_rhs);
        c_assign(comp, pn_lhs, ASSIGN_STORE);
    }
}

// ---- Expressions -----------------------------------------------------------------------

static void compile_test_if_expr(compiler_t *comp, pns_t *pns) {
    // In x if c else y both branches leave one value, but a single one of them runs. The emitter
    // has already counted the value of x when it comes to y, hence the -1 in between.
    pns_t *pns_test_if_else = pn_struct(pns->nodes[1]);
    uint l_fail = comp_next_label(comp);
    uint l_end = comp_next_label(comp);
    c_if_cond(comp, pns_test_if_else->nodes[0], false, l_fail);
    compile_node(comp, pns->nodes[0]);
    EMIT_ARG(jump, l_end);
    EMIT_ARG(label_assign, l_fail);
    EMIT_ARG(adjust_stack_size, -1);
    compile_node(comp, pns_test_if_else->nodes[1]);
    EMIT_ARG(label_assign, l_end);
}

// Works as compile_funcdef_helper does, with the scope kept in child slot 2. The function is left
// on the stack and there is no name to store it under.
static void compile_lambdef(compiler_t *comp, pns_t *pns) {
    if (comp->pass == VX_PASS_SCOPE) {
        scope_t *s = scope_new_and_link(comp, SCOPE_LAMBDA, pn_from_struct(pns), VX_EMIT_OPT_NONE);
        pns->nodes[2] = reinterpret_cast<pn_t>(s);
    }
    scope_t *this_scope = reinterpret_cast<scope_t *>(pns->nodes[2]);
    compile_funcdef_lambdef(comp, this_scope, pns->nodes[0], RULE_varargslist);
}

// Stores a copy and leaves the value on the stack, which is what makes the assignment an
// expression. It also serves f(a := b), called from compile_trailer_paren_helper.
static void compile_namedexpr_helper(compiler_t *comp, pn_t pn_name, pn_t pn_expr) {
    if (!pn_is_id(pn_name)) {
        compile_syntax_error(comp, pn_name, VX_ERROR_TEXT("can't assign to expression"));
        return;
    }
    compile_node(comp, pn_expr);
    EMIT(dup_top);
    qstr target = pn_leaf_arg(pn_name);
    // Inside a comprehension the name binds in the enclosing scope.
    if (comp->pass == VX_PASS_SCOPE && SCOPE_IS_COMP_LIKE(comp->scope_cur->kind)) {
        // Pass 1 has to settle the name in two scopes. The parent gets an entry for modification,
        // and the comprehension's own entry is declared global if the parent is the module, which
        // has no parent itself, and nonlocal otherwise. In a function, [y := x for x in s] so
        // makes y a variable of the function that the comprehension closes over.
        scope_t *parent = comp->scope_cur->parent;
        id_info_t *id_info_parent = vx_emit_common_get_id_for_modification(parent, target);
        if (id_info_parent->kind == ID_INFO_KIND_GLOBAL_EXPLICIT) {
            scope_find_or_add_id(comp->scope_cur, target, ID_INFO_KIND_GLOBAL_EXPLICIT);
        } else {
            id_info_t *id_info = scope_find_or_add_id(comp->scope_cur, target, ID_INFO_KIND_UNDECIDED);
            bool is_global = parent->parent == nullptr;
            // An earlier read inside the comprehension has marked the name as an implicit global,
            // which both declare functions would refuse as a redefinition. Back at undecided it
            // can be declared.
            if (id_info->kind == ID_INFO_KIND_GLOBAL_IMPLICIT) {
                id_info->kind = ID_INFO_KIND_UNDECIDED;
            }
            compile_declare_global_or_nonlocal(comp, pn_name, id_info, is_global);
        }
    }
    compile_store_id(comp, target);
}

static void compile_namedexpr(compiler_t *comp, pns_t *pns) {
    // The := part has collapsed to its value.
    compile_namedexpr_helper(comp, pns->nodes[0], pns->nodes[1]);
}

// After each operand but the last, a value that settles the result is kept and control jumps to
// l_end; otherwise it is popped and the next operand is evaluated. The result is therefore one of
// the operands and not a bool: 0 or 5 gives 5.
static void compile_or_and_test(compiler_t *comp, pns_t *pns) {
    bool cond = pns_kind(pns) == RULE_or_test;
    uint l_end = comp_next_label(comp);
    int n = (int)pns_num(pns);
    for (int i = 0; i < n; i += 1) {
        compile_node(comp, pns->nodes[i]);
        if (i + 1 < n) {
            EMIT_ARG(jump_if_or_pop, cond, l_end);
        }
    }
    EMIT_ARG(label_assign, l_end);
}

static void compile_not_test_2(compiler_t *comp, pns_t *pns) {
    compile_node(comp, pns->nodes[0]);
    EMIT_ARG(unary_op, VX_UNARY_OP_NOT);
}

static vx_binary_op_t comparison_op(pn_t pn_op) {
    if (pn_is_token(pn_op)) {
        unsigned tok = pn_leaf_arg(pn_op);
        // in is a keyword and is tested by itself, ahead of the subtraction that serves the
        // operator tokens. not in, is and is not come as struct nodes and are handled below.
        if (tok == VX_TOKEN_KW_IN) {
            return VX_BINARY_OP_IN;
        }
        return (vx_binary_op_t)(tok - 52);
    }
    pns_t *pns = pn_struct(pn_op);
    if (pns_kind(pns) == RULE_comp_op_not_in) {
        return VX_BINARY_OP_NOT_IN;
    }
    // RULE_comp_op_is
    return pn_is_null(pns->nodes[0]) ? VX_BINARY_OP_IS : VX_BINARY_OP_IS_NOT;
}

// Operands stand at even positions and operators at odd ones, so a < b has three children and a <
// b < c has five. A chain evaluates each operand at most once and stops at the first comparison
// that fails.
static void compile_comparison(compiler_t *comp, pns_t *pns) {
    int num_nodes = (int)pns_num(pns);
    compile_node(comp, pns->nodes[0]);
    bool multi = num_nodes > 3;
    uint l_fail = 0;
    if (multi) {
        l_fail = comp_next_label(comp);
    }
    for (int i = 1; i + 1 < num_nodes; i += 2) {
        compile_node(comp, pns->nodes[i + 1]);
        if (i + 2 < num_nodes) {
            // Keeps the right operand for the next comparison. From a, b the copy and rotation
            // make b, a, b, and the comparison leaves b and its result. If that is false, both
            // words go to l_fail; if it is true it is popped, and c is compared with the b that
            // remains.
            EMIT(dup_top);
            EMIT(rot_three);
        }
        EMIT_ARG(binary_op, comparison_op(pns->nodes[i]));
        if (i + 2 < num_nodes) {
            EMIT_ARG(jump_if_or_pop, false, l_fail);
        }
    }
    if (multi) {
        uint l_end = comp_next_label(comp);
        EMIT_ARG(jump, l_end);
        EMIT_ARG(label_assign, l_fail);
        // The failing path arrives with the kept operand beneath the false result, one word more
        // than the emitter has counted. The swap and pop remove the operand, so both paths reach
        // l_end with a single value.
        EMIT_ARG(adjust_stack_size, 1);
        EMIT(rot_two);
        EMIT(pop_top);
        EMIT_ARG(label_assign, l_end);
    }
}

static void compile_star_expr(compiler_t *comp, pns_t *pns) {
    compile_syntax_error(comp, pn_from_struct(pns), VX_ERROR_TEXT("*x must be assignment target"));
}

// The children are operands alone, and the rule says which operator joins them. They are combined
// from the left: a | b | c compiles a, b, the operator, c and the operator again.
static void compile_binary_op(compiler_t *comp, pns_t *pns) {
    vx_binary_op_t binary_op;
    switch (pns_kind(pns)) {
        case RULE_expr:
            binary_op = VX_BINARY_OP_OR;
            break;
        case RULE_xor_expr:
            binary_op = VX_BINARY_OP_XOR;
            break;
        default:
            binary_op = VX_BINARY_OP_AND;
            break;
    }
    int num_nodes = (int)pns_num(pns);
    compile_node(comp, pns->nodes[0]);
    for (int i = 1; i < num_nodes; ++i) {
        compile_node(comp, pns->nodes[i]);
        EMIT_ARG(binary_op, binary_op);
    }
}

// Operands stand at even positions and operator tokens at odd ones. a - b + c has five children
// and is computed from the left, as (a - b) + c. Shifts, sums and products all come through here,
// so their tokens have to lie in one run in the order of the binary operators.
static void compile_term(compiler_t *comp, pns_t *pns) {
    int num_nodes = (int)pns_num(pns);
    compile_node(comp, pns->nodes[0]);
    for (int i = 1; i + 1 < num_nodes; i += 2) {
        compile_node(comp, pns->nodes[i + 1]);
        unsigned tok = pn_leaf_arg(pns->nodes[i]);
        EMIT_ARG(binary_op, (vx_binary_op_t)(tok - 36));
    }
}

// The operator is the first child and the operand the second, which is compiled first. ~ has a
// test of its own; the other prefix tokens become unary operators by subtraction and so have to
// keep the same order.
static void compile_factor_2(compiler_t *comp, pns_t *pns) {
    compile_node(comp, pns->nodes[1]);
    unsigned tok = pn_leaf_arg(pns->nodes[0]);
    vx_unary_op_t op = tok == VX_TOKEN_OP_TILDE ? VX_UNARY_OP_INVERT : (vx_unary_op_t)(tok - 63);
    EMIT_ARG(unary_op, op);
}

static void compile_power(compiler_t *comp, pns_t *pns) {
    compile_generic_all_nodes(comp, pns);
    EMIT_ARG(binary_op, VX_BINARY_OP_POWER);
}

static void compile_comprehension(compiler_t *comp, pns_t *pns, scope_kind_t kind);

// Whether argument i is a keyword argument (name=value) and not f(x for
// x in y) or f(a := b).
static bool arg_is_keyword(pn_t arg) {
    if (!pn_is_struct_kind(arg, RULE_argument)) {
        return false;
    }
    pn_t value = pn_struct(arg)->nodes[1];
    return !pn_is_struct_kind(value, RULE_comp_for) && !pn_is_struct_kind(value, RULE_argument_3);
}

// Whether the keyword argument args[i] repeats a name of args[first..i-1].
static bool keyword_repeats(pn_t *args, size_t first, size_t i) {
    // args[i] must already be known to have an identifier as its name; the earlier arguments are
    // checked for it here. The search is linear, and it is made just in calls with more than 255
    // keyword arguments.
    pn_t name = pn_struct(args[i])->nodes[0];
    for (size_t j = first; j < i; j++) {
        if (arg_is_keyword(args[j]) && pn_is_id(pn_struct(args[j])->nodes[0]) &&
            pn_leaf_arg(pn_struct(args[j])->nodes[0]) == pn_leaf_arg(name)) {
            return true;
        }
    }
    return false;
}

// Compiles the arguments and emits the call, for functions, methods and class statements. The
// callee and n_positional_extra arguments are on the stack already. A keyword argument goes on as
// its name and value, a ** argument as a null and the mapping. If there are stars, a mask of the
// positional slots that hold * arguments goes on last: f(a, *b) pushes 2, bit 1.
void compile_trailer_paren_helper(compiler_t *comp, pn_t pn_arglist, bool is_method_call, int n_positional_extra) {
    // Counts, star flags (bit 0 *, bit 1 **) and the positions of * args.
    int n_positional = n_positional_extra;
    uint n_keyword = 0;
    uint star_flags = 0;
    vx_uint_t star_args = 0;
    pn_t *args;
    size_t n_args = vx_parse_node_extract_list(&pn_arglist, RULE_arglist, &args);

    // The call instruction holds 8 bits each of the positional and keyword
    // counts, and the star mask marks * arguments among the first 30
    // positional slots. A call with more positional arguments, or a *
    // argument further on, collects its positional and * arguments into one
    // list passed as a * argument; one with more keyword arguments collects
    // runs of them into dictionaries passed as ** arguments (a repeated name
    // starts a new one, so the call still finds it repeated).
    size_t n_pos_args = 0, n_kw_args = 0;
    bool late_star = false;
    for (size_t i = 0; i < n_args; i++) {
        if (pn_is_struct_kind(args[i], RULE_arglist_dbl_star) || arg_is_keyword(args[i])) {
            n_kw_args++;
        } else {
            // Slots are counted with the extras included. In a class statement, which has 2 of
            // them, a star on the 29th argument would be in slot 30 and is too late for the mask.
            if (pn_is_struct_kind(args[i], RULE_arglist_star) && n_positional_extra + n_pos_args >= 30) {
                late_star = true;
            }
            n_pos_args++;
        }
    }
    bool pack_pos = late_star || n_positional_extra + n_pos_args > 0xff;
    bool pack_kw = n_kw_args > 0xff;
    size_t kw_dict_first = 0; // first argument of the open dictionary
    bool kw_dict_open = false;
    // The list has to be there before the first argument, since both ways of adding to it expect
    // it beneath the new value. A call with 300 plain arguments ends with one positional argument,
    // the list, and a mask of 1.
    if (pack_pos) {
        EMIT_ARG(build, 0, VX_EMIT_BUILD_LIST);
    }

    for (size_t i = 0; i < n_args; i++) {
        if (pn_is_struct(args[i])) {
            pns_t *pns_arg = pn_struct(args[i]);
            if (pns_kind(pns_arg) == RULE_arglist_star) {
                if (star_flags & 2) {
                    compile_syntax_error(comp, args[i], VX_ERROR_TEXT("* arg after **"));
                    return;
                }
                if (n_keyword > 0) {
                    compile_syntax_error(comp, args[i], VX_ERROR_TEXT("* arg after kwarg"));
                    return;
                }
                if (pack_pos) {
                    // list.extend(x) on the list being collected.
                    EMIT(dup_top);
                    EMIT_ARG(load_method, VX_QSTR_extend, false);
                    compile_node(comp, pns_arg->nodes[0]);
                    EMIT_ARG(call_method, 1, 0, false);
                    EMIT(pop_top);
                    continue;
                }
                star_flags |= 1;
                // n_positional is the slot number here. The count above has made sure that a star
                // which gets this far lies below slot 30, so the mask fits in a small integer.
                star_args |= (vx_uint_t)1 << n_positional;
                compile_node(comp, pns_arg->nodes[0]);
                n_positional++;
                continue;
            } else if (pns_kind(pns_arg) == RULE_arglist_dbl_star) {
                star_flags |= 2;
                kw_dict_open = false;
                // The null stands where a keyword argument has its name, and marks the next word
                // as a mapping.
                EMIT(load_null);
                compile_node(comp, pns_arg->nodes[0]);
                n_keyword++;
                continue;
            } else if (arg_is_keyword(args[i])) {
                // name=value: the value node follows the name directly.
                if (!pn_is_id(pns_arg->nodes[0])) {
                    compile_syntax_error(comp, args[i], VX_ERROR_TEXT("LHS of keyword arg must be an id"));
                    return;
                }
                if (pack_kw) {
                    // A ** argument closes the open dictionary, so the next name=value starts
                    // another and the source order is kept. kw_dict_first limits the search for
                    // repeats to the arguments since the current dictionary was begun.
                    if (!kw_dict_open || keyword_repeats(args, kw_dict_first, i)) {
                        EMIT(load_null);
                        EMIT_ARG(build, 0, VX_EMIT_BUILD_MAP);
                        star_flags |= 2;
                        n_keyword++;
                        kw_dict_open = true;
                        kw_dict_first = i;
                    }
                    compile_node(comp, pns_arg->nodes[1]);
                    EMIT_ARG(load_const_str, pn_leaf_arg(pns_arg->nodes[0]));
                    EMIT(store_map);
                    continue;
                }
                EMIT_ARG(load_const_str, pn_leaf_arg(pns_arg->nodes[0]));
                compile_node(comp, pns_arg->nodes[1]);
                n_keyword++;
                continue;
            }
        }
        if (star_flags & 2) {
            compile_syntax_error(comp, args[i], VX_ERROR_TEXT("positional arg after **"));
            return;
        }
        if (n_keyword > 0) {
            compile_syntax_error(comp, args[i], VX_ERROR_TEXT("positional arg after keyword arg"));
            return;
        }
        if (pn_is_struct_kind(args[i], RULE_argument)) {
            // f(x for x in y) and f(a := b): positional.
            pns_t *pns_arg = pn_struct(args[i]);
            // The node has the element as its first child and the for clause as its second, which
            // is the shape compile_comprehension expects, so it can be passed on as it is.
            if (pn_is_struct_kind(pns_arg->nodes[1], RULE_comp_for)) {
                compile_comprehension(comp, pns_arg, SCOPE_GEN_EXPR);
            } else {
                compile_namedexpr_helper(comp, pns_arg->nodes[0], pn_struct(pns_arg->nodes[1])->nodes[0]);
            }
        } else {
            compile_node(comp, args[i]);
        }
        if (pack_pos) {
            // Moves the value just compiled from the stack into the list beneath it. The number of
            // positional arguments does not grow, as the list will count as one.
            EMIT_ARG(store_comp, VX_EMIT_STORE_COMP_LIST, 1);
            continue;
        }
        n_positional++;
    }
    if (pack_pos) {
        // The collected list is the one positional argument after the extras.
        star_flags |= 1;
        star_args |= (vx_uint_t)1 << n_positional;
        n_positional++;
    }
    // The positional count fits its 8 bits after packing, but each ** argument and each packed
    // dictionary still takes a keyword place, and those can run out.
    if (n_keyword > 0xff) {
        compile_syntax_error(comp, pn_arglist, VX_ERROR_TEXT("too many args"));
        return;
    }
    if (star_flags != 0) {
        EMIT_ARG(load_const_small_int, (vx_int_t)star_args);
    }
    if (is_method_call) {
        EMIT_ARG(call_method, n_positional, n_keyword, star_flags != 0);
    } else {
        EMIT_ARG(call_function, n_positional, n_keyword, star_flags != 0);
    }
}

// Trailers applied from the left: .name(...) pairs are method calls.
static void compile_trailer_list(compiler_t *comp, size_t num_trail, pn_t *trail) {
    // The name and the argument list after it are compiled together as a method load and a method
    // call, so both trailers are used up at once. A .name with no call after it is an ordinary
    // attribute load.
    for (size_t i = 0; i < num_trail; i++) {
        if (i + 1 < num_trail && pn_is_struct_kind(trail[i], RULE_trailer_period) &&
            pn_is_struct_kind(trail[i + 1], RULE_trailer_paren)) {
            EMIT_ARG(load_method, pn_leaf_arg(pn_struct(trail[i])->nodes[0]), false);
            compile_trailer_paren_helper(comp, pn_struct(trail[i + 1])->nodes[0], true, 0);
            i += 1;
        } else {
            compile_node(comp, trail[i]);
        }
    }
}

static void compile_atom_expr_trailers(compiler_t *comp, pns_t *pns) {
    compile_trailer_list(comp, pns_num(pns), pns->nodes);
}

// Tells a dictionary display from a set or a comprehension by its shape. Empty braces count as a
// dictionary, and in a longer display the first item decides. compile_atom_expr_normal asks this
// before it stores the items straight into another object.
static bool is_dict_display(pn_t pn) {
    if (!pn_is_struct_kind(pn, RULE_atom_brace)) {
        return false;
    }
    pn_t inner = pn_struct(pn)->nodes[0];
    if (pn_is_null(inner)) {
        return true;
    }
    if (pn_is_struct_kind(inner, RULE_dictorsetmaker_item)) {
        return true;
    }
    if (pn_is_struct_kind(inner, RULE_dictorsetmaker)) {
        pns_t *p = pn_struct(inner);
        return pn_is_struct_kind(p->nodes[0], RULE_dictorsetmaker_item) &&
               !pn_is_struct_kind(p->nodes[1], RULE_comp_for);
    }
    return false;
}

static void compile_dict_items_into(compiler_t *comp, pn_t pn_brace);

// super() with no arguments in a function: super, the class cell and the
// first parameter; super().name(...) becomes a super-method call, anything
// else a call of super with those two arguments. Then the other trailers.
static void compile_super_call(compiler_t *comp, pn_t pn_expr, size_t num_trail, pn_t *trail) {
    // Loading __class__ in pass 1 is what brings the class cell into being: the name becomes a
    // free variable of the method, and the entry of that name in the enclosing class body becomes
    // a cell, which the body then returns.
    compile_load_id(comp, VX_QSTR_super);
    compile_load_id(comp, VX_QSTR___class__);
    id_info_t *self = nullptr;
    // Pass 1 enters the parameters into id_info before the names of the body, so the first flagged
    // entry is taken as self.
    for (int i = 0; i < comp->scope_cur->id_info_len; i++) {
        if (comp->scope_cur->id_info[i].flags & ID_FLAG_IS_PARAM) {
            self = &comp->scope_cur->id_info[i];
            break;
        }
    }
    if (self == nullptr) {
        compile_syntax_error(comp, pn_expr, VX_ERROR_TEXT("super() can't find self"));
        return;
    }
    compile_load_id(comp, self->qst);
    size_t i;
    // trail[0] is the empty argument list of super itself. In super().m(x) the special method load
    // takes super, the class and self from the stack, and the call follows directly. super().x has
    // no call after the name, so super is called with its two arguments and the attribute is
    // loaded afterwards.
    if (num_trail >= 3 && pn_is_struct_kind(trail[1], RULE_trailer_period) &&
        pn_is_struct_kind(trail[2], RULE_trailer_paren)) {
        EMIT_ARG(load_method, pn_leaf_arg(pn_struct(trail[1])->nodes[0]), true);
        compile_trailer_paren_helper(comp, pn_struct(trail[2])->nodes[0], true, 0);
        i = 3;
    } else {
        EMIT_ARG(call_function, 2, 0, 0);
        i = 1;
    }
    // Skips the trailers already dealt with, three in the method form and one in the other.
    compile_trailer_list(comp, num_trail - i, trail + i);
}

static void compile_atom_expr_normal(compiler_t *comp, pns_t *pns) {
    // super() in a function: the enclosing class and the first parameter.
    if (comp->scope_cur->kind == SCOPE_FUNCTION && pn_is_id(pns->nodes[0]) &&
        pn_leaf_arg(pns->nodes[0]) == VX_QSTR_super) {
        // The trailers as a list (a lone trailer has not been wrapped).
        pn_t *trail;
        size_t num_trail = vx_parse_node_extract_list(&pns->nodes[1], RULE_atom_expr_trailers, &trail);
        if (num_trail >= 1 && pn_is_struct_kind(trail[0], RULE_trailer_paren) &&
            pn_is_null(pn_struct(trail[0])->nodes[0])) {
            compile_super_call(comp, pn_from_struct(pns), num_trail, trail);
            return;
        }
    }

    // OrderedDict({...}): the display's items go straight into the new object.
    if (pn_is_id(pns->nodes[0]) && pn_leaf_arg(pns->nodes[0]) == VX_QSTR_OrderedDict) {
        // Applies when the first trailer is a call whose single argument is a dictionary display.
        // The object is made empty by a call without arguments and filled item by item in source
        // order, with no plain dictionary in between. Other arguments fall through to the ordinary
        // call.
        pn_t pn_trail = pns->nodes[1];
        pn_t pn_first = pn_trail;
        size_t num_trail = 1;
        pns_t *pns_trail = nullptr;
        if (pn_is_struct_kind(pn_trail, RULE_atom_expr_trailers)) {
            pns_trail = pn_struct(pn_trail);
            pn_first = pns_trail->nodes[0];
            num_trail = pns_num(pns_trail);
        }
        if (pn_is_struct_kind(pn_first, RULE_trailer_paren)) {
            pn_t pn_arg = pn_struct(pn_first)->nodes[0];
            if (is_dict_display(pn_arg)) {
                compile_node(comp, pns->nodes[0]);
                EMIT_ARG(call_function, 0, 0, 0);
                compile_dict_items_into(comp, pn_arg);
                // Trailers after the call still apply: OrderedDict({1: 2}).items() goes on from
                // the filled object.
                for (size_t i = 1; i < num_trail; i++) {
                    compile_node(comp, pns_trail->nodes[i]);
                }
                return;
            }
        }
    }

    compile_node(comp, pns->nodes[0]);
    if (pn_is_struct_kind(pns->nodes[1], RULE_atom_expr_trailers)) {
        compile_atom_expr_trailers(comp, pn_struct(pns->nodes[1]));
    } else {
        compile_node(comp, pns->nodes[1]);
    }
}

static void compile_atom_expr_await(compiler_t *comp, pns_t *pns) {
    if (comp->scope_cur->kind != SCOPE_FUNCTION && comp->scope_cur->kind != SCOPE_LAMBDA) {
        compile_syntax_error(comp, pn_from_struct(pns), VX_ERROR_TEXT("'await' outside function"));
        return;
    }
    // The operand is compiled with its trailers before anything is awaited, so await a.b() awaits
    // what the whole call returns.
    compile_node(comp, pns->nodes[0]);
    if (!pn_is_null(pns->nodes[1])) {
        if (pn_is_struct_kind(pns->nodes[1], RULE_atom_expr_trailers)) {
            compile_atom_expr_trailers(comp, pn_struct(pns->nodes[1]));
        } else {
            compile_node(comp, pns->nodes[1]);
        }
    }
    compile_await_object_method(comp, VX_QSTR___await__);
}

// Pass 1 makes the comprehension's scope; every pass makes the function,
// evaluates the outermost iterable and calls it.
static void compile_comprehension(compiler_t *comp, pns_t *pns, scope_kind_t kind) {
    // The scope's address is kept in child slot 3 of the for clause, since the outer node holds
    // just the element and the clause.
    pns_t *pns_comp_for = pn_struct(pns->nodes[1]);
    if (comp->pass == VX_PASS_SCOPE) {
        scope_t *s = scope_new_and_link(comp, kind, pn_from_struct(pns), VX_EMIT_OPT_NONE);
        pns_comp_for->nodes[3] = reinterpret_cast<pn_t>(s);
    }
    scope_t *this_scope = reinterpret_cast<scope_t *>(pns_comp_for->nodes[3]);
    close_over_variables_etc(comp, this_scope, 0, 0);
    compile_node(comp, pns_comp_for->nodes[1]); // the outermost iterable
    // A generator expression runs later than this point, so its outermost iterable is turned into
    // an iterator now, and an object that cannot be iterated fails here. The other kinds are
    // passed the iterable and make their own iterator, the form kept on the stack.
    if (kind == SCOPE_GEN_EXPR) {
        EMIT_ARG(get_iter, false);
    }
    EMIT_ARG(call_function, 1, 0, 0);
}

static void compile_atom_paren(compiler_t *comp, pns_t *pns) {
    if (pn_is_null(pns->nodes[0])) {
        EMIT_ARG(build, 0, VX_EMIT_BUILD_TUPLE);
        return;
    }
    // Anything else reaching here is a testlist_comp.
    pns_t *pns_inner = pn_struct(pns->nodes[0]);
    // A tuple of two items has the same number of children as a generator expression, so the kind
    // of the second child decides.
    if (pns_num(pns_inner) == 2 && pn_is_struct_kind(pns_inner->nodes[1], RULE_comp_for)) {
        compile_comprehension(comp, pns_inner, SCOPE_GEN_EXPR);
        return;
    }
    compile_generic_tuple(comp, pns_inner);
}

// The items of a list display, then the list. Past the first
// DISPLAY_STACK_ITEMS the items are appended one at a time, so a long
// display (a data table) needs no more frame than a short one.
#define DISPLAY_STACK_ITEMS (64)
static void compile_list_items(compiler_t *comp, const pn_t *items, size_t n) {
    // Of 100 items the first 64 go on the stack and become a list, and the other 36 are each
    // compiled and appended to it. The 1 given to store_comp says that the list lies directly
    // beneath the item.
    size_t n_stack = n < DISPLAY_STACK_ITEMS ? n : DISPLAY_STACK_ITEMS;
    for (size_t i = 0; i < n_stack; i++) {
        compile_node(comp, items[i]);
    }
    EMIT_ARG(build, n_stack, VX_EMIT_BUILD_LIST);
    for (size_t i = n_stack; i < n; i++) {
        compile_node(comp, items[i]);
        EMIT_ARG(store_comp, VX_EMIT_STORE_COMP_LIST, 1);
    }
}

static void compile_atom_bracket(compiler_t *comp, pns_t *pns) {
    if (pn_is_null(pns->nodes[0])) {
        EMIT_ARG(build, 0, VX_EMIT_BUILD_LIST);
        return;
    }
    if (pn_is_struct_kind(pns->nodes[0], RULE_testlist_comp)) {
        pns_t *pns2 = pn_struct(pns->nodes[0]);
        // As in compile_atom_paren, a for clause as the second of two children means a
        // comprehension. A single item has no list node around it and is compiled on its own at
        // the end.
        if (pns_num(pns2) == 2 && pn_is_struct_kind(pns2->nodes[1], RULE_comp_for)) {
            compile_comprehension(comp, pns2, SCOPE_LIST_COMP);
            return;
        }
        compile_list_items(comp, pns2->nodes, pns_num(pns2));
        return;
    }
    compile_node(comp, pns->nodes[0]);
    EMIT_ARG(build, 1, VX_EMIT_BUILD_LIST);
}

// The items of a dictionary display stored into the object on the stack.
static void compile_dict_items_into(compiler_t *comp, pn_t pn_brace) {
    pn_t pn = pn_struct(pn_brace)->nodes[0];
    if (pn_is_null(pn)) {
        return;
    }
    pn_t *nodes;
    size_t n;
    pn_t single = pn;
    if (pn_is_struct_kind(pn, RULE_dictorsetmaker)) {
        pns_t *p = pn_struct(pn);
        pn_t first = p->nodes[0];
        pn_t *rest = nullptr;
        size_t n_rest = 0;
        if (pn_is_struct_kind(p->nodes[1], RULE_dictorsetmaker_list)) {
            pn_t l2 = pn_struct(p->nodes[1])->nodes[0];
            n_rest = vx_parse_node_extract_list(&l2, RULE_dictorsetmaker_list2, &rest);
            // rest is used after this block and must not point at l2, which is local to it. With
            // one further item it is aimed at the slot in the tree instead.
            if (n_rest == 1) {
                rest = &pn_struct(p->nodes[1])->nodes[0];
            }
        }
        // Each item pushes its value and key, and store_map moves them into the object beneath,
        // which stays on the stack for the next item and as the result.
        compile_node(comp, first);
        EMIT(store_map);
        for (size_t i = 0; i < n_rest; i++) {
            compile_node(comp, rest[i]);
            EMIT(store_map);
        }
        return;
    }
    nodes = &single;
    n = 1;
    for (size_t i = 0; i < n; i++) {
        compile_node(comp, nodes[i]);
        EMIT(store_map);
    }
}

// Sorts out empty braces, a single pair, comprehensions, longer displays and a single value. In a
// longer display the first item decides between dictionary and set, and the others have to agree:
// both {1: 2, 3} and {1, 2: 3} are errors.
static void compile_atom_brace(compiler_t *comp, pns_t *pns) {
    pn_t pn = pns->nodes[0];
    if (pn_is_null(pn)) {
        EMIT_ARG(build, 0, VX_EMIT_BUILD_MAP);
        return;
    }
    if (pn_is_struct(pn)) {
        pns_t *pns1 = pn_struct(pn);
        if (pns_kind(pns1) == RULE_dictorsetmaker_item) {
            // {a: b}
            EMIT_ARG(build, 1, VX_EMIT_BUILD_MAP);
            compile_node(comp, pn);
            EMIT(store_map);
            return;
        }
        if (pns_kind(pns1) == RULE_dictorsetmaker) {
            bool is_dict = pn_is_struct_kind(pns1->nodes[0], RULE_dictorsetmaker_item);
            if (pn_is_struct_kind(pns1->nodes[1], RULE_comp_for)) {
                compile_comprehension(comp, pns1, is_dict ? SCOPE_DICT_COMP : SCOPE_SET_COMP);
                return;
            }
            // The items: the first and the list after it.
            pn_t *rest = nullptr;
            size_t n_rest = 0;
            if (pn_is_struct_kind(pns1->nodes[1], RULE_dictorsetmaker_list)) {
                pn_t *lp = &pn_struct(pns1->nodes[1])->nodes[0];
                n_rest = vx_parse_node_extract_list(lp, RULE_dictorsetmaker_list2, &rest);
            }
            size_t n = 1 + n_rest;
            // A long set display adds its items past the first
            // DISPLAY_STACK_ITEMS one at a time, as compile_display_items does.
            size_t n_stack = n < DISPLAY_STACK_ITEMS ? n : DISPLAY_STACK_ITEMS;
            if (is_dict) {
                // The dictionary is built before its items, with their number as its size, and
                // each pair is stored as soon as it is evaluated, so a long display takes no more
                // stack than a short one.
                EMIT_ARG(build, n, VX_EMIT_BUILD_MAP);
            }
            for (size_t i = 0; i < n; i++) {
                pn_t item = i == 0 ? pns1->nodes[0] : rest[i - 1];
                bool item_is_dict = pn_is_struct_kind(item, RULE_dictorsetmaker_item);
                if (is_dict) {
                    if (!item_is_dict) {
                        compile_syntax_error(comp, item, VX_ERROR_TEXT("expecting key:value for dict"));
                        return;
                    }
                    compile_node(comp, item);
                    EMIT(store_map);
                } else {
                    if (item_is_dict) {
                        compile_syntax_error(comp, item, VX_ERROR_TEXT("expecting just a value for set"));
                        return;
                    }
                    compile_node(comp, item);
                    // With 70 items the set is built after index 63 from the 64 values on the
                    // stack, and indexes 64 to 69 are added one at a time. With 64 or fewer
                    // n_stack equals n, and the set is built after the last item.
                    if (i + 1 == n_stack) {
                        EMIT_ARG(build, n_stack, VX_EMIT_BUILD_SET);
                    } else if (i >= n_stack) {
                        EMIT_ARG(store_comp, VX_EMIT_STORE_COMP_SET, 1);
                    }
                }
            }
            return;
        }
    }
    // {a}: a one-element set.
    compile_node(comp, pn);
    EMIT_ARG(build, 1, VX_EMIT_BUILD_SET);
}

static void compile_trailer_paren(compiler_t *comp, pns_t *pns) {
    compile_trailer_paren_helper(comp, pns->nodes[0], false, 0);
}

static void compile_trailer_bracket(compiler_t *comp, pns_t *pns) {
    compile_node(comp, pns->nodes[0]);
    EMIT_ARG(subscr, VX_EMIT_SUBSCR_LOAD);
}

static void compile_trailer_period(compiler_t *comp, pns_t *pns) {
    EMIT_ARG(attr, pn_leaf_arg(pns->nodes[0]), VX_EMIT_ATTR_LOAD);
}

// The end and optional step of a slice whose start is on the stack.
static void compile_subscript_3_helper(compiler_t *comp, pns_t *pns) {
    // The number given to build is 2 for start and end and 3 when there is a step too. For a[1::2]
    // the caller has pushed 1; None follows as the end and 2 as the step.
    pn_t pn = pns->nodes[0];
    if (pn_is_null(pn)) {
        // [?:]
        EMIT_ARG(load_const_tok, VX_TOKEN_KW_NONE);
        EMIT_ARG(build, 2, VX_EMIT_BUILD_SLICE);
    } else if (pn_is_struct(pn)) {
        pns = pn_struct(pn);
        if (pns_kind(pns) == RULE_subscript_3c) {
            // [?::x]
            EMIT_ARG(load_const_tok, VX_TOKEN_KW_NONE);
            pn = pns->nodes[0];
            if (pn_is_null(pn)) {
                EMIT_ARG(build, 2, VX_EMIT_BUILD_SLICE);
            } else {
                compile_node(comp, pn);
                EMIT_ARG(build, 3, VX_EMIT_BUILD_SLICE);
            }
        } else if (pns_kind(pns) == RULE_subscript_3d) {
            compile_node(comp, pns->nodes[0]);
            pn_t pn_sliceop = pns->nodes[1];
            // A second colon with nothing after it adds no step, so a[1:5:] builds the same slice
            // as a[1:5].
            if (pn_is_struct_kind(pn_sliceop, RULE_sliceop) && !pn_is_null(pn_struct(pn_sliceop)->nodes[0])) {
                compile_node(comp, pn_struct(pn_sliceop)->nodes[0]);
                EMIT_ARG(build, 3, VX_EMIT_BUILD_SLICE);
            } else {
                EMIT_ARG(build, 2, VX_EMIT_BUILD_SLICE);
            }
        } else {
            // [?:x]
            compile_node(comp, pn);
            EMIT_ARG(build, 2, VX_EMIT_BUILD_SLICE);
        }
    } else {
        // [?:x]
        compile_node(comp, pn);
        EMIT_ARG(build, 2, VX_EMIT_BUILD_SLICE);
    }
}

static void compile_subscript_2(compiler_t *comp, pns_t *pns) {
    compile_node(comp, pns->nodes[0]); // start
    compile_subscript_3_helper(comp, pn_struct(pns->nodes[1]));
}

static void compile_subscript_3(compiler_t *comp, pns_t *pns) {
    EMIT_ARG(load_const_tok, VX_TOKEN_KW_NONE); // no start
    compile_subscript_3_helper(comp, pns);
}

static void compile_dictorsetmaker_item(compiler_t *comp, pns_t *pns) {
    // The value is evaluated before its key.
    compile_node(comp, pns->nodes[1]);
    compile_node(comp, pns->nodes[0]);
}

static void compile_yield_expr(compiler_t *comp, pns_t *pns) {
    // Comprehension scopes fail this test as well as class and module code, so a yield in the
    // element of a list comprehension is refused.
    if (comp->scope_cur->kind != SCOPE_FUNCTION && comp->scope_cur->kind != SCOPE_LAMBDA) {
        compile_syntax_error(comp, pn_from_struct(pns), VX_ERROR_TEXT("'yield' outside function"));
        return;
    }
    if (pn_is_null(pns->nodes[0])) {
        EMIT_ARG(load_const_tok, VX_TOKEN_KW_NONE);
        EMIT_ARG(yield, VX_EMIT_YIELD_VALUE);
    } else if (pn_is_struct_kind(pns->nodes[0], RULE_yield_arg_from)) {
        if (comp->scope_cur->scope_flags & VX_SCOPE_FLAG_ASYNC) {
            compile_syntax_error(comp, pn_from_struct(pns), VX_ERROR_TEXT("'yield from' inside async function"));
            return;
        }
        pns = pn_struct(pns->nodes[0]);
        compile_node(comp, pns->nodes[0]);
        compile_yield_from(comp);
    } else {
        compile_node(comp, pns->nodes[0]);
        EMIT_ARG(yield, VX_EMIT_YIELD_VALUE);
    }
}

// The child slot holds the object itself and not a parse node, so it must not be given to
// compile_node.
static void compile_const_object(compiler_t *comp, pns_t *pns) {
    EMIT_ARG(load_const_obj, reinterpret_cast<vx_obj_t>(pns->nodes[0]));
}

static void compile_pass_stmt(compiler_t *comp, pns_t *pns) {
}

static void compile_testlist(compiler_t *comp, pns_t *pns) {
    compile_generic_tuple(comp, pns);
}

// ---- Dispatch ---------------------------------------------------------------------------------

typedef void (*compile_function_t)(compiler_t *, pns_t *);

static void compile_generic_all(compiler_t *comp, pns_t *pns) {
    compile_generic_all_nodes(comp, pns);
}

// One handler per rule that the compiler dispatches on (rules 0 to 58).
static const compile_function_t compile_function[] = {
    compile_generic_all,          // RULE_file_input
    compile_generic_all,          // RULE_file_input_2
    compile_decorated,            // RULE_decorated
    compile_funcdef,              // RULE_funcdef
    compile_generic_all,          // RULE_simple_stmt_2
    compile_expr_stmt,            // RULE_expr_stmt
    compile_testlist,             // RULE_testlist_star_expr
    compile_del_stmt,             // RULE_del_stmt
    compile_pass_stmt,            // RULE_pass_stmt
    compile_break_cont_stmt,      // RULE_break_stmt
    compile_break_cont_stmt,      // RULE_continue_stmt
    compile_return_stmt,          // RULE_return_stmt
    compile_yield_stmt,           // RULE_yield_stmt
    compile_raise_stmt,           // RULE_raise_stmt
    compile_import_name,          // RULE_import_name
    compile_import_from,          // RULE_import_from
    compile_global_nonlocal_stmt, // RULE_global_stmt
    compile_global_nonlocal_stmt, // RULE_nonlocal_stmt
    compile_assert_stmt,          // RULE_assert_stmt
    compile_async_stmt,           // RULE_async_stmt
    compile_if_stmt,              // RULE_if_stmt
    compile_while_stmt,           // RULE_while_stmt
    compile_for_stmt,             // RULE_for_stmt
    compile_try_stmt,             // RULE_try_stmt
    compile_with_stmt,            // RULE_with_stmt
    compile_generic_all,          // RULE_suite_block_stmts
    compile_namedexpr,            // RULE_namedexpr_test
    compile_test_if_expr,         // RULE_test_if_expr
    compile_lambdef,              // RULE_lambdef
    compile_lambdef,              // RULE_lambdef_nocond
    compile_or_and_test,          // RULE_or_test
    compile_or_and_test,          // RULE_and_test
    compile_not_test_2,           // RULE_not_test_2
    compile_comparison,           // RULE_comparison
    compile_star_expr,            // RULE_star_expr
    compile_binary_op,            // RULE_expr
    compile_binary_op,            // RULE_xor_expr
    compile_binary_op,            // RULE_and_expr
    compile_term,                 // RULE_shift_expr
    compile_term,                 // RULE_arith_expr
    compile_term,                 // RULE_term
    compile_factor_2,             // RULE_factor_2
    compile_power,                // RULE_power
    compile_atom_expr_await,      // RULE_atom_expr_await
    compile_atom_expr_normal,     // RULE_atom_expr_normal
    compile_atom_paren,           // RULE_atom_paren
    compile_atom_bracket,         // RULE_atom_bracket
    compile_atom_brace,           // RULE_atom_brace
    compile_trailer_paren,        // RULE_trailer_paren
    compile_trailer_bracket,      // RULE_trailer_bracket
    compile_trailer_period,       // RULE_trailer_period
    compile_testlist,             // RULE_subscriptlist
    compile_subscript_2,          // RULE_subscript_2
    compile_subscript_3,          // RULE_subscript_3
    compile_testlist,             // RULE_testlist
    compile_dictorsetmaker_item,  // RULE_dictorsetmaker_item
    compile_classdef,             // RULE_classdef
    compile_yield_expr,           // RULE_yield_expr
    compile_const_object,         // RULE_const_object
};
// The table is indexed by rule number, so its entries have to stand in the order of the rules. The
// assertion catches a missing or an extra entry, but not two that have changed places.
static_assert(VX_ARRAY_SIZE(compile_function) == RULE_const_object + 1);

// A null node is an omitted part of the syntax and compiles to nothing, which lets handlers pass
// optional children without a test. Small integers are tested ahead of the other leaves because
// pn_is_leaf holds for them too. Struct nodes go through the table of handlers.
static void compile_node(compiler_t *comp, pn_t pn) {
    if (pn_is_null(pn)) {
        return;
    }
    if (pn_is_small_int(pn)) {
        EMIT_ARG(load_const_small_int, pn_small_int_value(pn));
        return;
    }
    if (pn_is_leaf(pn)) {
        size_t arg = pn_leaf_arg(pn);
        if (pn_is_id(pn)) {
            compile_load_id(comp, arg);
        } else if (pn_is_str(pn)) {
            EMIT_ARG(load_const_str, arg);
        } else {
            // A token: NEWLINE produces nothing.
            if (arg != VX_TOKEN_NEWLINE) {
                EMIT_ARG(load_const_tok, (unsigned)arg);
            }
        }
        return;
    }
    // The compiler recurses over the tree: deep nesting must not crash.
    vx_cstack_check();
    pns_t *pns = pn_struct(pn);
    // Set before the handler runs, so that the node's own code is counted to its line; the
    // children set theirs as they are reached.
    EMIT_ARG(set_source_line, pns->source_line);
    unsigned kind = pns_kind(pns);
    if (kind > RULE_const_object) {
        // Only reachable for nodes their parent handles itself.
        compile_syntax_error(comp, pn, VX_ERROR_TEXT("invalid syntax"));
        return;
    }
    compile_function[kind](comp, pns);
}

// ---- Parameters (pass 1) ----------------------------------------------------------------------

static void compile_scope_func_lambda_param(compiler_t *comp, pn_t pn, unsigned pn_name, unsigned pn_star,
                                            unsigned pn_dbl_star) {
    // A parameter after **kwargs is an error.
    if (comp->scope_cur->scope_flags & VX_SCOPE_FLAG_VARKEYWORDS) {
        compile_syntax_error(comp, pn, VX_ERROR_TEXT("invalid syntax"));
        return;
    }
    // Stays null for a bare *, which is a marker in the list and gets no entry in the scope.
    qstr param_name = VX_QSTR_NULL;
    uint param_flag = ID_FLAG_IS_PARAM;
    if (pn_is_id(pn)) {
        param_name = pn_leaf_arg(pn);
        if (comp->have_star) {
            // A name after a star can be given by keyword alone: in f(a, *, b) a is counted as
            // positional and b as keyword-only. *args and **kwargs are in neither count and are
            // recorded as flags of the scope.
            comp->scope_cur->num_kwonly_args += 1;
        } else {
            comp->scope_cur->num_pos_args += 1;
        }
    } else {
        pns_t *pns = pn_struct(pn);
        unsigned kind = pns_kind(pns);
        if (kind == pn_name) {
            param_name = pn_leaf_arg(pns->nodes[0]);
            if (comp->have_star) {
                comp->scope_cur->num_kwonly_args += 1;
            } else {
                comp->scope_cur->num_pos_args += 1;
            }
        } else if (kind == pn_star) {
            // One star is allowed, bare or named; it also stops the names after it from counting
            // as positional.
            if (comp->have_star) {
                compile_syntax_error(comp, pn, VX_ERROR_TEXT("invalid syntax"));
                return;
            }
            comp->have_star = true;
            param_flag = ID_FLAG_IS_PARAM | ID_FLAG_IS_STAR_PARAM;
            if (pn_is_null(pns->nodes[0])) {
                // A bare *: keyword-only parameters follow.
            } else if (pn_is_id(pns->nodes[0])) {
                // *args
                comp->scope_cur->scope_flags |= VX_SCOPE_FLAG_VARARGS;
                param_name = pn_leaf_arg(pns->nodes[0]);
            } else {
                // *args: annotation
                comp->scope_cur->scope_flags |= VX_SCOPE_FLAG_VARARGS;
                param_name = pn_leaf_arg(pn_struct(pns->nodes[0])->nodes[0]);
            }
        } else {
            // **kwargs
            param_name = pn_leaf_arg(pns->nodes[0]);
            param_flag = ID_FLAG_IS_PARAM | ID_FLAG_IS_DBL_STAR_PARAM;
            comp->scope_cur->scope_flags |= VX_SCOPE_FLAG_VARKEYWORDS;
        }
    }
    if (param_name != VX_QSTR_NULL) {
        id_info_t *id_info = scope_find_or_add_id(comp->scope_cur, param_name, ID_INFO_KIND_UNDECIDED);
        // The parameters are the first names to enter the scope, so a kind that is already settled
        // means the same name stood earlier in this list.
        if (id_info->kind != ID_INFO_KIND_UNDECIDED) {
            compile_syntax_error(comp, pn, VX_ERROR_TEXT("argument name reused"));
            return;
        }
        id_info->kind = ID_INFO_KIND_LOCAL;
        id_info->flags = (uint8_t)param_flag;
    }
}

static void compile_scope_func_param(compiler_t *comp, pn_t pn) {
    compile_scope_func_lambda_param(comp, pn, RULE_typedargslist_name, RULE_typedargslist_star,
        RULE_typedargslist_dbl_star);
}

static void compile_scope_lambda_param(compiler_t *comp, pn_t pn) {
    compile_scope_func_lambda_param(comp, pn, RULE_varargslist_name, RULE_varargslist_star,
        RULE_varargslist_dbl_star);
}

// ---- Comprehension bodies --------------------------------------------------------------------

static void compile_scope_comp_iter(compiler_t *comp, pns_t *pns_comp_for, pn_t pn_inner_expr, int for_depth) {
    // One level per for clause.
    vx_cstack_check();
    // Expects this clause's iterator on the stack. Each round stores the next value in the targets
    // and then works through the if clauses and inner for clauses to the element. An if that fails
    // goes back to l_top for the next value, and an exhausted iterator goes to l_end.
    uint l_top = comp_next_label(comp);
    uint l_end = comp_next_label(comp);
    EMIT_ARG(label_assign, l_top);
    EMIT_ARG(for_iter, l_end);
    c_assign(comp, pns_comp_for->nodes[0], ASSIGN_STORE);
    pn_t pn_iter = pns_comp_for->nodes[2];

tail_recursion:
    if (pn_is_null(pn_iter)) {
        // The innermost point: the element.
        compile_node(comp, pn_inner_expr);
        // A generator hands the element out and drops the value it is resumed with. The other
        // kinds move the element into the collection, which lies beneath the iterators.
        if (comp->scope_cur->kind == SCOPE_GEN_EXPR) {
            EMIT_ARG(yield, VX_EMIT_YIELD_VALUE);
            EMIT(pop_top);
        } else {
            // The second argument says how far the collection lies below the element: four words
            // for each open iterator and one more, so 5 with one for clause and 9 with two. The
            // first relies on the scope kinds from SCOPE_LIST_COMP on having the order of the
            // store_comp kinds.
            EMIT_ARG(store_comp, comp->scope_cur->kind - SCOPE_LIST_COMP, 4 * for_depth + 5);
        }
    } else if (pn_is_struct_kind(pn_iter, RULE_comp_if)) {
        pns_t *pns_comp_if = pn_struct(pn_iter);
        c_if_cond(comp, pns_comp_if->nodes[0], false, l_top);
        // An if opens no loop, so what follows it is handled by going round again with the same
        // l_top and for_depth instead of by a call.
        pn_iter = pns_comp_if->nodes[1];
        goto tail_recursion;
    } else {
        // A nested for clause.
        pns_t *pns_comp_for2 = pn_struct(pn_iter);
        // The inner iterable is evaluated again in each round of the outer loop and can use its
        // targets. Its iterator goes on the stack above the outer one, which is what raises
        // for_depth.
        compile_node(comp, pns_comp_for2->nodes[1]);
        EMIT_ARG(get_iter, true);
        compile_scope_comp_iter(comp, pns_comp_for2, pn_inner_expr, for_depth + 1);
    }

    EMIT_ARG(jump, l_top);
    EMIT_ARG(label_assign, l_end);
    EMIT(for_iter_end);
}

// ---- Scopes -----------------------------------------------------------------------------------

// Compiles one scope in the current pass; false when pass 4 must run again.
static bool compile_scope(compiler_t *comp, scope_t *scope, pass_kind_t pass) {
    // Labels start again from zero in each pass. The stack depths are cleared in pass 1 alone, so
    // that what one pass finds is still there for the next.
    comp->pass = pass;
    comp->scope_cur = scope;
    comp->next_label = 0;
    EMIT_ARG(start_pass, pass, scope);
    if (comp->pass == VX_PASS_SCOPE) {
        scope->stack_size = 0;
        scope->exc_stack_size = 0;
    }

    if (scope->kind == SCOPE_MODULE) {
        // An eval input is a single expression whose value the code returns; other module code
        // returns None.
        if (pn_is_struct_kind(scope->pn, RULE_eval_input)) {
            pns_t *pns = pn_struct(scope->pn);
            compile_node(comp, pns->nodes[0]);
        } else {
            compile_node(comp, scope->pn);
            EMIT_ARG(load_const_tok, VX_TOKEN_KW_NONE);
        }
        EMIT(return_value);
    } else if (scope->kind == SCOPE_FUNCTION) {
        pns_t *pns = pn_struct(scope->pn);
        // The parameters enter the scope before the body is walked, so they stand first in
        // id_info, and a name in the body that equals a parameter finds the parameter's entry.
        if (comp->pass == VX_PASS_SCOPE) {
            comp->have_star = false;
            apply_to_single_or_list(comp, pns->nodes[1], RULE_typedargslist, compile_scope_func_param);
        }
        compile_node(comp, pns->nodes[3]); // body
        // Reached when control runs off the end of the body: the function then returns None.
        EMIT_ARG(load_const_tok, VX_TOKEN_KW_NONE);
        EMIT(return_value);
    } else if (scope->kind == SCOPE_LAMBDA) {
        pns_t *pns = pn_struct(scope->pn);
        if (comp->pass == VX_PASS_SCOPE) {
            comp->have_star = false;
            apply_to_single_or_list(comp, pns->nodes[0], RULE_varargslist, compile_scope_lambda_param);
        }
        EMIT_ARG(set_source_line, pns->source_line);
        compile_node(comp, pns->nodes[1]); // the body expression
        // A lambda containing yield is a generator: its value is None.
        if (scope->scope_flags & VX_SCOPE_FLAG_GENERATOR) {
            EMIT(pop_top);
            EMIT_ARG(load_const_tok, VX_TOKEN_KW_NONE);
        }
        EMIT(return_value);
    } else if (SCOPE_IS_COMP_LIKE(scope->kind)) {
        pns_t *pns = pn_struct(scope->pn);
        pns_t *pns_comp_for = pn_struct(pns->nodes[1]);
        // The comprehension function takes the iterator as its only argument,
        // under the empty name.
        qstr qstr_arg = VX_QSTR_;
        // The entry is made by hand, as a local without the parameter flag. Being the first in the
        // scope it gets slot 0, which is where the one argument arrives as long as no free
        // variables move it up.
        if (comp->pass == VX_PASS_SCOPE) {
            scope_find_or_add_id(comp->scope_cur, qstr_arg, ID_INFO_KIND_LOCAL);
            scope->num_pos_args = 1;
        }
        EMIT_ARG(set_source_line, pns->source_line);
        // The collection is built before the iterator goes on the stack, so it lies beneath it for
        // store_comp and is what return_value finds once the loop has ended.
        if (scope->kind == SCOPE_LIST_COMP) {
            EMIT_ARG(build, 0, VX_EMIT_BUILD_LIST);
        } else if (scope->kind == SCOPE_DICT_COMP) {
            EMIT_ARG(build, 0, VX_EMIT_BUILD_MAP);
        } else if (scope->kind == SCOPE_SET_COMP) {
            EMIT_ARG(build, 0, VX_EMIT_BUILD_SET);
        }
        if (scope->kind == SCOPE_GEN_EXPR) {
            // The four-slot iterator form over a heap iterator.
            EMIT(load_null);
            // The argument is an iterator already, made by compile_comprehension, so it is put
            // into the second of the four slots by hand and no get_iter is needed.
            compile_load_id(comp, qstr_arg);
            EMIT(load_null);
            EMIT(load_null);
        } else {
            compile_load_id(comp, qstr_arg);
            EMIT_ARG(get_iter, true);
        }
        compile_scope_comp_iter(comp, pns_comp_for, pns->nodes[0], 0);
        if (scope->kind == SCOPE_GEN_EXPR) {
            EMIT_ARG(load_const_tok, VX_TOKEN_KW_NONE);
        }
        EMIT(return_value);
    } else {
        // A class body.
        pns_t *pns = pn_struct(scope->pn);
        if (comp->pass == VX_PASS_SCOPE) {
            // Starts out as a local. When a method uses __class__, by name or through super(), the
            // check of that method's names at the end of its pass 1 turns this entry into a cell.
            id_info_t *id_info = scope_find_or_add_id(scope, VX_QSTR___class__, ID_INFO_KIND_UNDECIDED);
            id_info->kind = ID_INFO_KIND_LOCAL;
        }
        // The first statements of a class body set __module__ from the module's __name__ and
        // __qualname__ to the bare class name; the names of enclosing classes are not added.
        compile_load_id(comp, VX_QSTR___name__);
        compile_store_id(comp, VX_QSTR___module__);
        EMIT_ARG(load_const_str, pn_leaf_arg(pns->nodes[0])); // the class name
        compile_store_id(comp, VX_QSTR___qualname__);
        compile_node(comp, pns->nodes[2]); // the body
        id_info_t *id = scope_find(scope, VX_QSTR___class__);
        // When a method needs the class the body returns the cell itself, so that the code that
        // builds the class can put the finished class into it; otherwise it returns None. The
        // plain local form is used because it loads the cell and not its content.
        if (id->kind == ID_INFO_KIND_LOCAL) {
            EMIT_ARG(load_const_tok, VX_TOKEN_KW_NONE);
        } else {
            EMIT_ARG(load_local, VX_QSTR___class__, id->local_num, VX_EMIT_IDOP_LOCAL_FAST);
        }
        EMIT(return_value);
    }
    // False comes into play in the last pass alone, where the driver then runs the pass again.
    bool pass_complete = EMIT(end_pass);
    // Yields make the scope a generator (the emitter sets the flag).
    return pass_complete;
}

// Numbers the local slots of a scope once pass 1 has seen everything.
static void scope_compute_things(scope_t *scope) {
    // The *args parameter follows all positional and keyword-only ones.
    if (scope->scope_flags & VX_SCOPE_FLAG_VARARGS) {
        // The search runs from the end, remembers the last plain parameter after the star and
        // swaps the two entries. For f(a, *args, b, c) the order a, args, b, c becomes a, c, b,
        // args, which gives args slot 3. With no plain parameter after the star nothing moves.
        id_info_t *id_param = nullptr;
        for (int i = scope->id_info_len - 1; i >= 0; i--) {
            id_info_t *id = &scope->id_info[i];
            if (id->flags & ID_FLAG_IS_STAR_PARAM) {
                if (id_param != nullptr) {
                    id_info_t temp = *id_param;
                    *id_param = *id;
                    *id = temp;
                }
                break;
            } else if (id_param == nullptr && id->flags == ID_FLAG_IS_PARAM) {
                id_param = id;
            }
        }
    }

    // Slots are handed out in id_info order, and as the parameters come first their slots match
    // the argument positions. __class__ in a class body gets none here; if it has become a cell,
    // the next loop numbers it.
    scope->num_locals = 0;
    for (int i = 0; i < scope->id_info_len; i++) {
        id_info_t *id = &scope->id_info[i];
        if (scope->kind == SCOPE_CLASS && id->qst == VX_QSTR___class__) {
            continue;
        }
        // In a function a name that nobody around it binds can only be a global, so it takes the
        // direct global form. Module and class code keeps the lookup by name, since it has a
        // namespace of its own to search.
        if (SCOPE_IS_FUNC_LIKE(scope->kind) && id->kind == ID_INFO_KIND_GLOBAL_IMPLICIT) {
            id->kind = ID_INFO_KIND_GLOBAL_EXPLICIT;
        }
        // A parameter that an inner function closes over is a cell, but it has to keep its place
        // among the arguments, so the flag is tested as well as the kind. Other cells are numbered
        // by the next loop, after the plain locals.
        if (id->kind == ID_INFO_KIND_LOCAL || (id->flags & ID_FLAG_IS_PARAM)) {
            id->local_num = scope->num_locals++;
        }
    }

    for (int i = 0; i < scope->id_info_len; i++) {
        id_info_t *id = &scope->id_info[i];
        if (id->kind == ID_INFO_KIND_CELL && !(id->flags & ID_FLAG_IS_PARAM)) {
            id->local_num = scope->num_locals;
            scope->num_locals += 1;
        }
    }

    // Free variables take the first slots, in the order of the parent.
    if (scope->parent != nullptr) {
        // The same double loop as in close_over_variables_etc, so that the cells pushed there meet
        // the slots given here. It needs the parent's entries in their final order, and they are,
        // because the driver calls this function for a parent before its children.
        int num_free = 0;
        for (int i = 0; i < scope->parent->id_info_len; i++) {
            id_info_t *id = &scope->parent->id_info[i];
            if (id->kind == ID_INFO_KIND_CELL || id->kind == ID_INFO_KIND_FREE) {
                for (int j = 0; j < scope->id_info_len; j++) {
                    id_info_t *id2 = &scope->id_info[j];
                    if (id2->kind == ID_INFO_KIND_FREE && id->qst == id2->qst) {
                        id2->local_num = (uint16_t)num_free;
                        num_free += 1;
                    }
                }
            }
        }
        // The cells arrive as extra leading arguments, so everything else moves up. With 2 free
        // variables, the parameters a and b go from slots 0 and 1 to 2 and 3, and num_pos_args
        // goes from 2 to 4.
        if (num_free > 0) {
            for (int i = 0; i < scope->id_info_len; i++) {
                id_info_t *id = &scope->id_info[i];
                if (id->kind != ID_INFO_KIND_FREE || (id->flags & ID_FLAG_IS_PARAM)) {
                    id->local_num += num_free;
                }
            }
            scope->num_pos_args += num_free;
            scope->num_locals += num_free;
        }
    }
}

// ---- The driver ---------------------------------------------------------------------------

vx_obj_t vx_compile(vx_parse_tree_t *parse_tree, qstr source_file, bool is_repl) {
    return vx_compile_with_raw_code(parse_tree, source_file, is_repl, nullptr);
}

// Runs the whole compilation and returns the module code as a function. Pass 1 goes over a scope
// list that grows as it is walked, then the slots are numbered, then each scope is sized and
// written. The parse tree is cleared and the scopes are freed even if a syntax error was found,
// and the error is raised after that. raw_code, when not null, receives the outermost code.
vx_obj_t vx_compile_with_raw_code(vx_parse_tree_t *parse_tree, qstr source_file, bool is_repl,
                                  vx_raw_code_t **raw_code) {
    // The compiled code runs in the globals that are current at this call. The same context
    // receives the constants table once the code has been written.
    vx_module_context_t *context = m_new_obj(vx_module_context_t);
    context->module.base.type = &vx_type_module;
    context->module.globals = vx_globals_get();

    compiler_t comp_state = {};
    compiler_t *comp = &comp_state;
    comp->is_repl = is_repl;
    comp->break_label = INVALID_LABEL;
    comp->continue_label = INVALID_LABEL;
    vx_emit_common_init(&comp->emit_common, source_file);

    // The module scope, then every scope pass 1 finds.
    scope_t *module_scope = scope_new_and_link(comp, SCOPE_MODULE, parse_tree->root, VX_EMIT_OPT_NONE);
    comp->emit = emit_bc_new(&comp->emit_common);

    uint max_num_labels = 0;
    // s->next is read after the scope has been compiled, when the scopes found inside it have been
    // appended. A scope is finished before its children are started, so an inner function sees the
    // complete set of names of the functions around it.
    for (scope_t *s = comp->scope_head; s != nullptr && comp->compile_error == VX_OBJ_NULL; s = s->next) {
        compile_scope(comp, s, VX_PASS_SCOPE);
        // Names only read here may belong to an enclosing function.
        for (int i = 0; i < s->id_info_len; i++) {
            id_info_t *id = &s->id_info[i];
            if (id->kind == ID_INFO_KIND_GLOBAL_IMPLICIT) {
                scope_check_to_close_over(s, id);
            }
        }
        // One label table serves the scopes in turn, so it has to hold as many labels as the scope
        // that uses the most.
        if (comp->next_label > max_num_labels) {
            max_num_labels = comp->next_label;
        }
    }

    // Needs a loop of its own, because an inner function reached late in pass 1 can still turn a
    // local of an earlier scope into a cell. Slots can be given out only when pass 1 is through
    // with the last scope.
    for (scope_t *s = comp->scope_head; s != nullptr && comp->compile_error == VX_OBJ_NULL; s = s->next) {
        scope_compute_things(s);
    }

    emit_bc_set_max_num_labels(comp->emit, max_num_labels);

    // Each scope goes through its three passes before the next one starts, and an error between
    // two passes ends the work on it at once.
    for (scope_t *s = comp->scope_head; s != nullptr && comp->compile_error == VX_OBJ_NULL; s = s->next) {
        compile_scope(comp, s, VX_PASS_STACK_SIZE);
        if (comp->compile_error == VX_OBJ_NULL) {
            compile_scope(comp, s, VX_PASS_CODE_SIZE);
            if (comp->compile_error == VX_OBJ_NULL) {
                // Repeat the emit pass until the code stops shrinking.
                while (!compile_scope(comp, s, VX_PASS_EMIT)) {
                }
            }
        }
    }

    if (comp->compile_error != VX_OBJ_NULL) {
        // The traceback entry names the scope that failed.
        size_t line = comp->compile_error_line;
        // No other scope is started after an error, so scope_cur is still the one in which it was
        // found. If no line was recorded, the line on which that scope begins is used.
        if (line == 0 && pn_is_struct(comp->scope_cur->pn)) {
            line = pn_struct(comp->scope_cur->pn)->source_line;
        }
        vx_obj_exception_add_traceback(comp->compile_error, source_file, line, comp->scope_cur->simple_name);
    } else {
        // The scopes add their constants to emit_common while they are compiled, so the table can
        // be made only after the last of them is done.
        vx_emit_common_make_constants(&comp->emit_common, &context->constants);
    }

    emit_bc_free(comp->emit);
    // The tree is kept until here because the code above may read a line number from it, and
    // because the scopes refer to its nodes while they are compiled.
    vx_parse_tree_clear(parse_tree);
    for (scope_t *s = comp->scope_head; s != nullptr;) {
        scope_t *next = s->next;
        // The module scope is kept back, since its raw code is still to be read below.
        if (s != module_scope) {
            scope_free(s);
        }
        s = next;
    }
    if (comp->compile_error != VX_OBJ_NULL) {
        scope_free(module_scope);
        // This does not return, so the emitter, the tree and the scopes have to be released before
        // it.
        nlr_raise(comp->compile_error);
    }
    vx_raw_code_t *outer_raw_code = module_scope->raw_code;
    scope_free(module_scope);
    if (raw_code != nullptr) {
        *raw_code = outer_raw_code;
    }
    return vx_make_function_from_proto_fun(outer_raw_code, context, nullptr);
}
