// The compiler's output, instruction by instruction: small programs of each
// statement and expression family against the listing they must compile to.
//
// A listing holds, for every raw code in creation order, a header with the
// prelude's figures (state words, exception depth, flags, parameter counts),
// the parameter names and cells when there are any, and the instructions
// without offsets or lines; jump targets are labels L1, L2, ... numbered by
// position and placed before the instruction they name.
#include <map>
#include <string>
#include <vector>

#include "py/compile.h"
#include "py/emitglue.h"
#include "py/lexer.h"
#include "py/objexcept.h"
#include "py/objfunbc.h"
#include "py/parse.h"
#include "py/showbc.h"
#include "py/vxprint.h"
#include "tests/unit/test_support.h"

namespace {

// Compiles small Python sources and compares the bytecode listing, the raised error or the
// computed value with what is expected. For a listing, the disassembler prints into a string
// through append_to_string, normalise sorts that text back into headers and instructions, and
// normalise_block writes each block with labels in place of offsets. A table of cases feeds the
// listing test; two further tests compile directly, for error messages with their lines and for
// eval input. The sorting relies on fixed columns in the disassembler's text, so a change of that
// layout must be matched here.
void append_to_string(void *data, const char *str, size_t len) {
    static_cast<std::string *>(data)->append(str, len);
}

// Cuts at newlines and leaves them out. An empty line in the middle stays as an empty string, but
// a newline at the end adds no extra line: "a\n\nb\n" gives "a", "" and "b", and an empty text
// gives no lines at all.
std::vector<std::string> split_lines(const std::string &text) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        // A last line without a newline runs to the end of the text. Without this step nl + 1
        // would wrap from npos to 0, and the loop would start again from the beginning and never
        // end.
        if (nl == std::string::npos) {
            nl = text.size();
        }
        lines.push_back(text.substr(pos, nl - pos));
        pos = nl + 1;
    }
    return lines;
}

// Tells whether the first operand of an opcode is an offset that has to become a label. The whole
// name must match, so "JUMP" does not also catch "POP_JUMP_IF_TRUE". A jump opcode that is not in
// this list keeps its raw offset in the listing and gives its target no label, so a new one has to
// be added here.
bool is_jump(const std::string &name) {
    static const char *const jumps[] = {
        "UNWIND_JUMP", "JUMP", "POP_JUMP_IF_TRUE", "POP_JUMP_IF_FALSE", "JUMP_IF_TRUE_OR_POP",
        "JUMP_IF_FALSE_OR_POP", "SETUP_WITH", "SETUP_EXCEPT", "SETUP_FINALLY", "POP_EXCEPT_JUMP", "FOR_ITER",
    };
    for (const char *j : jumps) {
        if (name == j) {
            return true;
        }
    }
    return false;
}

// One instruction as the disassembler printed it: the offset where it starts and the text from the
// opcode name on, which for a jump still holds the raw target. normalise fills these in, and
// normalise_block rewrites the text once it knows the labels of the whole block.
struct Instr {
    unsigned offset;
    std::string text;
    // Offset that a jump goes to, or -1 for an instruction that does not jump. Zero cannot serve
    // as the mark, since a loop at the very start of a block may jump back to offset 0; the checks
    // on this field therefore use >= 0.
    int target = -1;
};

// Rewrites one code block of the disassembler's output (header lines, then
// "LINE OFFSET INSTRUCTION" lines) into the listing form.
void normalise_block(const std::vector<std::string> &header, const std::vector<Instr> &code, std::string *out) {
    // "code NAME file FILE" + "  state ..." -> "code NAME state ...".
    std::string name = header[0].substr(5, header[0].find(" file ") - 5);
    *out += "code " + name + " " + header[1].substr(2) + "\n";
    // The first two header lines have already been joined into the "code" line, so the rest starts
    // at index 2. A block must bring at least those two lines, since both are read without a check
    // of the size.
    for (size_t i = 2; i < header.size(); i++) {
        // The first colon parts the label from its values, and the two leading columns are cut off
        // and written again. A row "  arg names: a b" has its colon at position 11, so the label
        // is the 9 characters from position 2 and the result is "  arg names a b". A row is
        // expected to hold a colon.
        size_t colon = header[i].find(':');
        std::string rest = header[i].substr(colon + 1);
        // A label with nothing after its colon is left out, so an empty list of names or cells
        // puts no bare row into the listing.
        if (!rest.empty()) {
            *out += "  " + header[i].substr(2, colon - 2) + rest + "\n";
        }
    }
    // Maps a target offset to its label number. Several jumps to one place share one entry and so
    // one label, as both exits of the inner test do in the BranchConditions case. The map lives
    // for one block, which is why the numbering starts again at L1 in the next, as in the four
    // blocks of the Comprehensions case that hold loops.
    std::map<unsigned, int> labels;
    for (const Instr &in : code) {
        if (in.target >= 0) {
            // Zero is a placeholder that creates the entry. Numbers cannot be given yet, because a
            // later jump may go back to an earlier offset and would have to come first.
            labels[(unsigned)in.target] = 0;
        }
    }
    int n = 0;
    // An ordered map walks its keys upwards, so labels are numbered by position and not by the
    // order in which the jumps appear. Targets met as 12, 5 and 12 give L1 to offset 5 and L2 to
    // offset 12. A map without order would make the listings unstable.
    for (auto &l : labels) {
        l.second = ++n;
    }
    // Writing has to wait for a second pass, because a forward jump prints the label of a place
    // that has not been reached: in ForOverIterator "FOR_ITER L3" stands well above the "L3:"
    // line.
    for (const Instr &in : code) {
        // A label line appears where an instruction starts exactly at the target. If a jump
        // pointed into the middle of an instruction, its label would be named by the jump but have
        // no line of its own, which shows up as a mismatch.
        auto l = labels.find(in.offset);
        if (l != labels.end()) {
            *out += "L" + std::to_string(l->second) + ":\n";
        }
        std::string text = in.text;
        if (in.target >= 0) {
            // Swaps the first operand for the label and keeps whatever follows it, which matters
            // for UNWIND_JUMP with its second figure. If offset 40 has label L3, "UNWIND_JUMP 40
            // 0x81" is cut at the spaces at 11 and 14 and becomes "UNWIND_JUMP L3 0x81".
            size_t sp1 = text.find(' ');
            size_t sp2 = text.find(' ', sp1 + 1);
            // With a single operand there is no second space, and substr called with npos as its
            // start would throw, so the tail is left empty.
            std::string tail = sp2 == std::string::npos ? "" : text.substr(sp2);
            // The lookup finds an entry made by the first loop, since the target of each jump in
            // the block was put there; the subscript adds nothing new to the map here.
            text = text.substr(0, sp1) + " L" + std::to_string(labels[(unsigned)in.target]) + tail;
        }
        *out += "  " + text + "\n";
    }
    // A label at the very end.
    if (!code.empty()) {
        // A jump may lead past the last instruction, where the loop above has no instruction to
        // put the label in front of. Such targets are larger than the last start offset and are
        // written here, in ascending order. The check for an empty block is needed because back()
        // on an empty vector is undefined.
        for (auto &l : labels) {
            if (l.first > code.back().offset) {
                *out += "L" + std::to_string(l.second) + ":\n";
            }
        }
    }
}

// Collects lines into the current block and writes the block when the next one begins or the text
// ends. In the AnnotatedAssignment case the "code f" line triggers the writing of the module
// block, and the block of f is written after the loop. Text without lines gives an empty listing.
std::string normalise(const std::string &dis) {
    std::string out;
    std::vector<std::string> header;
    std::vector<Instr> code;
    for (const std::string &line : split_lines(dis)) {
        // A block opens with this word at the very start of the line. compare takes no more
        // characters than the line has, so a line shorter than five is simply unequal and does not
        // throw.
        if (line.compare(0, 5, "code ") == 0) {
            // The header is empty just before the first block; from then on a "code" line also
            // closes the block before it.
            if (!header.empty()) {
                normalise_block(header, code, &out);
            }
            // Starts the new block with this one line and drops the old header rows; the
            // instructions have to go as well, or they would be repeated in the next block with
            // offsets that clash.
            header.assign(1, line);
            code.clear();
        } else if (line.compare(0, 3, "   ") != 0 || line.size() < 13) {
            // A row counts as an instruction if it starts with three spaces and has at least 13
            // characters, the shortest that leaves a character at column 12; the rest lands here.
            // Header rows are indented by two and so stay apart. If a line number reached into the
            // first three columns, its row would be filed as a header, so the sources have to stay
            // short.
            header.push_back(line);
        } else {
            Instr in;
            // The offset fills columns 6 to 10, padded on the left, and column 11 is the gap
            // before the opcode. stoul skips the padding, so "   12" gives 12, but it throws when
            // the field holds no digits, which makes a changed layout fail loudly.
            in.offset = (unsigned)std::stoul(line.substr(6, 5));
            in.text = line.substr(12);
            // An opcode without operands has no space; find then gives npos and the whole text is
            // taken as the name, as for RETURN_VALUE.
            std::string op = in.text.substr(0, in.text.find(' '));
            if (is_jump(op)) {
                size_t sp1 = in.text.find(' ');
                // stoi stops at the first character that is not a digit, so "40 0x81" gives 40 and
                // the second figure stays in the text for normalise_block to keep. A jump must
                // have an operand: without a space the name itself would be parsed and stoi would
                // throw.
                in.target = std::stoi(in.text.substr(sp1 + 1));
            }
            code.push_back(in);
        }
    }
    // No "code" line follows the last block, so it has to be written here or it would be missing
    // from the listing. The check covers a text that held no block.
    if (!header.empty()) {
        normalise_block(header, code, &out);
    }
    return out;
}

// The listing of src, or the error its compilation raised.
std::string listing(const std::string &src, bool is_repl = false) {
    // The printer below keeps the address of this string and adds to it piece by piece, so it must
    // live until the disassembler is done; both are locals of this function and the lambda uses
    // them by reference.
    std::string dis;
    vx_print_t print = {&dis, append_to_string};
    // Lexing, parsing, compiling and printing share one catch, because a bad source may raise in
    // more than one of these steps and the caller gets the same kind of text for all of them.
    vx_obj_t exc = catch_raise([&] {
        vx_lexer_t *lex = vx_lexer_new_from_str_len(VX_QSTR__lt_string_gt_, src.data(), src.size(), 0);
        // The input kind and the is_repl argument of the compiler have to agree. For the source "1
        // + 1" the pair for the prompt gives a call of __repl_print__ with 2, while the pair for a
        // file drops the constant and leaves no instruction for it.
        vx_parse_tree_t tree = vx_parse(lex, is_repl ? VX_PARSE_SINGLE_INPUT : VX_PARSE_FILE_INPUT);
        vx_raw_code_t *rc;
        // One call yields two things: the function object of the module and, through rc, the raw
        // code that the disassembler walks.
        vx_obj_t fun = vx_compile_with_raw_code(&tree, VX_QSTR__lt_string_gt_, is_repl, &rc);
        // The function is needed for its module's constant table. An instruction such as
        // "LOAD_CONST_OBJ 2 1.5" carries the index 2, and the value printed beside it has to be
        // looked up there. The cast relies on a compiled module being a bytecode function.
        vx_obj_fun_bc_t *f = VX_OBJ_TO_PTR<vx_obj_fun_bc_t>(fun);
        // The printed text goes on to the code inside the module, so the listing of
        // GlobalNonlocalClosures has blocks for the module, f, outer, mid and inner, in this
        // order.
        vx_bytecode_print(&print, rc, &f->context->constants, true);
    });
    // A failed compilation returns its error text in place of a listing. Compared with an expected
    // listing it cannot match, and the failure message then shows the Python error directly.
    if (exc != VX_OBJ_NULL) {
        return exception_text(exc);
    }
    return normalise(dis);
}

// One row of the table: a source and the whole listing it has to give. The fields are filled by
// position, so their order here is part of the table's format, and a new field belongs at the end
// with a default.
struct DisCase {
    // Becomes part of the test's name, so it has to be unique in the table and consist of
    // characters that can stand in an identifier.
    const char *name;
    // May hold several related statements, whose code follows in one module block; the state
    // figure is then the deepest of them all. In AssignTargets the last statement sets it: x, a, 1
    // and 2 are on the stack before BUILD_SLICE, which gives 4. Unreachable code is dropped in
    // some places and kept in others: the bare raise after "raise E" leaves nothing, but the
    // statements after "while True" are still there.
    const char *src;
    // The exact text, with two spaces before an instruction, none before a label and a newline at
    // the end of the last row. A change in the compiler that moves one instruction may also
    // renumber the labels after it.
    const char *expected;
    // Rows that leave this out are compiled as a file. ReplPrintsExpressions is the one row that
    // sets it, and FileDropsLonelyConstants compiles the same expression without it to show the
    // difference.
    bool is_repl = false;
};

// Takes the interpreter set-up from VmTest and adds just the parameter interface.
// testing::TestWithParam would not do as a second base, because it derives from testing::Test as
// VmTest does, and the fixture would hold that base twice.
class CompileDis : public VmTest, public testing::WithParamInterface<DisCase> {};

// When a state figure differs, count the locals and the stack by hand. The lambda "x + y" has two
// locals and two operands on the stack, which gives 4. A loop over an iterator keeps four slots on
// the stack: ForOverIterator needs these and one for the loop value, so 5, and its break pops the
// four before it jumps.
TEST_P(CompileDis, Listing) {
    const DisCase &c = GetParam();
    // The expected texts start with a newline for readability.
    const char *expected = c.expected[0] == '\n' ? c.expected + 1 : c.expected;
    // The whole listing is compared as one string, so a difference in a header figure, an operand
    // or a label fails the row; the source is added to the message because the listing does not
    // repeat it.
    EXPECT_EQ(listing(c.src, c.is_repl), expected) << "source:\n" << c.src;
}

// Each expected listing follows the compilation rules for its constructs;
// the state figure is locals plus the deepest the value stack gets.
const DisCase dis_cases[] = {
    {"AssignTargets", R"PY(x = 1
a.b = 2
a[i] = 3
a.b.c[i].d = 5
f().x = 1
a[1:2] = x
)PY", R"(
code <module> state 4 exc 0 flags 0x00 args 0 kwonly 0 defaults 0
  LOAD_CONST_SMALL_INT_MULTI 1
  STORE_NAME x
  LOAD_CONST_SMALL_INT_MULTI 2
  LOAD_NAME a
  STORE_ATTR b
  LOAD_CONST_SMALL_INT_MULTI 3
  LOAD_NAME a
  LOAD_NAME i
  STORE_SUBSCR
  LOAD_CONST_SMALL_INT_MULTI 5
  LOAD_NAME a
  LOAD_ATTR b
  LOAD_ATTR c
  LOAD_NAME i
  LOAD_SUBSCR
  STORE_ATTR d
  LOAD_CONST_SMALL_INT_MULTI 1
  LOAD_NAME f
  CALL_FUNCTION n=0 nkw=0
  STORE_ATTR x
  LOAD_NAME x
  LOAD_NAME a
  LOAD_CONST_SMALL_INT_MULTI 1
  LOAD_CONST_SMALL_INT_MULTI 2
  BUILD_SLICE 2
  STORE_SUBSCR
  LOAD_CONST_NONE
  RETURN_VALUE
)"},

    {"UnpackTargets", R"PY(a, *b, c = y
[] = y
[a] = y
(a, b) = y
*a, = y
[a, (b, c)] = y
)PY", R"(
code <module> state 3 exc 0 flags 0x00 args 0 kwonly 0 defaults 0
  LOAD_NAME y
  UNPACK_EX before=1 after=1
  STORE_NAME a
  STORE_NAME b
  STORE_NAME c
  LOAD_NAME y
  UNPACK_SEQUENCE 0
  LOAD_NAME y
  UNPACK_SEQUENCE 1
  STORE_NAME a
  LOAD_NAME y
  UNPACK_SEQUENCE 2
  STORE_NAME a
  STORE_NAME b
  LOAD_NAME y
  UNPACK_EX before=0 after=0
  STORE_NAME a
  LOAD_NAME y
  UNPACK_SEQUENCE 2
  STORE_NAME a
  UNPACK_SEQUENCE 2
  STORE_NAME b
  STORE_NAME c
  LOAD_CONST_NONE
  RETURN_VALUE
)"},

    {"ChainedAssignmentAndSwap", R"PY(a = b = c = 1
a, b = c, d
a, b = c, d, e
)PY", R"(
code <module> state 3 exc 0 flags 0x00 args 0 kwonly 0 defaults 0
  LOAD_CONST_SMALL_INT_MULTI 1
  DUP_TOP
  STORE_NAME a
  DUP_TOP
  STORE_NAME b
  STORE_NAME c
  LOAD_NAME c
  LOAD_NAME d
  ROT_TWO
  STORE_NAME a
  STORE_NAME b
  LOAD_NAME c
  LOAD_NAME d
  LOAD_NAME e
  BUILD_TUPLE 3
  UNPACK_SEQUENCE 2
  STORE_NAME a
  STORE_NAME b
  LOAD_CONST_NONE
  RETURN_VALUE
)"},

    {"AnnotatedAssignment", R"PY(t: int = 5
t: int
def f():
    u: g()
    return u
)PY", R"(
code <module> state 1 exc 0 flags 0x00 args 0 kwonly 0 defaults 0
  LOAD_CONST_SMALL_INT_MULTI 5
  STORE_NAME t
  MAKE_FUNCTION 0
  STORE_NAME f
  LOAD_CONST_NONE
  RETURN_VALUE
code f state 2 exc 0 flags 0x00 args 0 kwonly 0 defaults 0
  LOAD_FAST_MULTI 0
  RETURN_VALUE
)"},

    {"AugmentedAssignment", R"PY(x += 1
a.b -= 2
a[i] *= 3
x **= 2
x //= 2
x |= 1
x @= y
x >>= 1
)PY", R"(
code <module> state 4 exc 0 flags 0x00 args 0 kwonly 0 defaults 0
  LOAD_NAME x
  LOAD_CONST_SMALL_INT_MULTI 1
  BINARY_OP_MULTI INPLACE_ADD
  STORE_NAME x
  LOAD_NAME a
  DUP_TOP
  LOAD_ATTR b
  LOAD_CONST_SMALL_INT_MULTI 2
  BINARY_OP_MULTI INPLACE_SUBTRACT
  ROT_TWO
  STORE_ATTR b
  LOAD_NAME a
  LOAD_NAME i
  DUP_TOP_TWO
  LOAD_SUBSCR
  LOAD_CONST_SMALL_INT_MULTI 3
  BINARY_OP_MULTI INPLACE_MULTIPLY
  ROT_THREE
  STORE_SUBSCR
  LOAD_NAME x
  LOAD_CONST_SMALL_INT_MULTI 2
  BINARY_OP_MULTI INPLACE_POWER
  STORE_NAME x
  LOAD_NAME x
  LOAD_CONST_SMALL_INT_MULTI 2
  BINARY_OP_MULTI INPLACE_FLOOR_DIVIDE
  STORE_NAME x
  LOAD_NAME x
  LOAD_CONST_SMALL_INT_MULTI 1
  BINARY_OP_MULTI INPLACE_OR
  STORE_NAME x
  LOAD_NAME x
  LOAD_NAME y
  BINARY_OP_MULTI INPLACE_MAT_MULTIPLY
  STORE_NAME x
  LOAD_NAME x
  LOAD_CONST_SMALL_INT_MULTI 1
  BINARY_OP_MULTI INPLACE_RSHIFT
  STORE_NAME x
  LOAD_CONST_NONE
  RETURN_VALUE
)"},

    {"IfConstantConditions", R"PY(if 0:
    x()
if 1:
    a()
else:
    b()
if x:
    a()
elif 0:
    b()
elif True:
    c()
else:
    d()
)PY", R"(
code <module> state 1 exc 0 flags 0x00 args 0 kwonly 0 defaults 0
  LOAD_NAME a
  CALL_FUNCTION n=0 nkw=0
  POP_TOP
  LOAD_NAME x
  POP_JUMP_IF_FALSE L1
  LOAD_NAME a
  CALL_FUNCTION n=0 nkw=0
  POP_TOP
  JUMP L2
L1:
  LOAD_NAME c
  CALL_FUNCTION n=0 nkw=0
  POP_TOP
L2:
  LOAD_CONST_NONE
  RETURN_VALUE
)"},

    {"IfElifElse", R"PY(if x:
    a()
elif y:
    b()
else:
    c()
if x:
    pass
elif y:
    pass
)PY", R"(
code <module> state 1 exc 0 flags 0x00 args 0 kwonly 0 defaults 0
  LOAD_NAME x
  POP_JUMP_IF_FALSE L1
  LOAD_NAME a
  CALL_FUNCTION n=0 nkw=0
  POP_TOP
  JUMP L3
L1:
  LOAD_NAME y
  POP_JUMP_IF_FALSE L2
  LOAD_NAME b
  CALL_FUNCTION n=0 nkw=0
  POP_TOP
  JUMP L3
L2:
  LOAD_NAME c
  CALL_FUNCTION n=0 nkw=0
  POP_TOP
L3:
  LOAD_NAME x
  POP_JUMP_IF_FALSE L4
  JUMP L5
L4:
  LOAD_NAME y
  POP_JUMP_IF_FALSE L5
L5:
  LOAD_CONST_NONE
  RETURN_VALUE
)"},

    {"BranchConditions", R"PY(if x and y or z:
    a()
if not x:
    b()
if not (x or y):
    c()
)PY", R"(
code <module> state 1 exc 0 flags 0x00 args 0 kwonly 0 defaults 0
  LOAD_NAME x
  POP_JUMP_IF_FALSE L1
  LOAD_NAME y
  POP_JUMP_IF_TRUE L2
L1:
  LOAD_NAME z
  POP_JUMP_IF_FALSE L3
L2:
  LOAD_NAME a
  CALL_FUNCTION n=0 nkw=0
  POP_TOP
L3:
  LOAD_NAME x
  POP_JUMP_IF_TRUE L4
  LOAD_NAME b
  CALL_FUNCTION n=0 nkw=0
  POP_TOP
L4:
  LOAD_NAME x
  POP_JUMP_IF_TRUE L5
  LOAD_NAME y
  POP_JUMP_IF_TRUE L5
  LOAD_NAME c
  CALL_FUNCTION n=0 nkw=0
  POP_TOP
L5:
  LOAD_CONST_NONE
  RETURN_VALUE
)"},

    {"While", R"PY(while True:
    a()
while False:
    a()
else:
    b()
while x:
    if y:
        break
    continue
else:
    c()
)PY", R"(
code <module> state 1 exc 0 flags 0x00 args 0 kwonly 0 defaults 0
L1:
  LOAD_NAME a
  CALL_FUNCTION n=0 nkw=0
  POP_TOP
  JUMP L1
  LOAD_NAME b
  CALL_FUNCTION n=0 nkw=0
  POP_TOP
  JUMP L4
L2:
  LOAD_NAME y
  POP_JUMP_IF_FALSE L3
  JUMP L5
L3:
  JUMP L4
L4:
  LOAD_NAME x
  POP_JUMP_IF_TRUE L2
  LOAD_NAME c
  CALL_FUNCTION n=0 nkw=0
  POP_TOP
L5:
  LOAD_CONST_NONE
  RETURN_VALUE
)"},

    {"ForOverIterator", R"PY(for x in y:
    if x:
        break
    continue
else:
    e()
)PY", R"(
code <module> state 5 exc 0 flags 0x00 args 0 kwonly 0 defaults 0
  LOAD_NAME y
  GET_ITER_STACK
L1:
  FOR_ITER L3
  STORE_NAME x
  LOAD_NAME x
  POP_JUMP_IF_FALSE L2
  POP_TOP
  POP_TOP
  POP_TOP
  POP_TOP
  JUMP L4
L2:
  JUMP L1
L3:
  LOAD_NAME e
  CALL_FUNCTION n=0 nkw=0
  POP_TOP
L4:
  LOAD_CONST_NONE
  RETURN_VALUE
)"},

    {"ForOverRange", R"PY(for i in range(3):
    f(i)
for i in range(n, m, -2):
    break
else:
    e()
)PY", R"(
code <module> state 4 exc 0 flags 0x00 args 0 kwonly 0 defaults 0
  LOAD_CONST_SMALL_INT_MULTI 0
  JUMP L2
L1:
  DUP_TOP
  STORE_NAME i
  LOAD_NAME f
  LOAD_NAME i
  CALL_FUNCTION n=1 nkw=0
  POP_TOP
  LOAD_CONST_SMALL_INT_MULTI 1
  BINARY_OP_MULTI INPLACE_ADD
L2:
  DUP_TOP
  LOAD_CONST_SMALL_INT_MULTI 3
  BINARY_OP_MULTI LESS
  POP_JUMP_IF_TRUE L1
  POP_TOP
  LOAD_NAME m
  LOAD_NAME n
  JUMP L4
L3:
  DUP_TOP
  STORE_NAME i
  JUMP L5
  LOAD_CONST_SMALL_INT_MULTI -2
  BINARY_OP_MULTI INPLACE_ADD
L4:
  DUP_TOP_TWO
  ROT_TWO
  BINARY_OP_MULTI MORE
  POP_JUMP_IF_TRUE L3
  POP_TOP
  POP_TOP
  LOAD_NAME e
  CALL_FUNCTION n=0 nkw=0
  POP_TOP
  JUMP L6
L5:
  POP_TOP
  POP_TOP
L6:
  LOAD_CONST_NONE
  RETURN_VALUE
)"},

    {"RangeShapesThatIterate", R"PY(for i in range(1, 5, k):
    pass
for a, b in range(3):
    pass
for i in range(3, step=1):
    pass
)PY", R"(
code <module> state 6 exc 0 flags 0x00 args 0 kwonly 0 defaults 0
  LOAD_NAME range
  LOAD_CONST_SMALL_INT_MULTI 1
  LOAD_CONST_SMALL_INT_MULTI 5
  LOAD_NAME k
  CALL_FUNCTION n=3 nkw=0
  GET_ITER_STACK
L1:
  FOR_ITER L2
  STORE_NAME i
  JUMP L1
L2:
  LOAD_NAME range
  LOAD_CONST_SMALL_INT_MULTI 3
  CALL_FUNCTION n=1 nkw=0
  GET_ITER_STACK
L3:
  FOR_ITER L4
  UNPACK_SEQUENCE 2
  STORE_NAME a
  STORE_NAME b
  JUMP L3
L4:
  LOAD_NAME range
  LOAD_CONST_SMALL_INT_MULTI 3
  LOAD_CONST_STRING step
  LOAD_CONST_SMALL_INT_MULTI 1
  CALL_FUNCTION n=1 nkw=1
  GET_ITER_STACK
L5:
  FOR_ITER L6
  STORE_NAME i
  JUMP L5
L6:
  LOAD_CONST_NONE
  RETURN_VALUE
)"},

    {"BreakContinueThroughBlocks", R"PY(for x in y:
    try:
        break
    finally:
        continue
while z:
    with q:
        break
)PY", R"(
code <module> state 6 exc 1 flags 0x00 args 0 kwonly 0 defaults 0
  LOAD_NAME y
  GET_ITER_STACK
L1:
  FOR_ITER L3
  STORE_NAME x
  SETUP_FINALLY L2
  UNWIND_JUMP L3 0x81
L2:
  UNWIND_JUMP L1 0x01
L3:
  JUMP L6
L4:
  LOAD_NAME q
  SETUP_WITH L5
  POP_TOP
  UNWIND_JUMP L7 0x01
L5:
  WITH_CLEANUP
  END_FINALLY
L6:
  LOAD_NAME z
  POP_JUMP_IF_TRUE L4
L7:
  LOAD_CONST_NONE
  RETURN_VALUE
)"},

    {"TryExcept", R"PY(try:
    a()
except E as e:
    b()
except F:
    c()
except:
    d()
else:
    g()
)PY", R"(
code <module> state 6 exc 2 flags 0x00 args 0 kwonly 0 defaults 0
  SETUP_EXCEPT L1
  LOAD_NAME a
  CALL_FUNCTION n=0 nkw=0
  POP_TOP
  POP_EXCEPT_JUMP L5
L1:
  DUP_TOP
  LOAD_NAME E
  BINARY_OP_MULTI EXCEPTION_MATCH
  POP_JUMP_IF_FALSE L3
  STORE_NAME e
  SETUP_FINALLY L2
  LOAD_NAME b
  CALL_FUNCTION n=0 nkw=0
  POP_TOP
  LOAD_CONST_NONE
L2:
  LOAD_CONST_NONE
  STORE_NAME e
  DELETE_NAME e
  END_FINALLY
  POP_EXCEPT_JUMP L6
L3:
  DUP_TOP
  LOAD_NAME F
  BINARY_OP_MULTI EXCEPTION_MATCH
  POP_JUMP_IF_FALSE L4
  POP_TOP
  LOAD_NAME c
  CALL_FUNCTION n=0 nkw=0
  POP_TOP
  POP_EXCEPT_JUMP L6
L4:
  POP_TOP
  LOAD_NAME d
  CALL_FUNCTION n=0 nkw=0
  POP_TOP
  POP_EXCEPT_JUMP L6
  END_FINALLY
L5:
  LOAD_NAME g
  CALL_FUNCTION n=0 nkw=0
  POP_TOP
L6:
  LOAD_CONST_NONE
  RETURN_VALUE
)"},

    {"TryFinally", R"PY(try:
    a()
finally:
    b()
try:
    a()
except E:
    b()
else:
    c()
finally:
    d()
)PY", R"(
code <module> state 6 exc 2 flags 0x00 args 0 kwonly 0 defaults 0
  SETUP_FINALLY L1
  LOAD_NAME a
  CALL_FUNCTION n=0 nkw=0
  POP_TOP
  LOAD_CONST_NONE
L1:
  LOAD_NAME b
  CALL_FUNCTION n=0 nkw=0
  POP_TOP
  END_FINALLY
  SETUP_FINALLY L6
  SETUP_EXCEPT L2
  LOAD_NAME a
  CALL_FUNCTION n=0 nkw=0
  POP_TOP
  POP_EXCEPT_JUMP L4
L2:
  DUP_TOP
  LOAD_NAME E
  BINARY_OP_MULTI EXCEPTION_MATCH
  POP_JUMP_IF_FALSE L3
  POP_TOP
  LOAD_NAME b
  CALL_FUNCTION n=0 nkw=0
  POP_TOP
  POP_EXCEPT_JUMP L5
L3:
  END_FINALLY
L4:
  LOAD_NAME c
  CALL_FUNCTION n=0 nkw=0
  POP_TOP
L5:
  LOAD_CONST_NONE
L6:
  LOAD_NAME d
  CALL_FUNCTION n=0 nkw=0
  POP_TOP
  END_FINALLY
  LOAD_CONST_NONE
  RETURN_VALUE
)"},

    {"WithItems", R"PY(with a as x, b:
    f()
with c:
    pass
)PY", R"(
code <module> state 7 exc 2 flags 0x00 args 0 kwonly 0 defaults 0
  LOAD_NAME a
  SETUP_WITH L2
  STORE_NAME x
  LOAD_NAME b
  SETUP_WITH L1
  POP_TOP
  LOAD_NAME f
  CALL_FUNCTION n=0 nkw=0
  POP_TOP
  LOAD_CONST_NONE
L1:
  WITH_CLEANUP
  END_FINALLY
  LOAD_CONST_NONE
L2:
  WITH_CLEANUP
  END_FINALLY
  LOAD_NAME c
  SETUP_WITH L3
  POP_TOP
  LOAD_CONST_NONE
L3:
  WITH_CLEANUP
  END_FINALLY
  LOAD_CONST_NONE
  RETURN_VALUE
)"},

    {"RaiseAndAssert", R"PY(def f(a):
    assert a, "m"
    assert a
    if a:
        raise E from F
    raise E
    raise
)PY", R"(
code <module> state 1 exc 0 flags 0x00 args 0 kwonly 0 defaults 0
  MAKE_FUNCTION 0
  STORE_NAME f
  LOAD_CONST_NONE
  RETURN_VALUE
code f state 3 exc 0 flags 0x00 args 1 kwonly 0 defaults 0
  arg names a
  LOAD_FAST_MULTI 0
  POP_JUMP_IF_TRUE L1
  LOAD_GLOBAL AssertionError
  LOAD_CONST_STRING m
  CALL_FUNCTION n=1 nkw=0
  RAISE_OBJ
L1:
  LOAD_FAST_MULTI 0
  POP_JUMP_IF_TRUE L2
  LOAD_GLOBAL AssertionError
  RAISE_OBJ
L2:
  LOAD_FAST_MULTI 0
  POP_JUMP_IF_FALSE L3
  LOAD_GLOBAL E
  LOAD_GLOBAL F
  RAISE_FROM
L3:
  LOAD_GLOBAL E
  RAISE_OBJ
)"},

    {"Delete", R"PY(def f(a):
    global g
    del a, g
    del x.y, x[1], (p, q)
del m
)PY", R"(
code <module> state 1 exc 0 flags 0x00 args 0 kwonly 0 defaults 0
  MAKE_FUNCTION 0
  STORE_NAME f
  DELETE_NAME m
  LOAD_CONST_NONE
  RETURN_VALUE
code f state 6 exc 0 flags 0x00 args 1 kwonly 0 defaults 0
  arg names a
  DELETE_FAST 0
  DELETE_GLOBAL g
  LOAD_GLOBAL x
  LOAD_NULL
  ROT_TWO
  STORE_ATTR y
  LOAD_GLOBAL x
  LOAD_CONST_SMALL_INT_MULTI 1
  LOAD_NULL
  ROT_THREE
  STORE_SUBSCR
  DELETE_FAST 1
  DELETE_FAST 2
  LOAD_CONST_NONE
  RETURN_VALUE
)"},

    {"GlobalNonlocalClosures", R"PY(x = 1
def f():
    global x
    x = 2
    print(y)
def outer():
    a = 1
    def mid():
        def inner():
            nonlocal a
            a = 2
            return a
        return inner
    return mid
)PY", R"(
code <module> state 1 exc 0 flags 0x00 args 0 kwonly 0 defaults 0
  LOAD_CONST_SMALL_INT_MULTI 1
  STORE_GLOBAL x
  MAKE_FUNCTION 0
  STORE_NAME f
  MAKE_FUNCTION 1
  STORE_NAME outer
  LOAD_CONST_NONE
  RETURN_VALUE
code f state 2 exc 0 flags 0x00 args 0 kwonly 0 defaults 0
  LOAD_CONST_SMALL_INT_MULTI 2
  STORE_GLOBAL x
  LOAD_GLOBAL print
  LOAD_GLOBAL y
  CALL_FUNCTION n=1 nkw=0
  POP_TOP
  LOAD_CONST_NONE
  RETURN_VALUE
code outer state 3 exc 0 flags 0x00 args 0 kwonly 0 defaults 0
  cells 1
  LOAD_CONST_SMALL_INT_MULTI 1
  STORE_DEREF 1
  LOAD_FAST_MULTI 1
  MAKE_CLOSURE 0 1
  STORE_FAST_MULTI 0
  LOAD_FAST_MULTI 0
  RETURN_VALUE
code mid state 3 exc 0 flags 0x00 args 1 kwonly 0 defaults 0
  arg names *
  LOAD_FAST_MULTI 0
  MAKE_CLOSURE 0 1
  STORE_FAST_MULTI 1
  LOAD_FAST_MULTI 1
  RETURN_VALUE
code inner state 2 exc 0 flags 0x00 args 1 kwonly 0 defaults 0
  arg names *
  LOAD_CONST_SMALL_INT_MULTI 2
  STORE_DEREF 0
  LOAD_DEREF 0
  RETURN_VALUE
)"},

    {"DefParameters", R"PY(def f(a, b=2, *args, c, d=4, **kw):
    pass
def h(x: int = 3, *a: str, **k) -> None:
    pass
def g(*, k=1):
    pass
)PY", R"(
code <module> state 4 exc 0 flags 0x00 args 0 kwonly 0 defaults 0
  LOAD_CONST_SMALL_INT_MULTI 2
  BUILD_TUPLE 1
  BUILD_MAP 0
  LOAD_CONST_SMALL_INT_MULTI 4
  LOAD_CONST_STRING d
  STORE_MAP
  MAKE_FUNCTION_DEFARGS 0
  STORE_NAME f
  LOAD_CONST_SMALL_INT_MULTI 3
  BUILD_TUPLE 1
  LOAD_NULL
  MAKE_FUNCTION_DEFARGS 1
  STORE_NAME h
  LOAD_NULL
  BUILD_MAP 0
  LOAD_CONST_SMALL_INT_MULTI 1
  LOAD_CONST_STRING k
  STORE_MAP
  MAKE_FUNCTION_DEFARGS 2
  STORE_NAME g
  LOAD_CONST_NONE
  RETURN_VALUE
code f state 7 exc 0 flags 0x0e args 2 kwonly 2 defaults 1
  arg names a b d c
  LOAD_CONST_NONE
  RETURN_VALUE
code h state 4 exc 0 flags 0x06 args 1 kwonly 0 defaults 1
  arg names x
  LOAD_CONST_NONE
  RETURN_VALUE
code g state 2 exc 0 flags 0x08 args 0 kwonly 1 defaults 0
  arg names k
  LOAD_CONST_NONE
  RETURN_VALUE
)"},

    {"Lambda", R"PY(f = lambda x, y=2: x + y
g = lambda: (yield)
)PY", R"(
code <module> state 2 exc 0 flags 0x00 args 0 kwonly 0 defaults 0
  LOAD_CONST_SMALL_INT_MULTI 2
  BUILD_TUPLE 1
  LOAD_NULL
  MAKE_FUNCTION_DEFARGS 0
  STORE_NAME f
  MAKE_FUNCTION 1
  STORE_NAME g
  LOAD_CONST_NONE
  RETURN_VALUE
code <lambda> state 4 exc 0 flags 0x00 args 2 kwonly 0 defaults 1
  arg names x y
  LOAD_FAST_MULTI 0
  LOAD_FAST_MULTI 1
  BINARY_OP_MULTI ADD
  RETURN_VALUE
code <lambda> state 1 exc 0 flags 0x01 args 0 kwonly 0 defaults 0
  LOAD_CONST_NONE
  YIELD_VALUE
  POP_TOP
  LOAD_CONST_NONE
  RETURN_VALUE
)"},

    {"ClassAndSuper", R"PY(class A(B, metaclass=M):
    x = 1
    def f(self, y):
        return super().f(y)
    def g(self):
        return super()
class C:
    pass
)PY", R"(
code <module> state 6 exc 0 flags 0x00 args 0 kwonly 0 defaults 0
  LOAD_BUILD_CLASS
  MAKE_FUNCTION 0
  LOAD_CONST_STRING A
  LOAD_NAME B
  LOAD_CONST_STRING metaclass
  LOAD_NAME M
  CALL_FUNCTION n=3 nkw=1
  STORE_NAME A
  LOAD_BUILD_CLASS
  MAKE_FUNCTION 1
  LOAD_CONST_STRING C
  CALL_FUNCTION n=2 nkw=0
  STORE_NAME C
  LOAD_CONST_NONE
  RETURN_VALUE
code A state 2 exc 0 flags 0x00 args 0 kwonly 0 defaults 0
  cells 0
  LOAD_NAME __name__
  STORE_NAME __module__
  LOAD_CONST_STRING A
  STORE_NAME __qualname__
  LOAD_CONST_SMALL_INT_MULTI 1
  STORE_NAME x
  LOAD_FAST_MULTI 0
  MAKE_CLOSURE 0 1
  STORE_NAME f
  LOAD_FAST_MULTI 0
  MAKE_CLOSURE 1 1
  STORE_NAME g
  LOAD_FAST_MULTI 0
  RETURN_VALUE
code f state 6 exc 0 flags 0x00 args 3 kwonly 0 defaults 0
  arg names * self y
  LOAD_GLOBAL super
  LOAD_DEREF 0
  LOAD_FAST_MULTI 1
  LOAD_SUPER_METHOD f
  LOAD_FAST_MULTI 2
  CALL_METHOD n=1 nkw=0
  RETURN_VALUE
code g state 5 exc 0 flags 0x00 args 2 kwonly 0 defaults 0
  arg names * self
  LOAD_GLOBAL super
  LOAD_DEREF 0
  LOAD_FAST_MULTI 1
  CALL_FUNCTION n=2 nkw=0
  RETURN_VALUE
code C state 1 exc 0 flags 0x00 args 0 kwonly 0 defaults 0
  LOAD_NAME __name__
  STORE_NAME __module__
  LOAD_CONST_STRING C
  STORE_NAME __qualname__
  LOAD_CONST_NONE
  RETURN_VALUE
)"},

    {"SuperOutsideFunctions", R"PY(super()
class A:
    super()
    f = lambda self: super()
x = OrderedDict({1, 2})
)PY", R"(
code <module> state 3 exc 0 flags 0x00 args 0 kwonly 0 defaults 0
  LOAD_NAME super
  CALL_FUNCTION n=0 nkw=0
  POP_TOP
  LOAD_BUILD_CLASS
  MAKE_FUNCTION 0
  LOAD_CONST_STRING A
  CALL_FUNCTION n=2 nkw=0
  STORE_NAME A
  LOAD_NAME OrderedDict
  LOAD_CONST_SMALL_INT_MULTI 1
  LOAD_CONST_SMALL_INT_MULTI 2
  BUILD_SET 2
  CALL_FUNCTION n=1 nkw=0
  STORE_NAME x
  LOAD_CONST_NONE
  RETURN_VALUE
code A state 1 exc 0 flags 0x00 args 0 kwonly 0 defaults 0
  LOAD_NAME __name__
  STORE_NAME __module__
  LOAD_CONST_STRING A
  STORE_NAME __qualname__
  LOAD_NAME super
  CALL_FUNCTION n=0 nkw=0
  POP_TOP
  MAKE_FUNCTION 0
  STORE_NAME f
  LOAD_CONST_NONE
  RETURN_VALUE
code <lambda> state 2 exc 0 flags 0x00 args 1 kwonly 0 defaults 0
  arg names self
  LOAD_GLOBAL super
  CALL_FUNCTION n=0 nkw=0
  RETURN_VALUE
)"},

    {"GeneratorsAndAwait", R"PY(def gen():
    x = yield
    yield x
    yield from z
    return 1
async def co():
    await g()
)PY", R"(
code <module> state 1 exc 0 flags 0x00 args 0 kwonly 0 defaults 0
  MAKE_FUNCTION 0
  STORE_NAME gen
  MAKE_FUNCTION 1
  STORE_NAME co
  LOAD_CONST_NONE
  RETURN_VALUE
code gen state 3 exc 0 flags 0x01 args 0 kwonly 0 defaults 0
  LOAD_CONST_NONE
  YIELD_VALUE
  STORE_FAST_MULTI 0
  LOAD_FAST_MULTI 0
  YIELD_VALUE
  POP_TOP
  LOAD_GLOBAL z
  GET_ITER
  LOAD_CONST_NONE
  YIELD_FROM
  POP_TOP
  LOAD_CONST_SMALL_INT_MULTI 1
  RETURN_VALUE
code co state 2 exc 0 flags 0x11 args 0 kwonly 0 defaults 0
  LOAD_GLOBAL g
  CALL_FUNCTION n=0 nkw=0
  LOAD_METHOD __await__
  CALL_METHOD n=0 nkw=0
  GET_ITER
  LOAD_CONST_NONE
  YIELD_FROM
  POP_TOP
  LOAD_CONST_NONE
  RETURN_VALUE
)"},

    {"AsyncForAndWith", R"PY(async def f():
    async for x in y:
        h(x)
    else:
        e()
    async with a as b:
        k()
)PY", R"(
code <module> state 1 exc 0 flags 0x00 args 0 kwonly 0 defaults 0
  MAKE_FUNCTION 0
  STORE_NAME f
  LOAD_CONST_NONE
  RETURN_VALUE
code f state 9 exc 1 flags 0x11 args 0 kwonly 0 defaults 0
  LOAD_GLOBAL y
  LOAD_METHOD __aiter__
  CALL_METHOD n=0 nkw=0
L1:
  SETUP_EXCEPT L2
  DUP_TOP
  LOAD_METHOD __anext__
  CALL_METHOD n=0 nkw=0
  GET_ITER
  LOAD_CONST_NONE
  YIELD_FROM
  STORE_FAST_MULTI 0
  POP_EXCEPT_JUMP L4
L2:
  DUP_TOP
  LOAD_GLOBAL StopAsyncIteration
  BINARY_OP_MULTI EXCEPTION_MATCH
  POP_JUMP_IF_FALSE L3
  POP_TOP
  POP_EXCEPT_JUMP L5
L3:
  END_FINALLY
L4:
  LOAD_GLOBAL h
  LOAD_FAST_MULTI 0
  CALL_FUNCTION n=1 nkw=0
  POP_TOP
  JUMP L1
L5:
  LOAD_GLOBAL e
  CALL_FUNCTION n=0 nkw=0
  POP_TOP
  POP_TOP
  LOAD_GLOBAL a
  DUP_TOP
  LOAD_METHOD __aenter__
  CALL_METHOD n=0 nkw=0
  GET_ITER
  LOAD_CONST_NONE
  YIELD_FROM
  STORE_FAST_MULTI 1
  SETUP_FINALLY L6
  LOAD_GLOBAL k
  CALL_FUNCTION n=0 nkw=0
  POP_TOP
  LOAD_CONST_NONE
  ROT_TWO
  JUMP L8
L6:
  DUP_TOP
  LOAD_GLOBAL BaseException
  BINARY_OP_MULTI EXCEPTION_MATCH
  POP_JUMP_IF_FALSE L7
  DUP_TOP
  ROT_THREE
  ROT_TWO
  LOAD_METHOD __aexit__
  ROT_THREE
  ROT_THREE
  DUP_TOP
  LOAD_ATTR __class__
  ROT_TWO
  LOAD_CONST_NONE
  CALL_METHOD n=3 nkw=0
  GET_ITER
  LOAD_CONST_NONE
  YIELD_FROM
  POP_JUMP_IF_FALSE L9
  POP_TOP
  LOAD_CONST_NONE
  JUMP L9
L7:
  ROT_THREE
  ROT_THREE
L8:
  LOAD_METHOD __aexit__
  LOAD_CONST_NONE
  DUP_TOP
  DUP_TOP
  CALL_METHOD n=3 nkw=0
  GET_ITER
  LOAD_CONST_NONE
  YIELD_FROM
  POP_TOP
L9:
  END_FINALLY
  LOAD_CONST_NONE
  RETURN_VALUE
)"},

    {"Comprehensions", R"PY([x for x in a if x if y for z in x]
{k: v for k, v in d}
{s for s in t}
(g for g in h)
)PY", R"(
code <module> state 2 exc 0 flags 0x00 args 0 kwonly 0 defaults 0
  MAKE_FUNCTION 0
  LOAD_NAME a
  CALL_FUNCTION n=1 nkw=0
  POP_TOP
  MAKE_FUNCTION 1
  LOAD_NAME d
  CALL_FUNCTION n=1 nkw=0
  POP_TOP
  MAKE_FUNCTION 2
  LOAD_NAME t
  CALL_FUNCTION n=1 nkw=0
  POP_TOP
  MAKE_FUNCTION 3
  LOAD_NAME h
  GET_ITER
  CALL_FUNCTION n=1 nkw=0
  POP_TOP
  LOAD_CONST_NONE
  RETURN_VALUE
code <listcomp> state 13 exc 0 flags 0x00 args 1 kwonly 0 defaults 0
  arg names *
  BUILD_LIST 0
  LOAD_FAST_MULTI 0
  GET_ITER_STACK
L1:
  FOR_ITER L4
  STORE_FAST_MULTI 1
  LOAD_FAST_MULTI 1
  POP_JUMP_IF_FALSE L1
  LOAD_GLOBAL y
  POP_JUMP_IF_FALSE L1
  LOAD_FAST_MULTI 1
  GET_ITER_STACK
L2:
  FOR_ITER L3
  STORE_FAST_MULTI 2
  LOAD_FAST_MULTI 1
  STORE_COMP 36
  JUMP L2
L3:
  JUMP L1
L4:
  RETURN_VALUE
code <dictcomp> state 10 exc 0 flags 0x00 args 1 kwonly 0 defaults 0
  arg names *
  BUILD_MAP 0
  LOAD_FAST_MULTI 0
  GET_ITER_STACK
L1:
  FOR_ITER L2
  UNPACK_SEQUENCE 2
  STORE_FAST_MULTI 1
  STORE_FAST_MULTI 2
  LOAD_FAST_MULTI 2
  LOAD_FAST_MULTI 1
  STORE_COMP 25
  JUMP L1
L2:
  RETURN_VALUE
code <setcomp> state 8 exc 0 flags 0x00 args 1 kwonly 0 defaults 0
  arg names *
  BUILD_SET 0
  LOAD_FAST_MULTI 0
  GET_ITER_STACK
L1:
  FOR_ITER L2
  STORE_FAST_MULTI 1
  LOAD_FAST_MULTI 1
  STORE_COMP 22
  JUMP L1
L2:
  RETURN_VALUE
code <genexpr> state 7 exc 0 flags 0x01 args 1 kwonly 0 defaults 0
  arg names *
  LOAD_NULL
  LOAD_FAST_MULTI 0
  LOAD_NULL
  LOAD_NULL
L1:
  FOR_ITER L2
  STORE_FAST_MULTI 1
  LOAD_FAST_MULTI 1
  YIELD_VALUE
  POP_TOP
  JUMP L1
L2:
  LOAD_CONST_NONE
  RETURN_VALUE
)"},

    {"ComprehensionClosuresAndWalrus", R"PY(def f(n):
    return [x + n for x in range(3)]
[y := i for i in r]
def g(r):
    [z := i for i in r]
    return z
)PY", R"(
code <module> state 2 exc 0 flags 0x00 args 0 kwonly 0 defaults 0
  MAKE_FUNCTION 0
  STORE_NAME f
  MAKE_FUNCTION 1
  LOAD_NAME r
  CALL_FUNCTION n=1 nkw=0
  POP_TOP
  MAKE_FUNCTION 2
  STORE_NAME g
  LOAD_CONST_NONE
  RETURN_VALUE
code f state 4 exc 0 flags 0x00 args 1 kwonly 0 defaults 0
  arg names n
  cells 0
  LOAD_FAST_MULTI 0
  MAKE_CLOSURE 0 1
  LOAD_GLOBAL range
  LOAD_CONST_SMALL_INT_MULTI 3
  CALL_FUNCTION n=1 nkw=0
  CALL_FUNCTION n=1 nkw=0
  RETURN_VALUE
code <listcomp> state 10 exc 0 flags 0x00 args 2 kwonly 0 defaults 0
  arg names * *
  BUILD_LIST 0
  LOAD_FAST_MULTI 1
  GET_ITER_STACK
L1:
  FOR_ITER L2
  STORE_FAST_MULTI 2
  LOAD_FAST_MULTI 2
  LOAD_DEREF 0
  BINARY_OP_MULTI ADD
  STORE_COMP 20
  JUMP L1
L2:
  RETURN_VALUE
code <listcomp> state 9 exc 0 flags 0x00 args 1 kwonly 0 defaults 0
  arg names *
  BUILD_LIST 0
  LOAD_FAST_MULTI 0
  GET_ITER_STACK
L1:
  FOR_ITER L2
  STORE_FAST_MULTI 1
  LOAD_FAST_MULTI 1
  DUP_TOP
  STORE_GLOBAL y
  STORE_COMP 20
  JUMP L1
L2:
  RETURN_VALUE
code g state 4 exc 0 flags 0x00 args 1 kwonly 0 defaults 0
  arg names r
  cells 1
  LOAD_FAST_MULTI 1
  MAKE_CLOSURE 0 1
  LOAD_FAST_MULTI 0
  CALL_FUNCTION n=1 nkw=0
  POP_TOP
  LOAD_DEREF 1
  RETURN_VALUE
code <listcomp> state 10 exc 0 flags 0x00 args 2 kwonly 0 defaults 0
  arg names * *
  BUILD_LIST 0
  LOAD_FAST_MULTI 1
  GET_ITER_STACK
L1:
  FOR_ITER L2
  STORE_FAST_MULTI 2
  LOAD_FAST_MULTI 2
  DUP_TOP
  STORE_DEREF 0
  STORE_COMP 20
  JUMP L1
L2:
  RETURN_VALUE
)"},

    {"Calls", R"PY(f(*a, *b, c)
f(a, b=1, **k)
o.m(*a, x=1)
o.m(1)
f(x for x in y)
f(a := 1)
)PY", R"(
code <module> state 7 exc 0 flags 0x00 args 0 kwonly 0 defaults 0
  LOAD_NAME f
  LOAD_NAME a
  LOAD_NAME b
  LOAD_NAME c
  LOAD_CONST_SMALL_INT_MULTI 3
  CALL_FUNCTION_VAR_KW n=3 nkw=0
  POP_TOP
  LOAD_NAME f
  LOAD_NAME a
  LOAD_CONST_STRING b
  LOAD_CONST_SMALL_INT_MULTI 1
  LOAD_NULL
  LOAD_NAME k
  LOAD_CONST_SMALL_INT_MULTI 0
  CALL_FUNCTION_VAR_KW n=1 nkw=2
  POP_TOP
  LOAD_NAME o
  LOAD_METHOD m
  LOAD_NAME a
  LOAD_CONST_STRING x
  LOAD_CONST_SMALL_INT_MULTI 1
  LOAD_CONST_SMALL_INT_MULTI 1
  CALL_METHOD_VAR_KW n=1 nkw=1
  POP_TOP
  LOAD_NAME o
  LOAD_METHOD m
  LOAD_CONST_SMALL_INT_MULTI 1
  CALL_METHOD n=1 nkw=0
  POP_TOP
  LOAD_NAME f
  MAKE_FUNCTION 0
  LOAD_NAME y
  GET_ITER
  CALL_FUNCTION n=1 nkw=0
  CALL_FUNCTION n=1 nkw=0
  POP_TOP
  LOAD_NAME f
  LOAD_CONST_SMALL_INT_MULTI 1
  DUP_TOP
  STORE_NAME a
  CALL_FUNCTION n=1 nkw=0
  POP_TOP
  LOAD_CONST_NONE
  RETURN_VALUE
code <genexpr> state 7 exc 0 flags 0x01 args 1 kwonly 0 defaults 0
  arg names *
  LOAD_NULL
  LOAD_FAST_MULTI 0
  LOAD_NULL
  LOAD_NULL
L1:
  FOR_ITER L2
  STORE_FAST_MULTI 1
  LOAD_FAST_MULTI 1
  YIELD_VALUE
  POP_TOP
  JUMP L1
L2:
  LOAD_CONST_NONE
  RETURN_VALUE
)"},

    {"Comparisons", R"PY(a < b
a not in b
a is not b
a < b < c
a == b != c >= d
)PY", R"(
code <module> state 3 exc 0 flags 0x00 args 0 kwonly 0 defaults 0
  LOAD_NAME a
  LOAD_NAME b
  BINARY_OP_MULTI LESS
  POP_TOP
  LOAD_NAME a
  LOAD_NAME b
  BINARY_OP_MULTI IN
  UNARY_OP_MULTI NOT
  POP_TOP
  LOAD_NAME a
  LOAD_NAME b
  BINARY_OP_MULTI IS
  UNARY_OP_MULTI NOT
  POP_TOP
  LOAD_NAME a
  LOAD_NAME b
  DUP_TOP
  ROT_THREE
  BINARY_OP_MULTI LESS
  JUMP_IF_FALSE_OR_POP L1
  LOAD_NAME c
  BINARY_OP_MULTI LESS
  JUMP L2
L1:
  ROT_TWO
  POP_TOP
L2:
  POP_TOP
  LOAD_NAME a
  LOAD_NAME b
  DUP_TOP
  ROT_THREE
  BINARY_OP_MULTI EQUAL
  JUMP_IF_FALSE_OR_POP L3
  LOAD_NAME c
  DUP_TOP
  ROT_THREE
  BINARY_OP_MULTI NOT_EQUAL
  JUMP_IF_FALSE_OR_POP L3
  LOAD_NAME d
  BINARY_OP_MULTI MORE_EQUAL
  JUMP L4
L3:
  ROT_TWO
  POP_TOP
L4:
  POP_TOP
  LOAD_CONST_NONE
  RETURN_VALUE
)"},

    {"BooleanAndConditionalExpressions", R"PY(x = a or b or c
x = a and b
x = a if c else b
x = not a
x = -a + ~b * +c
)PY", R"(
code <module> state 3 exc 0 flags 0x00 args 0 kwonly 0 defaults 0
  LOAD_NAME a
  JUMP_IF_TRUE_OR_POP L1
  LOAD_NAME b
  JUMP_IF_TRUE_OR_POP L1
  LOAD_NAME c
L1:
  STORE_NAME x
  LOAD_NAME a
  JUMP_IF_FALSE_OR_POP L2
  LOAD_NAME b
L2:
  STORE_NAME x
  LOAD_NAME c
  POP_JUMP_IF_FALSE L3
  LOAD_NAME a
  JUMP L4
L3:
  LOAD_NAME b
L4:
  STORE_NAME x
  LOAD_NAME a
  UNARY_OP_MULTI NOT
  STORE_NAME x
  LOAD_NAME a
  UNARY_OP_MULTI NEGATIVE
  LOAD_NAME b
  UNARY_OP_MULTI INVERT
  LOAD_NAME c
  UNARY_OP_MULTI POSITIVE
  BINARY_OP_MULTI MULTIPLY
  BINARY_OP_MULTI ADD
  STORE_NAME x
  LOAD_CONST_NONE
  RETURN_VALUE
)"},

    {"ConstantsAndFolding", R"PY(x = 1 + 2 * 3
y = (1, 2, "a")
z = 2 ** 100
w = -(3)
u = 1.5
v = b"xy"
s = "abc" "def"
e = ...
n = None
c = 0.0
c2 = -0.0
p1 = (1, 2)
p2 = (1, 2.0)
u2 = 1.5
y2 = (1, 2, "a")
k = 48
k2 = -16
k3 = 64
k4 = -17
q = 1 << 40
"doc"
5
)PY", R"(
code <module> state 1 exc 0 flags 0x00 args 0 kwonly 0 defaults 0
  LOAD_CONST_SMALL_INT_MULTI 7
  STORE_NAME x
  LOAD_CONST_OBJ 0 (1, 2, 'a')
  STORE_NAME y
  LOAD_CONST_OBJ 1 1267650600228229401496703205376
  STORE_NAME z
  LOAD_CONST_SMALL_INT_MULTI -3
  STORE_NAME w
  LOAD_CONST_OBJ 2 1.5
  STORE_NAME u
  LOAD_CONST_OBJ 3 b'xy'
  STORE_NAME v
  LOAD_CONST_STRING abcdef
  STORE_NAME s
  LOAD_CONST_OBJ 4 Ellipsis
  STORE_NAME e
  LOAD_CONST_NONE
  STORE_NAME n
  LOAD_CONST_OBJ 5 0.0
  STORE_NAME c
  LOAD_CONST_OBJ 6 -0.0
  STORE_NAME c2
  LOAD_CONST_OBJ 7 (1, 2)
  STORE_NAME p1
  LOAD_CONST_OBJ 8 (1, 2.0)
  STORE_NAME p2
  LOAD_CONST_OBJ 2 1.5
  STORE_NAME u2
  LOAD_CONST_OBJ 0 (1, 2, 'a')
  STORE_NAME y2
  LOAD_CONST_SMALL_INT 48
  STORE_NAME k
  LOAD_CONST_SMALL_INT_MULTI -16
  STORE_NAME k2
  LOAD_CONST_SMALL_INT 64
  STORE_NAME k3
  LOAD_CONST_SMALL_INT -17
  STORE_NAME k4
  LOAD_CONST_OBJ 9 1099511627776
  STORE_NAME q
  LOAD_CONST_NONE
  RETURN_VALUE
)"},

    {"FStrings", R"PY(s = f"a{x}b{y!r:>4}"
t = f"{x=}"
)PY", R"(
code <module> state 4 exc 0 flags 0x00 args 0 kwonly 0 defaults 0
  LOAD_CONST_OBJ 0 'a{}b{!r:>4}'
  LOAD_METHOD format
  LOAD_NAME x
  LOAD_NAME y
  CALL_METHOD n=2 nkw=0
  STORE_NAME s
  LOAD_CONST_STRING x={}
  LOAD_METHOD format
  LOAD_NAME x
  CALL_METHOD n=1 nkw=0
  STORE_NAME t
  LOAD_CONST_NONE
  RETURN_VALUE
)"},

    {"Slices", R"PY(x[1:2]
x[::2]
x[a:b:]
x[a:]
x[:b]
x[:]
x[::]
x[1:2:3]
x[1, 2]
x[a, b:c]
)PY", R"(
code <module> state 4 exc 0 flags 0x00 args 0 kwonly 0 defaults 0
  LOAD_NAME x
  LOAD_CONST_SMALL_INT_MULTI 1
  LOAD_CONST_SMALL_INT_MULTI 2
  BUILD_SLICE 2
  LOAD_SUBSCR
  POP_TOP
  LOAD_NAME x
  LOAD_CONST_NONE
  LOAD_CONST_NONE
  LOAD_CONST_SMALL_INT_MULTI 2
  BUILD_SLICE 3
  LOAD_SUBSCR
  POP_TOP
  LOAD_NAME x
  LOAD_NAME a
  LOAD_NAME b
  BUILD_SLICE 2
  LOAD_SUBSCR
  POP_TOP
  LOAD_NAME x
  LOAD_NAME a
  LOAD_CONST_NONE
  BUILD_SLICE 2
  LOAD_SUBSCR
  POP_TOP
  LOAD_NAME x
  LOAD_CONST_NONE
  LOAD_NAME b
  BUILD_SLICE 2
  LOAD_SUBSCR
  POP_TOP
  LOAD_NAME x
  LOAD_CONST_NONE
  LOAD_CONST_NONE
  BUILD_SLICE 2
  LOAD_SUBSCR
  POP_TOP
  LOAD_NAME x
  LOAD_CONST_NONE
  LOAD_CONST_NONE
  BUILD_SLICE 2
  LOAD_SUBSCR
  POP_TOP
  LOAD_NAME x
  LOAD_CONST_SMALL_INT_MULTI 1
  LOAD_CONST_SMALL_INT_MULTI 2
  LOAD_CONST_SMALL_INT_MULTI 3
  BUILD_SLICE 3
  LOAD_SUBSCR
  POP_TOP
  LOAD_NAME x
  LOAD_CONST_OBJ 0 (1, 2)
  LOAD_SUBSCR
  POP_TOP
  LOAD_NAME x
  LOAD_NAME a
  LOAD_NAME b
  LOAD_NAME c
  BUILD_SLICE 2
  BUILD_TUPLE 2
  LOAD_SUBSCR
  POP_TOP
  LOAD_CONST_NONE
  RETURN_VALUE
)"},

    {"Imports", R"PY(import a.b.c
import a.b.c as d
from . import x
from .. import y as z
from ...p.q import r, s
from .... import t
from m import *
)PY", R"(
code <module> state 3 exc 0 flags 0x00 args 0 kwonly 0 defaults 0
  LOAD_CONST_SMALL_INT_MULTI 0
  LOAD_CONST_NONE
  IMPORT_NAME a.b.c
  STORE_NAME a
  LOAD_CONST_SMALL_INT_MULTI 0
  LOAD_CONST_NONE
  IMPORT_NAME a.b.c
  LOAD_ATTR b
  LOAD_ATTR c
  STORE_NAME d
  LOAD_CONST_SMALL_INT_MULTI 1
  LOAD_CONST_STRING x
  BUILD_TUPLE 1
  IMPORT_NAME ''
  IMPORT_FROM x
  STORE_NAME x
  POP_TOP
  LOAD_CONST_SMALL_INT_MULTI 2
  LOAD_CONST_STRING y
  BUILD_TUPLE 1
  IMPORT_NAME ''
  IMPORT_FROM y
  STORE_NAME z
  POP_TOP
  LOAD_CONST_SMALL_INT_MULTI 3
  LOAD_CONST_STRING r
  LOAD_CONST_STRING s
  BUILD_TUPLE 2
  IMPORT_NAME p.q
  IMPORT_FROM r
  STORE_NAME r
  IMPORT_FROM s
  STORE_NAME s
  POP_TOP
  LOAD_CONST_SMALL_INT_MULTI 4
  LOAD_CONST_STRING t
  BUILD_TUPLE 1
  IMPORT_NAME ''
  IMPORT_FROM t
  STORE_NAME t
  POP_TOP
  LOAD_CONST_SMALL_INT_MULTI 0
  LOAD_CONST_STRING *
  BUILD_TUPLE 1
  IMPORT_NAME m
  IMPORT_STAR
  LOAD_CONST_NONE
  RETURN_VALUE
)"},

    {"Decorators", R"PY(@d1
@d2.x(1)
def f():
    pass
@ombrel.bytecode
class C:
    pass
)PY", R"(
code <module> state 3 exc 0 flags 0x00 args 0 kwonly 0 defaults 0
  LOAD_NAME d1
  LOAD_NAME d2
  LOAD_ATTR x
  LOAD_CONST_SMALL_INT_MULTI 1
  CALL_FUNCTION n=1 nkw=0
  MAKE_FUNCTION 0
  CALL_FUNCTION n=1 nkw=0
  CALL_FUNCTION n=1 nkw=0
  STORE_NAME f
  LOAD_BUILD_CLASS
  MAKE_FUNCTION 1
  LOAD_CONST_STRING C
  CALL_FUNCTION n=2 nkw=0
  STORE_NAME C
  LOAD_CONST_NONE
  RETURN_VALUE
code f state 1 exc 0 flags 0x00 args 0 kwonly 0 defaults 0
  LOAD_CONST_NONE
  RETURN_VALUE
code C state 1 exc 0 flags 0x00 args 0 kwonly 0 defaults 0
  LOAD_NAME __name__
  STORE_NAME __module__
  LOAD_CONST_STRING C
  STORE_NAME __qualname__
  LOAD_CONST_NONE
  RETURN_VALUE
)"},

    {"Displays", R"PY(x = ()
x = []
x = [a]
x = [a, b]
x = {}
x = {a: b, c: d}
x = {a}
x = {a, b}
x = (a, b)
x = {f(): g()}
x = OrderedDict({'b': 1, 'a': 2})
x = OrderedDict({})
)PY", R"(
code <module> state 3 exc 0 flags 0x00 args 0 kwonly 0 defaults 0
  BUILD_TUPLE 0
  STORE_NAME x
  BUILD_LIST 0
  STORE_NAME x
  LOAD_NAME a
  BUILD_LIST 1
  STORE_NAME x
  LOAD_NAME a
  LOAD_NAME b
  BUILD_LIST 2
  STORE_NAME x
  BUILD_MAP 0
  STORE_NAME x
  BUILD_MAP 2
  LOAD_NAME b
  LOAD_NAME a
  STORE_MAP
  LOAD_NAME d
  LOAD_NAME c
  STORE_MAP
  STORE_NAME x
  LOAD_NAME a
  BUILD_SET 1
  STORE_NAME x
  LOAD_NAME a
  LOAD_NAME b
  BUILD_SET 2
  STORE_NAME x
  LOAD_NAME a
  LOAD_NAME b
  BUILD_TUPLE 2
  STORE_NAME x
  BUILD_MAP 1
  LOAD_NAME g
  CALL_FUNCTION n=0 nkw=0
  LOAD_NAME f
  CALL_FUNCTION n=0 nkw=0
  STORE_MAP
  STORE_NAME x
  LOAD_NAME OrderedDict
  CALL_FUNCTION n=0 nkw=0
  LOAD_CONST_SMALL_INT_MULTI 1
  LOAD_CONST_STRING b
  STORE_MAP
  LOAD_CONST_SMALL_INT_MULTI 2
  LOAD_CONST_STRING a
  STORE_MAP
  STORE_NAME x
  LOAD_NAME OrderedDict
  CALL_FUNCTION n=0 nkw=0
  STORE_NAME x
  LOAD_CONST_NONE
  RETURN_VALUE
)"},

    {"ReplPrintsExpressions", "1 + 1\n", R"(
code <module> state 2 exc 0 flags 0x00 args 0 kwonly 0 defaults 0
  LOAD_GLOBAL __repl_print__
  LOAD_CONST_SMALL_INT_MULTI 2
  CALL_FUNCTION n=1 nkw=0
  POP_TOP
  LOAD_CONST_NONE
  RETURN_VALUE
)", true},

    {"FileDropsLonelyConstants", "1 + 1\nx\n", R"(
code <module> state 1 exc 0 flags 0x00 args 0 kwonly 0 defaults 0
  LOAD_NAME x
  POP_TOP
  LOAD_CONST_NONE
  RETURN_VALUE
)"},
};

// Makes a separate test of each row, so one wrong listing does not hide the others, and a single
// row can be run by its name. The lambda supplies that name; without it the tests would be told
// apart by their index, which shifts when a row is inserted.
INSTANTIATE_TEST_SUITE_P(Families, CompileDis, testing::ValuesIn(dis_cases),
    [](const testing::TestParamInfo<DisCase> &info) { return std::string(info.param.name); });

// The compile errors of scopes, statements and expressions, with the line
// the error names.
TEST_F(VmTest, CompileErrors) {
    // A source and the error it has to raise. The type is local because this test alone uses it,
    // and the rows run in one loop, not as separate tests.
    struct ErrCase {
        const char *src;
        // The exception's text, followed by " @" and the line number taken from the traceback.
        // Lines are counted from 1, so "x = 1\nnonlocal x" expects @2.
        const char *error;
    };
    static const ErrCase cases[] = {
        {"def f(a, a): pass", "SyntaxError: argument name reused @1"},
        {"x = 1\nnonlocal x", "SyntaxError: can't declare nonlocal in outer code @2"},
        {"def f():\n    x = 1\n    global x", "SyntaxError: identifier redefined as global @3"},
        {"def f():\n    print(x)\n    global x", "SyntaxError: identifier redefined as global @3"},
        {"def f():\n    nonlocal x", "SyntaxError: no binding for nonlocal found @2"},
        {"def f():\n    x = 1\n    nonlocal x", "SyntaxError: identifier redefined as nonlocal @3"},
        {"{1: 2, 3}", "SyntaxError: expecting key:value for dict @1"},
        {"{1, 2: 3}", "SyntaxError: expecting just a value for set @1"},
        {"class A:\n    def f():\n        return super()", "SyntaxError: super() can't find self @3"},
        {"def f():\n    super().g()", "SyntaxError: super() can't find self @2"},
        {"f(**k, a)", "SyntaxError: positional arg after ** @1"},
        {"f(a=1, b)", "SyntaxError: positional arg after keyword arg @1"},
        {"f(**k, *a)", "SyntaxError: * arg after ** @1"},
        {"f(a=1, *b)", "SyntaxError: * arg after kwarg @1"},
        {"f(1=2)", "SyntaxError: LHS of keyword arg must be an id @1"},
        {"yield 1", "SyntaxError: 'yield' outside function @1"},
        {"class A:\n    yield 1", "SyntaxError: 'yield' outside function @2"},
        {"[(yield) for x in y]", "SyntaxError: 'yield' outside function @1"},
        {"await x", "SyntaxError: 'await' outside function @1"},
        {"async def f():\n    yield from x", "SyntaxError: 'yield from' inside async function @2"},
        {"f() = 1", "SyntaxError: can't assign to expression @1"},
        {"(a, b) += 1", "SyntaxError: can't assign to expression @1"},
        {"*a = x", "SyntaxError: can't assign to expression @1"},
        {"() = x", "SyntaxError: can't assign to expression @1"},
        {"a + 1 = 2", "SyntaxError: can't assign to expression @1"},
        {"(x for x in y) = 1", "SyntaxError: can't assign to expression @1"},
        {"(f() := 1)", "SyntaxError: can't assign to expression @1"},
        {"*a, *b = x", "SyntaxError: multiple *x in assignment @1"},
        {"x = *a", "SyntaxError: *x must be assignment target @1"},
        {"print(*a, *b)\nx = 1, *a", "SyntaxError: *x must be assignment target @2"},
        {"return 1", "SyntaxError: 'return' outside function @1"},
        {"class A:\n    return", "SyntaxError: 'return' outside function @2"},
        {"break", "SyntaxError: 'break'/'continue' outside loop @1"},
        {"while x:\n    pass\nelse:\n    continue", "SyntaxError: 'break'/'continue' outside loop @4"},
        {"for x in y:\n    def f():\n        break", "SyntaxError: 'break'/'continue' outside loop @3"},
        {"def f(*a, *b): pass", "SyntaxError: invalid syntax @1"},
        {"def f(**k, a): pass", "SyntaxError: invalid syntax @1"},
        {"lambda **k, a: 1", "SyntaxError: invalid syntax @1"},
        {"def f(a=1, b): pass", "SyntaxError: non-default argument follows default argument @1"},
        {"try:\n    pass\nexcept:\n    pass\nexcept E:\n    pass", "SyntaxError: default 'except' must be last @3"},
        {"def f():\n    from m import *", "SyntaxError: import * not at module level @2"},
        {"async for x in y: pass", "SyntaxError: async for/with outside async function @1"},
        {"def f():\n    async with x: pass", "SyntaxError: async for/with outside async function @2"},
        {"@ombrel.native\ndef f(): pass", "SyntaxError: invalid ombrel decorator @1"},
        {"@ombrel\ndef f(): pass", "SyntaxError: invalid ombrel decorator @1"},
        {"del ()", "SyntaxError: can't delete expression @1"},
        {"del [a]", "SyntaxError: can't delete expression @1"},
        {"del f()", "SyntaxError: can't delete expression @1"},
        {"del (x for x in y)", "SyntaxError: can't delete expression @1"},
        // The first error wins: a scope's first pass runs before those of
        // the scopes it contains.
        {"def f():\n    super()\nbreak", "SyntaxError: 'break'/'continue' outside loop @3"},
        {"def f():\n    super()\ndef g():\n    break", "SyntaxError: super() can't find self @2"},
    };
    for (const ErrCase &c : cases) {
        // Stays empty when the source compiles, so a row that is wrongly accepted fails with an
        // empty text against the expected error and is not skipped.
        std::string got;
        // The catch is set up anew for each row, so an error ends that row alone and the loop goes
        // on in the same interpreter. A row does not say whether the parser or the compiler
        // raises; both are covered.
        vx_obj_t exc = catch_raise([&] {
            vx_lexer_t *lex = vx_lexer_new_from_str_len(VX_QSTR__lt_string_gt_, c.src, strlen(c.src), 0);
            vx_parse_tree_t tree = vx_parse(lex, VX_PARSE_FILE_INPUT);
            // The compiled function is thrown away and never called. Names such as x, y or E in
            // the sources therefore need no value, and an error that would come up when running
            // them cannot be mistaken for a compile error.
            vx_compile(&tree, VX_QSTR__lt_string_gt_, false);
        });
        if (exc != VX_OBJ_NULL) {
            size_t n;
            size_t *values;
            // Hands back a flat array and its length. An entry takes three values, with the line
            // number in second place, so the line of the first entry is values[1].
            vx_obj_exception_get_traceback(exc, &n, &values);
            got = exception_text(exc) + (n >= 3 ? " @" + std::to_string(values[1]) : "");
        }
        // The comparison stands outside the check for an exception, so it is made for sources that
        // compiled as well.
        EXPECT_EQ(got, c.error) << "source:\n" << c.src;
    }
}

// An expression compiled from eval input returns its value, also when the
// input ends in a line continuation (no newline after the expression).
TEST_F(VmTest, EvalInputReturnsItsValue) {
    // The five spellings differ in how the input ends: with nothing, with a newline, after a
    // continuation in the middle, with a lone backslash as the last character, and with a
    // backslash and a newline. In these literals "\\" is one backslash, and "\\\n" is a backslash
    // followed by a line end.
    for (const char *src : {"1 + x", "1 + x\n", "1 + \\\n x", "(1 + x) \\", "1 + x \\\n"}) {
        // Reset for each spelling, so the value of the one before cannot pass for this one's when
        // the compilation raises.
        vx_obj_t result = VX_OBJ_NULL;
        vx_obj_t exc = catch_raise([&] {
            // The expression reads x when it is called, so the global has to be there by then;
            // with x = 2 the sum is 3. Reading a variable also keeps the expression from being
            // folded into a constant.
            vx_store_global(qstr_from_str("x"), VX_OBJ_NEW_SMALL_INT(2));
            vx_lexer_t *lex = vx_lexer_new_from_str_len(VX_QSTR__lt_string_gt_, src, strlen(src), 0);
            // Eval input is what makes the function return the value. Compiled as a file, the
            // expression would be followed by POP_TOP and the function would return None, as the
            // FileDropsLonelyConstants listing shows for x.
            vx_parse_tree_t tree = vx_parse(lex, VX_PARSE_EVAL_INPUT);
            result = vx_call_function_0(vx_compile(&tree, VX_QSTR__lt_string_gt_, false));
        });
        // The streamed part is evaluated when the comparison fails and not otherwise, so
        // exception_text is called here just when there is an exception to describe.
        EXPECT_EQ(exc, VX_OBJ_NULL) << exception_text(exc) << " for " << src;
        // A small integer is held in the object word itself, so comparing the two words compares
        // the numbers. If the call raised, result is still VX_OBJ_NULL and this check fails too.
        EXPECT_EQ(result, VX_OBJ_NEW_SMALL_INT(3)) << src;
    }
}

} // namespace
