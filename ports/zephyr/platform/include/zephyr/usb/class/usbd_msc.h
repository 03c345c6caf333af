// The mass-storage class (bulk-only transport, SCSI command set): logical
// units over disks of the disk-access layer, defined by the application.
#pragma once

#include <cstdint>

struct usbd_msc_lun {
    usbd_msc_lun *next;
    const char *disk;
    const char *vendor;    // inquiry: up to 8 characters
    const char *product;   // up to 16
    const char *revision;  // up to 4
};

// Adds a logical unit to the class (at start-up, before the stack runs).
void usbd_msc_add_lun(usbd_msc_lun *lun);

// The medium changed behind the host's back (the device itself wrote it):
// the next command that needs the medium answers with a unit attention, so
// that the host drops what it cached and reads again. Any thread.
void usbd_msc_medium_changed();

#define USBD_DEFINE_MSC_LUN(id, disk_name, t_vendor, t_product, t_revision)                   \
    static usbd_msc_lun usbd_msc_lun_##id = {nullptr, (disk_name), (t_vendor), (t_product), (t_revision)}; \
    static const struct usbd_msc_lun_adder_##id {                                               \
        usbd_msc_lun_adder_##id() { usbd_msc_add_lun(&usbd_msc_lun_##id); }                    \
    } usbd_msc_lun_adder_obj_##id
