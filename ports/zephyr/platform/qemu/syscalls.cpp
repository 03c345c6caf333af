// What the C library asks of the system beneath it. The firmware's
// allocations go to its own arena (libc_arena.h), so the library's heap has
// no memory; its console and files are not used.
#include <cerrno>
#include <sys/stat.h>

#include <zephyr/sys/printk.h>

extern "C" {

void *_sbrk(ptrdiff_t incr) {
    (void)incr;
    errno = ENOMEM;
    return (void *)-1;
}

[[noreturn]] void _exit(int status) {
    printk("FATAL: the C library exited with status %d\n", status);
    __asm volatile("cpsid i");
    for (;;) {
        __asm volatile("wfi");
    }
}

int _kill(int pid, int sig) {
    (void)pid;
    (void)sig;
    errno = EINVAL;
    return -1;
}

int _getpid() {
    return 1;
}

}  // extern "C"

// A failed assertion stops the firmware with its place on the kernel console.
extern "C" [[noreturn]] void __assert_func(const char *file, int line, const char *func, const char *expr) {
    printk("FATAL: assertion \"%s\" failed: %s:%d (%s)\n", expr, file, line, func != nullptr ? func : "");
    __asm volatile("cpsid i");
    for (;;) {
        __asm volatile("wfi");
    }
}
