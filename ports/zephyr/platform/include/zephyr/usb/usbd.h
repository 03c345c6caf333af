// The USB device stack: a device context with its descriptors and
// configurations, class instances registered into configurations by name,
// and messages about bus events for the application. Names and behaviour
// follow the operating system's device stack ("usbd"); the implementation
// is this platform's own (ports/zephyr/platform/usb/), with the chapter-9
// control pipe, the CDC ACM, mass-storage and HID classes, over the board's
// device controller.
#pragma once

#include <cstddef>
#include <cstdint>

#include <zephyr/device.h>
#include <zephyr/usb/usb_ch9.h>

// The device release the stack puts in the device descriptor: the kernel's
// version (4.4).
#define USB_BCD_DRN 0x0404u

enum usbd_speed {
    USBD_SPEED_UNKNOWN = 0,
    USBD_SPEED_FS = 1,
    USBD_SPEED_HS = 2,
};

// What a string descriptor node stands for.
enum usbd_str_desc_utype {
    USBD_DUT_STRING_LANG = 0,
    USBD_DUT_STRING_MANUFACTURER,
    USBD_DUT_STRING_PRODUCT,
    USBD_DUT_STRING_SERIAL_NUMBER,
    USBD_DUT_STRING_CONFIG,
    USBD_DUT_STRING_INTERFACE,
};

// A string descriptor: the language list or an ASCII text sent as UTF-16.
struct usbd_desc_node {
    usbd_desc_node *next;
    const char *text;   // null for the language list
    uint8_t utype;      // usbd_str_desc_utype
    uint8_t idx;        // its index, given when the node is added
    bool added;
};

#define USBD_DESC_LANG_DEFINE(name) usbd_desc_node name = {nullptr, nullptr, USBD_DUT_STRING_LANG, 0, false}
#define USBD_DESC_STRING_DEFINE(name, text, utype) usbd_desc_node name = {nullptr, (text), (utype), 0, false}
#define USBD_DESC_MANUFACTURER_DEFINE(name, text) USBD_DESC_STRING_DEFINE(name, text, USBD_DUT_STRING_MANUFACTURER)
#define USBD_DESC_PRODUCT_DEFINE(name, text) USBD_DESC_STRING_DEFINE(name, text, USBD_DUT_STRING_PRODUCT)
#define USBD_DESC_CONFIG_DEFINE(name, text) USBD_DESC_STRING_DEFINE(name, text, USBD_DUT_STRING_CONFIG)

struct usbd_class_data;

// A configuration: its attributes, maximum power (2 mA units), string and
// the class instances registered into it.
#define USBD_MAX_CLASSES 8
struct usbd_config_node {
    usbd_config_node *next;
    uint8_t attributes;
    uint8_t max_power;
    usbd_desc_node *str_desc_nd;
    uint8_t value;  // bConfigurationValue, given when added
    bool added;
    uint8_t n_classes;
    usbd_class_data *classes[USBD_MAX_CLASSES];
};

#define USBD_CONFIGURATION_DEFINE(name, attrib, power, desc_nd) \
    usbd_config_node name = {nullptr, (uint8_t)(USB_SCD_RESERVED | (attrib)), (power), (desc_nd), 0, false, 0, {}}

enum usbd_msg_type {
    USBD_MSG_VBUS_READY,
    USBD_MSG_VBUS_REMOVED,
    USBD_MSG_RESUME,
    USBD_MSG_SUSPEND,
    USBD_MSG_RESET,
    USBD_MSG_UDC_ERROR,
    USBD_MSG_STACK_ERROR,
    USBD_MSG_CDC_ACM_LINE_CODING,
    USBD_MSG_CDC_ACM_CONTROL_LINE_STATE,
    USBD_MSG_CONFIGURATION,
};

struct usbd_msg {
    usbd_msg_type type;
    union {
        int status;          // USBD_MSG_CONFIGURATION: the configuration value
        const device *dev;   // the CDC ACM messages: the UART device
    };
};

struct usbd_context;
typedef void (*usbd_msg_cb_t)(usbd_context *const ctx, const usbd_msg *const msg);

// Per speed: the configurations and the device's class triple.
struct usbd_speed_data {
    usbd_config_node *configs;
    uint8_t n_configs;
    uint8_t code_class, code_subclass, code_protocol;
};

struct usbd_context {
    const char *name;
    const device *udc;
    uint16_t vid, pid, bcd_device;
    usbd_speed_data speeds[3];  // indexed by usbd_speed
    usbd_desc_node *strings;    // in index order
    uint8_t n_strings;
    bool self_powered;
    usbd_msg_cb_t msg_cb;
    // Stack state.
    bool initialized;
    bool enabled;
    volatile bool suspended;
    volatile uint8_t configuration;  // selected configuration value, 0 = none
    volatile uint8_t address;
    bool remote_wakeup;
    uint8_t n_ifaces;        // interfaces claimed by the classes
    uint16_t ep_in_used;     // endpoint numbers claimed, bit per number
    uint16_t ep_out_used;
};

#define USBD_DEVICE_DEFINE(device_name, udc_dev, vid_, pid_) \
    usbd_context device_name = {#device_name, (udc_dev), (vid_), (pid_), USB_BCD_DRN, {}, nullptr, 0, false, nullptr}

int usbd_add_descriptor(usbd_context *uds_ctx, usbd_desc_node *dn);
// USBD_SPEED_HS when the controller can run at high speed.
usbd_speed usbd_caps_speed(usbd_context *uds_ctx);
int usbd_add_configuration(usbd_context *uds_ctx, usbd_speed speed, usbd_config_node *cd);
// Registers the class instance called name into configuration cfg of speed.
int usbd_register_class(usbd_context *uds_ctx, const char *name, usbd_speed speed, uint8_t cfg);
int usbd_device_set_code_triple(usbd_context *uds_ctx, usbd_speed speed, uint8_t base_class, uint8_t subclass,
                                uint8_t protocol);
int usbd_self_powered(usbd_context *uds_ctx, bool status);
int usbd_msg_register_cb(usbd_context *uds_ctx, usbd_msg_cb_t cb);
int usbd_init(usbd_context *uds_ctx);
bool usbd_can_detect_vbus(usbd_context *uds_ctx);
int usbd_enable(usbd_context *uds_ctx);
int usbd_disable(usbd_context *uds_ctx);
bool usbd_is_suspended(usbd_context *uds_ctx);

// The device controller of the board.
extern const device z_device_dt_label_zephyr_udc0;
