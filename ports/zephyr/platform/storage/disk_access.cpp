// The disk-access layer: a list of disks by name, each call passed to the
// disk's own functions. An unknown name is -EINVAL; a disk without the
// function asked for is -ENOTSUP.
#include <zephyr/storage/disk_access.h>

#include <cerrno>
#include <cstring>

#include <zephyr/kernel.h>

namespace {

// Linked through each disk's own next field, so nothing is allocated and a registered disk_info
// must outlive its registration.
disk_info *g_disks;

// Matches by exact, case-sensitive text; a null name finds nothing, so callers answer it like an
// unknown one.
disk_info *find(const char *name) {
    if (name == nullptr) {
        return nullptr;
    }
    for (disk_info *d = g_disks; d != nullptr; d = d->next) {
        if (strcmp(d->name, name) == 0) {
            return d;
        }
    }
    return nullptr;
}

}  // namespace

int disk_access_register(disk_info *disk) {
    if (disk == nullptr || disk->name == nullptr || disk->ops == nullptr) {
        return -EINVAL;
    }
    unsigned key = irq_lock();
    // Checked under the same lock as the insertion, so two callers cannot both add one name. It
    // also stops a disk already listed from being linked to itself.
    if (find(disk->name) != nullptr) {
        irq_unlock(key);
        return -EALREADY;
    }
    disk->next = g_disks;
    g_disks = disk;
    irq_unlock(key);
    return 0;
}

int disk_access_unregister(disk_info *disk) {
    unsigned key = irq_lock();
    // pp is the link leading to the current disk, so removing the first one needs no special case.
    // The match is by address: another disk_info with the same name gives -EINVAL.
    for (disk_info **pp = &g_disks; *pp != nullptr; pp = &(*pp)->next) {
        if (*pp == disk) {
            *pp = disk->next;
            irq_unlock(key);
            return 0;
        }
    }
    irq_unlock(key);
    return -EINVAL;
}

int disk_access_init(const char *pdrv) {
    disk_info *d = find(pdrv);
    if (d == nullptr) {
        return -EINVAL;
    }
    // Init is optional: without one the disk counts as initialised.
    return d->ops->init != nullptr ? d->ops->init(d) : 0;
}

int disk_access_status(const char *pdrv) {
    disk_info *d = find(pdrv);
    if (d == nullptr) {
        return -EINVAL;
    }
    // Without a status function the disk reports OK, not -ENOTSUP.
    return d->ops->status != nullptr ? d->ops->status(d) : DISK_STATUS_OK;
}

int disk_access_read(const char *pdrv, uint8_t *data_buf, uint32_t start_sector, uint32_t num_sector) {
    disk_info *d = find(pdrv);
    if (d == nullptr) {
        return -EINVAL;
    }
    // The sector range is passed on unchecked.
    return d->ops->read != nullptr ? d->ops->read(d, data_buf, start_sector, num_sector) : -ENOTSUP;
}

int disk_access_write(const char *pdrv, const uint8_t *data_buf, uint32_t start_sector, uint32_t num_sector) {
    disk_info *d = find(pdrv);
    if (d == nullptr) {
        return -EINVAL;
    }
    return d->ops->write != nullptr ? d->ops->write(d, data_buf, start_sector, num_sector) : -ENOTSUP;
}

int disk_access_ioctl(const char *pdrv, uint8_t cmd, void *buf) {
    disk_info *d = find(pdrv);
    if (d == nullptr) {
        return -EINVAL;
    }
    // No command is interpreted here.
    return d->ops->ioctl != nullptr ? d->ops->ioctl(d, cmd, buf) : -ENOTSUP;
}
