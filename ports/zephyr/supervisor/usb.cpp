// The USB device of the port: the configuration boot.py chose (console,
// data channel, the VELORDISK drive, HID), the bus-event callback, the
// disk-access functions through which the mass-storage class reaches the
// drive, and the HID callbacks.
//
// The disk functions run in the mass-storage thread. They write through the
// FAT glue and the flash device (whose mutex orders them against the main
// thread) but never touch the FAT layer's volume state: when the host
// writes sectors the main thread may hold in the volume's sector window,
// they mark them, and the main thread reloads its window from the drive
// between its own operations (a background callback).
#include "supervisor/usb.h"

#include <cerrno>
#include <cstring>

#include <zephyr/device.h>
#include <zephyr/devicetree.h>
#include <zephyr/kernel.h>
#include <zephyr/storage/disk_access.h>
#include <zephyr/usb/class/usbd_hid.h>
#include <zephyr/usb/class/usbd_msc.h>
#include <zephyr/usb/usbd.h>

#include "extmod/vfs_fat.h"
#include "py/runtime.h"
#include "shared-bindings/microcontroller/__init__.h"
#include "shared-bindings/usb_cdc/Serial.h"
#include "shared-module/usb_cdc/__init__.h"
#include "shared-module/usb_hid/__init__.h"
#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/filesystem.h"
#include "supervisor/shared/reload.h"

USBD_DEVICE_DEFINE(velorin_usbd, DEVICE_DT_GET(DT_NODELABEL(zephyr_udc0)), 0x1209, 0x000C);
USBD_DESC_LANG_DEFINE(velorin_lang);
USBD_DESC_MANUFACTURER_DEFINE(velorin_mfr, "NXP Semiconductors");
USBD_DESC_PRODUCT_DEFINE(velorin_product, "MIMXRT1170-EVK");
USBD_DESC_CONFIG_DEFINE(fs_cfg_desc, "FS Configuration");
USBD_DESC_CONFIG_DEFINE(hs_cfg_desc, "HS Configuration");
// Bus powered, 200 mA.
USBD_CONFIGURATION_DEFINE(velorin_fs_config, 0, 100, &fs_cfg_desc);
USBD_CONFIGURATION_DEFINE(velorin_hs_config, 0, 100, &hs_cfg_desc);

USBD_DEFINE_MSC_LUN(velordisk, "VELORDISK", "Zephyr", "FlashDisk", "0.00");

namespace {

volatile bool usb_configured;
// The mass-storage side holds the drive's USB lock.
bool locked;
// The host wrote filesystem content since its last sync.
volatile bool content_write;

// ---- The FAT layer's window after host writes --------------------------------

constexpr int STALE_RANGES = 4;
uint32_t stale_first[STALE_RANGES];
uint32_t stale_count[STALE_RANGES];
int n_stale;
bool stale_all;
background_callback_t window_callback;

// On the main thread, between FAT operations: when the window holds a
// sector the host wrote, load it again from the drive (the host's data
// wins, as it does for the rest of the drive).
void refresh_window(void *unused) {
    (void)unused;
    common_hal_mcu_disable_interrupts();
    bool all = stale_all;
    int n = n_stale;
    uint32_t first[STALE_RANGES], count[STALE_RANGES];
    for (int i = 0; i < n; i++) {
        first[i] = stale_first[i];
        count[i] = stale_count[i];
    }
    n_stale = 0;
    stale_all = false;
    common_hal_mcu_enable_interrupts();
    fs_user_mount_t *vfs = filesystem_velordisk();
    if (vfs == nullptr || vfs->fatfs.fs_type == 0 || vfs->fatfs.winsect == 0xFFFFFFFFu) {
        return;
    }
    uint32_t w = vfs->fatfs.winsect;
    bool hit = all;
    for (int i = 0; i < n && !hit; i++) {
        hit = w >= first[i] && w - first[i] < count[i];
    }
    if (!hit) {
        return;
    }
    if (disk_read(vfs, vfs->fatfs.win, w, 1) == RES_OK) {
        vfs->fatfs.win_dirty = 0;
    } else {
        vfs->fatfs.winsect = 0xFFFFFFFFu;
    }
}

// In the mass-storage thread: every sector of the write is noted (not only
// the first), and the main thread looks at its window soon.
void mark_stale(uint32_t first, uint32_t count) {
    common_hal_mcu_disable_interrupts();
    if (n_stale < STALE_RANGES) {
        stale_first[n_stale] = first;
        stale_count[n_stale] = count;
        n_stale++;
    } else {
        stale_all = true;
    }
    common_hal_mcu_enable_interrupts();
    background_callback_add(&window_callback, refresh_window, nullptr);
}

// ---- Disk access ("VELORDISK") -----------------------------------------------

int velordisk_init(disk_info *disk) {
    (void)disk;
    printk("Initializing disk\n");
    return 0;
}

int velordisk_status(disk_info *disk) {
    (void)disk;
    fs_user_mount_t *vfs = filesystem_velordisk();
    if (vfs == nullptr) {
        printk("Status: No media\n");
        return DISK_STATUS_NOMEDIA;
    }
    if (!filesystem_is_writable_by_usb(vfs)) {
        printk("Status: Read-only\n");
        return DISK_STATUS_WR_PROTECT;
    }
    if (!locked) {
        if (!blockdev_lock(vfs)) {
            printk("Status: Locked\n");
            return DISK_STATUS_WR_PROTECT;
        }
        locked = true;
    }
    return DISK_STATUS_OK;
}

bool in_range(fs_user_mount_t *vfs, uint32_t first, uint32_t count) {
    uint32_t sectors = 0;
    if (disk_ioctl(vfs, FAT_DISK_SECTOR_COUNT, &sectors) != RES_OK) {
        return false;
    }
    return first <= sectors && count <= sectors - first;
}

int velordisk_read(disk_info *disk, uint8_t *data_buf, uint32_t start_sector, uint32_t num_sector) {
    (void)disk;
    fs_user_mount_t *vfs = filesystem_velordisk();
    if (vfs == nullptr || !in_range(vfs, start_sector, num_sector)) {
        return -EIO;
    }
    // A flash error reaches the host as an I/O error, not as data.
    return disk_read(vfs, data_buf, start_sector, num_sector) == RES_OK ? 0 : -EIO;
}

int velordisk_write(disk_info *disk, const uint8_t *data_buf, uint32_t start_sector, uint32_t num_sector) {
    (void)disk;
    autoreload_suspend(AUTORELOAD_SUSPEND_USB);
    fs_user_mount_t *vfs = filesystem_velordisk();
    if (vfs == nullptr || !in_range(vfs, start_sector, num_sector)) {
        return -EIO;
    }
    // The arbitration decides, whatever the host made of the write protection.
    if (!filesystem_is_writable_by_usb(vfs)) {
        return -EROFS;
    }
    if (disk_write(vfs, data_buf, start_sector, num_sector) != RES_OK) {
        return -EIO;
    }
    mark_stale(start_sector, num_sector);
    // Content is anything from the first FAT on (not the boot record or the
    // reserved sectors alone).
    if (vfs->fatfs.fs_type != 0 && num_sector > 0 && start_sector + num_sector - 1 >= vfs->fatfs.fatbase) {
        content_write = true;
    }
    return 0;
}

int velordisk_ioctl(disk_info *disk, uint8_t cmd, void *buff) {
    (void)disk;
    fs_user_mount_t *vfs = filesystem_velordisk();
    switch (cmd) {
        case DISK_IOCTL_GET_SECTOR_COUNT:
        case DISK_IOCTL_GET_SECTOR_SIZE:
            if (vfs == nullptr) {
                return -EIO;
            }
            return disk_ioctl(vfs, cmd == DISK_IOCTL_GET_SECTOR_COUNT ? FAT_DISK_SECTOR_COUNT : FAT_DISK_SECTOR_SIZE,
                              buff) == RES_OK
                       ? 0
                       : -EIO;
        case DISK_IOCTL_CTRL_SYNC: {
            int err = 0;
            if (vfs != nullptr && disk_ioctl(vfs, FAT_DISK_SYNC, nullptr) != RES_OK) {
                err = -EIO;
            }
            autoreload_resume(AUTORELOAD_SUSPEND_USB);
            if (content_write) {
                autoreload_trigger();
                content_write = false;
            }
            return err;
        }
        default:
            printk("Unsupported disk ioctl %02x\n", cmd);
            return -ENOTSUP;
    }
}

const disk_operations velordisk_ops = {velordisk_init, velordisk_status, velordisk_read, velordisk_write,
                                       velordisk_ioctl};
disk_info velordisk_disk = {nullptr, "VELORDISK", &velordisk_ops, nullptr, 0};

// ---- HID callbacks -------------------------------------------------------------

void hid_iface_ready(const device *dev, const bool ready) {
    (void)dev;
    hid_interface_ready = ready;
}

void hid_set_protocol(const device *dev, const uint8_t protocol) {
    (void)dev;
    hid_boot_device_requested = protocol == HID_PROTOCOL_BOOT;
}

int hid_set_report(const device *dev, const uint8_t type, const uint8_t id, const uint16_t len,
                   const uint8_t *const buf) {
    (void)dev;
    return usb_hid_set_report(type, id, buf, len);
}

int hid_get_report(const device *dev, const uint8_t type, const uint8_t id, const uint16_t len, uint8_t *const buf) {
    (void)dev;
    return usb_hid_get_report(type, id, buf, len);
}

const hid_device_ops hid_ops = {hid_iface_ready, hid_get_report, hid_set_report, nullptr, nullptr, hid_set_protocol,
                                nullptr, nullptr};

// ---- Bus events ---------------------------------------------------------------

void _msg_cb(usbd_context *const ctx, const usbd_msg *const msg) {
    switch (msg->type) {
        case USBD_MSG_VBUS_READY:
            usb_configured = false;
            if (usbd_can_detect_vbus(ctx)) {
                usbd_enable(ctx);
            }
            break;
        case USBD_MSG_VBUS_REMOVED:
            usb_configured = false;
            if (usbd_can_detect_vbus(ctx)) {
                usbd_disable(ctx);
            }
            break;
        case USBD_MSG_RESET:
            usb_configured = false;
            break;
        case USBD_MSG_CONFIGURATION:
            usb_configured = msg->status != 0;
            break;
        default:
            break;
    }
}

// Registers the instances boot.py chose into one speed's configuration.
void register_classes(usbd_speed speed, bool console, bool data, bool hid) {
    if (console) {
        usbd_register_class(&velorin_usbd, "cdc_acm_0", speed, 1);
    }
    if (data) {
        usbd_register_class(&velorin_usbd, "cdc_acm_1", speed, 1);
    }
    usbd_register_class(&velorin_usbd, "msc_0", speed, 1);
    if (hid) {
        usbd_register_class(&velorin_usbd, "hid_0", speed, 1);
    }
}

// The receive buffers live as long as the USB device (the whole run), so
// they are static rather than blocks in the RAM the programs' heaps use.
uint8_t console_rx[USB_CDC_RX_BUFFER_SIZE];
uint8_t data_rx[USB_CDC_RX_BUFFER_SIZE];

void make_serial(usb_cdc_serial_obj_t *obj, const device *dev, bool console) {
    common_hal_usb_cdc_serial_construct(obj, dev, USB_CDC_RX_BUFFER_SIZE, console ? console_rx : data_rx, console);
}

}  // namespace

void usb_init() {
    int err = usbd_add_descriptor(&velorin_usbd, &velorin_lang);
    if (err != 0) {
        printk("Failed to initialize language descriptor (%d)\n", err);
        return;
    }
    err = usbd_add_descriptor(&velorin_usbd, &velorin_mfr);
    if (err != 0) {
        printk("Failed to initialize manufacturer descriptor (%d)\n", err);
        return;
    }
    err = usbd_add_descriptor(&velorin_usbd, &velorin_product);
    if (err != 0) {
        printk("Failed to initialize product descriptor (%d)\n", err);
        return;
    }

    bool console = usb_cdc_console_enabled();
    bool data = usb_cdc_data_enabled();
    if (console) {
        make_serial(&usb_cdc_console_obj, DEVICE_DT_GET(DT_NODELABEL(cdc_acm_uart0)), true);
    }
    if (data) {
        make_serial(&usb_cdc_data_obj, DEVICE_DT_GET(DT_NODELABEL(cdc_acm_uart1)), false);
    }
    usb_cdc_publish(console && usb_cdc_console_obj.inited, data && usb_cdc_data_obj.inited);

    err = disk_access_register(&velordisk_disk);
    if (err != 0) {
        printk("Failed to register disk access %d\n", err);
        return;
    }

    const device *hid_dev = DEVICE_DT_GET(DT_NODELABEL(hid_dev_0));
    bool hid = num_hid_devices > 0 && device_is_ready(hid_dev);
    if (usbd_caps_speed(&velorin_usbd) == USBD_SPEED_HS) {
        usbd_add_configuration(&velorin_usbd, USBD_SPEED_HS, &velorin_hs_config);
        register_classes(USBD_SPEED_HS, console, data, hid);
        usbd_device_set_code_triple(&velorin_usbd, USBD_SPEED_HS, USB_BCC_MISCELLANEOUS, 0x02, 0x01);
    }
    usbd_add_configuration(&velorin_usbd, USBD_SPEED_FS, &velorin_fs_config);
    register_classes(USBD_SPEED_FS, console, data, hid);
    usbd_device_set_code_triple(&velorin_usbd, USBD_SPEED_FS, USB_BCC_MISCELLANEOUS, 0x02, 0x01);

    usbd_self_powered(&velorin_usbd, false);
    usbd_msg_register_cb(&velorin_usbd, _msg_cb);
    if (hid) {
        size_t len;
        uint8_t *descriptor = usb_hid_build_report_descriptor(&len);
        if (descriptor != nullptr) {
            hid_device_register(hid_dev, descriptor, (uint16_t)len, &hid_ops);
        }
    }
    err = usbd_init(&velorin_usbd);
    if (err != 0) {
        printk("Failed to initialize device support (%d)\n", err);
        return;
    }
    if (!usbd_can_detect_vbus(&velorin_usbd)) {
        err = usbd_enable(&velorin_usbd);
        if (err != 0) {
            printk("Failed to enable device support (%d)\n", err);
        }
    }
}

bool usb_connected() {
    return usb_configured && !usbd_is_suspended(&velorin_usbd);
}

void usb_disconnect() {
}

void usb_drive_changed() {
    usbd_msc_medium_changed();
}

// The port the device started with (later choices wait for the next start).
void *usb_cdc_serial_get_console() {
    return usb_cdc_console_obj.inited ? &usb_cdc_console_obj : nullptr;
}

void usb_setup_defaults() {
    usb_cdc_set_defaults();
    usb_hid_set_defaults();
}
