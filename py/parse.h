// The parser: tokens to a parse tree for the compiler.
//
// Table-driven and non-recursive: the grammar (py/grammar.h) is data, and a
// rule stack and a result stack replace recursion, so deep nesting costs heap,
// not machine stack. While building nodes it already simplifies the tree:
// nodes with one child vanish, constant expressions fold, names declared with
// const() are substituted, constant tuples are built and lonely constant
// statements (doc strings) are dropped.
#pragma once

#include "py/lexer.h"
#include "py/obj.h"

// ---- Rule numbers -----------------------------------------------------------------

enum vx_parse_rule_t : uint8_t {
#define DEF_RULE(name, kind, ...) RULE_##name,
#include "py/grammar.h"
#undef DEF_RULE
    RULE_NUMBER_OF,
};
static_assert(RULE_const_object == 58 && RULE_generic_colon_test == 59 && RULE_yield_arg_from == 175);

// ---- Parse nodes ----------------------------------------------------------------------
//
// A node is one word: null (0), a leaf, or a pointer to a structure node.
//   small integer  bit 0 set: (value << 1) | 1, the small-integer object word
//   identifier     (qstr << 4) | 0x2
//   string         (qstr << 4) | 0x6, the interned-string object word
//   token          (token kind << 4) | 0xa: None, True, False, ..., operators
//   structure      low two bits 0: pointer to a vx_parse_node_struct_t

typedef uintptr_t vx_parse_node_t;

#define VX_PARSE_NODE_NULL (0)
#define VX_PARSE_NODE_SMALL_INT (0x1)
#define VX_PARSE_NODE_ID (0x02)
#define VX_PARSE_NODE_STRING (0x06)
#define VX_PARSE_NODE_TOKEN (0x0a)

// A structure node: rule number in bits 0..7 of kind_num_nodes, the number of
// children above. A RULE_const_object node has one child that is an object
// word (big integer, float, complex, long string, bytes, constant tuple).
struct vx_parse_node_struct_t {
    uint32_t source_line;
    uint32_t kind_num_nodes;
    vx_parse_node_t nodes[];
};

constexpr bool vx_parse_node_is_null(vx_parse_node_t pn) {
    return pn == VX_PARSE_NODE_NULL;
}
constexpr bool vx_parse_node_is_leaf(vx_parse_node_t pn) {
    return (pn & 3) != 0;
}
constexpr bool vx_parse_node_is_struct(vx_parse_node_t pn) {
    return pn != VX_PARSE_NODE_NULL && (pn & 3) == 0;
}
constexpr bool vx_parse_node_is_small_int(vx_parse_node_t pn) {
    return (pn & 1) != 0;
}
constexpr bool vx_parse_node_is_id(vx_parse_node_t pn) {
    return (pn & 0x0f) == VX_PARSE_NODE_ID;
}
constexpr bool vx_parse_node_is_string(vx_parse_node_t pn) {
    return (pn & 0x0f) == VX_PARSE_NODE_STRING;
}
constexpr bool vx_parse_node_is_token(vx_parse_node_t pn) {
    return (pn & 0x0f) == VX_PARSE_NODE_TOKEN;
}
constexpr bool vx_parse_node_is_token_kind(vx_parse_node_t pn, vx_token_kind_t k) {
    return pn == (((vx_parse_node_t)k << 4) | VX_PARSE_NODE_TOKEN);
}
// Kind of a leaf that is not a small integer: ID, STRING or TOKEN.
constexpr uintptr_t vx_parse_node_leaf_kind(vx_parse_node_t pn) {
    return pn & 0x0f;
}
// The qstr of an identifier or string leaf, the kind of a token leaf.
constexpr uintptr_t vx_parse_node_leaf_arg(vx_parse_node_t pn) {
    return pn >> 4;
}
constexpr vx_int_t vx_parse_node_leaf_small_int(vx_parse_node_t pn) {
    return (vx_int_t)pn >> 1;
}
constexpr vx_parse_node_t vx_parse_node_new_leaf(uintptr_t kind, uintptr_t arg) {
    return (arg << 4) | kind;
}
constexpr vx_parse_node_t vx_parse_node_new_small_int(vx_int_t v) {
    return ((vx_uint_t)v << 1) | 1;
}
VX_ALWAYS_INLINE vx_parse_node_struct_t *vx_parse_node_struct(vx_parse_node_t pn) {
    return reinterpret_cast<vx_parse_node_struct_t *>(pn);
}
VX_ALWAYS_INLINE unsigned vx_parse_node_struct_kind(const vx_parse_node_struct_t *pns) {
    return pns->kind_num_nodes & 0xff;
}
VX_ALWAYS_INLINE size_t vx_parse_node_struct_num_nodes(const vx_parse_node_struct_t *pns) {
    return pns->kind_num_nodes >> 8;
}
VX_ALWAYS_INLINE bool vx_parse_node_is_struct_kind(vx_parse_node_t pn, unsigned kind) {
    return vx_parse_node_is_struct(pn) && vx_parse_node_struct_kind(vx_parse_node_struct(pn)) == kind;
}

// A node whose value is known at compile time: a small integer, a string
// leaf, the tokens ... False None True, a const_object node, or ().
bool vx_parse_node_is_const(vx_parse_node_t pn);
// A constant whose truth value is false / true.
bool vx_parse_node_is_const_false(vx_parse_node_t pn);
bool vx_parse_node_is_const_true(vx_parse_node_t pn);
// The object a constant node stands for.
vx_obj_t vx_parse_node_convert_to_obj(vx_parse_node_t pn);
// The children of pn if it is a node of rule kind; no children for null;
// otherwise pn itself as the single element.
size_t vx_parse_node_extract_list(vx_parse_node_t *pn, size_t kind, vx_parse_node_t **nodes);

// ---- The parse result ----------------------------------------------------------------

// Nodes are carved from chunks; the whole tree is freed in one sweep.
struct vx_parse_chunk_t {
    size_t alloc;
    union {
        size_t used;
        vx_parse_chunk_t *next;
    } union_;
    byte data[];
};

struct vx_parse_tree_t {
    vx_parse_node_t root;
    vx_parse_chunk_t *chunk;
};

enum vx_parse_input_kind_t : uint8_t {
    VX_PARSE_SINGLE_INPUT = 0,
    VX_PARSE_FILE_INPUT = 1,
    VX_PARSE_EVAL_INPUT = 2,
};

// Constant folding gives up on an integer result of more bits than this; the
// operation is then left to run time. Folding is for small constants: a
// program's big results cost memory only while it uses them, not in its code.
#define VX_PARSE_FOLD_MAX_INT_BITS (128)

// Parses the lexer's whole input. Takes ownership of the lexer, which is
// freed on return and also when the parser raises.
vx_parse_tree_t vx_parse(vx_lexer_t *lex, vx_parse_input_kind_t input_kind);
// Frees every chunk of the tree.
void vx_parse_tree_clear(vx_parse_tree_t *tree);

// Debug listing of a tree. By default one line in which a node is
// (rule child ...) and leaves are identifiers, numbers, quoted strings and
// token texts, with ? for null: (expr_stmt x (arith_expr y + 1)).
// VX_PARSE_DUMP_LINES adds @line to each node's rule; VX_PARSE_DUMP_INDENT
// prints one node per line, indented by depth. Deep trees raise
// "maximum recursion depth exceeded" rather than overrun the machine stack.
#define VX_PARSE_DUMP_LINES (1)
#define VX_PARSE_DUMP_INDENT (2)
void vx_parse_node_dump(const vx_print_t *print, vx_parse_node_t pn, unsigned flags);
// Name of a rule ("expr_stmt").
const char *vx_parse_rule_name(unsigned rule);
