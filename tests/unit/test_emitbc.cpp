// The bytecode emitter's encodings byte by byte: small integers, the jump
// forms on both sides of the short/long boundary, the signature, the line
// table, shared tables; and layouts whose jumps change form between passes.
#include <random>
#include <string>
#include <vector>

#include "py/bc.h"
#include "py/compile.h"
#include "py/emit.h"
#include "py/emitglue.h"
#include "py/lexer.h"
#include "py/objfunbc.h"
#include "py/parse.h"
#include "tests/unit/test_support.h"

namespace {

typedef std::vector<uint8_t> bytes_t;

struct Compiled {
    vx_raw_code_t *rc = nullptr;
    const vx_module_constants_t *cm = nullptr;
};

Compiled compile(const std::string &src) {
    Compiled c;
    vx_obj_t exc = catch_raise([&] {
        vx_lexer_t *lex = vx_lexer_new_from_str_len(VX_QSTR__lt_string_gt_, src.data(), src.size(), 0);
        vx_parse_tree_t tree = vx_parse(lex, VX_PARSE_FILE_INPUT);
        vx_obj_t fun = vx_compile_with_raw_code(&tree, VX_QSTR__lt_string_gt_, false, &c.rc);
        c.cm = &VX_OBJ_TO_PTR<vx_obj_fun_bc_t>(fun)->context->constants;
    });
    EXPECT_EQ(exc, VX_OBJ_NULL) << exception_text(exc) << "\nsource:\n" << src;
    return c;
}

// The instructions of a raw code, as byte strings.
std::vector<bytes_t> instructions(const vx_raw_code_t *rc) {
    vx_bc_prelude_t prelude;
    vx_bc_prelude_decode(rc->fun_data, &prelude);
    std::vector<bytes_t> out;
    const byte *ip = prelude.opcodes;
    const byte *end = rc->fun_data + rc->fun_data_len;
    while (ip < end) {
        size_t n = vx_bc_opcode_size(ip);
        out.emplace_back(ip, ip + n);
        ip += n;
    }
    EXPECT_EQ(ip, end);
    return out;
}

// The first instruction with this opcode.
bytes_t first_with(const vx_raw_code_t *rc, uint8_t op) {
    for (const bytes_t &in : instructions(rc)) {
        if (in[0] == op) {
            return in;
        }
    }
    return {};
}

class Emit : public VmTest {};

TEST_F(Emit, SmallIntegerOperands) {
    struct {
        long value;
        bytes_t code;
    } cases[] = {
        {-16, {0x70}},
        {0, {0x80}},
        {47, {0xaf}},
        {48, {0x22, 0x30}},
        {63, {0x22, 0x3f}},
        {64, {0x22, 0x80, 0x40}},
        {-17, {0x22, 0x6f}},
        {-64, {0x22, 0x40}},
        {-65, {0x22, 0xff, 0x3f}},
        {8191, {0x22, 0xbf, 0x7f}},
        {8192, {0x22, 0x80, 0xc0, 0x00}},
        {-8193, {0x22, 0xff, 0xbf, 0x7f}},
        {0x3fffffff, {0x22, 0x83, 0xff, 0xff, 0xff, 0x7f}},
        {-0x40000000, {0x22, 0xfc, 0x80, 0x80, 0x80, 0x00}},
    };
    for (const auto &c : cases) {
        Compiled m = compile("x = " + std::to_string(c.value) + "\n");
        EXPECT_EQ(instructions(m.rc)[0], c.code) << c.value;
    }
}

// Sources of exact byte sizes: "y = x" is 4 bytes, "x" alone 3.
std::string body_of(size_t n_bytes, const char *indent) {
    std::string s;
    size_t threes = (4 - n_bytes % 4) % 4;
    for (size_t i = 0; i < threes; i++) {
        s += std::string(indent) + "x\n";
    }
    for (size_t i = 0; i < (n_bytes - 3 * threes) / 4; i++) {
        s += std::string(indent) + "y = x\n";
    }
    return s;
}

TEST_F(Emit, JumpFormsAtTheBoundary) {
    // Forward signed: if x: <k bytes> jumps k bytes ahead. A forward jump is
    // sized from the previous pass's labels, which it was long in, so its
    // short form holds one byte less than the offset range: k <= 62.
    for (size_t k : {20, 62, 63, 100}) {
        Compiled m = compile("if x:\n" + body_of(k, "    "));
        EXPECT_EQ(first_with(m.rc, VX_BC_POP_JUMP_IF_FALSE).size(), k <= 62 ? 2u : 3u) << k;
    }
    // Backward signed: while x: <k bytes> jumps back over the body, the
    // test and itself: -(k + 4); a 20-byte body takes the short form, a
    // 100-byte one the long form.
    for (size_t k : {20, 60, 61, 100}) {
        Compiled m = compile("while x:\n" + body_of(k, "    "));
        EXPECT_EQ(first_with(m.rc, VX_BC_POP_JUMP_IF_TRUE).size(), k + 4 <= 64 ? 2u : 3u) << k;
        EXPECT_EQ(first_with(m.rc, VX_BC_JUMP).size(), k <= 63 ? 2u : 3u) << k;
    }
    // Forward unsigned (k <= 126 for the same reason): x = a or f(...) jumps
    // over the call: 6 bytes and 2 per argument after the first (7 when the
    // first is negated).
    for (size_t k : {126, 127}) {
        std::string args = k % 2 ? "-b" : "b";
        for (size_t i = 0; i < (k - (k % 2 ? 7 : 6)) / 2; i++) {
            args += ", b";
        }
        Compiled m = compile("x = a or f(" + args + ")\n");
        EXPECT_EQ(first_with(m.rc, VX_BC_JUMP_IF_TRUE_OR_POP).size(), k <= 126 ? 2u : 3u) << k;
        // The jump lands on the store after the call.
        std::vector<bytes_t> code = instructions(m.rc);
        size_t call_end = 0;
        for (const bytes_t &in : code) {
            call_end += in.size();
            if (in[0] == VX_BC_CALL_FUNCTION) {
                break;
            }
        }
        size_t jump_end = 2 + code[1].size();
        EXPECT_EQ(call_end - jump_end, k);
    }
}

TEST_F(Emit, Signatures) {
    struct {
        const char *src;
        bytes_t sig;
    } cases[] = {
        // No locals and nothing on the stack still makes one state word.
        {"def f():\n    raise\n", {0x00}},
        {"def f(a, b, c, d):\n    return a\n", {0xa0, 0x04}},
        {"def f(*, k=1):\n    return k\n", {0x88, 0x88, 0x80, 0x80, 0x40}},
        {"def f(a, b=1):\n    try:\n        return a\n    except:\n        pass\n", {0xae, 0x01}},
    };
    for (const auto &c : cases) {
        Compiled m = compile(c.src);
        ASSERT_EQ(m.rc->n_children, 1u);
        const byte *p = m.rc->children[0]->fun_data;
        bytes_t sig(p, vx_bc_skip_sig(p));
        EXPECT_EQ(sig, c.sig) << c.src;
    }
}

TEST_F(Emit, LineTable) {
    struct {
        const char *src;
        bytes_t table;
    } cases[] = {
        // One step of one line.
        {"x = 1\ny = 2\n", {0x23}},
        // Five lines: 3 + 2, in short entries.
        {"x = 1\n\n\n\n\ny = 2\n", {0x63, 0x40}},
        // Nine lines over 3 bytes: one long entry.
        {"x = 1\n\n\n\n\n\n\n\n\ny = 2\n", {0x83, 0x09}},
        // 40 bytes in one line, then the next: 31 bytes alone first.
        {"x = f(a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a)\ny = 2\n", {0x1f, 0x29}},
    };
    for (const auto &c : cases) {
        Compiled m = compile(c.src);
        vx_bc_prelude_t prelude;
        vx_bc_prelude_decode(m.rc->fun_data, &prelude);
        EXPECT_EQ(bytes_t(prelude.line_info, prelude.line_info_top), c.table) << c.src;
    }
    // 2999 lines down: a full long entry and the rest in another.
    Compiled m = compile("x = 1" + std::string(2999, '\n') + "y = 2\n");
    vx_bc_prelude_t prelude;
    vx_bc_prelude_decode(m.rc->fun_data, &prelude);
    EXPECT_EQ(bytes_t(prelude.line_info, prelude.line_info_top), (bytes_t{0xf3, 0xff, 0xb0, 0xb8}));
    EXPECT_EQ(vx_bytecode_get_source_line(prelude.line_info, prelude.line_info_top, 2), 1u);
    EXPECT_EQ(vx_bytecode_get_source_line(prelude.line_info, prelude.line_info_top, 3), 3000u);
}

TEST_F(Emit, LinesOnlyMoveForward) {
    // The call's arguments start on later lines than the call ends on.
    Compiled m = compile("x = f(\n    a,\n    b)\ny = 2\n");
    vx_bc_prelude_t prelude;
    vx_bc_prelude_decode(m.rc->fun_data, &prelude);
    size_t last = 0;
    size_t offset = 0;
    for (const bytes_t &in : instructions(m.rc)) {
        size_t line = vx_bytecode_get_source_line(prelude.line_info, prelude.line_info_top, offset);
        EXPECT_GE(line, last);
        last = line;
        offset += in.size();
    }
    EXPECT_EQ(last, 4u);
}

TEST_F(Emit, TablesAreSharedAcrossFunctions) {
    Compiled m = compile("def f():\n    return 'zz', 2.5\ndef g():\n    return 'zz', 2.5\nx = 0.0\ny = -0.0\n");
    ASSERT_EQ(m.rc->n_children, 2u);
    EXPECT_EQ(first_with(m.rc->children[0], VX_BC_LOAD_CONST_STRING), first_with(m.rc->children[1], VX_BC_LOAD_CONST_STRING));
    EXPECT_EQ(first_with(m.rc->children[0], VX_BC_LOAD_CONST_OBJ), first_with(m.rc->children[1], VX_BC_LOAD_CONST_OBJ));
    // The two zeros are two constants.
    std::vector<bytes_t> code = instructions(m.rc);
    std::vector<bytes_t> loads;
    for (const bytes_t &in : code) {
        if (in[0] == VX_BC_LOAD_CONST_OBJ) {
            loads.push_back(in);
        }
    }
    ASSERT_EQ(loads.size(), 2u);
    EXPECT_NE(loads[0], loads[1]);
}

// ---- Layouts that move between passes ---------------------------------------------

// A synthetic function: filler bytes, labels and jumps to them, driven
// straight through the emitter so that any layout can be built.
struct Item {
    enum { FILL, LABEL, SIGNED_JUMP, UNSIGNED_JUMP } kind;
    size_t arg; // bytes of filler, or the label
};

struct LayoutResult {
    bool grew; // the code came out longer than the sizing pass measured
    int repeats; // writing passes run again because something still moved
    bool ok;
};

LayoutResult emit_layout(const std::vector<Item> &plan, size_t n_labels, bool all_long = false) {
    vx_emit_common_t ec;
    vx_emit_common_init(&ec, VX_QSTR__lt_string_gt_);
    scope_t *scope = scope_new(SCOPE_MODULE, 0, VX_EMIT_OPT_NONE);
    emit_t *emit = emit_bc_new(&ec);
    emit_bc_set_max_num_labels(emit, n_labels);
    size_t measured = 0;
    auto run_pass = [&](pass_kind_t pass) {
        vx_emit_bc_start_pass(emit, pass, scope);
        for (const Item &it : plan) {
            switch (it.kind) {
                case Item::FILL:
                    for (size_t i = 0; i < it.arg; i++) {
                        vx_emit_bc_rot_two(emit);
                    }
                    break;
                case Item::LABEL:
                    vx_emit_bc_label_assign(emit, it.arg);
                    break;
                case Item::SIGNED_JUMP:
                    vx_emit_bc_load_const_tok(emit, VX_TOKEN_KW_TRUE);
                    vx_emit_bc_pop_jump_if(emit, true, it.arg);
                    break;
                case Item::UNSIGNED_JUMP:
                    vx_emit_bc_setup_block(emit, it.arg, VX_EMIT_SETUP_BLOCK_EXCEPT);
                    break;
            }
        }
        vx_emit_bc_load_const_tok(emit, VX_TOKEN_KW_NONE);
        vx_emit_bc_return_value(emit);
        return vx_emit_bc_end_pass(emit);
    };
    run_pass(VX_PASS_SCOPE);
    run_pass(VX_PASS_STACK_SIZE);
    run_pass(VX_PASS_CODE_SIZE);
    measured = emit->code_info_size + emit->bytecode_size;
    // The fallback for layouts that do not settle: every jump long, so the
    // writing pass needs more than was allocated.
    emit->jumps_long = all_long;
    int repeats = 0;
    while (!run_pass(VX_PASS_EMIT)) {
        repeats++;
    }
    LayoutResult r;
    r.repeats = repeats;
    const vx_raw_code_t *rc = scope->raw_code;
    r.grew = rc->fun_data_len > measured;

    // Walk the code along the plan: every jump must land on its label.
    vx_bc_prelude_t prelude;
    vx_bc_prelude_decode(rc->fun_data, &prelude);
    const byte *ip = prelude.opcodes;
    const byte *end = rc->fun_data + rc->fun_data_len;
    std::vector<size_t> label_at(n_labels, (size_t)-1);
    std::vector<std::pair<size_t, size_t>> jumps; // (target offset, label)
    r.ok = true;
    for (const Item &it : plan) {
        switch (it.kind) {
            case Item::FILL:
                for (size_t i = 0; i < it.arg; i++) {
                    r.ok &= *ip == VX_BC_ROT_TWO;
                    ip++;
                }
                break;
            case Item::LABEL:
                label_at[it.arg] = ip - prelude.opcodes;
                break;
            case Item::SIGNED_JUMP: {
                r.ok &= *ip++ == VX_BC_LOAD_CONST_TRUE;
                r.ok &= *ip == VX_BC_POP_JUMP_IF_TRUE;
                size_t n = vx_bc_opcode_size(ip);
                vx_int_t off = ip[1];
                off = n == 3 ? ((off & 0x7f) | (ip[2] << 7)) - 0x4000 : off - 0x40;
                ip += n;
                jumps.emplace_back(ip + off - prelude.opcodes, it.arg);
                break;
            }
            case Item::UNSIGNED_JUMP: {
                r.ok &= *ip == VX_BC_SETUP_EXCEPT;
                size_t n = vx_bc_opcode_size(ip);
                size_t off = n == 3 ? (ip[1] & 0x7f) | (ip[2] << 7) : ip[1];
                ip += n;
                jumps.emplace_back(ip + off - prelude.opcodes, it.arg);
                break;
            }
        }
    }
    r.ok &= ip[0] == VX_BC_LOAD_CONST_NONE && ip[1] == VX_BC_RETURN_VALUE && ip + 2 == end;
    for (const auto &j : jumps) {
        r.ok &= j.first == label_at[j.second];
    }
    emit_bc_free(emit);
    scope_free(scope);
    return r;
}

// Random layouts of jumps whose distances sit around the short/long
// boundaries. Forward jumps are sized from the previous pass's labels, so
// some only find their short form in a later writing pass, moving the code
// after them; every layout must come out with each jump on its label, and
// no layout may need more than the sizing pass measured (code only shrinks).
TEST_F(Emit, JumpsThatChangeFormBetweenPasses) {
    std::mt19937 rng(12345);
    int grew = 0;
    int repeated = 0;
    for (int round = 0; round < 5000; round++) {
        size_t n_labels = 1 + rng() % 20;
        std::vector<Item> plan;
        std::vector<bool> placed(n_labels, false);
        std::vector<size_t> order(n_labels);
        for (size_t i = 0; i < n_labels; i++) {
            order[i] = i;
        }
        std::shuffle(order.begin(), order.end(), rng);
        size_t next_place = 0;
        while (next_place < n_labels) {
            switch (rng() % 4) {
                case 0:
                    plan.push_back({Item::FILL, rng() % 2 ? 1 + rng() % 4 : 50 + rng() % 20});
                    break;
                case 1:
                    plan.push_back({Item::LABEL, order[next_place]});
                    placed[order[next_place++]] = true;
                    break;
                default: {
                    size_t l = rng() % n_labels;
                    // Unsigned jumps only go forward.
                    if (placed[l] || rng() % 2) {
                        plan.push_back({Item::SIGNED_JUMP, l});
                    } else {
                        plan.push_back({Item::UNSIGNED_JUMP, l});
                    }
                    break;
                }
            }
        }
        LayoutResult r = emit_layout(plan, n_labels);
        ASSERT_TRUE(r.ok) << "round " << round;
        grew += r.grew;
        repeated += r.repeats > 0;
    }
    EXPECT_EQ(grew, 0);
    EXPECT_GT(repeated, 0);
}

// Programs whose branches and loops jump over bodies of sizes around the
// short/long boundaries compile to code that runs as written.
TEST_F(Emit, ProgramsWithJumpsAroundTheBoundaryRun) {
    for (size_t k = 54; k <= 70; k++) {
        std::string body = body_of(k, "        ");
        std::string src = "x = 0\nr = []\nfor i in range(4):\n    if i % 2:\n" + body +
                          "        r.append(1)\n    elif i == 2:\n" + body + "        r.append(3)\n    else:\n" +
                          "        r.append(2)\n    while i > 2:\n" + body + "        i -= 1\n        r.append(i)\n" +
                          "    try:\n" + body + "        continue\n    finally:\n" + body + "        r.append(0)\n" +
                          "print(r)\n";
        test_console.clear();
        vx_obj_t exc = catch_raise([&] {
            vx_lexer_t *lex = vx_lexer_new_from_str_len(VX_QSTR__lt_string_gt_, src.data(), src.size(), 0);
            vx_parse_tree_t tree = vx_parse(lex, VX_PARSE_FILE_INPUT);
            vx_call_function_0(vx_compile(&tree, VX_QSTR__lt_string_gt_, false));
        });
        EXPECT_EQ(exc, VX_OBJ_NULL) << exception_text(exc);
        EXPECT_EQ(test_console, "[2, 0, 1, 0, 3, 0, 1, 2, 0]\r\n") << k;
    }
}

// A writing pass that needs more room than measured (as when the layout is
// forced to long jumps) writes nothing past the block, grows it and runs
// again; the result is still consistent.
TEST_F(Emit, WritingPassThatOutgrowsItsBlock) {
    std::vector<Item> plan;
    for (size_t l = 0; l < 8; l++) {
        plan.push_back({Item::SIGNED_JUMP, l});
        plan.push_back({Item::UNSIGNED_JUMP, l});
        plan.push_back({Item::FILL, 10});
    }
    for (size_t l = 0; l < 8; l++) {
        plan.push_back({Item::LABEL, l});
        plan.push_back({Item::SIGNED_JUMP, 0});
    }
    LayoutResult r = emit_layout(plan, 8, true);
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.grew);
    EXPECT_GT(r.repeats, 0);
}

} // namespace
