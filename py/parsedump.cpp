// Debug listing of parse trees.
#include "py/parse.h"
#include "py/stackctrl.h"
#include "py/vxprint.h"

// All rule names in one string, NUL-separated, in rule order.
static const char rule_names[] =
#define DEF_RULE(name, kind, ...) #name "\0"
#include "py/grammar.h"
#undef DEF_RULE
    ;

// Walks the packed names from the start, skipping one per rule number: rule 2 steps over two names
// and returns the third. Numbers at or past RULE_NUMBER_OF would run off the string, so they yield
// "?".
const char *vx_parse_rule_name(unsigned rule) {
    if (rule >= RULE_NUMBER_OF) {
        return "?";
    }
    const char *s = rule_names;
    while (rule-- > 0) {
        s += strlen(s) + 1;
    }
    return s;
}

// Writes two spaces per level, so depth 3 gives six; without the indent flag it writes nothing.
static void print_indent(const vx_print_t *print, unsigned flags, size_t depth) {
    if (flags & VX_PARSE_DUMP_INDENT) {
        for (size_t i = 0; i < depth; i++) {
            vx_print_str(print, "  ");
        }
    }
}

// Prints one node and recurses into its children. Null must be tested before the final else, which
// dereferences pn as a structure pointer.
static void dump_node(const vx_print_t *print, vx_parse_node_t pn, unsigned flags, size_t depth) {
    vx_cstack_check();
    bool indent = (flags & VX_PARSE_DUMP_INDENT) != 0;
    print_indent(print, flags, depth);
    if (vx_parse_node_is_null(pn)) {
        vx_print_str(print, "?");
    } else if (vx_parse_node_is_small_int(pn)) {
        vx_printf(print, "%d", (int)vx_parse_node_leaf_small_int(pn));
    } else if (vx_parse_node_is_id(pn)) {
        vx_printf(print, "%q", (qstr)vx_parse_node_leaf_arg(pn));
    } else if (vx_parse_node_is_string(pn)) {
        // A string leaf has the same bits as its interned-string object, so the word goes to the
        // object printer unconverted.
        vx_obj_print_helper(print, (vx_obj_t)pn, PRINT_REPR);
    } else if (vx_parse_node_is_token(pn)) {
        vx_print_str(print, vx_lexer_token_name((vx_token_kind_t)vx_parse_node_leaf_arg(pn)));
    } else {
        vx_parse_node_struct_t *pns = vx_parse_node_struct(pn);
        unsigned kind = vx_parse_node_struct_kind(pns);
        size_t n = vx_parse_node_struct_num_nodes(pns);
        if (!indent) {
            vx_print_str(print, "(");
        }
        vx_print_str(print, vx_parse_rule_name(kind));
        if (flags & VX_PARSE_DUMP_LINES) {
            vx_printf(print, "@%u", (unsigned)pns->source_line);
        }
        // Recursing here would misread the object word's bits as a node tag or structure pointer.
        if (kind == RULE_const_object) {
            // The one child is an object, not a node.
            vx_print_str(print, " ");
            vx_obj_print_helper(print, pns->nodes[0], PRINT_REPR);
        } else {
            for (size_t i = 0; i < n; i++) {
                // The separator precedes each child, so nothing trails the last one.
                vx_print_str(print, indent ? "\n" : " ");
                dump_node(print, pns->nodes[i], flags, depth + 1);
            }
        }
        if (!indent) {
            vx_print_str(print, ")");
        }
    }
}

void vx_parse_node_dump(const vx_print_t *print, vx_parse_node_t pn, unsigned flags) {
    dump_node(print, pn, flags, 0);
    // Indented output has only newlines between nodes, so the last line is ended here.
    if (flags & VX_PARSE_DUMP_INDENT) {
        vx_print_str(print, "\n");
    }
}
