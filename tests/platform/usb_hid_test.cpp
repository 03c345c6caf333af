// The HID reports the USB side hands over: which device and report a
// SET_REPORT or interrupt OUT transfer lands in (with and without a leading
// report ID), the answer to GET_REPORT, and get_last_received_report's
// once-only result. On a simulated board, with the enabled devices in the
// port heap as usb_hid.enable() makes them.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include <zephyr/kernel.h>

#include "board_fixture.h"
#include "py/gc.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "shared-bindings/usb_hid/__init__.h"
#include "shared-module/usb_hid/Device.h"
#include "shared-module/usb_hid/__init__.h"
#include "supervisor/port.h"

namespace {

alignas(16) char g_heap[32 * 1024];
alignas(8) char g_pystack[2048];

void start_vm() {
    static char top;
    port_init();
    vx_stack_set_top(&top);
    vx_stack_set_limit(16 * 1024);
    vx_pystack_init(g_pystack, g_pystack + sizeof(g_pystack));
    gc_init(g_heap, g_heap + sizeof(g_heap));
    vx_init();
}

std::string hex(const uint8_t *p, size_t n) {
    std::string s;
    char b[4];
    for (size_t i = 0; i < n; i++) {
        snprintf(b, sizeof b, "%02x", p[i]);
        s += b;
    }
    return s;
}

// The keyboard's LED report as Python would see it next: its bytes, or -.
std::string last_led(usb_hid_device_obj_t *kbd) {
    vx_obj_t r = common_hal_usb_hid_device_get_last_received_report(kbd, 1);
    if (r == vx_const_none) {
        return "-";
    }
    vx_buffer_info_t info;
    vx_get_buffer_raise(r, &info, VX_BUFFER_READ);
    return hex(static_cast<const uint8_t *>(info.buf), info.len);
}

struct set_case {
    uint8_t id;
    std::vector<uint8_t> data;
    int result;
    const char *led;  // what the keyboard shows afterwards
};

// Runs SET_REPORT cases against the default devices (keyboard 1 with a
// one-byte output report, mouse 2 and consumer control 3 without) and
// prints one line per case.
int set_report_cases() {
    start_vm();
    usb_hid_set_defaults();
    const set_case cases[] = {
        {1, {0x01}, 0, "01"},        // Num Lock: the byte equal to the ID is the report
        {1, {0x01, 0x02}, 0, "02"},  // a leading copy of the ID is dropped
        {1, {0x05, 0x02}, -EINVAL, "-"},  // one byte too many, no ID in front
        {1, {}, -EINVAL, "-"},
        {0, {0x01, 0x04}, 0, "04"},  // interrupt OUT: the ID comes first
        {0, {0x01}, -EINVAL, "-"},   // the ID alone
        {0, {}, -EINVAL, "-"},
        {2, {0x00}, -EINVAL, "-"},   // the mouse has no output report
        {9, {0x00}, -EINVAL, "-"},   // no such report
        {0, {0x09, 0x00}, -EINVAL, "-"},
    };
    usb_hid_device_obj_t *kbd = &usb_hid_device_keyboard_obj;  // the enabled copy is found through it
    for (const set_case &c : cases) {
        int r = usb_hid_set_report(2, c.id, c.data.data(), (uint16_t)c.data.size());
        std::string led = last_led(kbd);
        printk("%s %d %s\n", hex(c.data.data(), c.data.size()).c_str(), r == c.result, led == c.led ? "ok" : led.c_str());
    }
    // Read once: a second look sees nothing new.
    usb_hid_set_report(2, 1, (const uint8_t *)"\x03", 1);
    std::string first = last_led(kbd);
    printk("once %s %s\n", first.c_str(), last_led(kbd).c_str());
    gc_deinit();
    return 0;
}

TEST(UsbHid, SetReportFindsTheDeviceAndTheReportBytes) {
    board_run_t r = run_board(set_report_cases);
    ASSERT_EQ(r.exit_code, 0) << r.klog;
    EXPECT_EQ(r.klog,
              "01 1 ok\n0102 1 ok\n0502 1 ok\n 1 ok\n0104 1 ok\n01 1 ok\n 1 ok\n00 1 ok\n00 1 ok\n0900 1 ok\n"
              "once 03 -\n");
}

// A device without report IDs (ID 0) and a two-byte output report: a
// transfer of exactly that length is the report; a shorter one reads as
// ID + data and matches nothing.
uint8_t g_id0[] = {0};
uint8_t g_in0[] = {3};
uint8_t g_out0[] = {2};
const uint8_t g_desc0[] = {0x06, 0x00, 0xff, 0x09, 0x01, 0xa1, 0x01, 0xc0};
usb_hid_device_obj_t g_raw;

int report_id_zero() {
    start_vm();
    common_hal_usb_hid_device_construct(&g_raw, g_desc0, sizeof g_desc0, 0xff00, 1, 1, g_id0, g_in0, g_out0);
    g_raw.base.type = usb_hid_device_keyboard_obj.base.type;
    vx_obj_t devs[] = {VX_OBJ_FROM_PTR(&g_raw)};
    common_hal_usb_hid_enable(devs, 1, 0);
    size_t n;
    usb_hid_device_obj_t *bus = usb_hid_active_devices(&n);
    printk("enabled %u\n", (unsigned)n);
    int a = usb_hid_set_report(2, 0, (const uint8_t *)"\x0a\x0b", 2);
    int b = usb_hid_set_report(2, 0, (const uint8_t *)"\x0a", 1);
    printk("set %d %d buffer %s\n", a, b, hex(bus[0].out_report_buffers[0], 2).c_str());
    // GET_REPORT: ID 0 has no ID byte in front; the answer is cut to the
    // request's length; only input and feature reports are asked for.
    bus[0].in_report_buffers[0][0] = 0x11;
    bus[0].in_report_buffers[0][1] = 0x22;
    bus[0].in_report_buffers[0][2] = 0x33;
    uint8_t buf[8] = {};
    int g1 = usb_hid_get_report(1, 0, buf, 8);
    printk("get %d %s\n", g1, hex(buf, g1 > 0 ? (size_t)g1 : 0).c_str());
    int g2 = usb_hid_get_report(1, 0, buf, 2);
    int g3 = usb_hid_get_report(2, 0, buf, 8);
    int g4 = usb_hid_get_report(1, 5, buf, 8);
    printk("short %d output %d missing %d\n", g2, g3 == -ENOTSUP, g4);
    gc_deinit();
    return 0;
}

TEST(UsbHid, ReportIdZeroAndGetReport) {
    board_run_t r = run_board(report_id_zero);
    ASSERT_EQ(r.exit_code, 0) << r.klog;
    EXPECT_EQ(r.klog, "enabled 1\nset 0 -22 buffer 0a0b\nget 3 112233\nshort 2 output 1 missing 0\n");
}

int get_report_with_id() {
    start_vm();
    usb_hid_set_defaults();
    size_t n;
    usb_hid_device_obj_t *bus = usb_hid_active_devices(&n);
    bus[1].in_report_buffers[0][0] = 0x01;  // mouse: left button
    bus[1].in_report_buffers[0][3] = 0xff;
    uint8_t buf[16] = {};
    int a = usb_hid_get_report(1, 2, buf, 16);
    printk("mouse %d %s\n", a, hex(buf, (size_t)a).c_str());
    int b = usb_hid_get_report(1, 2, buf, 2);
    printk("cut %d %s\n", b, hex(buf, (size_t)b).c_str());
    printk("empty %d\n", usb_hid_get_report(1, 2, buf, 0));
    gc_deinit();
    return 0;
}

TEST(UsbHid, GetReportPutsTheIdFirst) {
    board_run_t r = run_board(get_report_with_id);
    ASSERT_EQ(r.exit_code, 0) << r.klog;
    EXPECT_EQ(r.klog, "mouse 5 02010000ff\ncut 2 0201\nempty 0\n");
}

}  // namespace
