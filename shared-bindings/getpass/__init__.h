// The getpass module: a line from the console, read without echo.
#pragma once

#include "py/obj.h"

extern const vx_obj_module_t getpass_module;

// Writes the prompt text to stream, or to the console when stream is null,
// then reads a line from the console without echoing it. Ctrl-C raises
// KeyboardInterrupt and Ctrl-D on an empty line EOFError.
vx_obj_t common_hal_getpass_getpass(const char *prompt, size_t prompt_len, vx_obj_t stream);
