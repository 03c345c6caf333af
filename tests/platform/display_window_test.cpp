// The address window a display bus sends before every sub-rectangle: the
// bytes for each way of addressing a panel's RAM, through a recording bus.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "shared-module/displayio/bus_core.h"

namespace {

// Transcript shared by the three recording callbacks below. The bus code calls them in its own
// order and each appends its piece, so one string captures transaction bounds, byte kinds and
// values together. The test clears it before each case.
std::string g_log;

bool rec_begin(vx_obj_t) {
    g_log += "[";
    return true;
}
void rec_end(vx_obj_t) {
    g_log += "]";
}
// C for a command byte or buffer, D for data; * marks chip select toggled
// every byte.
void rec_send(vx_obj_t, display_byte_type_t type, display_chip_select_behavior_t cs, const uint8_t *data,
              uint32_t len) {
    g_log += type == DISPLAY_COMMAND ? " C" : " D";
    if (cs == CHIP_SELECT_TOGGLE_EVERY_BYTE) {
        g_log += "*";
    }
    for (uint32_t i = 0; i < len; i++) {
        char b[4];
        // A colon precedes the first byte and a space each later one. Separator, two hex digits
        // and the NUL fill the four bytes exactly.
        snprintf(b, sizeof b, "%s%02X", i ? " " : ":", data[i]);
        g_log += b;
    }
}

// One row of bus settings, an area and the transcript expected for it. The area's far corner is
// exclusive: x from 0 to 320 is sent as 0 to 319, hex 013F.
struct window_case_t {
    const char *name;
    uint8_t depth;
    bool share_row;
    uint16_t ram;
    int16_t colstart, rowstart;
    uint16_t cursor_column, cursor_row;
    bool data_as_commands, little_endian, sh1107, toggle;
    displayio_area_t area;
    const char *want;
};

// A RAM size of 255 gives one-byte bounds, 296 and 320 two-byte ones. Offsets add to both ends:
// columns 10 to 30 with colstart 2 become 0C to 1F. At depth 1 the packed axis is divided by 8, so
// rows 8 to 32 become pages 1 to 3. Page addressing splits column 40 (hex 28) into 12 and 08, and
// row 16 becomes page 2 in B2.
const window_case_t CASES[] = {
    {"16-bit RAM of 320", 16, true, 320, 0, 0, NO_COMMAND, NO_COMMAND, false, false, false, false,
     {0, 0, 320, 1, nullptr}, "[ C:2A D:00 00 01 3F][ C:2B D:00 00 00 00]"},
    {"little-endian coordinates", 16, true, 320, 0, 0, NO_COMMAND, NO_COMMAND, false, true, false, false,
     {0, 0, 320, 1, nullptr}, "[ C:2A D:00 00 3F 01][ C:2B D:00 00 00 00]"},
    {"single-byte bounds and offsets", 16, true, 255, 2, 1, NO_COMMAND, NO_COMMAND, false, false, false, false,
     {10, 20, 30, 40, nullptr}, "[ C:2A D:0C 1F][ C:2B D:15 28]"},
    {"parameters as commands", 16, true, 255, 0, 0, NO_COMMAND, NO_COMMAND, true, false, false, false,
     {0, 0, 128, 64, nullptr}, "[ C*:2A 00 7F][ C*:2B 00 3F]"},
    {"column-packed pages", 1, false, 255, 0, 0, NO_COMMAND, NO_COMMAND, true, false, false, false,
     {0, 8, 128, 32, nullptr}, "[ C*:2A 00 7F][ C*:2B 01 03]"},
    {"row-packed bytes", 1, true, 255, 0, 0, NO_COMMAND, NO_COMMAND, false, false, false, false,
     {8, 0, 24, 4, nullptr}, "[ C:2A D:01 02][ C:2B D:00 03]"},
    {"page addressing", 1, false, 255, 0, 0, NO_COMMAND, NO_COMMAND, true, false, true, false,
     {40, 16, 104, 24, nullptr}, "[ C*:12 08][ C*:B2]"},
    {"cursor commands", 1, true, 296, 0, 0, 0x4E, 0x4F, false, true, false, false,
     {0, 0, 128, 296, nullptr}, "[ C:44 D:00 00 0F 00][ C:4E D:00 00][ C:45 D:00 00 27 01][ C:4F D:00 00]"},
    {"chip select toggled throughout", 16, true, 320, 0, 0, NO_COMMAND, NO_COMMAND, false, false, false, true,
     {1, 2, 3, 4, nullptr}, "[ C:2A D*:00 01 00 02][ C:2B D*:00 02 00 03]"},
};

TEST(DisplayWindow, BytesOfEveryAddressing) {
    for (const window_case_t &c : CASES) {
        displayio_display_core_t core = {};
        core.colorspace.depth = c.depth;
        core.colorspace.pixels_in_byte_share_row = c.share_row;
        core.colorspace.bytes_per_cell = 1;
        displayio_display_bus_t bus = {};
        // The bus object only has to be some object pointer, since the recorders ignore that
        // argument.
        bus.bus = VX_OBJ_FROM_PTR(&bus);
        bus.begin_transaction = rec_begin;
        bus.end_transaction = rec_end;
        bus.send = rec_send;
        bus.ram_width = bus.ram_height = c.ram;
        bus.colstart = c.colstart;
        bus.rowstart = c.rowstart;
        // Rows with cursor commands use 44 and 45 for the window, the others 2A and 2B, so the
        // transcript shows which command set was sent.
        bus.column_command = c.cursor_column == NO_COMMAND ? 0x2A : 0x44;
        bus.row_command = c.cursor_row == NO_COMMAND ? 0x2B : 0x45;
        bus.set_current_column_command = c.cursor_column;
        bus.set_current_row_command = c.cursor_row;
        bus.data_as_commands = c.data_as_commands;
        bus.address_little_endian = c.little_endian;
        bus.SH1107_addressing = c.sh1107;
        bus.always_toggle_chip_select = c.toggle;
        g_log.clear();
        displayio_display_bus_set_region_to_update(&bus, &core, &c.area);
        // Comparing the whole string also catches a wrong order, a missing transaction end or an
        // extra byte. A mismatch prints the row's name and the loop goes on to the next one.
        EXPECT_EQ(g_log, c.want) << c.name;
    }
}

}  // namespace
