// Error numbers and their names.
#pragma once

#include "py/obj.h"

// Gives the rest of the program one set of error numbers, plus the lookups that turn a number held
// in an object into a name.
extern const vx_obj_module_t vx_module_errno;

qstr vx_errno_to_str(vx_obj_t errno_val);
const char *vx_common_errno_to_str(vx_obj_t errno_val, char *buf, size_t len);

#define VX_EPERM (1)
#define VX_ENOENT (2)
#define VX_EIO (5)
#define VX_EBADF (9)
#define VX_EAGAIN (11)
#define VX_ENOMEM (12)
#define VX_EACCES (13)
#define VX_EBUSY (16)
#define VX_EEXIST (17)
#define VX_ENODEV (19)
#define VX_ENOTDIR (20)
#define VX_EISDIR (21)
#define VX_EINVAL (22)
#define VX_EMFILE (24)
#define VX_EFBIG (27)
#define VX_ENOSPC (28)
#define VX_EROFS (30)
#define VX_EOPNOTSUPP (95)
#define VX_ECONNRESET (104)
#define VX_ENOBUFS (105)
#define VX_ECONNREFUSED (111)
// From here down the numbers differ from Linux's, where EADDRINUSE is 98, so a raw Linux errno
// can't be compared with them.
#define VX_EADDRINUSE (112)
#define VX_ECONNABORTED (113)
#define VX_ETIMEDOUT (116)
#define VX_EHOSTUNREACH (118)
#define VX_EINPROGRESS (119)
#define VX_EALREADY (120)
#define VX_ENOTCONN (128)
