// USB 2.0 chapter 9: the setup packet, the standard requests and the
// standard descriptor codes.
#pragma once

#include <cstdint>

// The fields hold decoded values, not a wire image; filling them through usb_setup_from_bytes
// keeps them right whatever the processor's byte order or the buffer's alignment.
struct usb_setup_packet {
    uint8_t bmRequestType;
    uint8_t bRequest;
    uint16_t wValue;
    uint16_t wIndex;
    uint16_t wLength;
};

// The setup packet from its 8 bytes on the wire (little-endian fields).
inline usb_setup_packet usb_setup_from_bytes(const uint8_t *b) {
    // b must have 8 readable bytes. The bytes 80 06 00 01 00 00 12 00 give wValue 0x0100 and
    // wLength 0x0012, so a request for 18 bytes.
    return {b[0], b[1], (uint16_t)(b[2] | b[3] << 8), (uint16_t)(b[4] | b[5] << 8), (uint16_t)(b[6] | b[7] << 8)};
}

#define USB_REQTYPE_DIR_TO_HOST 0x80u
#define USB_REQTYPE_TYPE_STANDARD 0u
#define USB_REQTYPE_TYPE_CLASS 1u
#define USB_REQTYPE_TYPE_VENDOR 2u
#define USB_REQTYPE_RECIPIENT_DEVICE 0u
#define USB_REQTYPE_RECIPIENT_INTERFACE 1u
#define USB_REQTYPE_RECIPIENT_ENDPOINT 2u
#define USB_REQTYPE_RECIPIENT_OTHER 3u

inline bool usb_reqtype_is_to_host(const usb_setup_packet *s) { return (s->bmRequestType & USB_REQTYPE_DIR_TO_HOST) != 0; }
// The type sits in bits 5 and 6 and comes back shifted down, so compare this result, not
// bmRequestType itself, with the USB_REQTYPE_TYPE_ values. For 0x21 it is 1 (class), the recipient
// is 1 (interface) and the direction is to the device.
inline unsigned usb_reqtype_type(const usb_setup_packet *s) { return (s->bmRequestType >> 5) & 3u; }
inline unsigned usb_reqtype_recipient(const usb_setup_packet *s) { return s->bmRequestType & 0x1fu; }

// Standard requests.
#define USB_SREQ_GET_STATUS 0x00u
#define USB_SREQ_CLEAR_FEATURE 0x01u
#define USB_SREQ_SET_FEATURE 0x03u
#define USB_SREQ_SET_ADDRESS 0x05u
#define USB_SREQ_GET_DESCRIPTOR 0x06u
#define USB_SREQ_SET_DESCRIPTOR 0x07u
#define USB_SREQ_GET_CONFIGURATION 0x08u
#define USB_SREQ_SET_CONFIGURATION 0x09u
#define USB_SREQ_GET_INTERFACE 0x0Au
#define USB_SREQ_SET_INTERFACE 0x0Bu
#define USB_SREQ_SYNCH_FRAME 0x0Cu

// Feature selectors.
#define USB_SFS_ENDPOINT_HALT 0x00u
#define USB_SFS_REMOTE_WAKEUP 0x01u
#define USB_SFS_TEST_MODE 0x02u

// Descriptor types.
#define USB_DESC_DEVICE 0x01u
#define USB_DESC_CONFIGURATION 0x02u
#define USB_DESC_STRING 0x03u
#define USB_DESC_INTERFACE 0x04u
#define USB_DESC_ENDPOINT 0x05u
#define USB_DESC_DEVICE_QUALIFIER 0x06u
#define USB_DESC_OTHER_SPEED 0x07u
#define USB_DESC_INTERFACE_ASSOC 0x0Bu
#define USB_DESC_CS_INTERFACE 0x24u

// Endpoint transfer types.
#define USB_EP_TYPE_CONTROL 0u
#define USB_EP_TYPE_ISO 1u
#define USB_EP_TYPE_BULK 2u
#define USB_EP_TYPE_INTERRUPT 3u

#define USB_EP_DIR_IN 0x80u
// Bit 7 of an endpoint address is the direction and the low four bits are the number: 0x81 is IN
// endpoint 1, 0x01 is OUT endpoint 1.
inline bool usb_ep_is_in(uint8_t ep) { return (ep & USB_EP_DIR_IN) != 0; }
inline unsigned usb_ep_idx(uint8_t ep) { return ep & 0x0fu; }

// Configuration attributes.
#define USB_SCD_RESERVED 0x80u
// USBD_CONFIGURATION_DEFINE adds the reserved bit itself, so passing 0x40 stores 0xC0.
#define USB_SCD_SELF_POWERED 0x40u
#define USB_SCD_REMOTE_WAKEUP 0x20u

// Class codes.
#define USB_BCC_CDC_CONTROL 0x02u
#define USB_BCC_CDC_DATA 0x0Au
#define USB_BCC_MASS_STORAGE 0x08u
#define USB_BCC_HID 0x03u
#define USB_BCC_MISCELLANEOUS 0xEFu
