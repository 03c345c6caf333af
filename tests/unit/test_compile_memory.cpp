// The compiler within the board's memory: a module of a thousand lines of
// ordinary code compiles on the heap a program starts with (8192 bytes),
// which grows by borrowing from the port heap as the board's does.
#include <string>

#include "bench/module_gen.h"
#include "py/compile.h"
#include "py/gc.h"
#include "py/lexer.h"
#include "py/parse.h"
#include "tests/unit/test_support.h"

namespace {

class CompileMemory : public VmTest {
protected:
    void SetUp() override {
        heap_size = 8192;
        VmTest::SetUp();
    }
};

TEST_F(CompileMemory, ThousandLineModuleCompilesOnTheDefaultHeap) {
    std::string src = bench_generate_module(1000);
    vx_obj_t exc = catch_raise([&] {
        vx_lexer_t *lex = vx_lexer_new_from_str_len(VX_QSTR__lt_string_gt_, src.data(), src.size(), 0);
        vx_parse_tree_t tree = vx_parse(lex, VX_PARSE_FILE_INPUT);
        vx_compile(&tree, VX_QSTR__lt_string_gt_, false);
    });
    EXPECT_EQ(exc, VX_OBJ_NULL) << exception_text(exc);
    // The heap grew, and not past what the port heap still had to lend.
    gc_info_t info;
    gc_info(&info);
    EXPECT_GT(info.total, 8192u);
    EXPECT_GT(info.max_new_split, 0u);
}

} // namespace
