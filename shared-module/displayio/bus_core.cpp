// The display-bus record and the address window.
#include "shared-module/displayio/bus_core.h"

#include "py/gc.h"
#include "py/runtime.h"

// Fills in the record that ties a bus object to a panel controller's addressing scheme, and
// programs the controller's address window through it. Bus access goes through function pointers
// picked by displayio_display_bus_set_kind, so construct has to succeed before the other functions
// are used. Setting a region turns a rectangle with exclusive far edges into inclusive controller
// addresses, then sends the column window followed by the row window, each in transactions of its
// own. A window whose transaction cannot begin is skipped, and the caller is not told.
void displayio_display_bus_construct(displayio_display_bus_t *self, vx_obj_t bus, uint16_t ram_width,
                                     uint16_t ram_height, int16_t colstart, int16_t rowstart, uint16_t column_command,
                                     uint16_t row_command, uint16_t set_current_column_command,
                                     uint16_t set_current_row_command, bool data_as_commands,
                                     bool always_toggle_chip_select, bool SH1107_addressing,
                                     bool address_little_endian) {
    self->ram_width = ram_width;
    self->ram_height = ram_height;
    self->colstart = colstart;
    self->rowstart = rowstart;
    self->column_command = column_command;
    self->row_command = row_command;
    self->set_current_column_command = set_current_column_command;
    self->set_current_row_command = set_current_row_command;
    self->data_as_commands = data_as_commands;
    self->always_toggle_chip_select = always_toggle_chip_select;
    self->SH1107_addressing = SH1107_addressing;
    self->address_little_endian = address_little_endian;
    if (!displayio_display_bus_set_kind(self, bus)) {
        vx_raise_ValueError(VX_ERROR_TEXT("Unsupported display bus type"));
    }
    // Neither kind known to displayio_display_bus_set_kind assigns flush, so it is cleared here;
    // displayio_display_bus_flush then does nothing until something sets it.
    self->flush = nullptr;
}

// Goes straight through the function pointer, so the record must have been given a bus first.
bool displayio_display_bus_is_free(displayio_display_bus_t *self) {
    return self->bus_free(self->bus);
}

bool displayio_display_bus_begin_transaction(displayio_display_bus_t *self) {
    // A record whose bus is null, None or not an object at all reports false here, so callers
    // leave the bus alone and no function pointer is used.
    if (self->bus == VX_OBJ_NULL || vx_obj_is_type(self->bus, &vx_type_NoneType) || !vx_obj_is_obj(self->bus)) {
        return false;
    }
    return self->begin_transaction(self->bus);
}

void displayio_display_bus_end_transaction(displayio_display_bus_t *self) {
    self->end_transaction(self->bus);
}

void displayio_display_bus_flush(displayio_display_bus_t *self) {
    if (self->flush != nullptr) {
        self->flush(self->bus);
    }
}

void displayio_display_bus_collect_ptrs(displayio_display_bus_t *self) {
    self->collect_ptrs(self->bus);
}

// Writes the window's coordinates for one axis into data (after the command
// byte when the command travels in the same buffer); returns the length.
static uint8_t coordinates(uint8_t *data, uint16_t ram_size, uint16_t lo, uint16_t hi, bool little_endian) {
    // RAM larger than 255 on this axis takes two bytes per coordinate, high byte first: the window
    // 0 to 319 becomes 00 00 01 3F.
    if (ram_size > 255) {
        // Swapping the halves first lets the same stores below put the low byte first: 319 is
        // 0x013F, becomes 0x3F01 and leaves as 3F 01.
        if (little_endian) {
            lo = (uint16_t)((lo >> 8) | (lo << 8));
            hi = (uint16_t)((hi >> 8) | (hi << 8));
        }
        data[0] = (uint8_t)(lo >> 8);
        data[1] = (uint8_t)lo;
        data[2] = (uint8_t)(hi >> 8);
        data[3] = (uint8_t)hi;
        return 4;
    }
    data[0] = (uint8_t)lo;
    data[1] = (uint8_t)hi;
    return 2;
}

// One window command: the command byte and the coordinates, in one buffer of
// commands or as a command then data; then the cursor command, when there
// is one, with the first half of the coordinates. With page addressing the
// coordinates are themselves the commands.
static void send_window(displayio_display_bus_t *self, uint16_t command, uint16_t cursor_command,
                        const uint8_t *coords, uint8_t coords_length, display_chip_select_behavior_t chip_select) {
    if (!displayio_display_bus_begin_transaction(self)) {
        return;
    }
    // Room for the command byte and at most four coordinate bytes.
    uint8_t data[5];
    if (self->SH1107_addressing) {
        self->send(self->bus, DISPLAY_COMMAND, chip_select, coords, coords_length);
    } else if (self->data_as_commands) {
        data[0] = (uint8_t)command;
        for (uint8_t i = 0; i < coords_length; i++) {
            data[1 + i] = coords[i];
        }
        self->send(self->bus, DISPLAY_COMMAND, chip_select, data, 1u + coords_length);
    } else {
        data[0] = (uint8_t)command;
        self->send(self->bus, DISPLAY_COMMAND, CHIP_SELECT_UNTOUCHED, data, 1);
        self->send(self->bus, DISPLAY_DATA, chip_select, coords, coords_length);
    }
    displayio_display_bus_end_transaction(self);
    if (cursor_command != NO_COMMAND) {
        if (!displayio_display_bus_begin_transaction(self)) {
            return;
        }
        uint8_t c = (uint8_t)cursor_command;
        self->send(self->bus, DISPLAY_COMMAND, chip_select, &c, 1);
        // coords holds the start and then the end, so half its length is the start alone: 2 bytes
        // of 4, or 1 of 2.
        self->send(self->bus, DISPLAY_DATA, chip_select, coords, coords_length / 2u);
        displayio_display_bus_end_transaction(self);
    }
}

void displayio_display_bus_set_region_to_update(displayio_display_bus_t *self, displayio_display_core_t *core,
                                                const displayio_area_t *area) {
    // The offsets move the area into controller RAM addresses: with colstart 2, x 0 is sent as
    // column 2.
    uint16_t x1 = (uint16_t)(area->x1 + self->colstart);
    uint16_t x2 = (uint16_t)(area->x2 + self->colstart);
    uint16_t y1 = (uint16_t)(area->y1 + self->rowstart);
    uint16_t y2 = (uint16_t)(area->y2 + self->rowstart);
    const _displayio_colorspace_t *cs = &core->colorspace;
    if (cs->depth < 8 && cs->depth > 0) {
        // Below 8 bits per pixel one address covers ppc pixels along the packed axis, so only that
        // axis is divided. At depth 1 with one byte per cell ppc is 8, and rows 16 to 32 become 2
        // to 4. The division truncates, so only edges on multiples of ppc come through exactly.
        uint16_t ppc = (uint16_t)((8 / cs->depth) * (cs->bytes_per_cell > 0 ? cs->bytes_per_cell : 1));
        if (cs->pixels_in_byte_share_row) {
            x1 /= ppc;
            x2 /= ppc;
        } else {
            y1 /= ppc;
            y2 /= ppc;
        }
    }
    // The area's far edges are exclusive but the window's are inclusive. This has to follow the
    // division: rows 2 to 4 from the example above become 2 to 3.
    x2 -= 1;
    y2 -= 1;
    display_chip_select_behavior_t chip_select =
        (self->data_as_commands || self->always_toggle_chip_select) ? CHIP_SELECT_TOGGLE_EVERY_BYTE
                                                                    : CHIP_SELECT_UNTOUCHED;
    uint8_t coords[4];
    uint8_t n;
    if (self->SH1107_addressing) {
        // The column start travels as two commands, high four bits marked with 0x10 and then the
        // low four: 0x25 gives 0x12 and 0x05. The end of the range is not sent in this mode.
        coords[0] = (uint8_t)(((x1 & 0xff) >> 4) | 0x10);
        coords[1] = (uint8_t)(x1 & 0x0f);
        n = 2;
    } else {
        n = coordinates(coords, self->ram_width, x1, x2, self->address_little_endian);
    }
    send_window(self, self->column_command, self->set_current_column_command, coords, n, chip_select);
    if (self->SH1107_addressing) {
        // A single byte carries the row start, marked with 0xb0: row address 3 gives 0xb3.
        coords[0] = (uint8_t)((y1 & 0xff) | 0xb0);
        n = 1;
    } else {
        n = coordinates(coords, self->ram_height, y1, y2, self->address_little_endian);
    }
    send_window(self, self->row_command, self->set_current_row_command, coords, n, chip_select);
}
