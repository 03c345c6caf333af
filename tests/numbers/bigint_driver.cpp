// Evaluates integer operations read from standard input, one per line, and
// prints each result on its own line (an exception as "Type: message"). The
// checker script feeds it randomised cases and compares with its own answers.
//
//   b OP A B       binary operator OP (add, sub, mul, floordiv, mod, divmod,
//                  pow, lshift, rshift, and, or, xor, lt, le, eq, ne, gt, ge)
//   u OP A         unary operator OP (neg, pos, invert, abs)
//   p BASE TEXT    int(TEXT, BASE)
//   f BASE SEP A   A's digits in BASE with separator SEP ('-' for none)
//   t A LEN ORDER SIGNED   A.to_bytes(LEN, ORDER, signed=SIGNED) as hex
//   r HEX ORDER    int.from_bytes(bytes of HEX ('-' for none), ORDER)
//   h A            hash(A)
//   x A            float(A) as IEEE single bits in hex
//   q A B M        pow(A, B, M)
// Operands are decimal text.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "py/gc.h"
#include "py/nlr.h"
#include "py/objint.h"
#include "py/parsenum.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "py/vxprint.h"

// Everything a raise can cross is plain C data: the line's tokens live in
// main's buffers and the result goes into a collected-heap buffer.
#define MAX_TOKENS (6)

static vx_obj_t num(const char *s) {
    return vx_parse_num_integer(s, strlen(s), 10, nullptr);
}

struct op_name_t {
    const char *name;
    int op;
};
static const op_name_t binary_ops[] = {
    {"add", VX_BINARY_OP_ADD}, {"sub", VX_BINARY_OP_SUBTRACT}, {"mul", VX_BINARY_OP_MULTIPLY},
    {"floordiv", VX_BINARY_OP_FLOOR_DIVIDE}, {"mod", VX_BINARY_OP_MODULO}, {"divmod", VX_BINARY_OP_DIVMOD},
    {"pow", VX_BINARY_OP_POWER}, {"lshift", VX_BINARY_OP_LSHIFT}, {"rshift", VX_BINARY_OP_RSHIFT},
    {"and", VX_BINARY_OP_AND}, {"or", VX_BINARY_OP_OR}, {"xor", VX_BINARY_OP_XOR}, {"lt", VX_BINARY_OP_LESS},
    {"le", VX_BINARY_OP_LESS_EQUAL}, {"eq", VX_BINARY_OP_EQUAL}, {"ne", VX_BINARY_OP_NOT_EQUAL},
    {"gt", VX_BINARY_OP_MORE}, {"ge", VX_BINARY_OP_MORE_EQUAL}, {nullptr, 0},
};
static const op_name_t unary_ops[] = {
    {"neg", VX_UNARY_OP_NEGATIVE}, {"pos", VX_UNARY_OP_POSITIVE}, {"invert", VX_UNARY_OP_INVERT},
    {"abs", VX_UNARY_OP_ABS}, {nullptr, 0},
};

static int lookup(const op_name_t *table, const char *name) {
    for (; table->name != nullptr; table++) {
        if (strcmp(table->name, name) == 0) {
            return table->op;
        }
    }
    vx_raise_msg_str(&vx_type_ValueError, name);
}

static void hex_bytes(const vx_print_t *print, const byte *b, size_t n) {
    if (n == 0) {
        vx_print_str(print, "-");
    }
    for (size_t i = 0; i < n; i++) {
        vx_printf(print, "%02x", b[i]);
    }
}

static void evaluate(char **tok, int n, const vx_print_t *print) {
    const char *cmd = tok[0];
    if (strcmp(cmd, "b") == 0 && n == 4) {
        vx_obj_t r = vx_binary_op((vx_binary_op_t)lookup(binary_ops, tok[1]), num(tok[2]), num(tok[3]));
        vx_obj_print_helper(print, r, PRINT_REPR);
    } else if (strcmp(cmd, "u") == 0 && n == 3) {
        vx_obj_print_helper(print, vx_unary_op((vx_unary_op_t)lookup(unary_ops, tok[1]), num(tok[2])), PRINT_REPR);
    } else if (strcmp(cmd, "p") == 0 && n == 3) {
        vx_obj_print_helper(print, vx_parse_num_integer(tok[2], strlen(tok[2]), atoi(tok[1]), nullptr), PRINT_REPR);
    } else if (strcmp(cmd, "f") == 0 && n == 4) {
        char stack_buf[16];
        char *buf = stack_buf;
        size_t buf_size = sizeof(stack_buf);
        size_t len;
        char sep = strcmp(tok[2], "-") == 0 ? 0 : tok[2][0];
        char *s = vx_obj_int_formatted(&buf, &buf_size, &len, num(tok[3]), atoi(tok[1]), nullptr, 'a', sep);
        print->print_strn(print->data, s, len);
    } else if (strcmp(cmd, "t") == 0 && n == 5) {
        size_t len = (size_t)atoi(tok[2]);
        byte *b = m_new(byte, len + 1);
        vx_obj_int_to_bytes(num(tok[1]), strcmp(tok[3], "big") == 0, atoi(tok[4]) != 0, len, b);
        hex_bytes(print, b, len);
    } else if (strcmp(cmd, "r") == 0 && n == 3) {
        size_t len = strcmp(tok[1], "-") == 0 ? 0 : strlen(tok[1]) / 2;
        byte *b = m_new(byte, len + 1);
        for (size_t i = 0; i < len; i++) {
            char h[3] = {tok[1][2 * i], tok[1][2 * i + 1], 0};
            b[i] = (byte)strtol(h, nullptr, 16);
        }
        vx_obj_print_helper(print, vx_obj_int_from_bytes_impl(strcmp(tok[2], "big") == 0, len, b), PRINT_REPR);
    } else if (strcmp(cmd, "h") == 0 && n == 2) {
        vx_obj_print_helper(print, vx_unary_op(VX_UNARY_OP_HASH, num(tok[1])), PRINT_REPR);
    } else if (strcmp(cmd, "x") == 0 && n == 2) {
        float f = vx_obj_get_float(num(tok[1]));
        uint32_t bits;
        memcpy(&bits, &f, sizeof(bits));
        vx_printf(print, "%08x", (unsigned)bits);
    } else if (strcmp(cmd, "q") == 0 && n == 4) {
        vx_obj_print_helper(print, vx_obj_int_pow3(num(tok[1]), num(tok[2]), num(tok[3])), PRINT_REPR);
    } else {
        vx_print_str(print, "?");
    }
}

static char line[1 << 20];

int main() {
    vx_stack_ctrl_init();
    size_t heap_size = 4 * 1024 * 1024;
    void *heap = aligned_alloc(16, heap_size);
    static unsigned char pystack[4096];
    gc_init(heap, static_cast<char *>(heap) + heap_size);
    vx_pystack_init(pystack, pystack + sizeof(pystack));
    vx_stack_set_limit(256 * 1024);
    vx_init();
    while (fgets(line, sizeof(line), stdin) != nullptr) {
        static char *tok[MAX_TOKENS];
        static int n;
        n = 0;
        for (char *t = strtok(line, " \n"); t != nullptr && n < MAX_TOKENS; t = strtok(nullptr, " \n")) {
            tok[n++] = t;
        }
        if (n == 0) {
            continue;
        }
        vstr_t out;
        vx_print_t print;
        vstr_init_print(&out, 64, &print);
        nlr_buf_t nlr;
        if (nlr_push(&nlr) == 0) {
            evaluate(tok, n, &print);
            nlr_pop();
        } else {
            vstr_reset(&out);
            vx_obj_print_helper(&print, reinterpret_cast<vx_obj_t>(nlr.ret_val), PRINT_EXC);
        }
        fwrite(out.buf, 1, out.len, stdout);
        fputc('\n', stdout);
        vstr_clear(&out);
    }
    vx_deinit();
    gc_deinit();
    free(heap);
    return 0;
}
