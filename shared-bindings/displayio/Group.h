// displayio.Group: the type and its operations.
#pragma once

#include "shared-module/displayio/Group.h"

extern const vx_obj_type_t displayio_group_type;

// The native group of a group or an instance of a Python subclass of one;
// anything else raises "Must be a Group subclass.".
displayio_group_t *native_group(vx_obj_t group_obj);
// The same, null for objects that are not groups.
displayio_group_t *displayio_group_maybe(vx_obj_t obj);

bool common_hal_displayio_group_get_hidden(displayio_group_t *self);
void common_hal_displayio_group_set_hidden(displayio_group_t *self, bool hidden);
uint32_t common_hal_displayio_group_get_scale(displayio_group_t *self);
void common_hal_displayio_group_set_scale(displayio_group_t *self, uint32_t scale);
int16_t common_hal_displayio_group_get_x(displayio_group_t *self);
void common_hal_displayio_group_set_x(displayio_group_t *self, int16_t x);
int16_t common_hal_displayio_group_get_y(displayio_group_t *self);
void common_hal_displayio_group_set_y(displayio_group_t *self, int16_t y);
void common_hal_displayio_group_insert(displayio_group_t *self, size_t index, vx_obj_t layer);
size_t common_hal_displayio_group_get_len(displayio_group_t *self);
vx_obj_t common_hal_displayio_group_get(displayio_group_t *self, size_t index);
void common_hal_displayio_group_set(displayio_group_t *self, size_t index, vx_obj_t layer);
vx_obj_t common_hal_displayio_group_pop(displayio_group_t *self, size_t index);
vx_int_t common_hal_displayio_group_index(displayio_group_t *self, vx_obj_t layer);
void common_hal_displayio_group_sort(displayio_group_t *self, vx_obj_t key, bool reverse);
