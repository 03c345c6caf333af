// The block-device adapter: lets a filesystem read and write a native block
// device (the flash, through its native functions) or a Python object with
// readblocks/writeblocks/ioctl methods (or the older sync/count pair).
//
// The filesystem library calls in here in the middle of its operations, so an
// exception raised by a Python device must not unwind through it: it is
// caught, the call reports a failure, and the exception is kept in the
// device record until the binding raises it after the library returned.
#include <cstring>

#include "extmod/vfs.h"
#include "py/moderrno.h"
#include "py/objarray.h"
#include "py/objint.h"
#include "py/runtime.h"

void vx_vfs_blockdev_init(vx_vfs_blockdev_t *self, vx_obj_t bdev) {
    self->pending_exception = VX_OBJ_NULL;
    const vx_vfs_blockdev_proto_t *proto =
        static_cast<const vx_vfs_blockdev_proto_t *>(vx_proto_get(VX_QSTR_protocol_blockdev, bdev));
    if (proto != nullptr) {
        self->flags |= BDEV_NATIVE | BDEV_HAS_IOCTL;
        void *device = VX_OBJ_TO_PTR<void>(bdev);
        self->readblocks[0] = vx_const_none;
        self->readblocks[1] = VX_OBJ_FROM_PTR(device);
        self->readblocks[2] = reinterpret_cast<vx_obj_t>(proto->read);
        self->writeblocks[0] = vx_const_none;
        self->writeblocks[1] = VX_OBJ_FROM_PTR(device);
        self->writeblocks[2] = reinterpret_cast<vx_obj_t>(proto->write);
        self->u.ioctl[0] = vx_const_none;
        self->u.ioctl[1] = VX_OBJ_FROM_PTR(device);
        self->u.ioctl[2] = reinterpret_cast<vx_obj_t>(proto->ioctl);
        return;
    }
    vx_load_method(bdev, VX_QSTR_readblocks, self->readblocks);
    vx_load_method_maybe(bdev, VX_QSTR_writeblocks, self->writeblocks);
    vx_load_method_maybe(bdev, VX_QSTR_ioctl, self->u.ioctl);
    if (self->u.ioctl[0] != VX_OBJ_NULL) {
        self->flags |= BDEV_HAS_IOCTL;
    } else {
        vx_load_method_maybe(bdev, VX_QSTR_sync, self->u.old.sync);
        vx_load_method(bdev, VX_QSTR_count, self->u.old.count);
    }
    self->pending_exception = VX_OBJ_NULL;
}

// Calls a Python method pair with n_args arguments already in place after it,
// catching any exception into the device record. Null when it raised.
static vx_obj_t call_protected(vx_vfs_blockdev_t *self, vx_obj_t *meth, size_t n_args) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        vx_obj_t ret = vx_call_method_n_kw(n_args, 0, meth);
        nlr_pop();
        return ret;
    }
    if (self->pending_exception == VX_OBJ_NULL) {
        self->pending_exception = VX_OBJ_FROM_PTR(nlr.ret_val);
    }
    return VX_OBJ_NULL;
}

// A Python device's readblocks/writeblocks result: None is success, a
// positive integer counts as EINVAL, zero or a negative error is passed on.
static int python_result(vx_obj_t ret) {
    if (ret == VX_OBJ_NULL) {
        return -VX_EIO;
    }
    if (ret == vx_const_none) {
        return 0;
    }
    vx_int_t v;
    if (!vx_obj_get_int_maybe(ret, &v)) {
        return -VX_EINVAL;
    }
    return v > 0 ? -VX_EINVAL : (int)v;
}

// readblocks(block, buf) or writeblocks(block, buf) with a writable view of
// count blocks over buf.
static int python_block_call(vx_vfs_blockdev_t *self, vx_obj_t *meth, size_t block_num, size_t num_blocks,
                             const uint8_t *buf) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        meth[2] = vx_obj_new_int_from_uint(block_num);
        meth[3] = vx_obj_new_bytearray_by_ref(num_blocks * self->block_size, const_cast<uint8_t *>(buf));
        nlr_pop();
    } else {
        if (self->pending_exception == VX_OBJ_NULL) {
            self->pending_exception = VX_OBJ_FROM_PTR(nlr.ret_val);
        }
        return -VX_EIO;
    }
    int res = python_result(call_protected(self, meth, 2));
    meth[2] = meth[3] = VX_OBJ_NULL;  // the view must not outlive the call
    return res;
}

int vx_vfs_blockdev_read(vx_vfs_blockdev_t *self, size_t block_num, size_t num_blocks, uint8_t *buf) {
    if (self->flags & BDEV_NATIVE) {
        vx_vfs_blockdev_read_t f = reinterpret_cast<vx_vfs_blockdev_read_t>(self->readblocks[2]);
        return f(reinterpret_cast<void *>(self->readblocks[1]), buf, (uint32_t)block_num, (uint32_t)num_blocks);
    }
    return python_block_call(self, self->readblocks, block_num, num_blocks, buf);
}

int vx_vfs_blockdev_write(vx_vfs_blockdev_t *self, size_t block_num, size_t num_blocks, const uint8_t *buf) {
    if (self->writeblocks[0] == VX_OBJ_NULL) {
        return -VX_EROFS;
    }
    if (self->flags & BDEV_NATIVE) {
        vx_vfs_blockdev_write_t f = reinterpret_cast<vx_vfs_blockdev_write_t>(self->writeblocks[2]);
        return f(reinterpret_cast<void *>(self->writeblocks[1]), buf, (uint32_t)block_num, (uint32_t)num_blocks);
    }
    return python_block_call(self, self->writeblocks, block_num, num_blocks, buf);
}

vx_obj_t vx_vfs_blockdev_ioctl(vx_vfs_blockdev_t *self, uintptr_t cmd, uintptr_t arg) {
    if (self->flags & BDEV_HAS_IOCTL) {
        if (self->flags & BDEV_NATIVE) {
            vx_vfs_blockdev_ioctl_t f = reinterpret_cast<vx_vfs_blockdev_ioctl_t>(self->u.ioctl[2]);
            size_t out = 0;
            if (!f(reinterpret_cast<void *>(self->u.ioctl[1]), cmd, arg, &out)) {
                return vx_const_none;
            }
            return vx_obj_new_int_from_uint(out);
        }
        self->u.ioctl[2] = VX_OBJ_NEW_SMALL_INT(cmd);
        self->u.ioctl[3] = VX_OBJ_NEW_SMALL_INT(arg);
        return call_protected(self, self->u.ioctl, 2);
    }
    switch (cmd) {
        case VX_BLOCKDEV_IOCTL_SYNC:
            if (self->u.old.sync[0] != VX_OBJ_NULL) {
                vx_obj_t meth[2] = {self->u.old.sync[0], self->u.old.sync[1]};
                if (call_protected(self, meth, 0) == VX_OBJ_NULL) {
                    return VX_OBJ_NULL;
                }
            }
            return vx_const_none;
        case VX_BLOCKDEV_IOCTL_BLOCK_COUNT: {
            vx_obj_t meth[2] = {self->u.old.count[0], self->u.old.count[1]};
            return call_protected(self, meth, 0);
        }
        default:
            return vx_const_none;
    }
}

void vx_vfs_blockdev_raise_pending(vx_vfs_blockdev_t *self) {
    vx_obj_t exc = self->pending_exception;
    if (exc != VX_OBJ_NULL) {
        self->pending_exception = VX_OBJ_NULL;
        nlr_raise(exc);
    }
}
