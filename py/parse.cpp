// The parser: a table-driven, non-recursive recursive-descent parser with
// limited backtracking, building packed parse nodes in chunks.
#include <initializer_list>

#include "py/moderrno.h"
#include "py/nlr.h"
#include "py/objexcept.h"
#include "py/parse.h"
#include "py/parsefold.h"
#include "py/parsenum.h"
#include "py/runtime.h"

// ---- Grammar tables -------------------------------------------------------------------
//
// Built at compile time from py/grammar.h. The act byte of a rule: bits 4..5
// its kind (or, and, list), bits 0..3 the number of arguments of or/and rules
// or the form of list rules, bit 6 ident, bit 7 blank. Argument words: bits
// 12..15 the kind (token, rule, optional rule), bits 0..11 its number.

#define RULE_ACT_ARG_MASK (0x0f)
#define RULE_ACT_KIND_MASK (0x30)
#define RULE_ACT_ALLOW_IDENT (0x40)
#define RULE_ACT_ADD_BLANK (0x80)
#define RULE_ACT_OR (0x10)
#define RULE_ACT_AND (0x20)
#define RULE_ACT_LIST (0x30)

#define RULE_ARG_KIND_MASK (0xf000)
#define RULE_ARG_ARG_MASK (0x0fff)
#define RULE_ARG_TOK (0x1000)
#define RULE_ARG_RULE (0x2000)
#define RULE_ARG_OPT_RULE (0x3000)

// List forms.
#define RULE_LIST_SEPARATED (1)
#define RULE_LIST_ONE_OR_MORE (2)
#define RULE_LIST_WITH_END (3)

namespace {
// The rule kinds named in py/grammar.h.
enum grammar_kind_t : uint8_t {
    LEAF = 0x00,
    OR = RULE_ACT_OR,
    AND = RULE_ACT_AND,
    AND_IDENT = RULE_ACT_AND | RULE_ACT_ALLOW_IDENT,
    AND_BLANK = RULE_ACT_AND | RULE_ACT_ADD_BLANK,
    LIST = RULE_ACT_LIST | RULE_LIST_SEPARATED,
    ONE_OR_MORE = RULE_ACT_LIST | RULE_LIST_ONE_OR_MORE,
    LIST_WITH_END = RULE_ACT_LIST | RULE_LIST_WITH_END,
};

constexpr uint8_t rule_act(uint8_t kind, size_t n_args) {
    return (kind & RULE_ACT_KIND_MASK) == RULE_ACT_LIST || kind == LEAF ? kind : (uint8_t)(kind | n_args);
}
} // namespace

#define tok(t) (RULE_ARG_TOK | VX_TOKEN_##t)
#define rule(r) (RULE_ARG_RULE | RULE_##r)
#define opt_rule(r) (RULE_ARG_OPT_RULE | RULE_##r)

static constexpr uint8_t rule_act_table[] = {
#define DEF_RULE(name, kind, ...) rule_act(kind, std::initializer_list<uint16_t>{__VA_ARGS__}.size()),
#include "py/grammar.h"
#undef DEF_RULE
};

static constexpr uint16_t rule_arg_combined_table[] = {
#define DEF_RULE(name, kind, ...) __VA_ARGS__ __VA_OPT__(, )
#include "py/grammar.h"
#undef DEF_RULE
};

static constexpr uint8_t rule_arg_count[] = {
#define DEF_RULE(name, kind, ...) (uint8_t)std::initializer_list<uint16_t>{__VA_ARGS__}.size(),
#include "py/grammar.h"
#undef DEF_RULE
};

#undef tok
#undef rule
#undef opt_rule

static_assert(VX_ARRAY_SIZE(rule_act_table) == RULE_NUMBER_OF);

// Index of each rule's first argument word, one byte per rule; rules from 100
// on have 256 added.
struct rule_arg_offsets_t {
    uint8_t offset[RULE_NUMBER_OF];
    bool fits;
};
static constexpr rule_arg_offsets_t make_rule_arg_offsets() {
    rule_arg_offsets_t t{};
    t.fits = true;
    size_t off = 0;
    for (size_t r = 0; r < RULE_NUMBER_OF; r++) {
        size_t base = r >= 100 ? 256 : 0;
        if (off < base || off - base > 255) {
            t.fits = false;
        }
        t.offset[r] = (uint8_t)(off - base);
        off += rule_arg_count[r];
    }
    return t;
}
static constexpr rule_arg_offsets_t rule_arg_offset_table = make_rule_arg_offsets();
static_assert(rule_arg_offset_table.fits, "argument offsets must fit a byte (plus 256 from rule 100)");

// Spot checks of the tables against the grammar as the compiler knows it.
static_assert(rule_act_table[RULE_file_input] == 0x61 && rule_act_table[RULE_funcdef] == 0xa8);
static_assert(rule_act_table[RULE_atom] == 0x1c && rule_act_table[RULE_augassign] == 0x1d);
static_assert(rule_act_table[RULE_testlist] == 0x33 && rule_act_table[RULE_file_input_2] == 0x32);
static_assert(rule_act_table[RULE_or_test] == 0x31 && rule_act_table[RULE_comp_for] == 0xa5);
static_assert(rule_act_table[RULE_const_object] == 0x00 && rule_act_table[RULE_suite_block] == 0x64);

VX_ALWAYS_INLINE static const uint16_t *get_rule_arg(unsigned r) {
    return &rule_arg_combined_table[rule_arg_offset_table.offset[r] + (r >= 100 ? 256 : 0)];
}

// Number of results an and rule leaves: one per rule argument and per NAME.
struct rule_slots_t {
    uint8_t n[RULE_NUMBER_OF];
};
static constexpr rule_slots_t make_rule_slots() {
    rule_slots_t t{};
    size_t off = 0;
    for (size_t r = 0; r < RULE_NUMBER_OF; r++) {
        uint8_t slots = 0;
        for (size_t a = 0; a < rule_arg_count[r]; a++) {
            uint16_t arg = rule_arg_combined_table[off + a];
            if ((arg & RULE_ARG_KIND_MASK) != RULE_ARG_TOK || (arg & RULE_ARG_ARG_MASK) == VX_TOKEN_NAME) {
                slots++;
            }
        }
        t.n[r] = slots;
        off += rule_arg_count[r];
    }
    return t;
}
static constexpr rule_slots_t rule_num_slots = make_rule_slots();

// For each rule, the tokens it may start with. A rule that cannot start with
// the current token would fail at its first element, consuming nothing and
// raising nothing, and the parser would backtrack; so the parser skips it
// instead of pushing it, which spares most of the rule-stack traffic. An and
// rule led by an optional rule never backtracks: it may start anywhere.
struct rule_first_t {
    uint32_t bits[RULE_NUMBER_OF][(VX_TOKEN_NUMBER_OF + 31) / 32];
};
static constexpr rule_first_t make_rule_first() {
    rule_first_t t{};
    const size_t words = VX_ARRAY_SIZE(t.bits[0]);
    for (bool changed = true; changed;) {
        changed = false;
        for (size_t r = 0; r < RULE_NUMBER_OF; r++) {
            uint8_t act = rule_act_table[r];
            if (act == LEAF) {
                continue;
            }
            const uint16_t *args = &rule_arg_combined_table[rule_arg_offset_table.offset[r] + (r >= 100 ? 256 : 0)];
            // An or rule may start as any alternative; the others as their first element.
            size_t n = (act & RULE_ACT_KIND_MASK) == RULE_ACT_OR ? (act & RULE_ACT_ARG_MASK) : 1;
            for (size_t a = 0; a < n; a++) {
                unsigned kind = args[a] & RULE_ARG_KIND_MASK;
                unsigned arg = args[a] & RULE_ARG_ARG_MASK;
                for (size_t w = 0; w < words; w++) {
                    uint32_t add = kind == RULE_ARG_TOK ? (arg / 32 == w ? 1u << (arg % 32) : 0)
                                 : kind == RULE_ARG_RULE ? t.bits[arg][w]
                                                         : 0xffffffffu;
                    if ((t.bits[r][w] | add) != t.bits[r][w]) {
                        t.bits[r][w] |= add;
                        changed = true;
                    }
                }
            }
        }
    }
    return t;
}
static constexpr rule_first_t rule_first = make_rule_first();

VX_ALWAYS_INLINE static bool rule_may_start(unsigned rule, unsigned tok) {
    return (rule_first.bits[rule][tok / 32] >> (tok % 32)) & 1;
}

// ---- Parser state ----------------------------------------------------------------------

struct rule_stack_t {
    uint32_t src_line : 24;
    uint32_t rule_id : 8;
    uint32_t arg_i;
};

#define NAME_CACHE_SIZE (64)

struct parser_t {
    size_t rule_stack_alloc;
    size_t rule_stack_top;
    rule_stack_t *rule_stack;

    size_t result_stack_alloc;
    size_t result_stack_top;
    vx_parse_node_t *result_stack;

    vx_lexer_t *lexer;
    vx_parse_input_kind_t input_kind;

    vx_parse_tree_t tree;
    vx_parse_chunk_t *cur_chunk;

    // Names declared with const(), as interned-string words, to their values.
    vx_map_t consts;

    // Names interned lately, by hash: most names of a module recur, and a hit
    // spares the search through the interned-string pools.
    struct {
        const char *data;
        uint16_t q;
        uint8_t len;
    } name_cache[NAME_CACHE_SIZE];
};

// Both stacks grow by 16 entries, or by a quarter once that is more, so that
// a long module's list of statements costs linear time.
static size_t stack_growth(size_t alloc) {
    return alloc / 4 > 16 ? alloc / 4 : 16;
}

// Allocates a stack of n entries of size bytes without raising, halving the
// size down to 2 entries while it does not fit.
static void *alloc_stack_maybe(size_t *n, size_t size, bool collect) {
    for (;;) {
        void *p = collect ? m_malloc_maybe(*n * size) : m_malloc_maybe_without_collect(*n * size);
        if (p != nullptr || *n <= 2) {
            return p;
        }
        *n /= 2;
    }
}

VX_NOINLINE static void grow_rule_stack(parser_t *parser) {
    size_t grow = stack_growth(parser->rule_stack_alloc);
    parser->rule_stack = m_renew(rule_stack_t, parser->rule_stack, parser->rule_stack_alloc,
        parser->rule_stack_alloc + grow);
    parser->rule_stack_alloc += grow;
}

VX_ALWAYS_INLINE static void push_rule(parser_t *parser, size_t src_line, unsigned rule_id, size_t arg_i) {
    if (VX_UNLIKELY(parser->rule_stack_top >= parser->rule_stack_alloc)) {
        grow_rule_stack(parser);
    }
    rule_stack_t *rs = &parser->rule_stack[parser->rule_stack_top++];
    rs->src_line = (uint32_t)src_line;
    rs->rule_id = rule_id;
    rs->arg_i = (uint32_t)arg_i;
}

VX_ALWAYS_INLINE static void push_rule_from_arg(parser_t *parser, size_t arg) {
    push_rule(parser, parser->lexer->tok_line, arg & RULE_ARG_ARG_MASK, 0);
}

VX_ALWAYS_INLINE static unsigned pop_rule(parser_t *parser, size_t *arg_i, size_t *src_line) {
    rule_stack_t *rs = &parser->rule_stack[--parser->rule_stack_top];
    *arg_i = rs->arg_i;
    *src_line = rs->src_line;
    return rs->rule_id;
}

VX_NOINLINE static void grow_result_stack(parser_t *parser) {
    size_t grow = stack_growth(parser->result_stack_alloc);
    parser->result_stack = m_renew(vx_parse_node_t, parser->result_stack, parser->result_stack_alloc,
        parser->result_stack_alloc + grow);
    parser->result_stack_alloc += grow;
}

VX_ALWAYS_INLINE static void push_result_node(parser_t *parser, vx_parse_node_t pn) {
    if (VX_UNLIKELY(parser->result_stack_top >= parser->result_stack_alloc)) {
        grow_result_stack(parser);
    }
    parser->result_stack[parser->result_stack_top++] = pn;
}

VX_ALWAYS_INLINE static vx_parse_node_t pop_result(parser_t *parser) {
    return parser->result_stack[--parser->result_stack_top];
}

VX_ALWAYS_INLINE static vx_parse_node_t peek_result(parser_t *parser, size_t pos) {
    return parser->result_stack[parser->result_stack_top - 1 - pos];
}

// ---- Node memory -------------------------------------------------------------------------

// Links a chunk, shrunk to what it uses, into the tree's list.
static void retire_chunk(parser_t *parser, vx_parse_chunk_t *chunk) {
    size_t used = chunk->union_.used;
    (void)m_realloc_maybe(chunk, sizeof(vx_parse_chunk_t) + used, false);
    chunk->alloc = used;
    chunk->union_.next = parser->tree.chunk;
    parser->tree.chunk = chunk;
}

// Carves num_bytes of node memory from the current chunk. A full chunk grows
// in place when the blocks after it are free (by a quarter at least, so that
// a big tree costs few reallocations); otherwise it is retired and a new one
// started.
static void *parser_alloc(parser_t *parser, size_t num_bytes) {
    vx_parse_chunk_t *chunk = parser->cur_chunk;
    if (chunk != nullptr && chunk->union_.used + num_bytes > chunk->alloc) {
        size_t grow = chunk->alloc / 4 > num_bytes ? chunk->alloc / 4 : num_bytes;
        void *grown = m_realloc_maybe(chunk, sizeof(vx_parse_chunk_t) + chunk->alloc + grow, false);
        if (grown == nullptr && grow > num_bytes) {
            grow = num_bytes;
            grown = m_realloc_maybe(chunk, sizeof(vx_parse_chunk_t) + chunk->alloc + grow, false);
        }
        if (grown != nullptr) {
            chunk->alloc += grow;
        } else {
            retire_chunk(parser, chunk);
            chunk = nullptr;
        }
    }
    if (chunk == nullptr) {
        size_t alloc = num_bytes > 16 ? num_bytes : 16;
        chunk = static_cast<vx_parse_chunk_t *>(m_malloc(sizeof(vx_parse_chunk_t) + alloc));
        chunk->alloc = alloc;
        chunk->union_.used = 0;
        parser->cur_chunk = chunk;
    }
    byte *ret = chunk->data + chunk->union_.used;
    chunk->union_.used += num_bytes;
    return ret;
}

static size_t node_struct_size(size_t num_nodes) {
    return sizeof(vx_parse_node_struct_t) + num_nodes * sizeof(vx_parse_node_t);
}

static vx_parse_node_t make_node_const_object(parser_t *parser, size_t src_line, vx_obj_t obj) {
    vx_parse_node_struct_t *pns = static_cast<vx_parse_node_struct_t *>(parser_alloc(parser, node_struct_size(1)));
    pns->source_line = (uint32_t)src_line;
    pns->kind_num_nodes = RULE_const_object | (1 << 8);
    pns->nodes[0] = obj;
    return reinterpret_cast<vx_parse_node_t>(pns);
}

// A small integer as a leaf, any other object held by a const_object node.
static vx_parse_node_t make_node_const_object_optimised(parser_t *parser, size_t src_line, vx_obj_t obj) {
    if (vx_obj_is_small_int(obj)) {
        return (vx_parse_node_t)obj;
    }
    return make_node_const_object(parser, src_line, obj);
}

// ---- Constant nodes --------------------------------------------------------------------

bool vx_parse_node_is_const(vx_parse_node_t pn) {
    if (vx_parse_node_is_small_int(pn) || vx_parse_node_is_string(pn)) {
        return true;
    }
    if (vx_parse_node_is_token(pn)) {
        uintptr_t k = vx_parse_node_leaf_arg(pn);
        return k == VX_TOKEN_ELLIPSIS || k == VX_TOKEN_KW_FALSE || k == VX_TOKEN_KW_NONE || k == VX_TOKEN_KW_TRUE;
    }
    if (vx_parse_node_is_struct(pn)) {
        vx_parse_node_struct_t *pns = vx_parse_node_struct(pn);
        unsigned kind = vx_parse_node_struct_kind(pns);
        return kind == RULE_const_object || (kind == RULE_atom_paren && pns->nodes[0] == VX_PARSE_NODE_NULL);
    }
    return false;
}

vx_obj_t vx_parse_node_convert_to_obj(vx_parse_node_t pn) {
    if (vx_parse_node_is_small_int(pn) || vx_parse_node_is_string(pn)) {
        // The leaf word is the object word.
        return (vx_obj_t)pn;
    }
    if (vx_parse_node_is_token(pn)) {
        switch (vx_parse_node_leaf_arg(pn)) {
            case VX_TOKEN_KW_FALSE:
                return vx_const_false;
            case VX_TOKEN_KW_NONE:
                return vx_const_none;
            case VX_TOKEN_KW_TRUE:
                return vx_const_true;
            default:
                return vx_const_ellipsis;
        }
    }
    vx_parse_node_struct_t *pns = vx_parse_node_struct(pn);
    if (vx_parse_node_struct_kind(pns) == RULE_const_object) {
        return pns->nodes[0];
    }
    return vx_const_empty_tuple;
}

bool vx_parse_node_is_const_false(vx_parse_node_t pn) {
    return vx_parse_node_is_const(pn) && !vx_obj_is_true(vx_parse_node_convert_to_obj(pn));
}

bool vx_parse_node_is_const_true(vx_parse_node_t pn) {
    return vx_parse_node_is_const(pn) && vx_obj_is_true(vx_parse_node_convert_to_obj(pn));
}

size_t vx_parse_node_extract_list(vx_parse_node_t *pn, size_t kind, vx_parse_node_t **nodes) {
    if (vx_parse_node_is_null(*pn)) {
        *nodes = nullptr;
        return 0;
    }
    if (vx_parse_node_is_struct_kind(*pn, kind)) {
        vx_parse_node_struct_t *pns = vx_parse_node_struct(*pn);
        *nodes = pns->nodes;
        return vx_parse_node_struct_num_nodes(pns);
    }
    *nodes = pn;
    return 1;
}

// ---- Errors --------------------------------------------------------------------------------

// Raises exc with a traceback entry at the source and the given line.
VX_NORETURN static void raise_at(vx_lexer_t *lex, vx_obj_t exc, size_t line) {
    vx_obj_exception_add_traceback(exc, lex->source_name, line, VX_QSTR_NULL);
    nlr_raise(exc);
}

// The syntax error for the current token: indentation errors and malformed
// f-strings have their own messages, everything else is "invalid syntax".
VX_NORETURN static void raise_syntax_error(vx_lexer_t *lex) {
    vx_obj_t exc;
    switch (lex->tok_kind) {
        case VX_TOKEN_INDENT:
            exc = vx_obj_new_exception_msg(&vx_type_IndentationError, VX_ERROR_TEXT("unexpected indent"));
            break;
        case VX_TOKEN_DEDENT_MISMATCH:
            exc = vx_obj_new_exception_msg(&vx_type_IndentationError,
                VX_ERROR_TEXT("unindent doesn't match any outer indent level"));
            break;
        case VX_TOKEN_MALFORMED_FSTRING:
            exc = vx_obj_new_exception_msg(&vx_type_SyntaxError, VX_ERROR_TEXT("malformed f-string"));
            break;
        default:
            exc = vx_obj_new_exception_msg(&vx_type_SyntaxError, VX_ERROR_TEXT("invalid syntax"));
            break;
    }
    raise_at(lex, exc, lex->tok_line);
}

// ---- Results from tokens ----------------------------------------------------------------

// The interned string of a name or short string, through the name cache.
static qstr intern_cached(parser_t *parser, const char *text, size_t len) {
    size_t h = qstr_compute_hash(reinterpret_cast<const byte *>(text), len);
    auto *e = &parser->name_cache[h & (NAME_CACHE_SIZE - 1)];
    if (e->q != VX_QSTR_NULL && e->len == len && memcmp(e->data, text, len) == 0) {
        return e->q;
    }
    qstr q = qstr_from_strn(text, len);
    if (q <= 0xffff) {
        e->q = (uint16_t)q;
        e->len = (uint8_t)len;
        e->data = qstr_str(q);
    }
    return q;
}

// Pushes the current token as a result of rule_id: names (or the constant a
// const() declaration gave them, inside an atom), numbers, strings (short ones
// interned), bytes, and other tokens as token leaves.
static void push_result_token(parser_t *parser, unsigned rule_id) {
    vx_lexer_t *lex = parser->lexer;
    const char *text = lex->vstr.buf;
    size_t len = lex->vstr.len;
    vx_parse_node_t pn;
    switch (lex->tok_kind) {
        case VX_TOKEN_NAME: {
            qstr id = intern_cached(parser, text, len);
            if (rule_id == RULE_atom && parser->consts.used != 0) {
                vx_map_elem_t *elem = vx_map_lookup(&parser->consts, VX_OBJ_NEW_QSTR(id), VX_MAP_LOOKUP);
                if (elem != nullptr) {
                    pn = make_node_const_object_optimised(parser, lex->tok_line, elem->value);
                    break;
                }
            }
            pn = vx_parse_node_new_leaf(VX_PARSE_NODE_ID, id);
            break;
        }
        case VX_TOKEN_INTEGER:
            pn = make_node_const_object_optimised(parser, lex->tok_line, vx_parse_num_integer(text, len, 0, lex));
            break;
        case VX_TOKEN_FLOAT_OR_IMAG:
            pn = make_node_const_object(parser, lex->tok_line, vx_parse_num_decimal(text, len, true, false, lex));
            break;
        case VX_TOKEN_STRING: {
            // Short strings are interned; long ones only reuse an existing name,
            // so that doc strings never fill the pools.
            qstr qst = len <= 10 ? intern_cached(parser, text, len) : qstr_find_strn(text, len);
            if (qst != VX_QSTR_NULL) {
                pn = vx_parse_node_new_leaf(VX_PARSE_NODE_STRING, qst);
            } else {
                pn = make_node_const_object(parser, lex->tok_line,
                    vx_obj_new_str_copy(&vx_type_str, reinterpret_cast<const byte *>(text), len));
            }
            break;
        }
        case VX_TOKEN_BYTES:
            pn = make_node_const_object(parser, lex->tok_line,
                vx_obj_new_bytes(reinterpret_cast<const byte *>(text), len));
            break;
        default:
            pn = vx_parse_node_new_leaf(VX_PARSE_NODE_TOKEN, lex->tok_kind);
            break;
    }
    push_result_node(parser, pn);
}

// ---- Building nodes -----------------------------------------------------------------------

// Replaces the top num_args results, all constant, by one constant tuple.
// Their structure nodes are handed back to the current chunk: nothing alive
// was carved after the first of them.
static bool build_const_tuple(parser_t *parser, size_t src_line, size_t num_args) {
    for (size_t i = 0; i < num_args; i++) {
        if (!vx_parse_node_is_const(peek_result(parser, i))) {
            return false;
        }
    }
    vx_obj_tuple_t *tuple = VX_OBJ_TO_PTR<vx_obj_tuple_t>(vx_obj_new_tuple(num_args, nullptr));
    vx_parse_chunk_t *chunk = parser->cur_chunk;
    for (size_t i = 0; i < num_args; i++) {
        vx_parse_node_t pn = peek_result(parser, num_args - 1 - i);
        tuple->items[i] = vx_parse_node_convert_to_obj(pn);
        if (vx_parse_node_is_struct(pn) && chunk != nullptr) {
            const byte *p = reinterpret_cast<const byte *>(pn);
            if (p >= chunk->data && p < chunk->data + chunk->union_.used) {
                chunk->union_.used -= node_struct_size(vx_parse_node_struct_num_nodes(vx_parse_node_struct(pn)));
            }
        }
    }
    parser->result_stack_top -= num_args;
    push_result_node(parser, make_node_const_object(parser, src_line, VX_OBJ_FROM_PTR(tuple)));
    return true;
}

// Drops the operands of an or/and chain that a constant decides: for or, a
// constant true operand ends the chain and constant false ones vanish (and
// the other way round for and); the last operand always stays. Returns the
// number of operands left.
static size_t fold_logical(parser_t *parser, bool is_or, size_t num_args) {
    vx_parse_node_t *args = &parser->result_stack[parser->result_stack_top - num_args];
    size_t kept = 0;
    for (size_t i = 0; i < num_args; i++) {
        vx_parse_node_t pn = args[i];
        if (is_or ? vx_parse_node_is_const_true(pn) : vx_parse_node_is_const_false(pn)) {
            args[kept++] = pn;
            break;
        }
        if (i + 1 < num_args && (is_or ? vx_parse_node_is_const_false(pn) : vx_parse_node_is_const_true(pn))) {
            continue;
        }
        args[kept++] = pn;
    }
    parser->result_stack_top -= num_args - kept;
    return kept;
}

// A const() declaration, for an expr_stmt with an assigned value: NAME =
// const(value). Records the value; a name starting with '_' exists only at
// compile time (the statement becomes pass), any other keeps its assignment
// with const(v) replaced by v. Returns true when the statement was replaced.
static bool handle_const_declaration(parser_t *parser) {
    vx_parse_node_t *value_slot = &parser->result_stack[parser->result_stack_top - 1];
    vx_parse_node_t pn1 = *value_slot;
    if (pn1 == VX_PARSE_NODE_NULL || vx_parse_node_is_struct_kind(pn1, RULE_expr_stmt_augassign) ||
        vx_parse_node_is_struct_kind(pn1, RULE_expr_stmt_assign_list)) {
        return false;
    }
    if (vx_parse_node_is_struct_kind(pn1, RULE_annassign)) {
        value_slot = &vx_parse_node_struct(pn1)->nodes[1];
    }
    vx_parse_node_t target = peek_result(parser, 1);
    vx_parse_node_t value = *value_slot;
    if (!vx_parse_node_is_id(target) || !vx_parse_node_is_struct_kind(value, RULE_atom_expr_normal)) {
        return false;
    }
    vx_parse_node_struct_t *call = vx_parse_node_struct(value);
    if (call->nodes[0] != vx_parse_node_new_leaf(VX_PARSE_NODE_ID, VX_QSTR_const) ||
        !vx_parse_node_is_struct_kind(call->nodes[1], RULE_trailer_paren)) {
        return false;
    }
    vx_parse_node_t arg = vx_parse_node_struct(call->nodes[1])->nodes[0];
    if (!vx_parse_node_is_const(arg)) {
        raise_at(parser->lexer, vx_obj_new_exception_msg(&vx_type_SyntaxError, VX_ERROR_TEXT("not a constant")),
            call->source_line);
    }
    qstr id = vx_parse_node_leaf_arg(target);
    vx_map_lookup(&parser->consts, VX_OBJ_NEW_QSTR(id), VX_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value =
        vx_parse_node_convert_to_obj(arg);
    if (qstr_str(id)[0] == '_') {
        parser->result_stack_top -= 2;
        return true;
    }
    *value_slot = arg;
    return false;
}

// errno.NAME folds to the number: the modules whose integer attributes are
// compile-time constants.
static const vx_rom_map_elem_t module_const_table[] = {
    {VX_ROM_QSTR(VX_QSTR_errno), VX_ROM_PTR(&vx_module_errno)},
};

// An identifier followed by .NAME that names an integer of a constant module.
static bool fold_module_constant(vx_parse_node_t base, vx_parse_node_t trailer, vx_obj_t *result) {
    if (!vx_parse_node_is_id(base) || !vx_parse_node_is_struct_kind(trailer, RULE_trailer_period)) {
        return false;
    }
    vx_obj_t module = VX_OBJ_NULL;
    for (const vx_rom_map_elem_t &e : module_const_table) {
        if (e.key == VX_OBJ_NEW_QSTR(vx_parse_node_leaf_arg(base))) {
            module = e.value;
        }
    }
    if (module == VX_OBJ_NULL) {
        return false;
    }
    vx_map_t *globals = &VX_OBJ_TO_PTR<vx_obj_module_t>(module)->globals->map;
    vx_parse_node_t attr = vx_parse_node_struct(trailer)->nodes[0];
    vx_map_elem_t *elem = vx_map_lookup(globals, VX_OBJ_NEW_QSTR(vx_parse_node_leaf_arg(attr)), VX_MAP_LOOKUP);
    if (elem == nullptr || !vx_obj_is_int(elem->value)) {
        return false;
    }
    *result = elem->value;
    return true;
}

// Folds an operator rule whose operands are all numbers into one constant.
// Any failure (an operation that raises, a complex or oversized result)
// leaves the whole rule as it is.
static bool fold_constants(parser_t *parser, unsigned rule_id, size_t num_args) {
    vx_obj_t result;
    switch (rule_id) {
        case RULE_expr:
        case RULE_xor_expr:
        case RULE_and_expr:
        case RULE_power: {
            vx_binary_op_t op = rule_id == RULE_expr ? VX_BINARY_OP_OR
                              : rule_id == RULE_xor_expr ? VX_BINARY_OP_XOR
                              : rule_id == RULE_and_expr ? VX_BINARY_OP_AND
                                                         : VX_BINARY_OP_POWER;
            if (!vx_parse_fold_get_number(peek_result(parser, num_args - 1), &result)) {
                return false;
            }
            for (size_t i = num_args - 1; i-- > 0;) {
                vx_obj_t rhs;
                if (!vx_parse_fold_get_number(peek_result(parser, i), &rhs) ||
                    !vx_parse_fold_binary_op(op, result, rhs, &result)) {
                    return false;
                }
            }
            break;
        }
        case RULE_shift_expr:
        case RULE_arith_expr:
        case RULE_term: {
            if (!vx_parse_fold_get_number(peek_result(parser, num_args - 1), &result)) {
                return false;
            }
            for (size_t i = num_args - 1; i >= 2; i -= 2) {
                vx_obj_t rhs;
                uintptr_t tok = vx_parse_node_leaf_arg(peek_result(parser, i - 1));
                vx_binary_op_t op = (vx_binary_op_t)(tok - ((int)VX_TOKEN_OP_PIPE - (int)VX_BINARY_OP_OR));
                if (!vx_parse_fold_get_number(peek_result(parser, i - 2), &rhs) ||
                    !vx_parse_fold_binary_op(op, result, rhs, &result)) {
                    return false;
                }
            }
            break;
        }
        case RULE_factor_2: {
            vx_obj_t arg;
            if (!vx_parse_fold_get_number(peek_result(parser, 0), &arg)) {
                return false;
            }
            uintptr_t tok = vx_parse_node_leaf_arg(peek_result(parser, 1));
            vx_unary_op_t op;
            if (tok == VX_TOKEN_OP_TILDE) {
                if (!vx_obj_is_int(arg)) {
                    return false;
                }
                op = VX_UNARY_OP_INVERT;
            } else {
                op = (vx_unary_op_t)(tok - ((int)VX_TOKEN_OP_PLUS - (int)VX_UNARY_OP_POSITIVE));
            }
            if (!vx_parse_fold_unary_op(op, arg, &result)) {
                return false;
            }
            break;
        }
        case RULE_atom_expr_normal:
            if (num_args != 2 || !fold_module_constant(peek_result(parser, 1), peek_result(parser, 0), &result)) {
                return false;
            }
            break;
        default:
            return false;
    }
    parser->result_stack_top -= num_args;
    push_result_node(parser, make_node_const_object_optimised(parser, 0, result));
    return true;
}

// Pushes a node of rule_id built from the top num_args results, after the
// rewrites that simplify the tree as it grows.
static void push_result_rule(parser_t *parser, size_t src_line, unsigned rule_id, size_t num_args) {
    switch (rule_id) {
        case RULE_atom_paren: {
            // Parentheses around anything but () and a tuple vanish.
            vx_parse_node_t pn = peek_result(parser, 0);
            if (pn != VX_PARSE_NODE_NULL && !vx_parse_node_is_struct_kind(pn, RULE_testlist_comp)) {
                return;
            }
            break;
        }
        case RULE_testlist_comp: {
            vx_parse_node_t pn = peek_result(parser, 0);
            if (vx_parse_node_is_struct_kind(pn, RULE_testlist_comp_3b)) {
                // One item and a trailing comma.
                pop_result(parser);
                num_args = 1;
            } else if (vx_parse_node_is_struct_kind(pn, RULE_testlist_comp_3c)) {
                // The rest of a longer list, already holding the first item.
                vx_parse_node_struct_t *pns = vx_parse_node_struct(pn);
                pns->kind_num_nodes = (pns->kind_num_nodes & ~0xffu) | RULE_testlist_comp;
                pop_result(parser);
                return;
            }
            if (parser->rule_stack_top > 0 &&
                parser->rule_stack[parser->rule_stack_top - 1].rule_id == RULE_atom_paren &&
                build_const_tuple(parser, src_line, num_args)) {
                return;
            }
            break;
        }
        case RULE_testlist_comp_3c: {
            // Takes the first item of the enclosing testlist_comp too. Inside
            // parentheses (with testlist_comp and testlist_comp_3b pending) an
            // all-constant list is a constant tuple, and the pending rules go.
            num_args += 1;
            size_t top = parser->rule_stack_top;
            if (top >= 3 && parser->rule_stack[top - 3].rule_id == RULE_atom_paren &&
                parser->rule_stack[top - 2].rule_id == RULE_testlist_comp &&
                parser->rule_stack[top - 1].rule_id == RULE_testlist_comp_3b &&
                build_const_tuple(parser, src_line, num_args)) {
                parser->rule_stack_top -= 2;
                return;
            }
            break;
        }
        case RULE_or_test:
        case RULE_and_test:
            num_args = fold_logical(parser, rule_id == RULE_or_test, num_args);
            if (num_args == 1) {
                return;
            }
            break;
        case RULE_not_test_2: {
            vx_parse_node_t pn = peek_result(parser, 0);
            if (vx_parse_node_is_const_false(pn) || vx_parse_node_is_const_true(pn)) {
                bool value = vx_parse_node_is_const_false(pn);
                pop_result(parser);
                push_result_node(parser,
                    vx_parse_node_new_leaf(VX_PARSE_NODE_TOKEN, value ? VX_TOKEN_KW_TRUE : VX_TOKEN_KW_FALSE));
                return;
            }
            break;
        }
        case RULE_expr_stmt:
            if (handle_const_declaration(parser)) {
                rule_id = RULE_pass_stmt;
                num_args = 0;
            }
            break;
        case RULE_testlist_star_expr:
        case RULE_testlist:
        case RULE_subscriptlist:
            if (build_const_tuple(parser, src_line, num_args)) {
                return;
            }
            break;
        default:
            if (fold_constants(parser, rule_id, num_args)) {
                return;
            }
            break;
    }

    vx_parse_node_struct_t *pns =
        static_cast<vx_parse_node_struct_t *>(parser_alloc(parser, node_struct_size(num_args)));
    pns->source_line = (uint32_t)src_line;
    pns->kind_num_nodes = rule_id | (uint32_t)(num_args << 8);
    for (size_t i = num_args; i > 0; i--) {
        pns->nodes[i - 1] = pop_result(parser);
    }
    vx_parse_node_t pn = reinterpret_cast<vx_parse_node_t>(pns);
    if (rule_id == RULE_testlist_comp_3c) {
        // Stands in for the item it took.
        push_result_node(parser, pn);
    }
    push_result_node(parser, pn);
}

// ---- The main loop ------------------------------------------------------------------------

struct lexer_guard_t {
    nlr_jump_callback_node_t callback;
    vx_lexer_t *lex;
};

static void free_lexer_callback(void *ctx) {
    vx_lexer_free(static_cast<lexer_guard_t *>(ctx)->lex);
}

// A result of an and rule: a lonely constant (not a name) in a statement of
// its own, such as a doc string. Outside the prompt it produces no code.
static bool is_lonely_constant(parser_t *parser) {
    if (parser->input_kind == VX_PARSE_SINGLE_INPUT || peek_result(parser, 0) != VX_PARSE_NODE_NULL) {
        return false;
    }
    vx_parse_node_t pn = peek_result(parser, 1);
    return (vx_parse_node_is_leaf(pn) && !vx_parse_node_is_id(pn)) ||
           vx_parse_node_is_struct_kind(pn, RULE_const_object);
}

vx_parse_tree_t vx_parse(vx_lexer_t *lex, vx_parse_input_kind_t input_kind) {
    lexer_guard_t guard;
    guard.lex = lex;
    nlr_push_jump_callback(&guard.callback, free_lexer_callback);

    parser_t parser;
    parser.rule_stack_alloc = 64;
    parser.rule_stack_top = 0;
    parser.rule_stack = static_cast<rule_stack_t *>(
        alloc_stack_maybe(&parser.rule_stack_alloc, sizeof(rule_stack_t), false));
    parser.result_stack_alloc = 32;
    parser.result_stack_top = 0;
    parser.result_stack = static_cast<vx_parse_node_t *>(
        alloc_stack_maybe(&parser.result_stack_alloc, sizeof(vx_parse_node_t), true));
    if (parser.rule_stack == nullptr || parser.result_stack == nullptr) {
        vx_raise_msg(&vx_type_MemoryError, VX_ERROR_TEXT("Unable to init parser"));
    }
    parser.lexer = lex;
    parser.input_kind = input_kind;
    parser.tree.root = VX_PARSE_NODE_NULL;
    parser.tree.chunk = nullptr;
    parser.cur_chunk = nullptr;
    vx_map_init(&parser.consts, 0);
    memset(parser.name_cache, 0, sizeof(parser.name_cache));

    unsigned top_rule = input_kind == VX_PARSE_SINGLE_INPUT ? RULE_single_input
                      : input_kind == VX_PARSE_FILE_INPUT   ? RULE_file_input
                                                            : RULE_eval_input;
    push_rule(&parser, lex->tok_line, top_rule, 0);

    bool backtrack = false;
    while (parser.rule_stack_top > 0) {
        size_t i;
        size_t rule_src_line;
        unsigned rule_id = pop_rule(&parser, &i, &rule_src_line);
        uint8_t act = rule_act_table[rule_id];
        const uint16_t *arg = get_rule_arg(rule_id);
        size_t n = act & RULE_ACT_ARG_MASK;

        switch (act & RULE_ACT_KIND_MASK) {
            case RULE_ACT_OR:
                if (i > 0 && !backtrack) {
                    // The alternative tried last succeeded.
                    goto next_rule;
                }
                backtrack = false;
                for (; i < n; i++) {
                    if ((arg[i] & RULE_ARG_KIND_MASK) == RULE_ARG_TOK) {
                        if (lex->tok_kind == (arg[i] & RULE_ARG_ARG_MASK)) {
                            push_result_token(&parser, rule_id);
                            vx_lexer_to_next(lex);
                            goto next_rule;
                        }
                    } else {
                        if (!rule_may_start(arg[i] & RULE_ARG_ARG_MASK, lex->tok_kind)) {
                            continue;
                        }
                        if (i + 1 < n) {
                            push_rule(&parser, rule_src_line, rule_id, i + 1);
                        }
                        push_rule_from_arg(&parser, arg[i]);
                        goto next_rule;
                    }
                }
                backtrack = true;
                break;

            case RULE_ACT_AND: {
                if (backtrack) {
                    // The rule argument i - 1 did not match.
                    if ((arg[i - 1] & RULE_ARG_KIND_MASK) == RULE_ARG_OPT_RULE) {
                        push_result_node(&parser, VX_PARSE_NODE_NULL);
                        backtrack = false;
                    } else if (i > 1) {
                        // Tokens were taken already: no way back.
                        raise_syntax_error(lex);
                    } else {
                        goto next_rule;
                    }
                }
                for (; i < n; i++) {
                    if ((arg[i] & RULE_ARG_KIND_MASK) == RULE_ARG_TOK) {
                        unsigned tok_kind = arg[i] & RULE_ARG_ARG_MASK;
                        if (lex->tok_kind != tok_kind) {
                            if (i > 0) {
                                raise_syntax_error(lex);
                            }
                            backtrack = true;
                            goto next_rule;
                        }
                        if (tok_kind == VX_TOKEN_NAME) {
                            push_result_token(&parser, rule_id);
                        }
                        vx_lexer_to_next(lex);
                    } else if (!rule_may_start(arg[i] & RULE_ARG_ARG_MASK, lex->tok_kind)) {
                        // As if the rule had been tried and had failed.
                        if ((arg[i] & RULE_ARG_KIND_MASK) == RULE_ARG_OPT_RULE) {
                            push_result_node(&parser, VX_PARSE_NODE_NULL);
                            continue;
                        }
                        if (i > 0) {
                            raise_syntax_error(lex);
                        }
                        backtrack = true;
                        goto next_rule;
                    } else {
                        push_rule(&parser, rule_src_line, rule_id, i + 1);
                        push_rule_from_arg(&parser, arg[i]);
                        goto next_rule;
                    }
                }

                if (rule_id == RULE_expr_stmt && is_lonely_constant(&parser)) {
                    parser.result_stack_top -= 2;
                    push_result_rule(&parser, rule_src_line, RULE_pass_stmt, 0);
                    break;
                }
                size_t n_slots = rule_num_slots.n[rule_id];
                size_t num_not_nil = 0;
                vx_parse_node_t present = VX_PARSE_NODE_NULL;
                for (size_t x = 0; x < n_slots; x++) {
                    vx_parse_node_t pn = peek_result(&parser, x);
                    if (pn != VX_PARSE_NODE_NULL) {
                        num_not_nil++;
                        present = pn;
                    }
                }
                if ((act & RULE_ACT_ALLOW_IDENT) && num_not_nil == 1) {
                    parser.result_stack_top -= n_slots;
                    push_result_node(&parser, present);
                } else {
                    if (act & RULE_ACT_ADD_BLANK) {
                        push_result_node(&parser, VX_PARSE_NODE_NULL);
                        n_slots++;
                    }
                    push_result_rule(&parser, rule_src_line, rule_id, n_slots);
                }
                break;
            }

            default: {
                // A list: elements alternate item, separator (forms 1 and 3)
                // or are all items (one_or_more); i counts the elements seen.
                unsigned form = act & RULE_ACT_ARG_MASK;
                bool separated = form != RULE_LIST_ONE_OR_MORE;
                if (backtrack) {
                    // Element i - 1, a rule, did not match.
                    backtrack = false;
                    i -= 1;
                } else {
                    for (;;) {
                        uint16_t a = arg[separated ? (i & 1) : 0];
                        if ((a & RULE_ARG_KIND_MASK) != RULE_ARG_TOK) {
                            if (!rule_may_start(a & RULE_ARG_ARG_MASK, lex->tok_kind)) {
                                break;
                            }
                            push_rule(&parser, rule_src_line, rule_id, i + 1);
                            push_rule_from_arg(&parser, a);
                            goto next_rule;
                        }
                        if (lex->tok_kind != (a & RULE_ARG_ARG_MASK)) {
                            break;
                        }
                        if (!separated || (i & 1) == 0) {
                            push_result_token(&parser, rule_id);
                        }
                        vx_lexer_to_next(lex);
                        i++;
                    }
                }
                // Element i did not match.
                if (i == 0) {
                    backtrack = true;
                    break;
                }
                bool trailing_sep = false;
                if (separated && (i & 1) == 0) {
                    // An item after a separator.
                    if (form == RULE_LIST_SEPARATED) {
                        raise_syntax_error(lex);
                    }
                    trailing_sep = true;
                }
                size_t num_elements = i;
                if (separated && (arg[1] & RULE_ARG_KIND_MASK) == RULE_ARG_TOK) {
                    num_elements = (i + 1) / 2;
                }
                if (num_elements != 1 || trailing_sep) {
                    push_result_rule(&parser, rule_src_line, rule_id, num_elements);
                }
                break;
            }
        }
    next_rule:;
    }

    if (backtrack || lex->tok_kind != VX_TOKEN_END || parser.result_stack_top == 0) {
        raise_syntax_error(lex);
    }

    if (input_kind == VX_PARSE_EVAL_INPUT && !vx_parse_node_is_struct_kind(parser.result_stack[0], RULE_eval_input)) {
        // An expression that no newline followed (the input ended in a line
        // continuation) has lost its eval_input node: restore it, so that the
        // compiler returns the expression's value.
        push_result_node(&parser, vx_parse_node_new_leaf(VX_PARSE_NODE_TOKEN, VX_TOKEN_NEWLINE));
        push_result_rule(&parser, lex->tok_line, RULE_eval_input, 2);
    }
    parser.tree.root = parser.result_stack[0];
    m_del(rule_stack_t, parser.rule_stack, parser.rule_stack_alloc);
    m_del(vx_parse_node_t, parser.result_stack, parser.result_stack_alloc);
    vx_map_deinit(&parser.consts);
    if (parser.cur_chunk != nullptr) {
        retire_chunk(&parser, parser.cur_chunk);
    }
    nlr_pop_jump_callback(true);
    return parser.tree;
}

void vx_parse_tree_clear(vx_parse_tree_t *tree) {
    vx_parse_chunk_t *chunk = tree->chunk;
    while (chunk != nullptr) {
        vx_parse_chunk_t *next = chunk->union_.next;
        m_del(byte, chunk, sizeof(vx_parse_chunk_t) + chunk->alloc);
        chunk = next;
    }
    tree->chunk = nullptr;
}
