// digitalio's enumeration classes (Direction, DriveMode, Pull): each member
// is a constant object printed as module, class and member joined by dots.
#pragma once

#include "py/obj.h"

enum digitalio_direction_t : uint8_t { DIRECTION_INPUT = 0, DIRECTION_OUTPUT = 1 };
enum digitalio_drive_mode_t : uint8_t { DRIVE_MODE_PUSH_PULL = 0, DRIVE_MODE_OPEN_DRAIN = 1 };
enum digitalio_pull_t : uint8_t { PULL_NONE = 0, PULL_UP = 1, PULL_DOWN = 2 };

struct digitalio_enum_obj_t {
    vx_obj_base_t base;
    uint8_t value;
    uint16_t name;
};

extern const vx_obj_type_t digitalio_direction_type;
extern const vx_obj_type_t digitalio_drive_mode_type;
extern const vx_obj_type_t digitalio_pull_type;
extern const digitalio_enum_obj_t digitalio_direction_input_obj;
extern const digitalio_enum_obj_t digitalio_direction_output_obj;
extern const digitalio_enum_obj_t digitalio_drive_mode_push_pull_obj;
extern const digitalio_enum_obj_t digitalio_drive_mode_open_drain_obj;
extern const digitalio_enum_obj_t digitalio_pull_up_obj;
extern const digitalio_enum_obj_t digitalio_pull_down_obj;

vx_obj_t digitalio_direction_to_obj(digitalio_direction_t d);
vx_obj_t digitalio_drive_mode_to_obj(digitalio_drive_mode_t m);
vx_obj_t digitalio_pull_to_obj(digitalio_pull_t p);  // None for no pull
// The member's value; raises ValueError "Invalid <arg_name>" for anything else.
digitalio_direction_t digitalio_direction_from_obj(vx_obj_t obj, qstr arg_name);
digitalio_drive_mode_t digitalio_drive_mode_from_obj(vx_obj_t obj, qstr arg_name);
// Pull.UP, Pull.DOWN or None; anything else raises the TypeError naming
// arg_name, Pull and None.
digitalio_pull_t digitalio_pull_from_obj(vx_obj_t obj, qstr arg_name);
