// Kernel and driver errors as Python errors.
#include "ports/zephyr/zephyr_error.h"

#include <cerrno>
#include <zephyr/sys/printk.h>

#include "py/runtime.h"

// Looks the code up in a table that affects only the printed text, so a code without an entry
// still ends in the same raise as a listed one.
void raise_zephyr_error(int err) {
    if (err == 0) {
        return;
    }
    // Keys are kept negated, the form in which Zephyr calls return errors, so err is compared as
    // it came.
    static const struct {
        int code;
        const char *name;
    } names[] = {
        {-EIO, "EIO"},
        {-EINVAL, "EINVAL"},
        {-ENOSYS, "ENOSYS"},
        {-EADDRINUSE, "EADDRINUSE"},
        {-EALREADY, "EALREADY"},
        {-EDESTADDRREQ, "EDESTADDRREQ"},
        {-EMSGSIZE, "EMSGSIZE"},
        {-EPROTONOSUPPORT, "EPROTONOSUPPORT"},
        {-EADDRNOTAVAIL, "EADDRNOTAVAIL"},
        {-ENETRESET, "ENETRESET"},
        {-EISCONN, "EISCONN"},
        {-ENOTCONN, "ENOTCONN"},
        {-ENOTSUP, "ENOTSUP"},
    };
    const char *name = nullptr;
    for (const auto &n : names) {
        if (n.code == err) {
            name = n.name;
        }
    }
    if (name != nullptr) {
        printk("%s\n", name);
    } else {
        printk("Zephyr error %d\n", err);
    }
    // Python expects positive errno values, hence the sign change: -EINVAL, which is -22, becomes
    // OSError(22).
    vx_raise_OSError(-err);
}
