// Running source text: files, prompt statements and raw-prompt uploads, and
// the two interactive prompts.
#pragma once

#include "py/obj.h"
#include "py/vxprint.h"

struct pyexec_result_t {
    int return_code;
    vx_obj_t exception;
    int exception_line;
    char exception_filename[33];
};

enum pyexec_mode_kind_t { PYEXEC_MODE_FRIENDLY_REPL = 0, PYEXEC_MODE_RAW_REPL = 1 };
extern pyexec_mode_kind_t pyexec_mode_kind;

#define EXEC_FLAG_PRINT_EOF (0x01)
#define EXEC_FLAG_FROM_PROMPT (0x02)
#define EXEC_FLAG_SHOW_RESULT (0x04)
#define EXEC_FLAG_SOURCE_IS_VSTR (0x10)
#define EXEC_FLAG_SOURCE_IS_FILENAME (0x20)
#define EXEC_FLAG_SOURCE_IS_READER (0x40)
#define EXEC_FLAG_NO_INTERRUPT (0x80)

int pyexec_file(const char *filename, pyexec_result_t *result);
// Runs len bytes of source named source_name as a file.
int pyexec_buffer(qstr source_name, const char *buf, size_t len, pyexec_result_t *result);
int pyexec_friendly_repl();
int pyexec_raw_repl();
bool vx_repl_continue_with_input(const char *input);
int vx_repl_autocomplete(const char *str, size_t len, const vx_print_t *print, const char **compl_str);
