// Jump layouts across the emitter's passes: random layouts around the
// short/long boundaries come out consistent and never outgrow what the
// sizing pass measured; compiled programs whose jumps sit at the boundaries
// run as written. (The byte-level encodings are tested with the format.)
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

class Emit : public VmTest {};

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

LayoutResult emit_layout(const std::vector<Item> &plan, size_t n_labels) {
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

} // namespace
