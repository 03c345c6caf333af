// Board services for the interpreter core on a plain host.
#pragma once

#include <cstddef>

// Where console bytes go (stdout by default).
extern void (*host_console_sink)(const char *str, size_t len);
// Bytes of the simulated outer heap in use.
size_t host_port_heap_used();
// Called where the board would deliver interrupts: when the preemption
// budget runs out (tests set both).
extern void (*host_preempt_hook)();
// Where console input comes from (none by default: every read gives -1).
extern int (*host_stdin_source)();
