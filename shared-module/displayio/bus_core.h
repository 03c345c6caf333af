// The display-bus record: the bus object, its kind's operations, the panel
// controller's RAM geometry and the commands that set the address window.
#pragma once

#include "py/obj.h"
#include "shared-module/displayio/display_core.h"

// Describes a display bus as a table of operations plus the panel's addressing parameters, so that
// code driving a panel need not know which kind of bus it is on. displayio_display_bus_construct
// fills the record and gets the operations from displayio_display_bus_set_kind; the other
// functions then forward to them with the stored bus object. Window data is sent between a
// begin_transaction that returned true and its end_transaction.
enum display_byte_type_t : uint8_t {
    DISPLAY_COMMAND = 0,
    DISPLAY_DATA = 1,
};

enum display_chip_select_behavior_t : uint8_t {
    CHIP_SELECT_UNTOUCHED = 0,
    CHIP_SELECT_TOGGLE_EVERY_BYTE = 1,
};

// One above the largest byte, so it cannot collide with a real command; the command fields are 16
// bits wide to hold it.
#define NO_COMMAND 0x100

typedef bool (*display_bus_bus_reset)(vx_obj_t bus);
typedef bool (*display_bus_bus_free)(vx_obj_t bus);
typedef bool (*display_bus_begin_transaction)(vx_obj_t bus);
// Byte type and chip-select behaviour go with each call, so one transaction can carry a command
// and then its data.
typedef void (*display_bus_send)(vx_obj_t bus, display_byte_type_t byte_type,
                                 display_chip_select_behavior_t chip_select, const uint8_t *data, uint32_t data_length);
typedef void (*display_bus_end_transaction)(vx_obj_t bus);
typedef void (*display_bus_flush)(vx_obj_t bus);
typedef void (*display_bus_collect_ptrs)(vx_obj_t bus);

struct displayio_display_bus_t {
    vx_obj_t bus;
    display_bus_bus_reset bus_reset;
    display_bus_bus_free bus_free;
    display_bus_begin_transaction begin_transaction;
    display_bus_send send;
    display_bus_end_transaction end_transaction;
    // May be null, which displayio_display_bus_flush takes as nothing to do.
    display_bus_flush flush;
    display_bus_collect_ptrs collect_ptrs;
    // A size above 255 makes that axis's window coordinates two bytes each.
    uint16_t ram_width;
    uint16_t ram_height;
    // Added to an area's coordinates before they are sent; signed, so the shift can go either way.
    int16_t colstart;
    int16_t rowstart;
    uint16_t column_command;
    uint16_t row_command;
    uint16_t set_current_column_command;  // NO_COMMAND: none
    uint16_t set_current_row_command;
    bool data_as_commands;
    bool always_toggle_chip_select;
    // Sends only start addresses, packed into the command bytes themselves, and takes precedence
    // over data_as_commands.
    bool SH1107_addressing;
    // Matters only for two-byte coordinates.
    bool address_little_endian;
};

// Fills the record; the bus must be one of the display bus kinds.
void displayio_display_bus_construct(displayio_display_bus_t *self, vx_obj_t bus, uint16_t ram_width,
                                     uint16_t ram_height, int16_t colstart, int16_t rowstart, uint16_t column_command,
                                     uint16_t row_command, uint16_t set_current_column_command,
                                     uint16_t set_current_row_command, bool data_as_commands,
                                     bool always_toggle_chip_select, bool SH1107_addressing,
                                     bool address_little_endian);
// The kinds' operations for a bus object; false when it is none of them.
bool displayio_display_bus_set_kind(displayio_display_bus_t *self, vx_obj_t bus);
bool displayio_display_bus_is_free(displayio_display_bus_t *self);
bool displayio_display_bus_begin_transaction(displayio_display_bus_t *self);
void displayio_display_bus_end_transaction(displayio_display_bus_t *self);
void displayio_display_bus_flush(displayio_display_bus_t *self);
void displayio_display_bus_collect_ptrs(displayio_display_bus_t *self);
void displayio_display_bus_set_region_to_update(displayio_display_bus_t *self, displayio_display_core_t *core,
                                                const displayio_area_t *area);
