// Running source text (files, prompt statements, raw-prompt uploads) and the
// two interactive prompts: the friendly one for people and the raw one for
// tools on the host.
#include <cstring>

#include "shared/runtime/pyexec.h"
#include "py/builtin.h"
#include "py/compile.h"
#include "py/gc.h"
#include "py/lexer.h"
#include "py/objexcept.h"
#include "py/parse.h"
#include "py/runtime.h"
#include "py/vxhal.h"
#include "py/vxstate.h"
#include "py/vxversion.h"
#include "shared/readline/readline.h"
#include "supervisor/shared/serial.h"

// Runs Python source from a string, named buffer, file or byte stream, and drives the two prompts
// that collect such source from the console. The sources meet in parse_compile_execute, which
// catches what the program raises and turns it into a result code. The prompts test that code's
// high bits to choose between prompting again and returning to their caller. Switching prompts
// works by storing the new mode here and returning 0. The friendly prompt also relies on the
// continuation test, while the line editor calls the completion function.
pyexec_mode_kind_t pyexec_mode_kind = PYEXEC_MODE_FRIENDLY_REPL;


// A buffer with its own source name (a program handed over by a debug probe).
#define EXEC_FLAG_SOURCE_IS_NAMED_BUFFER (0x100)
// Holds a borrowed pointer: the text must stay in place until the run that uses it has returned.
struct named_buffer_t {
    qstr name;
    const char *buf;
    size_t len;
};

// The first two are plain values and the last two are bits. 130 is 0x82, so it overlaps neither
// 0x100 nor 0x800, and a mask test for exit or reload does not catch an interrupted program.
#define RUN_RESULT_EXCEPTION (1)
#define RUN_RESULT_INTERRUPTED (130)
#define RUN_RESULT_SYSTEM_EXIT (0x100)
#define RUN_RESULT_RELOAD (0x800)

static void write_eof() {
    vx_hal_stdout_tx_strn("\x04", 1);
}

// Parses, compiles and runs one source; returns the run result and fills
// result when given.
static int parse_compile_execute(const void *source, vx_parse_input_kind_t input_kind, unsigned exec_flags,
                                 pyexec_result_t *result) {
    // volatile: set after the jump and read on both paths.
    volatile int ret = 0;
    nlr_buf_t nlr;
    nlr.ret_val = nullptr;
    // Everything from opening the source to the last pending exception runs under this handler, so
    // a missing file, a syntax error and a runtime error all arrive in the else branch.
    if (nlr_push(&nlr) == 0) {
        vx_lexer_t *lex;
        // The flags tell what the untyped source pointer really points to, so flag and pointer
        // must agree. With none of the three flags set, it is taken as a file name.
        if (exec_flags & EXEC_FLAG_SOURCE_IS_VSTR) {
            const vstr_t *vstr = static_cast<const vstr_t *>(source);
            lex = vx_lexer_new_from_str_len(VX_QSTR__lt_stdin_gt_, vstr->buf, vstr->len, 0);
        } else if (exec_flags & EXEC_FLAG_SOURCE_IS_NAMED_BUFFER) {
            const named_buffer_t *nb = static_cast<const named_buffer_t *>(source);
            lex = vx_lexer_new_from_str_len(nb->name, nb->buf, nb->len, 0);
        } else if (exec_flags & EXEC_FLAG_SOURCE_IS_READER) {
            lex = vx_lexer_new(VX_QSTR__lt_stdin_gt_, *static_cast<const vx_reader_t *>(source));
        } else {
            lex = vx_lexer_new_from_file(qstr_from_str(static_cast<const char *>(source)));
        }
        qstr source_name = lex->source_name;
        // Statements typed singly leave __file__ as it was; whole programs, pasted and uploaded
        // ones included, set it before they are parsed.
        if (input_kind == VX_PARSE_FILE_INPUT) {
            vx_store_global(VX_QSTR___file__, VX_OBJ_NEW_QSTR(source_name));
        }
        vx_parse_tree_t parse_tree = vx_parse(lex, input_kind);
        vx_obj_t module_fun = vx_compile(&parse_tree, source_name, exec_flags & EXEC_FLAG_SHOW_RESULT);
        // Collects what parsing and compiling left behind, so that a whole program starts with as
        // much free heap as possible. Single statements skip this cost.
        if (input_kind == VX_PARSE_FILE_INPUT) {
            gc_collect();
        }
        // Ctrl-C becomes an interrupt only now, after parsing: a stream source is read from the
        // console during the parse, and its reader must receive Ctrl-C as an ordinary byte.
        if (!(exec_flags & EXEC_FLAG_NO_INTERRUPT)) {
            vx_hal_set_interrupt_char(CHAR_CTRL_C);
        }
        vx_call_function_0(module_fun);
        vx_hal_set_interrupt_char(-1);
        // Must come before nlr_pop: an exception that is still pending is raised here and has to
        // land in the handler below.
        vx_handle_pending(true);
        nlr_pop();
        if (exec_flags & EXEC_FLAG_PRINT_EOF) {
            write_eof();
        }
    } else {
        // The program may have been cut off before it reached the same call above, so the
        // interrupt character is switched off here too.
        vx_hal_set_interrupt_char(-1);
        // Pending work runs; a pending exception arriving now is dropped.
        vx_handle_pending(false);
        VX_STATE_THREAD(vx_pending_exception) = VX_OBJ_NULL;
        // Parsing may have stopped in mid-stream. Closing the reader discards the rest of the
        // upload, which the prompt would otherwise take as new input. If the stream was already
        // read to its end, the close does nothing.
        if (exec_flags & EXEC_FLAG_SOURCE_IS_READER) {
            const vx_reader_t *reader = static_cast<const vx_reader_t *>(source);
            reader->close(reader->data);
        }
        // Ends the program's normal output. The exception text follows, and the write at the end
        // of the function closes that, so the host sees two end marks whether the run succeeds or
        // fails.
        if (exec_flags & EXEC_FLAG_PRINT_EOF) {
            write_eof();
        }
        vx_obj_t exc = VX_OBJ_FROM_PTR(nlr.ret_val);
        const vx_obj_type_t *exc_type = vx_obj_get_type(exc);
        // SystemExit counts as a request, not an error: no traceback is printed. No value gives 0,
        // an integer gives itself, and anything else is printed and gives 1.
        if (vx_obj_is_subclass_fast(VX_OBJ_FROM_PTR(exc_type), VX_OBJ_FROM_PTR(&vx_type_SystemExit))) {
            vx_obj_t val = vx_obj_exception_get_value(exc);
            int code;
            vx_int_t int_val;
            if (val == vx_const_none) {
                code = 0;
            } else if (vx_obj_get_int_maybe(val, &int_val)) {
                // The mask below keeps the low byte: an exit value of 0x801 gives 0x101, without
                // the reload bit, and -1 gives 0x1ff.
                code = (int)int_val;
            } else {
                vx_obj_print_helper(&vx_plat_print, val, PRINT_STR);
                vx_print_str(&vx_plat_print, "\n");
                code = 1;
            }
            // Only the low byte is the exit value: nothing else may look
            // like another result bit.
            ret = RUN_RESULT_SYSTEM_EXIT | (code & 0xff);
        } else if (exc == VX_OBJ_FROM_PTR(&VX_STATE_VM(vx_reload_exception))) {
            // Reload is recognised by identity with the one preallocated exception object, and
            // nothing is printed for it.
            ret = RUN_RESULT_RELOAD;
        } else {
            vx_obj_print_exception(&vx_plat_print, exc);
            if (vx_obj_is_subclass_fast(VX_OBJ_FROM_PTR(exc_type), VX_OBJ_FROM_PTR(&vx_type_KeyboardInterrupt))) {
                ret = RUN_RESULT_INTERRUPTED;
            } else {
                ret = RUN_RESULT_EXCEPTION;
            }
        }
    }
    if (result != nullptr) {
        result->return_code = ret;
        // SystemExit(0) gives 0x100, so it fills in the exception fields as well. After a plain
        // success they keep whatever the caller had put there.
        if (ret != 0) {
            vx_obj_t exc = VX_OBJ_FROM_PTR(nlr.ret_val);
            result->exception = exc;
            result->exception_line = -1;
            if (vx_obj_is_exception_instance(exc)) {
                size_t n, *values;
                vx_obj_exception_get_traceback(exc, &n, &values);
                // Without a traceback the line stays -1 and the file name is not written at all.
                if (n > 0) {
                    // The innermost entry: where the exception was raised.
                    result->exception_line = (int)values[1];
                    const char *fn = qstr_str(values[0]);
                    strncpy(result->exception_filename, fn, sizeof(result->exception_filename) - 1);
                    // strncpy adds no terminator when the name fills the space it was given, so
                    // the last byte is set by hand.
                    result->exception_filename[sizeof(result->exception_filename) - 1] = '\0';
                }
            }
        }
    }
    if (exec_flags & EXEC_FLAG_PRINT_EOF) {
        write_eof();
    }
    return ret;
}

int pyexec_buffer(qstr source_name, const char *buf, size_t len, pyexec_result_t *result) {
    named_buffer_t nb = {source_name, buf, len};
    return parse_compile_execute(&nb, VX_PARSE_FILE_INPUT, EXEC_FLAG_SOURCE_IS_NAMED_BUFFER, result);
}

int pyexec_file(const char *filename, pyexec_result_t *result) {
    return parse_compile_execute(filename, VX_PARSE_FILE_INPUT, EXEC_FLAG_SOURCE_IS_FILENAME, result);
}

// ---- Continuation and completion ------------------------------------------------

static bool str_startswith_word(const char *str, const char *head) {
    size_t i;
    for (i = 0; str[i] && head[i]; i++) {
        if (str[i] != head[i]) {
            return false;
        }
    }
    // The whole keyword must match and the word must end there: "for" is found in "for x" and
    // "for(", but not in "format".
    return head[i] == '\0' && (str[i] == '\0' || !unichar_isident((byte)str[i]));
}

bool vx_repl_continue_with_input(const char *input) {
    // Besides ending the question early, this guarantees at least one character, which the i[-1]
    // tests at the end depend on.
    if (input[0] == '\0') {
        return false;
    }
    bool starts_with_compound_keyword = input[0] == '@' || str_startswith_word(input, "if") ||
        str_startswith_word(input, "while") || str_startswith_word(input, "for") ||
        str_startswith_word(input, "try") || str_startswith_word(input, "with") ||
        str_startswith_word(input, "def") || str_startswith_word(input, "class") ||
        str_startswith_word(input, "async");

    enum { Q_NONE, Q_1_SINGLE, Q_1_DOUBLE, Q_3_SINGLE, Q_3_DOUBLE };
    int n_paren = 0, n_brack = 0, n_brace = 0;
    int in_quote = Q_NONE;
    const char *i;
    for (i = input; *i; i++) {
        if (*i == '\'') {
            if ((in_quote == Q_NONE || in_quote == Q_3_SINGLE) && i[1] == '\'' && i[2] == '\'') {
                i += 2;
                // Subtracting toggles the state: with Q_3_SINGLE equal to 3, 3 - 0 opens the
                // string and 3 - 3 closes it. The condition admits just those two states. The
                // other three quote cases work the same way.
                in_quote = Q_3_SINGLE - in_quote;
            } else if (in_quote == Q_NONE || in_quote == Q_1_SINGLE) {
                in_quote = Q_1_SINGLE - in_quote;
            }
        } else if (*i == '"') {
            if ((in_quote == Q_NONE || in_quote == Q_3_DOUBLE) && i[1] == '"' && i[2] == '"') {
                i += 2;
                in_quote = Q_3_DOUBLE - in_quote;
            } else if (in_quote == Q_NONE || in_quote == Q_1_DOUBLE) {
                in_quote = Q_1_DOUBLE - in_quote;
            }
        } else if (*i == '\\' && (i[1] == '\'' || i[1] == '"' || i[1] == '\\')) {
            if (in_quote != Q_NONE) {
                i++;
            }
        } else if (in_quote == Q_NONE) {
            switch (*i) {
                case '(': n_paren += 1; break;
                case ')': n_paren -= 1; break;
                case '[': n_brack += 1; break;
                case ']': n_brack -= 1; break;
                case '{': n_brace += 1; break;
                case '}': n_brace -= 1; break;
                case '#':
                    // A comment runs to the end of the line: brackets and
                    // quotes in it count for nothing.
                    while (i[1] != '\0' && i[1] != '\n') {
                        i++;
                    }
                    break;
                default: break;
            }
        }
    }
    if (in_quote == Q_3_SINGLE || in_quote == Q_3_DOUBLE) {
        return true;
    }
    // Open brackets ask for more lines only outside a string. An unclosed one-line string cannot
    // be completed on the next line, so it does not count here.
    if (in_quote == Q_NONE && (n_paren > 0 || n_brack > 0 || n_brace > 0)) {
        return true;
    }
    if (i[-1] == '\\') {
        return true;
    }
    // A compound statement goes on until an empty line. "if x:" asks for more; the prompt then
    // appends a line break, and if nothing is typed after it the text ends in that break and is
    // complete.
    return starts_with_compound_keyword && i[-1] != '\n';
}

// Attributes of an object that may hold the name, without raising.
static bool obj_has_attr(vx_obj_t obj, qstr q) {
    vx_obj_t dest[2];
    vx_load_method_protected(obj, q, dest, true);
    return dest[0] != VX_OBJ_NULL;
}

static bool is_module_name(qstr q) {
    return vx_builtin_module_exists(q);
}

// Resolves the dotted name before the cursor one component at a time, then matches the last one as
// a prefix against the interned strings. Returns the number of bytes to insert from compl_str, 0
// for nothing to add, or -1 when candidates were printed and the caller has to redraw its line.
int vx_repl_autocomplete(const char *str, size_t len, const vx_print_t *print, const char **compl_str) {
    const char *org_str = str;
    const char *top = str + len;

    // The start of the dotted name before the cursor.
    for (const char *s = top; --s >= str;) {
        // Scans backwards to the first character that cannot belong to a dotted name: "x = foo.ba"
        // leaves "foo.ba". If there is none, the whole input is the name.
        if (!(unichar_isalpha((byte)*s) || unichar_isdigit((byte)*s) || *s == '_' || *s == '.')) {
            ++s;
            str = s;
            break;
        }
    }

    vx_obj_t obj = VX_OBJ_FROM_PTR(&VX_STATE_VM(dict_main));
    bool obj_is_dict = true;
    for (;;) {
        const char *s_start = str;
        while (str < top && *str != '.') {
            ++str;
        }
        size_t s_len = str - s_start;
        if (str == top) {
            // The last component is the prefix.
            bool is_import = len > 7 && strncmp(org_str, "import ", 7) == 0;
            const char *match_str = nullptr;
            size_t match_len = 0;
            qstr q_first = 0, q_last = 0;
            // Candidates are the interned strings of all pools, each then checked for existence.
            // The scan starts above 0, which leaves q_first == 0 free to mean that nothing
            // matched.
            for (qstr q = 2; q < (qstr)VX_STATE_VM(last_pool)->total_prev_len + VX_STATE_VM(last_pool)->len; q++) {
                size_t d_len;
                const char *d_str = reinterpret_cast<const char *>(qstr_data(q, &d_len));
                // An empty prefix matches every name except those with a leading underscore, which
                // appear once the underscore itself is typed.
                if (s_len == 0 ? d_str[0] == '_' : (d_len < s_len || strncmp(s_start, d_str, s_len) != 0)) {
                    continue;
                }
                bool exists;
                // The test looks at the start of the whole input, so in "import a, b" the second
                // name is completed as a module too.
                if (is_import) {
                    exists = is_module_name(q);
                } else if (obj_is_dict) {
                    exists = vx_map_lookup(&VX_STATE_VM(dict_main).map, VX_OBJ_NEW_QSTR(q), VX_MAP_LOOKUP) != nullptr ||
                             vx_map_lookup(const_cast<vx_map_t *>(&vx_builtins_map), VX_OBJ_NEW_QSTR(q), VX_MAP_LOOKUP) != nullptr;
                } else {
                    exists = obj_has_attr(obj, q);
                }
                if (!exists) {
                    continue;
                }
                if (match_str == nullptr) {
                    match_str = d_str;
                    match_len = d_len;
                } else {
                    // Longest common prefix of the matches.
                    size_t j = s_len;
                    // Both names already share the typed prefix, so the comparison starts after
                    // it. "print" and "private" typed as "pr" shrink the match to "pri".
                    while (j < match_len && j < d_len && match_str[j] == d_str[j]) {
                        j++;
                    }
                    match_len = j;
                }
                if (q_first == 0) {
                    q_first = q;
                }
                q_last = q;
            }
            if (q_first == 0) {
                // "i" .. "import": complete the keyword itself.
                static const char import_str[] = "import ";
                // Reached only when no name matched. For "imp" the length is 3, so "ort " is
                // offered and 7 - 3 = 4 is returned.
                if (len >= 1 && len <= 6 && strncmp(org_str, import_str, len) == 0) {
                    *compl_str = import_str + len;
                    return (int)(sizeof(import_str) - 1 - len);
                }
                return 0;
            }
            // A single match is completed to its end, which gives 0 if it was already typed in
            // full. Several matches are completed as far as they agree. The text is not terminated
            // at that point, so the caller must use the returned length.
            if (q_first == q_last || match_len > s_len) {
                *compl_str = match_str + s_len;
                return (int)(match_len - s_len);
            }
            // Several: list them in 16-column slots.
            int line_len = 64;
            // Second pass over the range found above, with the same tests, now printing. Starting
            // at column 64 pushes the first word onto a new line.
            for (qstr q = q_first; q <= q_last; q++) {
                size_t d_len;
                const char *d_str = reinterpret_cast<const char *>(qstr_data(q, &d_len));
                if (d_len < s_len || strncmp(s_start, d_str, s_len) != 0) {
                    continue;
                }
                if (s_len == 0 && d_str[0] == '_') {
                    continue;
                }
                bool exists = is_import ? is_module_name(q)
                    : obj_is_dict ? (vx_map_lookup(&VX_STATE_VM(dict_main).map, VX_OBJ_NEW_QSTR(q), VX_MAP_LOOKUP) != nullptr ||
                                     vx_map_lookup(const_cast<vx_map_t *>(&vx_builtins_map), VX_OBJ_NEW_QSTR(q), VX_MAP_LOOKUP) != nullptr)
                    : obj_has_attr(obj, q);
                if (!exists) {
                    continue;
                }
                // The next 16-column slot, or a new line when the word would
                // pass column 64.
                int gap = (line_len + 15) / 16 * 16 - line_len;
                // Keeps two spaces or more between words. A line of 5 columns gets a gap of 11, up
                // to column 16; one of 15 would get a gap of 1, so it gets 17 and goes on to
                // column 32.
                if (gap <= 1) {
                    gap += 16;
                }
                if (line_len + gap + (int)d_len > 64) {
                    vx_printf(print, "\n%s", d_str);
                    line_len = (int)d_len;
                } else {
                    for (int g = 0; g < gap; g++) {
                        vx_print_str(print, " ");
                    }
                    vx_print_str(print, d_str);
                    line_len += gap + (int)d_len;
                }
            }
            vx_print_str(print, "\n");
            return -1;
        }
        // A middle component: it must be interned and name an attribute.
        qstr q = qstr_find_strn(s_start, s_len);
        if (q == VX_QSTR_NULL) {
            return 0;
        }
        vx_obj_t dest[2];
        if (obj_is_dict) {
            // The first component is sought among the main module's globals alone. Built-in names
            // are offered as a last component but are not looked into.
            vx_map_elem_t *elem = vx_map_lookup(&VX_STATE_VM(dict_main).map, VX_OBJ_NEW_QSTR(q), VX_MAP_LOOKUP);
            if (elem == nullptr) {
                return 0;
            }
            obj = elem->value;
            obj_is_dict = false;
        } else {
            vx_load_method_protected(obj, q, dest, true);
            if (dest[0] == VX_OBJ_NULL) {
                return 0;
            }
            obj = dest[0];
        }
        // After a trailing dot str equals top, so the next round has an empty prefix and offers
        // the object's attributes.
        ++str; // the dot
    }
}

// ---- The friendly prompt ---------------------------------------------------------

int pyexec_friendly_repl() {
    // One buffer serves all statements: it is emptied at the start of each round and released on
    // the ways out of the function.
    vstr_t line;
    vstr_init(&line, 32);

friendly_repl_reset:
    vx_hal_stdout_tx_strn("\r\n", 2);
    vx_hal_stdout_tx_strn(VX_VERSION_LINE, strlen(VX_VERSION_LINE));
    vx_hal_stdout_tx_strn("\r\n", 2);

    for (;;) {
    input_restart:
        // A lock count left over from the last statement must not carry over into the prompt,
        // which needs the heap for its line buffer and history.
        if (VX_STATE_THREAD(gc_lock_depth) != 0) {
            VX_STATE_THREAD(gc_lock_depth) = 0;
        }
        vstr_reset(&line);
        int ret = 0;
        nlr_buf_t nlr;
        // Reading the first line can itself raise. The exception is printed and the prompt starts
        // afresh, instead of the error leaving the function.
        if (nlr_push(&nlr) == 0) {
            ret = readline(&line, ">>> ");
            nlr_pop();
        } else {
            vx_handle_pending(false);
            VX_STATE_THREAD(vx_pending_exception) = VX_OBJ_NULL;
            vx_hal_stdout_tx_strn("\r\n", 2);
            vx_obj_print_exception(&vx_plat_print, VX_OBJ_FROM_PTR(nlr.ret_val));
            continue;
        }
        unsigned parse_input_kind = VX_PARSE_SINGLE_INPUT;

        // The editor returns these control codes only for an empty line, apart from Ctrl-C, which
        // it returns at any time.
        if (ret == CHAR_CTRL_A) {
            vx_hal_stdout_tx_strn("\r\n", 2);
            vstr_clear(&line);
            pyexec_mode_kind = PYEXEC_MODE_RAW_REPL;
            return 0;
        } else if (ret == CHAR_CTRL_B) {
            vx_hal_stdout_tx_strn("\r\n", 2);
            goto friendly_repl_reset;
        } else if (ret == CHAR_CTRL_C) {
            vx_hal_stdout_tx_strn("\r\n", 2);
            continue;
        } else if (ret == CHAR_CTRL_D) {
            vx_hal_stdout_tx_strn("\r\n", 2);
            vstr_clear(&line);
            // The exit bit with a low byte of 0: the same result as a program that raised
            // SystemExit without a value.
            return RUN_RESULT_SYSTEM_EXIT;
        } else if (ret == CHAR_CTRL_E) {
            // Paste mode: raw bytes until Ctrl-D.
            static const char msg[] = "\r\npaste mode; Ctrl-C to cancel, Ctrl-D to finish\r\n=== ";
            vx_hal_stdout_tx_strn(msg, sizeof(msg) - 1);
            vstr_reset(&line);
            for (;;) {
                int c = vx_hal_stdin_rx_chr();
                if (c == CHAR_CTRL_C) {
                    vx_hal_stdout_tx_strn("\r\n", 2);
                    goto input_restart;
                } else if (c == CHAR_CTRL_D) {
                    vx_hal_stdout_tx_strn("\r\n", 2);
                    break;
                }
                vstr_add_byte(&line, (byte)c);
                // The carriage return is stored like any other byte; only its echo differs,
                // starting a new line with the paste marker.
                if (c == '\r') {
                    vx_hal_stdout_tx_strn("\r\n=== ", 6);
                } else {
                    char ch = (char)c;
                    vx_hal_stdout_tx_strn(&ch, 1);
                }
            }
            // Pasted text may hold many statements, so it is parsed as a whole file. It also skips
            // the continuation test, since Ctrl-D has already marked its end.
            parse_input_kind = VX_PARSE_FILE_INPUT;
        } else if (vstr_len(&line) == 0) {
            continue;
        } else {
            // More lines while the statement goes on.
            while (vx_repl_continue_with_input(vstr_null_terminated_str(&line))) {
                // The line break has to be there before readline runs: automatic indentation looks
                // for it at the end of the buffer and measures the line before it.
                vstr_add_byte(&line, '\n');
                ret = readline(&line, "... ");
                if (ret == CHAR_CTRL_C) {
                    vx_hal_stdout_tx_strn("\r\n", 2);
                    goto input_restart;
                } else if (ret == CHAR_CTRL_D) {
                    // Ctrl-D on an empty continuation line stops asking and runs what has been
                    // collected so far.
                    break;
                }
            }
        }

        ret = parse_compile_execute(&line, (vx_parse_input_kind_t)parse_input_kind,
            EXEC_FLAG_SOURCE_IS_VSTR | EXEC_FLAG_FROM_PROMPT | EXEC_FLAG_SHOW_RESULT, nullptr);
        // Ordinary errors and interrupts have been printed by now and carry neither bit, so the
        // loop prompts again.
        if (ret & (RUN_RESULT_SYSTEM_EXIT | RUN_RESULT_RELOAD)) {
            vstr_clear(&line);
            return ret;
        }
    }
}

// ---- The raw prompt ------------------------------------------------------------------

struct vx_reader_stdin_t {
    // Once set, the console is not read again through this reader, and closing it has no effect.
    bool eof;
    uint16_t window_max;
    uint16_t window_remain;
};

static size_t raw_paste_readbyte(void *data) {
    vx_reader_stdin_t *reader = static_cast<vx_reader_stdin_t *>(data);
    if (reader->eof) {
        return VX_READER_EOF;
    }
    int c = vx_hal_stdin_rx_chr();
    if (c == CHAR_CTRL_C || c == CHAR_CTRL_D) {
        reader->eof = true;
        // Tells the host that the end of its data has been seen, before anything else is sent.
        write_eof();
        if (c == CHAR_CTRL_C) {
            // The exception object is preallocated and used again each time, so the traceback of
            // an earlier interrupt must be removed first.
            vx_obj_exception_clear_traceback(VX_OBJ_FROM_PTR(&VX_STATE_VM(vx_kbd_exception)));
            nlr_raise(VX_OBJ_FROM_PTR(&VX_STATE_VM(vx_kbd_exception)));
        }
        return VX_READER_EOF;
    }
    // Flow control: after every 128 bytes taken, one 0x01 byte allows the host to send another
    // window's worth.
    if (--reader->window_remain == 0) {
        vx_hal_stdout_tx_strn("\x01", 1);
        reader->window_remain = reader->window_max;
    }
    return (size_t)c;
}

static void raw_paste_close(void *data) {
    vx_reader_stdin_t *reader = static_cast<vx_reader_stdin_t *>(data);
    if (!reader->eof) {
        // Reached when parsing gave up early. The end mark asks the host to stop sending, and the
        // loop then throws bytes away until the host's own Ctrl-C or Ctrl-D arrives.
        reader->eof = true;
        write_eof();
        for (;;) {
            int c = vx_hal_stdin_rx_chr();
            if (c == CHAR_CTRL_C || c == CHAR_CTRL_D) {
                break;
            }
        }
    }
}

static int do_reader_stdin(int c) {
    if (c != 'A') {
        // Only raw paste "A" is offered.
        vx_hal_stdout_tx_strn("R\x00", 2);
        return 0;
    }
    vx_hal_stdout_tx_strn("R\x01", 2);
    // Both counts must equal the window announced to the host below: 0x80 + 256 * 0x00 = 128. With
    // other numbers the two sides would disagree on when more data may be sent.
    vx_reader_stdin_t reader_stdin = {false, 128, 128};
    // The flow-control window: 128 bytes, little endian, and a window follows.
    vx_hal_stdout_tx_strn("\x80\x00\x01", 3);
    vx_reader_t reader = {&reader_stdin, raw_paste_readbyte, raw_paste_close};
    return parse_compile_execute(&reader, VX_PARSE_FILE_INPUT, EXEC_FLAG_PRINT_EOF | EXEC_FLAG_SOURCE_IS_READER,
        nullptr);
}

int pyexec_raw_repl() {
    vstr_t line;
    vstr_init(&line, 32);

raw_repl_reset:
    vx_hal_stdout_tx_strn("raw REPL; CTRL-B to exit\r\n", 26);

    for (;;) {
        vstr_reset(&line);
        vx_hal_stdout_tx_strn(">", 1);
        for (;;) {
            int c = vx_hal_stdin_rx_chr();
            if (c == CHAR_CTRL_A) {
                // Raw paste is requested by Ctrl-E, a letter and Ctrl-A. The first two are stored
                // like program text, so the request shows up here as a buffer of exactly two
                // bytes. Any other Ctrl-A drops the buffer and prints the banner again.
                if (vstr_len(&line) == 2 && vstr_str(&line)[0] == CHAR_CTRL_E) {
                    int ret = do_reader_stdin(vstr_str(&line)[1]);
                    if (ret & RUN_RESULT_SYSTEM_EXIT) {
                        vstr_clear(&line);
                        return ret;
                    }
                    vstr_reset(&line);
                    vx_hal_stdout_tx_strn(">", 1);
                    continue;
                }
                goto raw_repl_reset;
            } else if (c == CHAR_CTRL_B) {
                vx_hal_stdout_tx_strn("\r\n", 2);
                vstr_clear(&line);
                pyexec_mode_kind = PYEXEC_MODE_FRIENDLY_REPL;
                return 0;
            } else if (c == CHAR_CTRL_C) {
                // Discards the text received so far without a reply or a new prompt character.
                vstr_reset(&line);
            } else if (c == CHAR_CTRL_D) {
                break;
            } else {
                vstr_add_byte(&line, (byte)c);
            }
        }
        // Confirms receipt before the program can print. The host then reads "OK", the output, an
        // end mark, any error text, a second end mark and the next ">".
        vx_hal_stdout_tx_strn("OK", 2);
        // Ctrl-D with nothing before it is a request to leave, reported as exit value 0. The mode
        // stays raw.
        if (line.len == 0) {
            vx_hal_stdout_tx_strn("\r\n", 2);
            vstr_clear(&line);
            return RUN_RESULT_SYSTEM_EXIT;
        }
        int ret = parse_compile_execute(&line, VX_PARSE_FILE_INPUT, EXEC_FLAG_PRINT_EOF | EXEC_FLAG_SOURCE_IS_VSTR,
            nullptr);
        if (ret & (RUN_RESULT_SYSTEM_EXIT | RUN_RESULT_RELOAD)) {
            return ret;
        }
    }
}
